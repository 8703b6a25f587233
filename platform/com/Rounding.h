// The rounding rule of the OLE real-to-integer coercions, which Visual Basic's CInt and CLng
// follow: to the nearest whole number, halves to the even one.
#pragma once

#include <cmath>

namespace com {

// 2.5 gives 2, 3.5 gives 4, -2.5 gives -2; NaN and infinities come back unchanged.
inline double roundHalfEven(double value) {
    const double whole = std::floor(value);
    const double fraction = value - whole;
    if (fraction > 0.5)
        return whole + 1.0;
    if (fraction < 0.5)
        return whole;
    return std::fmod(whole, 2.0) == 0.0 ? whole : whole + 1.0;
}

} // namespace com
