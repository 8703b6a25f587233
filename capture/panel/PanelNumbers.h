// Numbers of the control panel's rooms as their windows show them: rounding to a number of
// decimals with halves to the even digit, whole numbers of texts (halves to even), and the
// decimal text of a number as the run time writes it.
#pragma once

#include "platform/com/Rounding.h"
#include "platform/vb/Conversions.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace capture::panel {

// value rounded to `digits` decimals, a half going to the even digit.
inline double roundDecimals(double value, int digits) {
    const double scale = std::pow(10.0, digits);
    return com::roundHalfEven(value * scale) / scale;
}

// The number of a text (Type mismatch, 13, when it is none).
inline double numberOf(const std::string& text) {
    return vb::CDbl(com::Variant(text));
}

// Whether the text reads as a number (IsNumeric).
inline bool isNumber(const std::string& text) {
    try {
        numberOf(text);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The whole number of a text, halves to even (CLng).
inline int32_t wholeOf(const std::string& text) {
    return vb::CLng(com::Variant(text));
}

// The decimal text of a number (CStr).
inline std::string textOf(double value) {
    return vb::CStr(value);
}

} // namespace capture::panel
