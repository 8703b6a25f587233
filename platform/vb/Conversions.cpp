#include "platform/vb/Conversions.h"

#include "platform/vb/Error.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vb {

namespace {

// VariantChangeType follows the same coercion rules as the VB run time; its failures become
// the run time's errors.
com::Variant coerce(const VARIANT& value, VARTYPE type, USHORT flags = 0) {
    if (IsNull(value))
        throw Error(errInvalidUseOfNull);
    com::Variant out;
    const HRESULT hr = VariantChangeType(&out, &value, flags, type);
    if (hr == DISP_E_OVERFLOW)
        throw Error(errOverflow);
    if (FAILED(hr))
        throw Error(errTypeMismatch);
    return out;
}

// The decimal digits of a non-negative value to 15 significant digits (the precision the run
// time formats with), as a digit string and the position of the decimal point in it.
struct Decimal {
    std::string digits; // no leading zeros except for the value 0
    int point = 0;      // digits[0, point) are the integer digits; may be <= 0 or > size
};

Decimal toDecimal(double value) {
    Decimal d;
    if (value == 0.0) {
        d.digits = "0";
        d.point = 1;
        return d;
    }
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.14e", value); // d.dddddddddddddde[+-]xx
    const std::string text(buffer);
    const auto e = text.find('e');
    d.digits = text.substr(0, 1) + text.substr(2, e - 2);
    d.point = std::atoi(text.c_str() + e + 1) + 1;
    return d;
}

// Rounds the decimal to `places` digits after the point, halves away from zero, and returns the
// integer digits (without leading zeros) and exactly `places` fraction digits.
void roundDecimal(const Decimal& d, int places, std::string& integerDigits,
                  std::string& fractionDigits) {
    const int size = static_cast<int>(d.digits.size());
    std::string whole;
    std::string fraction;
    if (d.point <= 0) {
        fraction = std::string(-d.point, '0') + d.digits;
    } else {
        whole = d.digits.substr(0, std::min(d.point, size));
        whole.append(std::max(d.point - size, 0), '0');
        fraction = d.point < size ? d.digits.substr(d.point) : std::string();
    }
    const bool roundUp = static_cast<int>(fraction.size()) > places && fraction[places] >= '5';
    fraction.resize(places, '0');
    std::string all = whole + fraction;
    if (roundUp) {
        int i = static_cast<int>(all.size()) - 1;
        for (; i >= 0 && all[i] == '9'; --i)
            all[i] = '0';
        if (i >= 0)
            ++all[i];
        else
            all.insert(all.begin(), '1');
    }
    const auto integerCount = all.size() - static_cast<std::size_t>(places);
    integerDigits = all.substr(0, integerCount);
    fractionDigits = all.substr(integerCount);
    const auto firstNonZero = integerDigits.find_first_not_of('0');
    integerDigits = firstNonZero == std::string::npos ? "" : integerDigits.substr(firstNonZero);
}

std::string groupThousands(const std::string& digits) {
    std::string out;
    const int n = static_cast<int>(digits.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

bool isPlaceholder(char c) {
    return c == '#' || c == '0' || c == '.' || c == ',';
}

} // namespace

bool IsNull(const VARIANT& value) {
    if (value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal)
        return IsNull(*value.pvarVal);
    return value.vt == VT_NULL;
}

bool IsEmpty(const VARIANT& value) {
    if (value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal)
        return IsEmpty(*value.pvarVal);
    return value.vt == VT_EMPTY;
}

// A value of the type asked for is taken as it is, without a coercion (the rows of the data layer
// hold their fields' own types).
int16_t CInt(const VARIANT& value) {
    if (value.vt == VT_I2)
        return value.iVal;
    return coerce(value, VT_I2).iVal;
}
int32_t CLng(const VARIANT& value) {
    if (value.vt == VT_I4)
        return value.lVal;
    if (value.vt == VT_I2)
        return value.iVal;
    return coerce(value, VT_I4).lVal;
}
double CDbl(const VARIANT& value) {
    if (value.vt == VT_R8)
        return value.dblVal;
    if (value.vt == VT_I4)
        return value.lVal;
    return coerce(value, VT_R8).dblVal;
}
bool CBool(const VARIANT& value) {
    if (value.vt == VT_BOOL)
        return value.boolVal != VARIANT_FALSE;
    return coerce(value, VT_BOOL).boolVal != VARIANT_FALSE;
}

DATE CDate(const VARIANT& value) {
    if (value.vt == VT_DATE)
        return value.date;
    return DATE(coerce(value, VT_DATE).date);
}

std::string CStr(const VARIANT& value) {
    if (value.vt == VT_BSTR)
        return com::toUtf8(value.bstrVal);
    if (IsEmpty(value))
        return {};
    return coerce(value, VT_BSTR, VARIANT_ALPHABOOL).toString();
}

int16_t CInt(double value) {
    return CInt(com::Variant(value));
}
int32_t CLng(double value) {
    return CLng(com::Variant(value));
}
std::string CStr(double value) {
    return CStr(com::Variant(value));
}

double Round(double value, int decimals) {
    decimals = std::clamp(decimals, 0, 22);
    if (!std::isfinite(value))
        return value;
    const double scale = std::pow(10.0, decimals);
    const double scaled = value * scale;
    if (!std::isfinite(scaled))
        return value; // too large to carry those decimals: already whole at this precision
    return roundHalfEven(scaled) / scale;
}

std::string Format(double value, std::string_view pattern) {
    const auto first = pattern.find_first_of("#0.,");
    if (first == std::string_view::npos)
        return std::string(pattern);
    auto last = first;
    while (last < pattern.size() && isPlaceholder(pattern[last]))
        ++last;
    const std::string_view prefix = pattern.substr(0, first);
    const std::string_view number = pattern.substr(first, last - first);
    const std::string_view suffix = pattern.substr(last);

    const auto point = number.find('.');
    const std::string_view integerPattern = number.substr(0, point);
    const std::string_view fractionPattern =
        point == std::string_view::npos ? std::string_view{} : number.substr(point + 1);
    int places = 0;
    int requiredPlaces = 0;
    for (const char c : fractionPattern) {
        if (c == '#' || c == '0')
            ++places;
        if (c == '0')
            requiredPlaces = places;
    }
    int requiredIntegerDigits = 0;
    for (const char c : integerPattern)
        requiredIntegerDigits += c == '0';
    const bool grouping = integerPattern.find(',') != std::string_view::npos;

    std::string integerDigits;
    std::string fractionDigits;
    roundDecimal(toDecimal(std::fabs(value)), places, integerDigits, fractionDigits);
    while (static_cast<int>(fractionDigits.size()) > requiredPlaces && fractionDigits.back() == '0')
        fractionDigits.pop_back();
    const bool isZero =
        integerDigits.empty() && fractionDigits.find_first_not_of('0') == std::string::npos;
    while (static_cast<int>(integerDigits.size()) < requiredIntegerDigits)
        integerDigits.insert(integerDigits.begin(), '0');

    std::string out(prefix);
    if (value < 0 && !isZero)
        out += '-';
    out += grouping ? groupThousands(integerDigits) : integerDigits;
    if (point != std::string_view::npos)
        out += '.' + fractionDigits;
    out += suffix;
    return out;
}

std::vector<std::string> Split(std::string_view text, std::string_view delimiter) {
    std::vector<std::string> parts;
    if (text.empty())
        return parts;
    if (delimiter.empty()) {
        parts.emplace_back(text);
        return parts;
    }
    std::size_t start = 0;
    for (;;) {
        const auto found = text.find(delimiter, start);
        if (found == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, found - start));
        start = found + delimiter.size();
    }
}

std::string Trim(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

} // namespace vb
