// VARIANT: initialisation, clearing, copying and the OLE Automation type coercions.
//
// Coercion follows the documented rules of VariantChangeType: a by-reference source is read
// through its reference, an object gives its Value property (DISPID_VALUE), reals round half to
// even into integers, values outside the target's range fail with DISP_E_OVERFLOW, text is read
// and written in the en-US form (the only locale served: "." decimal, "," thousands, M/d/yyyy
// dates, h:mm:ss AM/PM times), and Null converts to nothing but Null.
#include "platform/com/Variant.h"

#include "platform/com/ComPtr.h"
#include "platform/com/Error.h"
#include "platform/com/OleDate.h"
#include "platform/com/Rounding.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Unknown.h"
#include "platform/com/VariantArrays.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// Type codes

constexpr VARTYPE VT_FLAGS = VT_ARRAY | VT_BYREF;

// The value types a VARIANT can hold directly.
bool isValueType(VARTYPE base) {
    switch (base) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_UNKNOWN:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
        return true;
    default:
        return false;
    }
}

bool isValidVariantType(VARTYPE vt) {
    if (vt & ~(VT_TYPEMASK | VT_FLAGS))
        return false;
    const VARTYPE base = vt & VT_TYPEMASK;
    if (vt & (VT_ARRAY | VT_BYREF)) {
        if (base == VT_EMPTY || base == VT_NULL)
            return false;
        return base == VT_VARIANT || isValueType(base);
    }
    return isValueType(base);
}

bool isObject(VARTYPE vt) {
    return vt == VT_DISPATCH || vt == VT_UNKNOWN;
}

VARIANT emptyVariant() {
    VARIANT v;
    VariantInit(&v);
    return v;
}

// ---------------------------------------------------------------------------------------------
// Copying

HRESULT copyBstr(BSTR s, BSTR& out) {
    out = nullptr;
    if (!s)
        return S_OK;
    out = SysAllocStringByteLen(reinterpret_cast<const char*>(s), SysStringByteLen(s));
    return out ? S_OK : E_OUTOFMEMORY;
}

// Copies src (of a valid type) into out, which owns nothing: strings and arrays are duplicated,
// interfaces gain a reference, references are copied as references.
HRESULT copyValue(const VARIANT& src, VARIANT& out) {
    out = src;
    if (src.vt & VT_BYREF)
        return S_OK;
    if (src.vt & VT_ARRAY) {
        out.parray = nullptr;
        const HRESULT hr = SafeArrayCopy(src.parray, &out.parray);
        if (FAILED(hr))
            out = emptyVariant();
        return hr;
    }
    if (src.vt == VT_BSTR) {
        const HRESULT hr = copyBstr(src.bstrVal, out.bstrVal);
        if (FAILED(hr))
            out = emptyVariant();
        return hr;
    }
    if (isObject(src.vt) && src.punkVal)
        src.punkVal->AddRef();
    return S_OK;
}

// Copies the value a by-reference variant refers to into out.
HRESULT copyReferenced(const VARIANT& src, VARIANT& out) {
    out = emptyVariant();
    if (!src.byref)
        return E_INVALIDARG;
    const VARTYPE target = src.vt & ~VT_BYREF;
    if (target == VT_VARIANT) {
        const VARIANT& inner = *src.pvarVal;
        if (inner.vt == (VT_VARIANT | VT_BYREF) || !isValidVariantType(inner.vt))
            return inner.vt == (VT_VARIANT | VT_BYREF) ? E_INVALIDARG : DISP_E_BADVARTYPE;
        return (inner.vt & VT_BYREF) ? copyReferenced(inner, out) : copyValue(inner, out);
    }
    VARIANT value = emptyVariant();
    value.vt = target;
    if (target & VT_ARRAY)
        value.parray = *src.pparray;
    else if (target == VT_BSTR)
        value.bstrVal = *src.pbstrVal;
    else if (isObject(target))
        value.punkVal = target == VT_DISPATCH ? *src.ppdispVal : *src.ppunkVal;
    else
        std::memcpy(&value.llVal, src.byref, com::elementSize(target));
    return copyValue(value, out);
}

