// The reduction server's two ways of turning a real into a 32-bit integer: a plain conversion
// takes the whole part toward zero; rounding to a count or a channel adds one half first.
// Values beyond the 32-bit range saturate and NaN gives 0, so no conversion is undefined. The
// OLE coercions' rule, halves to even, is com::roundHalfEven (platform/com/Rounding.h).
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace common {

// The whole part of v toward zero: 7.9 gives 7, -7.9 gives -7.
inline int32_t truncToInt32(double v) {
    if (std::isnan(v))
        return 0;
    if (v <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

// Adds one half and takes the whole part toward zero: 2.5 gives 3, -3 gives -2, -7.9 gives -7.
inline int32_t roundHalfUpTrunc(double v) {
    return truncToInt32(v + 0.5);
}

} // namespace common
