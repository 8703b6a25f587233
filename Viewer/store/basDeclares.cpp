#include "Viewer/store/basDeclares.h"

#include "platform/com/Dispatch.h"
#include "platform/com/Error.h"
#include "platform/vb/Compare.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <compare>
#include <cstdint>
#include <limits>

namespace basDeclares {

namespace {

// Int of the run time: the largest whole number not above the value.
double Int(double value) {
    return std::floor(value);
}

bool isText(const VARIANT& value) {
    return value.vt == VT_BSTR;
}

// The value as a number, or the type mismatch of the run time.
double numberOf(const VARIANT& value) {
    if (!vb::HoldsNumber(value) && !isText(value))
        throw vb::Error(vb::errTypeMismatch);
    return vb::CDbl(value);
}

// The whole number in the narrowest of the value's own integer type, Long and Double that
// holds it, as the run time widens a Variant sum that overflows.
com::Variant widened(double whole, VARTYPE own) {
    const bool shortFits =
        whole >= std::numeric_limits<SHORT>::min() && whole <= std::numeric_limits<SHORT>::max();
    const bool longFits =
        whole >= std::numeric_limits<LONG>::min() && whole <= std::numeric_limits<LONG>::max();
    if (own == VT_I2 && shortFits)
        return com::Variant(static_cast<SHORT>(whole));
    if ((own == VT_I2 || own == VT_I4) && longFits)
        return com::Variant(static_cast<LONG>(whole));
    return com::Variant(whole);
}

// Int(value) + 1 in the type the run time gives the sum: Integer for Empty, Boolean and Byte,
// the value's own type for the others, Double for text.
com::Variant plusOne(const VARIANT& value) {
    const double result = Int(numberOf(value)) + 1.0;
    switch (value.vt) {
    case VT_EMPTY:
    case VT_BOOL:
    case VT_UI1:
    case VT_I2:
        return widened(result, VT_I2);
    case VT_I4:
        return widened(result, VT_I4);
    case VT_R4:
        return com::Variant(static_cast<float>(result));
    case VT_DATE:
        return com::Variant(DATE(result));
    case VT_R8:
    case VT_BSTR:
        return com::Variant(result);
    default: {
        com::Variant typed;
        const com::Variant sum(result);
        if (FAILED(VariantChangeType(typed.out(), &sum, 0, value.vt)))
            return sum;
        return typed;
    }
    }
}

// A value the caller passed as a database field is judged by its current value.
bool isNullValue(const VARIANT& value) {
    if (value.vt == VT_NULL)
        return true;
    if (value.vt != VT_DISPATCH || !value.pdispVal)
        return false;
    try {
        return com::invoke(value.pdispVal, DISPID_VALUE, DISPATCH_PROPERTYGET).vt == VT_NULL;
    } catch (const std::exception&) {
        return false; // an object without a value of its own is no Null
    }
}

} // namespace

com::Variant RoundTo2(const VARIANT& given) {
    const VARIANT& value = com::disp::deref(given);
    if (value.vt == VT_NULL)
        return com::Variant(SHORT(0));
    try {
        return com::Variant(Int(numberOf(value) * 100.0 + 0.5) / 100.0);
    } catch (const std::exception&) {
        return com::Variant(); // a value that is no number gives Empty, never an error
    }
}

com::Variant IntPlusOne(const VARIANT& given) {
    const VARIANT& value = com::disp::deref(given);
    if (value.vt == VT_NULL)
        return com::Variant(SHORT(0));
    return plusOne(value);
}

com::Variant NullDefault(const VARIANT& given, const VARIANT& fallback) {
    const VARIANT& value = com::disp::deref(given);
    return com::Variant(isNullValue(value) ? com::disp::deref(fallback) : value);
}

com::Variant MaxOf(const VARIANT& givenFirst, const VARIANT& givenSecond) {
    const VARIANT& first = com::disp::deref(givenFirst);
    const VARIANT& second = com::disp::deref(givenSecond);
    if (first.vt == VT_NULL || second.vt == VT_NULL)
        return com::Variant(second);
    return com::Variant(vb::Compare(first, second) > 0 ? first : second);
}

double Val(const std::string& text) {
    std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos)
        return 0.0;
    if (text[start] == '+')
        ++start;
    double value = 0.0;
    const auto [end, error] =
        std::from_chars(text.data() + start, text.data() + text.size(), value);
    return error == std::errc{} ? value : 0.0;
}

} // namespace basDeclares