// Puts a finished value into dest, clearing what dest held.
HRESULT install(VARIANT* dest, VARIANT& value) {
    const HRESULT hr = VariantClear(dest);
    if (FAILED(hr)) {
        VariantClear(&value);
        return hr;
    }
    *dest = value;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Numbers

// A whole number as sign and magnitude, so that all of I8 and UI8 fit.
struct Whole {
    bool negative = false;
    uint64_t magnitude = 0;
};

struct Range {
    int64_t min;
    uint64_t max;
};

std::optional<Range> integerRange(VARTYPE vt) {
    switch (vt) {
    case VT_I1:
        return Range{-128, 127};
    case VT_UI1:
        return Range{0, 255};
    case VT_I2:
        return Range{-32768, 32767};
    case VT_UI2:
        return Range{0, 65535};
    case VT_I4:
    case VT_INT:
        return Range{std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    case VT_UI4:
    case VT_UINT:
        return Range{0, std::numeric_limits<uint32_t>::max()};
    case VT_I8:
        return Range{std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
    case VT_UI8:
        return Range{0, std::numeric_limits<uint64_t>::max()};
    default:
        return std::nullopt;
    }
}

bool fits(const Whole& w, const Range& r) {
    if (!w.negative || w.magnitude == 0)
        return w.magnitude <= r.max;
    const uint64_t limit = r.min >= 0 ? 0 : uint64_t(-(r.min + 1)) + 1;
    return w.magnitude <= limit;
}

Whole wholeOf(int64_t v) {
    return v < 0 ? Whole{true, uint64_t(-(v + 1)) + 1} : Whole{false, uint64_t(v)};
}

int64_t signedOf(const Whole& w) {
    if (!w.negative)
        return int64_t(w.magnitude);
    return w.magnitude == 0 ? 0 : -int64_t(w.magnitude - 1) - 1;
}

// Every OLE real-to-integer coercion rounds half to even.
using com::roundHalfEven;

constexpr double TwoPow64 = 18446744073709551616.0;
constexpr double TwoPow63 = 9223372036854775808.0;

std::optional<Whole> wholeFromReal(double d) {
    if (std::isnan(d))
        return std::nullopt;
    const double r = roundHalfEven(d);
    if (r >= TwoPow64 || r <= -TwoPow64)
        return std::nullopt;
    return Whole{r < 0, uint64_t(std::fabs(r))};
}

constexpr int64_t CyScale = 10000;

// Currency to a whole number, half to even.
Whole wholeFromCurrency(int64_t cy) {
    int64_t q = cy / CyScale;
    const int64_t rem = cy % CyScale;
    const bool odd = q % 2 != 0;
    if (rem > CyScale / 2 || (rem == CyScale / 2 && odd))
        ++q;
    else if (rem < -CyScale / 2 || (rem == -CyScale / 2 && odd))
        --q;
    return wholeOf(q);
}

// The numeric reading of a non-text source.
struct Number {
    enum class Kind { Whole, Real, Currency } kind = Kind::Whole;
    Whole whole;
    double real = 0.0;
    int64_t cy = 0;
};

Number wholeNumber(int64_t v) {
    return Number{Number::Kind::Whole, wholeOf(v), 0.0, 0};
}
Number realNumber(double d) {
    return Number{Number::Kind::Real, {}, d, 0};
}

std::optional<Number> numberOf(const VARIANT& v) {
    switch (v.vt) {
    case VT_EMPTY:
        return wholeNumber(0);
    case VT_I1:
        return wholeNumber(static_cast<signed char>(v.cVal));
    case VT_UI1:
        return wholeNumber(v.bVal);
    case VT_I2:
        return wholeNumber(v.iVal);
    case VT_UI2:
        return wholeNumber(v.uiVal);
    case VT_I4:
        return wholeNumber(v.lVal);
    case VT_UI4:
        return wholeNumber(v.ulVal);
    case VT_INT:
        return wholeNumber(v.intVal);
    case VT_UINT:
        return wholeNumber(v.uintVal);
    case VT_I8:
        return wholeNumber(v.llVal);
    case VT_UI8:
        return Number{Number::Kind::Whole, Whole{false, v.ullVal}, 0.0, 0};
    case VT_BOOL: // True is -1
        return wholeNumber(static_cast<int16_t>(v.boolVal));
    case VT_R4:
        return realNumber(v.fltVal);
    case VT_R8:
        return realNumber(v.dblVal);
    case VT_DATE:
        return realNumber(v.date);
    case VT_CY:
        return Number{Number::Kind::Currency, {}, 0.0, v.cyVal.int64};
    default:
        return std::nullopt;
    }
}

double realOf(const Number& n) {
    switch (n.kind) {
    case Number::Kind::Whole:
        return n.whole.negative ? -double(n.whole.magnitude) : double(n.whole.magnitude);
    case Number::Kind::Real:
        return n.real;
    case Number::Kind::Currency:
        return double(n.cy) / double(CyScale);
    }
    return 0.0;
}

bool isZero(const Number& n) {
    switch (n.kind) {
    case Number::Kind::Whole:
        return n.whole.magnitude == 0;
    case Number::Kind::Real:
        return n.real == 0.0;
    case Number::Kind::Currency:
        return n.cy == 0;
    }
    return true;
}

void storeWhole(VARIANT& out, VARTYPE vt, const Whole& w) {
    const int64_t s = signedOf(w);
    out.vt = vt;
    switch (vt) {
    case VT_I1:
        out.cVal = static_cast<char>(s);
        break;
    case VT_UI1:
        out.bVal = static_cast<BYTE>(s);
        break;
    case VT_I2:
        out.iVal = static_cast<SHORT>(s);
        break;
    case VT_UI2:
        out.uiVal = static_cast<USHORT>(s);
        break;
    case VT_I4:
        out.lVal = static_cast<LONG>(s);
        break;
    case VT_INT:
        out.intVal = static_cast<INT>(s);
        break;
    case VT_UI4:
        out.ulVal = static_cast<ULONG>(s);
        break;
    case VT_UINT:
        out.uintVal = static_cast<UINT>(s);
        break;
    case VT_I8:
        out.llVal = s;
        break;
    default:
        out.ullVal = w.magnitude;
        break;
    }
}

HRESULT toInteger(const Number& n, VARTYPE vt, VARIANT& out) {
    std::optional<Whole> w;
    switch (n.kind) {
    case Number::Kind::Whole:
        w = n.whole;
        break;
    case Number::Kind::Real:
        w = wholeFromReal(n.real);
        break;
    case Number::Kind::Currency:
        w = wholeFromCurrency(n.cy);
        break;
    }
    if (!w || !fits(*w, *integerRange(vt)))
        return DISP_E_OVERFLOW;
    storeWhole(out, vt, *w);
    return S_OK;
}

constexpr int64_t MaxCurrencyWhole = std::numeric_limits<int64_t>::max() / CyScale;

HRESULT toCurrency(const Number& n, VARIANT& out) {
    int64_t cy = 0;
    if (n.kind == Number::Kind::Currency) {
        cy = n.cy;
    } else if (n.kind == Number::Kind::Whole) {
        if (n.whole.magnitude > uint64_t(MaxCurrencyWhole))
            return DISP_E_OVERFLOW;
        cy = signedOf(n.whole) * CyScale;
    } else {
        const double scaled = roundHalfEven(n.real * double(CyScale));
        if (std::isnan(scaled) || scaled >= TwoPow63 || scaled < -TwoPow63)
            return DISP_E_OVERFLOW;
        cy = static_cast<int64_t>(scaled);
    }
    out.vt = VT_CY;
    out.cyVal.int64 = cy;
    return S_OK;
}

constexpr double MinDate = -657434.0; // 1 January 100
constexpr double MaxDate = 2958465.0; // 31 December 9999

HRESULT toReal(const Number& n, VARTYPE vt, VARIANT& out) {
    const double d = realOf(n);
    if (vt == VT_R8) {
        out.vt = VT_R8;
        out.dblVal = d;
        return S_OK;
    }
    if (vt == VT_R4) {
        if (std::isfinite(d) && std::fabs(d) > double(FLT_MAX))
            return DISP_E_OVERFLOW;
        out.vt = VT_R4;
        out.fltVal = static_cast<float>(d);
        return S_OK;
    }
    if (!(d > MinDate - 1.0 && d < MaxDate + 1.0)) // also refuses NaN
        return DISP_E_OVERFLOW;
    out.vt = VT_DATE;
    out.date = d;
    return S_OK;
}

HRESULT fromNumber(const Number& n, VARTYPE vt, VARIANT& out) {
    if (integerRange(vt))
        return toInteger(n, vt, out);
    switch (vt) {
    case VT_R4:
    case VT_R8:
    case VT_DATE:
        return toReal(n, vt, out);
    case VT_CY:
        return toCurrency(n, out);
    case VT_BOOL:
        out.vt = VT_BOOL;
        out.boolVal = toVariantBool(!isZero(n));
        return S_OK;
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

// ---------------------------------------------------------------------------------------------
// Reading numbers from text (leading and trailing blanks, sign before or after, parentheses for
// a negative amount, "$", thousands separators in the whole part, decimal point, exponent, and
// the &H / &O prefixes for hexadecimal and octal).

bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' ||
           c == 0x00A0;
}

std::u16string_view trimmed(std::u16string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// A decimal number: value = digits * 10^exponent, digits without leading zeros.
struct Decimal {
    bool negative = false;
    std::string digits;
    int exponent = 0;
    bool radix = false; // written with &H or &O: an integer of the given bits
    uint64_t radixValue = 0;
    int radixBits = 0;
};

class NumberReader {
public:
    explicit NumberReader(std::u16string_view text) : m_s(trimmed(text)) {}

    std::optional<Decimal> read() {
        Decimal d;
        bool sign = false;
        bool paren = false;
        skipCurrency();
        if (accept(u'(')) {
            paren = true;
            d.negative = true;
            skipCurrency();
        } else if (peek(u'+') || peek(u'-')) {
            d.negative = m_s[m_pos++] == u'-';
            sign = true;
            skipCurrency();
        }
        if (peek(u'&')) {
            if (!readRadix(d))
                return std::nullopt;
        } else if (!readMantissa(d) || !readExponent(d)) {
            return std::nullopt;
        }
        skipCurrency();
        if (paren) {
            if (!accept(u')'))
                return std::nullopt;
        } else if (!sign && (peek(u'+') || peek(u'-'))) {
            d.negative = m_s[m_pos++] == u'-';
        }
        skipCurrency();
        if (m_pos != m_s.size())
            return std::nullopt;
        normalise(d);
        return d;
    }

private:
    bool peek(char16_t c) const { return m_pos < m_s.size() && m_s[m_pos] == c; }
    bool accept(char16_t c) {
        if (!peek(c))
            return false;
        ++m_pos;
        return true;
    }
    void skipCurrency() { accept(u'$'); }

    bool readMantissa(Decimal& d) {
        bool any = false;
        while (m_pos < m_s.size()) {
            const char16_t c = m_s[m_pos];
            if (isDigit(c)) {
                d.digits += char(c);
                any = true;
            } else if (c != u',' || !any) {
                break;
            }
            ++m_pos;
        }
        if (accept(u'.')) {
            while (m_pos < m_s.size() && isDigit(m_s[m_pos])) {
                d.digits += char(m_s[m_pos++]);
                --d.exponent;
                any = true;
            }
        }
        return any;
    }

    bool readExponent(Decimal& d) {
        if (!peek(u'e') && !peek(u'E'))
            return true;
        ++m_pos;
        bool negative = false;
        if (peek(u'+') || peek(u'-'))
            negative = m_s[m_pos++] == u'-';
        if (m_pos >= m_s.size() || !isDigit(m_s[m_pos]))
            return false;
        long e = 0;
        while (m_pos < m_s.size() && isDigit(m_s[m_pos])) {
            if (e < 100000)
                e = e * 10 + (m_s[m_pos] - u'0');
            ++m_pos;
        }
        d.exponent += int(negative ? -e : e);
        return true;
    }

    bool readRadix(Decimal& d) {
        ++m_pos; // '&'
        int bitsPerDigit = 3;
        if (accept(u'H') || accept(u'h'))
            bitsPerDigit = 4;
        else if (!accept(u'O'))
            accept(u'o');
        int digits = 0;
        uint64_t value = 0;
        while (m_pos < m_s.size()) {
            const int v = digitValue(m_s[m_pos], bitsPerDigit == 4 ? 16 : 8);
            if (v < 0)
                break;
            if (value >> (64 - bitsPerDigit))
                return false;
            value = (value << bitsPerDigit) | uint64_t(v);
            ++digits;
            ++m_pos;
        }
        if (digits == 0)
            return false;
        d.radix = true;
        d.radixValue = value;
        d.radixBits = digits * bitsPerDigit;
        return true;
    }

    static int digitValue(char16_t c, int base) {
        int v = -1;
        if (c >= u'0' && c <= u'9')
            v = c - u'0';
        else if (c >= u'a' && c <= u'f')
            v = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            v = c - u'A' + 10;
        return v < base ? v : -1;
    }

    static void normalise(Decimal& d) {
        const auto first = d.digits.find_first_not_of('0');
        d.digits = first == std::string::npos ? std::string() : d.digits.substr(first);
        while (!d.digits.empty() && d.digits.back() == '0') {
            d.digits.pop_back();
            ++d.exponent;
        }
        if (d.digits.empty())
            d.exponent = 0;
    }

    std::u16string_view m_s;
    std::size_t m_pos = 0;
};

// The whole number nearest to d * 10^scale, half to even; nothing when beyond 64 bits.
std::optional<Whole> roundDecimal(const Decimal& d, int scale) {
    const long exponent = long(d.exponent) + scale;
    const long length = long(d.digits.size());
    const long wholeDigits = length + exponent; // digits before the decimal point
    if (d.digits.empty() || wholeDigits < 0)
        return Whole{d.negative, 0};
    if (wholeDigits > 20)
        return std::nullopt;
    uint64_t value = 0;
    for (long i = 0; i < wholeDigits; ++i) {
        const unsigned digit = i < length ? unsigned(d.digits[std::size_t(i)] - '0') : 0;
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    if (wholeDigits < length) {
        const char next = d.digits[std::size_t(wholeDigits)];
        const bool more = wholeDigits + 1 < length; // normalised: any further digit is non-zero
        const bool up = next > '5' || (next == '5' && (more || value % 2 != 0));
        if (up) {
            if (value == std::numeric_limits<uint64_t>::max())
                return std::nullopt;
            ++value;
        }
    }
    return Whole{d.negative, value};
}

// The width of a signed integer type, 0 for any other type.
int signedBits(VARTYPE vt) {
    switch (vt) {
    case VT_I1:
        return 8;
    case VT_I2:
        return 16;
    case VT_I4:
    case VT_INT:
        return 32;
    case VT_I8:
        return 64;
    default:
        return 0;
    }
}

// A hexadecimal or octal literal that fits a signed target's bits is read as two's complement
// ("&HFFFF" is -1 as VT_I2, 65535 as VT_I4).
Whole radixWhole(const Decimal& d, VARTYPE vt) {
    const int bits = signedBits(vt);
    Whole w{false, d.radixValue};
    const bool fitsBits = bits == 64 || (bits > 0 && d.radixValue < (uint64_t(1) << bits));
    if (fitsBits && (d.radixValue >> (bits - 1)) != 0)
        w = Whole{true, bits == 64 ? ~d.radixValue + 1 : (uint64_t(1) << bits) - d.radixValue};
    if (d.negative && w.magnitude != 0)
        w.negative = !w.negative;
    return w;
}

std::optional<double> realOfDecimal(const Decimal& d) {
    if (d.digits.empty())
        return d.negative ? -0.0 : 0.0;
    const std::string text = d.digits + "e" + std::to_string(d.exponent);
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // Too small rounds to zero; too large overflows.
        const long magnitude = long(d.digits.size()) + d.exponent;
        if (magnitude <= 0)
            return d.negative ? -0.0 : 0.0;
        return std::nullopt;
    }
    if (result.ec != std::errc() || !std::isfinite(value))
        return std::nullopt;
    return d.negative ? -value : value;
}

// Reads a number from text for a numeric target.
HRESULT fromNumericText(std::u16string_view text, VARTYPE vt, VARIANT& out) {
    const std::optional<Decimal> d = NumberReader(text).read();
    if (!d)
        return DISP_E_TYPEMISMATCH;
    if (d->radix) {
        return fromNumber(Number{Number::Kind::Whole, radixWhole(*d, vt), 0.0, 0}, vt, out);
    }
    if (integerRange(vt)) {
        const std::optional<Whole> w = roundDecimal(*d, 0);
        if (!w)
            return DISP_E_OVERFLOW;
        return fromNumber(Number{Number::Kind::Whole, *w, 0.0, 0}, vt, out);
    }
    if (vt == VT_CY) {
        const std::optional<Whole> w = roundDecimal(*d, 4);
        if (!w || !fits(*w, *integerRange(VT_I8)))
            return DISP_E_OVERFLOW;
        out.vt = VT_CY;
        out.cyVal.int64 = signedOf(*w);
        return S_OK;
    }
    const std::optional<double> real = realOfDecimal(*d);
    if (!real)
        return DISP_E_OVERFLOW;
    return fromNumber(realNumber(*real), vt, out);
}

// ---------------------------------------------------------------------------------------------
// Dates as text

constexpr std::array<const char*, 12> MonthNames = {
    "january", "february", "march",     "april",   "may",      "june",
    "july",    "august",   "september", "october", "november", "december"};
constexpr std::array<const char*, 7> DayNames = {"sunday",   "monday", "tuesday", "wednesday",
                                                 "thursday", "friday", "saturday"};

std::string lowerAscii(std::u16string_view s) {
    std::string out;
    for (const char16_t c : s)
        out += c < 0x80 ? char(std::tolower(int(c))) : '?';
    return out;
}

// A month from its name or its abbreviation of at least three letters; 0 when none.
int monthOf(const std::string& word) {
    for (std::size_t i = 0; i < MonthNames.size(); ++i) {
        const std::string name = MonthNames[i];
        if (word.size() >= 3 && name.compare(0, word.size(), word) == 0)
            return int(i) + 1;
    }
    return 0;
}

bool isDayName(const std::string& word) {
    for (const char* name : DayNames) {
        const std::string n = name;
        if (word.size() >= 3 && n.compare(0, word.size(), word) == 0)
            return true;
    }
    return false;
}

struct DateField {
    int value;
    int digits;
};

struct DateText {
    std::vector<DateField> numbers; // day, month and year fields in written order
    int monthName = 0;
    bool hasTime = false;
    int hour = 0, minute = 0, second = 0;
    int meridiem = 0; // 0 none, 1 AM, 2 PM
};

class DateReader {
public:
    explicit DateReader(std::u16string_view text) : m_s(trimmed(text)) {}

    std::optional<DateText> read() {
        DateText t;
        while (skipBlanks(), m_pos < m_s.size()) {
            if (!readItem(t))
                return std::nullopt;
        }
        if (t.meridiem && !t.hasTime)
            return std::nullopt;
        return t;
    }

private:
    void skipBlanks() {
        while (m_pos < m_s.size() && (isBlank(m_s[m_pos]) || m_s[m_pos] == u','))
            ++m_pos;
    }
    bool atLetter() const {
        return m_pos < m_s.size() && m_s[m_pos] < 0x80 && std::isalpha(int(m_s[m_pos]));
    }

    std::optional<DateField> number() {
        DateField f{0, 0};
        while (m_pos < m_s.size() && isDigit(m_s[m_pos])) {
            if (f.digits >= 5)
                return std::nullopt;
            f.value = f.value * 10 + (m_s[m_pos++] - u'0');
            ++f.digits;
        }
        if (f.digits == 0)
            return std::nullopt;
        return f;
    }

    std::string word() {
        const std::size_t start = m_pos;
        while (atLetter())
            ++m_pos;
        return lowerAscii(m_s.substr(start, m_pos - start));
    }

    bool readItem(DateText& t) {
        if (atLetter())
            return readWord(t);
        const auto first = number();
        if (!first)
            return false;
        if (m_pos < m_s.size() && m_s[m_pos] == u':')
            return readTime(t, *first);
        skipSpaces();
        if (atLetter() && isMeridiemAhead()) { // "2 PM"
            if (t.hasTime)
                return false;
            t.hasTime = true;
            t.hour = first->value;
            return true;
        }
        t.numbers.push_back(*first);
        return readDateRest(t);
    }

    void skipSpaces() {
        while (m_pos < m_s.size() && isBlank(m_s[m_pos]))
            ++m_pos;
    }

    bool isMeridiemAhead() const {
        std::size_t p = m_pos;
        std::string w;
        while (p < m_s.size() && m_s[p] < 0x80 && std::isalpha(int(m_s[p])))
            w += char(std::tolower(int(m_s[p++])));
        return w == "am" || w == "pm" || w == "a" || w == "p";
    }

    // Further fields of a numeric date after "/" or "-", month names allowed ("2-Jan-1980").
    bool readDateRest(DateText& t) {
        while (m_pos < m_s.size() && (m_s[m_pos] == u'/' || m_s[m_pos] == u'-')) {
            ++m_pos;
            if (atLetter()) {
                const int month = monthOf(word());
                if (!month || t.monthName)
                    return false;
                t.monthName = month;
                continue;
            }
            const auto f = number();
            if (!f)
                return false;
            t.numbers.push_back(*f);
        }
        return t.numbers.size() <= 3;
    }

    bool readTime(DateText& t, DateField hour) {
        if (t.hasTime)
            return false;
        t.hasTime = true;
        t.hour = hour.value;
        ++m_pos; // ':'
        const auto minute = number();
        if (!minute)
            return false;
        t.minute = minute->value;
        if (m_pos < m_s.size() && m_s[m_pos] == u':') {
            ++m_pos;
            const auto second = number();
            if (!second)
                return false;
            t.second = second->value;
        }
        return true;
    }

    bool readWord(DateText& t) {
        const std::string w = word();
        if (w == "am" || w == "a" || w == "pm" || w == "p") {
            if (t.meridiem)
                return false;
            t.meridiem = w[0] == 'a' ? 1 : 2;
            return true;
        }
        if (isDayName(w))
            return true;
        const int month = monthOf(w);
        if (!month || t.monthName)
            return false;
        t.monthName = month;
        if (m_pos < m_s.size() && (m_s[m_pos] == u'-' || m_s[m_pos] == u'/'))
            return readDateRest(t);
        return true;
    }

    std::u16string_view m_s;
    std::size_t m_pos = 0;
};

int fullYear(const DateField& f) {
    if (f.digits > 2)
        return f.value;
    return f.value < 30 ? 2000 + f.value : 1900 + f.value; // two-digit years: 1930 to 2029
}

int currentYear() {
    SYSTEMTIME st;
    VariantTimeToSystemTime(com::now(), &st);
    return st.wYear;
}

bool isLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int y, int m) {
    static constexpr int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : Days[m - 1];
}

bool validDate(int y, int m, int d) {
    return y >= 100 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= daysInMonth(y, m);
}

struct Ymd {
    int year, month, day;
};

// Orders the date fields as en-US writes them: month/day/year, else day/month/year when that
// is the only valid reading, and year-month-day when the first field is a long year.
std::optional<Ymd> dateOf(const DateText& t) {
    const auto& n = t.numbers;
    if (t.monthName) {
        if (n.empty() || n.size() > 2)
            return std::nullopt;
        if (n.size() == 1) {
            if (n[0].digits > 2 || n[0].value > 31)
                return Ymd{fullYear(n[0]), t.monthName, 1};
            return Ymd{currentYear(), t.monthName, n[0].value};
        }
        if (n[0].digits > 2) // "1980 January 2"
            return Ymd{n[0].value, t.monthName, n[1].value};
        return Ymd{fullYear(n[1]), t.monthName, n[0].value};
    }
    if (n.size() == 3) {
        if (n[0].digits > 2)
            return Ymd{n[0].value, n[1].value, n[2].value};
        const Ymd mdy{fullYear(n[2]), n[0].value, n[1].value};
        if (!validDate(mdy.year, mdy.month, mdy.day) && validDate(mdy.year, mdy.day, mdy.month))
            return Ymd{mdy.year, mdy.day, mdy.month};
        return mdy;
    }
    if (n.size() == 2) {
        if (n[1].digits > 2 || n[1].value > 31) // month/year
            return Ymd{fullYear(n[1]), n[0].value, 1};
        const Ymd md{currentYear(), n[0].value, n[1].value};
        if (!validDate(md.year, md.month, md.day) && validDate(md.year, md.day, md.month))
            return Ymd{md.year, md.day, md.month};
        return md;
    }
    return std::nullopt;
}

bool timeOf(const DateText& t, int& hour) {
    hour = t.hour;
    if (t.meridiem) {
        if (hour > 12)
            return false;
        if (hour == 12)
            hour = 0;
        if (t.meridiem == 2)
            hour += 12;
    }
    return hour <= 23 && t.minute <= 59 && t.second <= 59;
}

HRESULT fromDateText(std::u16string_view text, VARIANT& out) {
    const std::optional<DateText> t = DateReader(text).read();
    if (!t || (t->numbers.empty() && !t->monthName && !t->hasTime))
        return DISP_E_TYPEMISMATCH;
    SYSTEMTIME st;
    st.wYear = 1899;
    st.wMonth = 12;
    st.wDay = 30;
    if (!t->numbers.empty() || t->monthName) {
        const std::optional<Ymd> date = dateOf(*t);
        if (!date || !validDate(date->year, date->month, date->day))
            return DISP_E_TYPEMISMATCH;
        st.wYear = USHORT(date->year);
        st.wMonth = USHORT(date->month);
        st.wDay = USHORT(date->day);
    }
    int hour = 0;
    if (!timeOf(*t, hour))
        return DISP_E_TYPEMISMATCH;
    st.wHour = USHORT(hour);
    st.wMinute = USHORT(t->minute);
    st.wSecond = USHORT(t->second);
    double value = 0.0;
    if (!SystemTimeToVariantTime(&st, &value))
        return DISP_E_TYPEMISMATCH;
    out.vt = VT_DATE;
    out.date = value;
    return S_OK;
}

std::string twoDigits(int v) {
    return (v < 10 ? "0" : "") + std::to_string(v);
}

// "M/d/yyyy h:mm:ss AM"; the date alone at midnight, the time alone on 30 December 1899.
std::optional<std::string> dateText(double date) {
    SYSTEMTIME st;
    if (!VariantTimeToSystemTime(date, &st))
        return std::nullopt;
    const bool dayZero = st.wYear == 1899 && st.wMonth == 12 && st.wDay == 30;
    const bool midnight = st.wHour == 0 && st.wMinute == 0 && st.wSecond == 0;
    std::string text;
    if (!dayZero || midnight) {
        if (!dayZero) {
            std::string year = std::to_string(st.wYear);
            year.insert(0, 4 - std::min<std::size_t>(4, year.size()), '0');
            text = std::to_string(st.wMonth) + "/" + std::to_string(st.wDay) + "/" + year;
        }
    }
    if (!midnight || dayZero) {
        const int hour12 = st.wHour % 12 == 0 ? 12 : st.wHour % 12;
        if (!text.empty())
            text += ' ';
        text += std::to_string(hour12) + ":" + twoDigits(st.wMinute) + ":" + twoDigits(st.wSecond) +
                (st.wHour < 12 ? " AM" : " PM");
    }
    return text;
}

// ---------------------------------------------------------------------------------------------
// Text from values

// As printf's "%.*G" in the C locale: up to precision significant digits, exponent form for
// very large and very small magnitudes ("1E+20", "1.5E-07").
std::string realText(double d, int precision) {
    if (d == 0.0)
        return "0";
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::general, precision);
    std::string text(buffer, result.ptr);
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string wholeText(const Whole& w) {
    return (w.negative && w.magnitude != 0 ? "-" : "") + std::to_string(w.magnitude);
}

std::string currencyText(int64_t cy) {
    const Whole w = wholeOf(cy);
    std::string text = wholeText(Whole{w.negative, w.magnitude / CyScale});
    uint64_t fraction = w.magnitude % CyScale;
    if (fraction != 0) {
        std::string digits = std::to_string(fraction);
        digits.insert(0, 4 - digits.size(), '0');
        while (digits.back() == '0')
            digits.pop_back();
        if (w.negative && w.magnitude / CyScale == 0)
            text = "-0";
        text += "." + digits;
    }
    return text;
}

HRESULT toText(const VARIANT& v, USHORT flags, VARIANT& out) {
    std::string text;
    switch (v.vt) {
    case VT_EMPTY:
        break;
    case VT_BOOL:
        if (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL))
            text = v.boolVal ? "True" : "False";
        else
            text = v.boolVal ? "-1" : "0";
        break;
    case VT_R4:
        text = realText(v.fltVal, 7);
        break;
    case VT_R8:
        text = realText(v.dblVal, 15);
        break;
    case VT_CY:
        text = currencyText(v.cyVal.int64);
        break;
    case VT_DATE: {
        const auto t = dateText(v.date);
        if (!t)
            return E_INVALIDARG;
        text = *t;
        break;
    }
    default: {
        const std::optional<Number> n = numberOf(v);
        if (!n)
            return DISP_E_TYPEMISMATCH;
        text = wholeText(n->whole);
        break;
    }
    }
    const std::u16string wide = com::toUtf16(text);
    BSTR b = SysAllocStringLen(wide.data(), UINT(wide.size()));
    if (!b)
        return E_OUTOFMEMORY;
    out.vt = VT_BSTR;
    out.bstrVal = b;
    return S_OK;
}

// "True" / "False" in any letter case, "#TRUE#" / "#FALSE#", else a number (non-zero is True).
HRESULT boolFromText(std::u16string_view text, VARIANT& out) {
    const std::string word = lowerAscii(trimmed(text));
    std::optional<bool> value;
    if (word == "true" || word == "#true#")
        value = true;
    else if (word == "false" || word == "#false#")
        value = false;
    if (!value) {
        VARIANT real = emptyVariant();
        const HRESULT hr = fromNumericText(text, VT_R8, real);
        if (FAILED(hr))
            return hr;
        value = real.dblVal != 0.0;
    }
    out.vt = VT_BOOL;
    out.boolVal = toVariantBool(*value);
    return S_OK;
}

HRESULT fromText(BSTR b, VARTYPE vt, VARIANT& out) {
    const std::u16string_view text = com::view(b);
    if (vt == VT_BOOL)
        return boolFromText(text, out);
    if (vt == VT_DATE)
        return fromDateText(text, out);
    return fromNumericText(text, vt, out);
}

// ---------------------------------------------------------------------------------------------
// Objects

HRESULT toObject(const VARIANT& v, VARTYPE vt, VARIANT& out) {
    if (v.vt == VT_EMPTY) {
        out.vt = vt;
        out.punkVal = nullptr;
        return S_OK;
    }
    if (!isObject(v.vt))
        return DISP_E_TYPEMISMATCH;
    out.vt = vt;
    out.punkVal = nullptr;
    if (!v.punkVal)
        return S_OK;
    const IID& iid = vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown;
    void* p = nullptr;
    const HRESULT hr = v.punkVal->QueryInterface(iid, &p);
    if (FAILED(hr)) {
        out = emptyVariant();
        return hr;
    }
    if (vt == VT_DISPATCH)
        out.pdispVal = static_cast<IDispatch*>(p);
    else
        out.punkVal = static_cast<IUnknown*>(p);
    return S_OK;
}

void releaseExcepInfo(EXCEPINFO& e) {
    SysFreeString(e.bstrSource);
    SysFreeString(e.bstrDescription);
    SysFreeString(e.bstrHelpFile);
    e = EXCEPINFO{};
}

// The object's Value property (DISPID_VALUE). An exception's description becomes the thread's
// error information so that the caller can report it.
HRESULT valueOf(const VARIANT& v, LCID lcid, VARIANT& out) {
    out = emptyVariant();
    if (!v.punkVal)
        return DISP_E_TYPEMISMATCH;
    com::ComPtr<IDispatch> dispatch;
    if (v.vt == VT_DISPATCH)
        dispatch = v.pdispVal;
    else if (FAILED(v.punkVal->QueryInterface(IID_IDispatch, dispatch.putVoid())))
        return DISP_E_TYPEMISMATCH;
    DISPPARAMS noArguments;
    EXCEPINFO exception;
    UINT argError = 0;
    VARIANT result = emptyVariant();
    const HRESULT hr = dispatch->Invoke(DISPID_VALUE, IID_NULL, lcid, DISPATCH_PROPERTYGET,
                                        &noArguments, &result, &exception, &argError);
    if (hr == DISP_E_EXCEPTION) {
        if (exception.pfnDeferredFillIn)
            exception.pfnDeferredFillIn(&exception);
        if (exception.bstrDescription)
            com::setErrorInfo(GUID_NULL, com::toUtf8(exception.bstrSource),
                              com::toUtf8(exception.bstrDescription));
    }
    releaseExcepInfo(exception);
    if (FAILED(hr)) {
        VariantClear(&result);
        return hr;
    }
    const HRESULT copied = VariantCopyInd(&out, &result);
    VariantClear(&result);
    return copied;
}

// ---------------------------------------------------------------------------------------------
// Coercion of a by-value source

bool isValidTarget(VARTYPE vt) {
    if (vt & VT_BYREF)
        return false;
    if (vt & VT_ARRAY)
        return isValidVariantType(vt);
    return isValueType(vt);
}

HRESULT coerce(const VARIANT& v, LCID lcid, USHORT flags, VARTYPE vt, VARIANT& out);

HRESULT coerceObject(const VARIANT& v, LCID lcid, USHORT flags, VARTYPE vt, VARIANT& out) {
    if (flags & VARIANT_NOVALUEPROP)
        return DISP_E_TYPEMISMATCH;
    VARIANT value;
    HRESULT hr = valueOf(v, lcid, value);
    if (FAILED(hr))
        return hr;
    hr = isObject(value.vt) ? DISP_E_TYPEMISMATCH
                            : coerce(value, lcid, flags | VARIANT_NOVALUEPROP, vt, out);
    VariantClear(&value);
    return hr;
}

HRESULT coerce(const VARIANT& v, LCID lcid, USHORT flags, VARTYPE vt, VARIANT& out) {
    out = emptyVariant();
    if (v.vt == vt)
        return copyValue(v, out);
    if ((v.vt & VT_ARRAY) || (vt & VT_ARRAY))
        return DISP_E_TYPEMISMATCH;
    if (vt == VT_EMPTY)
        return v.vt == VT_NULL || v.vt == VT_ERROR ? DISP_E_TYPEMISMATCH : S_OK;
    if (vt == VT_NULL) {
        if (v.vt == VT_ERROR)
            return DISP_E_TYPEMISMATCH;
        out.vt = VT_NULL;
        return S_OK;
    }
    if (isObject(vt))
        return toObject(v, vt, out);
    if (isObject(v.vt))
        return coerceObject(v, lcid, flags, vt, out);
    if (v.vt == VT_NULL)
        return DISP_E_TYPEMISMATCH;
    if (vt == VT_ERROR || v.vt == VT_ERROR) {
        if (vt == VT_ERROR && v.vt == VT_I4) {
            out.vt = VT_ERROR;
            out.scode = v.lVal;
            return S_OK;
        }
        if (vt == VT_I4 && v.vt == VT_ERROR) {
            out.vt = VT_I4;
            out.lVal = v.scode;
            return S_OK;
        }
        return DISP_E_TYPEMISMATCH;
    }
    if (vt == VT_BSTR)
        return toText(v, flags, out);
    if (v.vt == VT_BSTR)
        return fromText(v.bstrVal, vt, out);
    const std::optional<Number> n = numberOf(v);
    if (!n)
        return DISP_E_TYPEMISMATCH;
    return fromNumber(*n, vt, out);
}

} // namespace

void VariantInit(VARIANT* pvarg) {
    if (!pvarg)
        return;
    pvarg->vt = VT_EMPTY;
    pvarg->wReserved1 = pvarg->wReserved2 = pvarg->wReserved3 = 0;
    pvarg->llVal = 0;
}

HRESULT VariantClear(VARIANT* pvarg) {
    if (!pvarg)
        return E_INVALIDARG;
    if (!isValidVariantType(pvarg->vt))
        return DISP_E_BADVARTYPE;
    if ((pvarg->vt & VT_ARRAY) && !(pvarg->vt & VT_BYREF)) {
        const HRESULT hr = SafeArrayDestroy(pvarg->parray);
        if (FAILED(hr))
            return hr;
    }
    // The variant is emptied before a reference is released, in case the release reaches it.
    const VARIANT old = *pvarg;
    VariantInit(pvarg);
    if (old.vt == VT_BSTR)
        SysFreeString(old.bstrVal);
    else if (isObject(old.vt) && old.punkVal)
        old.punkVal->Release();
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
    if (!dest || !src)
        return E_INVALIDARG;
    if (dest == src)
        return S_OK;
    if (!isValidVariantType(src->vt))
        return DISP_E_BADVARTYPE;
    VARIANT copy;
    const HRESULT hr = copyValue(*src, copy);
    if (FAILED(hr))
        return hr;
    return install(dest, copy);
}

HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src) {
    if (!dest || !src)
        return E_INVALIDARG;
    if (!(src->vt & VT_BYREF))
        return VariantCopy(dest, src);
    if (!isValidVariantType(src->vt))
        return DISP_E_BADVARTYPE;
    VARIANT copy;
    const HRESULT hr = copyReferenced(*src, copy);
    if (FAILED(hr))
        return hr;
    return install(dest, copy);
}

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT flags, VARTYPE vt) {
    return VariantChangeTypeEx(dest, src, LOCALE_USER_DEFAULT, flags, vt);
}

// Every locale is served as en-US, the user locale of this system.
HRESULT VariantChangeTypeEx(VARIANT* dest, const VARIANT* src, LCID lcid, USHORT flags,
                            VARTYPE vt) {
    if (!dest || !src)
        return E_INVALIDARG;
    if (!isValidVariantType(src->vt) || !isValidTarget(vt))
        return DISP_E_BADVARTYPE;
    VARIANT value = emptyVariant();
    HRESULT hr = VariantCopyInd(&value, src);
    if (FAILED(hr))
        return hr;
    VARIANT result;
    hr = coerce(value, lcid, flags, vt, result);
    VariantClear(&value);
    if (FAILED(hr))
        return hr;
    return install(dest, result);
}

namespace com {

namespace {

[[noreturn]] void fail(HRESULT hr) {
    throw Error(hr, systemMessage(hr));
}

void checked(HRESULT hr) {
    if (FAILED(hr))
        fail(hr);
}

Variant converted(const VARIANT& v, VARTYPE vt) {
    Variant r;
    checked(VariantChangeType(&r, &v, 0, vt));
    return r;
}

} // namespace

bool readsAsNumber(std::string_view utf8) {
    // Past its blanks a number begins with a digit, a point, a sign, "(", "$" or "&" (the
    // number reader's rule); an ASCII text that begins otherwise is none, without the reading.
    std::size_t i = 0;
    bool ascii = true;
    for (const char c : utf8)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        while (i < utf8.size() && isBlank(char16_t(utf8[i])))
            ++i;
        if (i == utf8.size())
            return false;
        const char first = utf8[i];
        const bool mayStart = (first >= '0' && first <= '9') || first == '.' || first == '+' ||
                              first == '-' || first == '(' || first == '$' || first == '&';
        if (!mayStart)
            return false;
    }
    VARIANT real;
    real.vt = VT_EMPTY;
    return SUCCEEDED(fromNumericText(toUtf16(utf8), VT_R8, real));
}

Variant::Variant(const VARIANT& src) : Variant() {
    checked(VariantCopy(this, &src));
}

Variant::Variant(Variant&& src) noexcept : VARIANT(src) {
    VariantInit(&src);
}

Variant::Variant(SHORT v) : Variant() {
    vt = VT_I2;
    iVal = v;
}

Variant::Variant(LONG v) : Variant() {
    vt = VT_I4;
    lVal = v;
}

Variant::Variant(float v) : Variant() {
    vt = VT_R4;
    fltVal = v;
}

Variant::Variant(double v) : Variant() {
    vt = VT_R8;
    dblVal = v;
}

Variant::Variant(DATE v) : Variant() {
    vt = VT_DATE;
    date = v;
}

Variant::Variant(VARIANT_BOOL v) : Variant() {
    vt = VT_BOOL;
    boolVal = v;
}

Variant::Variant(std::string_view utf8) : Variant() {
    Bstr b(utf8);
    vt = VT_BSTR;
    bstrVal = b.detach();
}

Variant::Variant(const Bstr& b) : Variant() {
    vt = VT_BSTR;
    bstrVal = b.copy();
}

Variant::Variant(IDispatch* p) : Variant() {
    vt = VT_DISPATCH;
    pdispVal = p;
    if (p)
        p->AddRef();
}

Variant::Variant(IUnknown* p) : Variant() {
    vt = VT_UNKNOWN;
    punkVal = p;
    if (p)
        p->AddRef();
}

Variant& Variant::operator=(const VARIANT& src) {
    checked(VariantCopy(this, &src));
    return *this;
}

Variant& Variant::operator=(Variant&& src) noexcept {
    if (this != &src) {
        clear();
        static_cast<VARIANT&>(*this) = src;
        VariantInit(&src);
    }
    return *this;
}

Variant Variant::null() {
    Variant v;
    v.vt = VT_NULL;
    return v;
}

Variant Variant::error(SCODE code) {
    Variant v;
    v.vt = VT_ERROR;
    v.scode = code;
    return v;
}

Variant Variant::fromArray(SAFEARRAY* psa) {
    Variant v;
    if (psa) {
        v.vt = VT_ARRAY | psa->vt;
        v.parray = psa;
    }
    return v;
}

VARIANT Variant::detach() {
    const VARIANT contents = *this;
    VariantInit(this);
    return contents;
}

LONG Variant::toLong() const {
    return converted(*this, VT_I4).lVal;
}

SHORT Variant::toShort() const {
    return converted(*this, VT_I2).iVal;
}

double Variant::toDouble() const {
    return converted(*this, VT_R8).dblVal;
}

float Variant::toFloat() const {
    return converted(*this, VT_R4).fltVal;
}

bool Variant::toBool() const {
    return converted(*this, VT_BOOL).boolVal != VARIANT_FALSE;
}

DATE Variant::toDate() const {
    return converted(*this, VT_DATE).date;
}

std::string Variant::toString() const {
    if (vt == VT_BSTR)
        return toUtf8(bstrVal);
    return toUtf8(converted(*this, VT_BSTR).bstrVal);
}

Bstr Variant::toBstr() const {
    Variant r = converted(*this, VT_BSTR);
    r.vt = VT_EMPTY;
    return Bstr::attach(r.bstrVal);
}

} // namespace com
