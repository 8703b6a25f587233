#include "platform/dao/detail/Values.h"

#include "platform/com/Bstr.h"
#include "platform/com/SafeArray.h"
#include "platform/dao/Constants.h"
#include "platform/dao/Error.h"
#include "platform/dao/detail/Statement.h"
#include "platform/dao/detail/StatementCell.h"
#include "platform/dao/detail/Text.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sqlite3.h>

namespace dao::detail {

namespace {

// ---------------------------------------------------------------------------------------------
// Calendar arithmetic (proleptic Gregorian), days counted from 1970-01-01.

int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

const int64_t oleEpoch = daysFromCivil(1899, 12, 30);
constexpr int64_t msPerDay = 86400000;
// The engine's dates: 1 January 100 to 31 December 9999, as days of the date serial.
const int64_t firstDay = daysFromCivil(100, 1, 1) - oleEpoch;
const int64_t lastDay = daysFromCivil(9999, 12, 31) - oleEpoch;

// The day and the time of day (rounded to the millisecond) of a date serial, as its text
// writes them; false for a serial outside the engine's dates.
bool splitDate(double oleDate, int64_t& day, int64_t& ms) {
    if (!(oleDate > static_cast<double>(firstDay) - 1.0 &&
          oleDate < static_cast<double>(lastDay) + 1.0)) // also refuses NaN
        return false;
    const double whole = std::trunc(oleDate);
    day = static_cast<int64_t>(whole);
    ms = std::llround(std::fabs(oleDate - whole) * msPerDay);
    if (ms >= msPerDay) {
        ms -= msPerDay;
        ++day;
    }
    return day >= firstDay && day <= lastDay;
}

bool isEngineDate(double oleDate) {
    int64_t day = 0;
    int64_t ms = 0;
    return splitDate(oleDate, day, ms);
}

// ---------------------------------------------------------------------------------------------

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

bool wellFormedUtf16(std::u16string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF)
                return false;
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

com::Variant makeVariant(VARTYPE vt) {
    com::Variant v;
    v.vt = vt;
    return v;
}

com::Variant textVariant(std::string_view utf8) {
    return com::Variant(utf8);
}

const VARIANT& deref(const VARIANT& value) {
    if (value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal)
        return *value.pvarVal;
    return value;
}

std::vector<uint8_t> arrayBytes(SAFEARRAY* array) {
    std::vector<uint8_t> bytes;
    if (!array || SafeArrayGetDim(array) != 1)
        throw Error(errConversion);
    LONG lower = 0;
    LONG upperBound = -1;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upperBound);
    void* data = nullptr;
    if (upperBound < lower)
        return bytes;
    if (FAILED(SafeArrayAccessData(array, &data)))
        throw Error(errConversion);
    const auto* p = static_cast<const uint8_t*>(data);
    bytes.assign(p, p + (upperBound - lower + 1));
    SafeArrayUnaccessData(array);
    return bytes;
}

// Runs a VB conversion, turning its errors into the engine's.
template <typename F> auto converted(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const vb::Error& e) {
        if (e.number() == vb::errOverflow)
            throw Error(errNumericOverflow);
        throw Error(errConversion);
    }
}

// A changed value of a given Automation type, by the run time's rules: out of the type's range it
// fails with "Numeric field overflow.", else with "Data type conversion error.".
com::Variant changed(const VARIANT& value, VARTYPE vt) {
    com::Variant out;
    const HRESULT hr = VariantChangeType(&out, &value, 0, vt);
    if (hr == DISP_E_OVERFLOW)
        throw Error(errNumericOverflow);
    if (FAILED(hr))
        throw Error(errConversion);
    return out;
}

// No field holds an infinity or NaN (SQLite would keep NaN as Null).
double finite(double value) {
    if (!std::isfinite(value))
        throw Error(errNumericOverflow);
    return value;
}

DATE engineDate(double value) {
    if (!isEngineDate(value))
        throw Error(errNumericOverflow);
    return DATE(value);
}

void bindByVariant(Statement& statement, int index, const VARIANT& value) {
    const VARIANT& v = deref(value);
    switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL:
        statement.bindNull(index);
        return;
    case VT_BOOL:
        statement.bindInt(index, v.boolVal != VARIANT_FALSE ? -1 : 0);
        return;
    case VT_I1:
        statement.bindInt(index, v.cVal);
        return;
    case VT_UI1:
        statement.bindInt(index, v.bVal);
        return;
    case VT_I2:
        statement.bindInt(index, v.iVal);
        return;
    case VT_UI2:
        statement.bindInt(index, v.uiVal);
        return;
    case VT_I4:
    case VT_INT:
        statement.bindInt(index, v.lVal);
        return;
    case VT_UI4:
    case VT_UINT:
        statement.bindInt(index, v.ulVal);
        return;
    case VT_I8:
        statement.bindInt(index, v.llVal);
        return;
    case VT_R4:
        statement.bindDouble(index, finite(v.fltVal));
        return;
    case VT_R8:
        statement.bindDouble(index, finite(v.dblVal));
        return;
    case VT_CY:
        statement.bindDouble(index, static_cast<double>(v.cyVal.int64) / 10000.0);
        return;
    case VT_DATE:
        statement.bindText(index, dateText(v.date));
        return;
    case VT_BSTR: {
        // A text that is no well-formed UTF-16 (a packed array) travels as its bytes.
        const UINT bytes = SysStringByteLen(v.bstrVal);
        if (bytes % 2 == 0 && wellFormedUtf16(com::view(v.bstrVal)))
            statement.bindText(index, com::toUtf8(v.bstrVal));
        else
            statement.bindBlob(index, bstrBytes(v.bstrVal));
        return;
    }
    case VT_ARRAY | VT_UI1:
        statement.bindBlob(index, arrayBytes(v.parray));
        return;
    default:
        throw Error(errConversion);
    }
}

com::Variant readByStorage(const Statement& statement, int column) {
    switch (statement.columnType(column)) {
    case SQLITE_INTEGER: {
        const int64_t n = statement.columnInt(column);
        if (n >= std::numeric_limits<LONG>::min() && n <= std::numeric_limits<LONG>::max())
            return com::Variant(static_cast<LONG>(n));
        return com::Variant(static_cast<double>(n));
    }
    case SQLITE_FLOAT:
        return com::Variant(statement.columnDouble(column));
    case SQLITE_TEXT:
        return textVariant(statement.columnText(column));
    case SQLITE_BLOB:
        return bytesVariant(statement.columnBlob(column));
    default:
        return com::Variant::null();
    }
}

// The number a column holds for a numeric field; a text or bytes are none.
// storage: the column's storage class in the current row.
double storedNumber(const Statement& statement, int column, int storage) {
    switch (storage) {
    case SQLITE_INTEGER:
        return static_cast<double>(statement.columnInt(column));
    case SQLITE_FLOAT:
        return statement.columnDouble(column);
    default:
        throw Error(errConversion);
    }
}

double storedNumber(const Statement& statement, int column) {
    return storedNumber(statement, column, statement.columnType(column));
}

// A whole number of a field's range: integers as stored, reals rounded half to even.
int64_t storedWhole(const Statement& statement, int column, int storage, int64_t lowest,
                    int64_t highest) {
    if (storage == SQLITE_INTEGER) {
        const int64_t n = statement.columnInt(column);
        if (n < lowest || n > highest)
            throw Error(errNumericOverflow);
        return n;
    }
    const double d = vb::roundHalfEven(storedNumber(statement, column, storage));
    if (!(d >= static_cast<double>(lowest) && d <= static_cast<double>(highest)))
        throw Error(errNumericOverflow);
    return static_cast<int64_t>(d);
}

com::Variant storedCurrency(const Statement& statement, int column) {
    if (statement.columnType(column) != SQLITE_INTEGER)
        return changed(com::Variant(storedNumber(statement, column)), VT_CY);
    constexpr int64_t scale = 10000;
    constexpr int64_t mostWhole = std::numeric_limits<int64_t>::max() / scale;
    const int64_t n = statement.columnInt(column);
    if (n > mostWhole || n < -mostWhole)
        throw Error(errNumericOverflow);
    com::Variant out = makeVariant(VT_CY);
    out.cyVal.int64 = n * scale;
    return out;
}

// A date serial from a number or a date text.
DATE storedDate(const Statement& statement, int column) {
    const int storage = statement.columnType(column);
    if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT)
        return engineDate(statement.columnDouble(column));
    double date = 0;
    if (storage != SQLITE_TEXT || !parseDateText(statement.columnTextView(column), date))
        throw Error(errConversion);
    return engineDate(date);
}

bool parseNumber(std::string_view text, double& out) {
    const std::string s(text);
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return !s.empty() && end == s.c_str() + s.size();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Types

std::string declaredType(int16_t type, int32_t size) {
    switch (type) {
    case dbBoolean:
        return "BIT";
    case dbByte:
        return "TINYINT";
    case dbInteger:
        return "SMALLINT";
    case dbLong:
        return "INTEGER";
    case dbCurrency:
        return "CURRENCY";
    case dbSingle:
        return "FLOAT";
    case dbDouble:
        return "DOUBLE";
    case dbDate:
        return "DATETIME";
    case dbBinary:
        return "VARBINARY(" + std::to_string(size) + ")";
    case dbText:
        return "TEXT(" + std::to_string(size) + ")";
    case dbLongBinary:
        return "BLOB";
    case dbMemo:
        return "LONGTEXT";
    default:
        throw Error(errInvalidFieldType);
    }
}

void typeFromDeclared(std::string_view declared, int16_t& type, int32_t& size) {
    std::string name = upper(declared);
    size = 0;
    const auto paren = name.find('(');
    if (paren != std::string::npos) {
        size = std::atoi(name.c_str() + paren + 1);
        name = name.substr(0, paren);
    }
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    struct Known {
        const char* name;
        int16_t type;
    };
    static const Known known[] = {
        {"BIT", dbBoolean},   {"TINYINT", dbByte},      {"SMALLINT", dbInteger},
        {"INTEGER", dbLong},  {"CURRENCY", dbCurrency}, {"FLOAT", dbSingle},
        {"DOUBLE", dbDouble}, {"DATETIME", dbDate},     {"VARBINARY", dbBinary},
        {"TEXT", dbText},     {"BLOB", dbLongBinary},   {"LONGTEXT", dbMemo}};
    for (const auto& k : known) {
        if (name == k.name) {
            type = k.type;
            if (type == dbText && size == 0)
                type = dbMemo; // a plain TEXT column holds texts of any length
            return;
        }
    }
    // SQLite's affinity rules.
    if (contains(name, "INT"))
        type = dbLong;
    else if (contains(name, "CHAR") || contains(name, "CLOB") || contains(name, "TEXT"))
        type = size > 0 && size <= 255 ? dbText : dbMemo;
    else if (name.empty() || contains(name, "BLOB"))
        type = dbLongBinary;
    else
        type = dbDouble;
    if (type != dbText)
        size = 0;
}

bool isKnownType(int16_t type) {
    return (type >= dbBoolean && type <= dbMemo);
}
bool isTextType(int16_t type) {
    return type == dbText || type == dbMemo;
}
bool isBinaryType(int16_t type) {
    return type == dbBinary || type == dbLongBinary;
}

int32_t fieldSize(int16_t type, int32_t declaredSize) {
    switch (type) {
    case dbBoolean:
    case dbByte:
        return 1;
    case dbInteger:
        return 2;
    case dbLong:
    case dbSingle:
        return 4;
    case dbCurrency:
    case dbDouble:
    case dbDate:
        return 8;
    case dbText:
    case dbBinary:
        return declaredSize;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Values

com::Variant coerce(const VARIANT& value, int16_t type) {
    const VARIANT& v = deref(value);
    if (v.vt == VT_EMPTY || v.vt == VT_NULL)
        return com::Variant::null();
    switch (type) {
    case dbBoolean:
        return com::Variant(converted([&] { return vb::CBool(v); }));
    case dbByte: {
        const LONG n = converted([&] { return vb::CLng(v); });
        if (n < 0 || n > 255)
            throw Error(errNumericOverflow);
        com::Variant out = makeVariant(VT_UI1);
        out.bVal = static_cast<BYTE>(n);
        return out;
    }
    case dbInteger:
        return com::Variant(converted([&] { return vb::CInt(v); }));
    case dbLong:
        return com::Variant(static_cast<LONG>(converted([&] { return vb::CLng(v); })));
    case dbCurrency:
        return changed(v, VT_CY);
    case dbSingle: {
        const com::Variant single = changed(v, VT_R4);
        finite(single.fltVal);
        return single;
    }
    case dbDouble:
        return com::Variant(finite(converted([&] { return vb::CDbl(v); })));
    case dbDate:
        return com::Variant(engineDate(converted([&] { return vb::CDate(v); })));
    case dbText:
    case dbMemo:
        if (v.vt == VT_BSTR)
            return com::Variant(v);
        return textVariant(converted([&] { return vb::CStr(v); }));
    case dbBinary:
    case dbLongBinary:
        if (v.vt == VT_BSTR)
            return com::Variant(v);
        if (v.vt == (VT_ARRAY | VT_UI1))
            return bytesVariant(arrayBytes(v.parray));
        throw Error(errConversion);
    default:
        throw Error(errInvalidFieldType);
    }
}

void bindValue(Statement& statement, int index, const VARIANT& value, int16_t type) {
    const VARIANT& v = deref(value);
    if (type == 0 || v.vt == VT_EMPTY || v.vt == VT_NULL) {
        bindByVariant(statement, index, v);
        return;
    }
    if (v.vt == VT_BSTR && (isTextType(type) || isBinaryType(type))) {
        // A text, or the bytes of a packed value, is its field's value as it stands: bound
        // without a copy.
        if (isTextType(type))
            statement.bindText(index, utf8Of(v));
        else if (v.bstrVal)
            statement.bindBlob(
                index, {reinterpret_cast<const uint8_t*>(v.bstrVal), SysStringByteLen(v.bstrVal)});
        else
            statement.bindBlob(index, {});
        return;
    }
    const com::Variant c = coerce(v, type);
    switch (type) {
    case dbBoolean:
        statement.bindInt(index, c.boolVal != VARIANT_FALSE ? -1 : 0);
        return;
    case dbText:
    case dbMemo:
        statement.bindText(index, utf8Of(c));
        return;
    case dbBinary:
    case dbLongBinary:
        statement.bindBlob(index, bstrBytes(c.bstrVal));
        return;
    default:
        bindByVariant(statement, index, c);
        return;
    }
}

com::Variant readValue(const Statement& statement, int column, int16_t type) {
    const int storage = statement.columnType(column);
    if (storage == SQLITE_NULL)
        return type == dbBoolean ? com::Variant(false) : com::Variant::null();
    switch (type) {
    case dbBoolean:
        if (storage == SQLITE_TEXT) {
            const std::string t = toLower(statement.columnText(column));
            return com::Variant(!(t == "0" || t == "false" || t == "no" || t.empty()));
        }
        return com::Variant(statement.columnDouble(column) != 0.0);
    case dbByte: {
        com::Variant out = makeVariant(VT_UI1);
        out.bVal = static_cast<BYTE>(storedWhole(statement, column, storage, 0, 255));
        return out;
    }
    case dbInteger:
        return com::Variant(static_cast<SHORT>(storedWhole(statement, column, storage,
                                                           std::numeric_limits<SHORT>::min(),
                                                           std::numeric_limits<SHORT>::max())));
    case dbLong:
        return com::Variant(static_cast<LONG>(storedWhole(statement, column, storage,
                                                          std::numeric_limits<LONG>::min(),
                                                          std::numeric_limits<LONG>::max())));
    case dbCurrency:
        return storedCurrency(statement, column);
    case dbSingle: {
        const double d = storedNumber(statement, column, storage);
        if (!(std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max())))
            throw Error(errNumericOverflow);
        return com::Variant(static_cast<float>(d));
    }
    case dbDouble:
        return com::Variant(finite(storedNumber(statement, column, storage)));
    case dbDate:
        return com::Variant(storedDate(statement, column));
    case dbText:
    case dbMemo:
        return textVariant(statement.columnTextView(column));
    case dbBinary:
    case dbLongBinary:
        if (storage == SQLITE_BLOB)
            return bytesVariant(statement.columnBlob(column));
        return textVariant(statement.columnTextView(column));
    default:
        return readByStorage(statement, column);
    }
}

bool readStoredAsIs(const Statement& statement, int column, int16_t type, VARIANT& out) {
    const Statement::Cell cell = statement.cell(column);
    if (cell.type() == SQLITE_NULL) {
        if (type == dbBoolean)
            return false;
        out.vt = VT_NULL;
        return true;
    }
    if (!storedAsIs(cell, type))
        return false;
    switch (type) {
    case dbBoolean:
        out.vt = VT_BOOL;
        out.boolVal = cell.integer() != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    case dbLong:
        out.vt = VT_I4;
        out.lVal = static_cast<LONG>(cell.integer());
        break;
    case dbDouble:
        out.vt = VT_R8;
        out.dblVal = cell.real();
        break;
    default: // a text
        out.bstrVal = com::Bstr(cell.text()).detach();
        out.vt = VT_BSTR;
        break;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Checks of stored values

namespace {

std::string realLiteral(double value) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

// A value is out of [lowest, highest] once rounded half to even: at or beyond the halves.
std::string outsideWhole(const std::string& value, int64_t lowest, int64_t highest) {
    return value + " < " + realLiteral(static_cast<double>(lowest) - 0.5) + " OR " + value +
           " >= " + realLiteral(static_cast<double>(highest) + 0.5);
}

// The date texts the engine reads: yyyy-mm-dd, with " hh:mm:ss" (or "T") and up to three
// digits of milliseconds, each field within its range.
std::string wellFormedDateText(const std::string& value) {
    const std::string day = "[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]";
    const std::string time = day + "[ T][0-9][0-9]:[0-9][0-9]:[0-9][0-9]";
    std::string forms;
    for (const std::string& form :
         {day, time, time + ".[0-9]", time + ".[0-9][0-9]", time + ".[0-9][0-9][0-9]"})
        forms += (forms.empty() ? "" : " OR ") + value + " GLOB '" + form + "'";
    const auto field = [&](int from, int length) {
        return "CAST(substr(" + value + ", " + std::to_string(from) + ", " +
               std::to_string(length) + ") AS INTEGER)";
    };
    return "((" + forms + ") AND " + field(6, 2) + " BETWEEN 1 AND 12 AND " + field(9, 2) +
           " BETWEEN 1 AND 31 AND (length(" + value + ") = 10 OR (" + field(12, 2) + " <= 23 AND " +
           field(15, 2) + " <= 59 AND " + field(18, 2) + " <= 59)))";
}

} // namespace

std::vector<StoredValueCheck> storedValueChecks(const std::string& value, int16_t type) {
    const std::string kind = "typeof(" + value + ")";
    const std::string number = kind + " IN ('integer', 'real')";
    const std::string notNumber = kind + " IN ('text', 'blob')";
    const auto magnitude = [&](double most) -> std::vector<StoredValueCheck> {
        return {{errConversion, notNumber},
                {errNumericOverflow, number + " AND abs(" + value + ") > " + realLiteral(most)}};
    };
    const auto whole = [&](int64_t lowest, int64_t highest) -> std::vector<StoredValueCheck> {
        return {
            {errConversion, notNumber},
            {errNumericOverflow, number + " AND (" + outsideWhole(value, lowest, highest) + ")"}};
    };
    switch (type) {
    case dbByte:
        return whole(0, 255);
    case dbInteger:
        return whole(std::numeric_limits<SHORT>::min(), std::numeric_limits<SHORT>::max());
    case dbLong:
        return whole(std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max());
    case dbCurrency:
        return magnitude(922337203685477.5807);
    case dbSingle:
        return magnitude(std::numeric_limits<float>::max());
    case dbDouble:
        return magnitude(std::numeric_limits<double>::max());
    case dbDate: {
        // A text of a year past 9999 or before 100 reads, and overflows.
        const std::string text = kind + " = 'text'";
        const std::string farYear = "(" + value + " GLOB '[0-9][0-9][0-9][0-9][0-9]*-*' OR (" +
                                    wellFormedDateText(value) + " AND substr(" + value +
                                    ", 1, 4) < '0100'))";
        return {{errConversion, kind + " = 'blob' OR (" + text + " AND NOT " +
                                    wellFormedDateText(value) + " AND NOT " + farYear + ")"},
                {errNumericOverflow,
                 "(" + text + " AND " + farYear + ") OR (" + number + " AND (" + value +
                     " <= " + realLiteral(static_cast<double>(firstDay) - 1.0) + " OR " + value +
                     " >= " + realLiteral(static_cast<double>(lastDay) + 1.0) + "))"}};
    }
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------------------------
// Dates

std::string dateText(double oleDate) {
    int64_t day = 0;
    int64_t ms = 0;
    if (!splitDate(oleDate, day, ms))
        throw Error(errNumericOverflow);
    int64_t y = 0;
    unsigned m = 0;
    unsigned d = 0;
    civilFromDays(day + oleEpoch, y, m, d);
    char buffer[128];
    const auto seconds = ms / 1000;
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02u %02lld:%02lld:%02lld",
                  static_cast<long long>(y), m, d, static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    std::string text(buffer);
    if (ms % 1000) {
        std::snprintf(buffer, sizeof buffer, ".%03lld", static_cast<long long>(ms % 1000));
        text += buffer;
    }
    return text;
}

namespace {

// The date of checked fields; false for a field out of its range.
bool finishDate(int y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s, unsigned ms,
                double& oleDate) {
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59)
        return false;
    const int64_t day = daysFromCivil(y, mo, d) - oleEpoch;
    const double time =
        ((h * 3600.0 + mi * 60.0 + s) * 1000.0 + ms) / static_cast<double>(msPerDay);
    oleDate = day >= 0 ? static_cast<double>(day) + time : static_cast<double>(day) - time;
    return true;
}

// The number of the digits text[first, first + count), or -1 when one is no digit.
int digitsAt(std::string_view text, std::size_t first, std::size_t count) {
    int value = 0;
    for (std::size_t i = first; i < first + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The fields of the form the engine writes, "yyyy-mm-dd" or "yyyy-mm-dd hh:mm:ss", read without
// the scanner; false for any other text.
bool writtenDateFields(std::string_view t, int& y, unsigned& mo, unsigned& d, unsigned& h,
                       unsigned& mi, unsigned& s) {
    if ((t.size() != 10 && t.size() != 19) || t[4] != '-' || t[7] != '-')
        return false;
    const int fields[] = {digitsAt(t, 0, 4), digitsAt(t, 5, 2), digitsAt(t, 8, 2)};
    int time[] = {0, 0, 0};
    if (t.size() == 19) {
        if (t[10] != ' ' || t[13] != ':' || t[16] != ':')
            return false;
        time[0] = digitsAt(t, 11, 2);
        time[1] = digitsAt(t, 14, 2);
        time[2] = digitsAt(t, 17, 2);
    }
    for (const int v : {fields[0], fields[1], fields[2], time[0], time[1], time[2]}) {
        if (v < 0)
            return false;
    }
    y = fields[0];
    mo = static_cast<unsigned>(fields[1]);
    d = static_cast<unsigned>(fields[2]);
    h = static_cast<unsigned>(time[0]);
    mi = static_cast<unsigned>(time[1]);
    s = static_cast<unsigned>(time[2]);
    return true;
}

} // namespace

bool parseDateText(std::string_view text, double& oleDate) {
    int y = 0;
    unsigned mo = 0;
    unsigned d = 0;
    unsigned h = 0;
    unsigned mi = 0;
    unsigned s = 0;
    unsigned ms = 0;
    if (writtenDateFields(text, y, mo, d, h, mi, s))
        return finishDate(y, mo, d, h, mi, s, ms, oleDate);
    const std::string t(text);
    int consumed = 0;
    if (std::sscanf(t.c_str(), "%d-%u-%u%n", &y, &mo, &d, &consumed) != 3)
        return false;
    std::size_t pos = static_cast<std::size_t>(consumed);
    if (pos < t.size()) {
        if (t[pos] != ' ' && t[pos] != 'T')
            return false;
        int more = 0;
        if (std::sscanf(t.c_str() + pos + 1, "%u:%u:%u%n", &h, &mi, &s, &more) != 3)
            return false;
        pos += 1 + static_cast<std::size_t>(more);
        if (pos < t.size()) {
            if (t[pos] != '.')
                return false;
            std::string fraction = t.substr(pos + 1);
            if (fraction.empty() || fraction.size() > 3 ||
                fraction.find_first_not_of("0123456789") != std::string::npos)
                return false;
            fraction.resize(3, '0');
            ms = static_cast<unsigned>(std::atoi(fraction.c_str()));
        }
    }
    return finishDate(y, mo, d, h, mi, s, ms, oleDate);
}

// ---------------------------------------------------------------------------------------------
// Literals

std::string sqlLiteral(const VARIANT& value, int16_t type) {
    const com::Variant c = coerce(value, type);
    if (c.vt == VT_NULL)
        return "NULL";
    switch (type) {
    case dbBoolean:
        return c.boolVal != VARIANT_FALSE ? "-1" : "0";
    case dbByte:
        return std::to_string(c.bVal);
    case dbInteger:
        return std::to_string(c.iVal);
    case dbLong:
        return std::to_string(c.lVal);
    case dbCurrency:
    case dbSingle:
    case dbDouble: {
        const double d = type == dbCurrency ? static_cast<double>(c.cyVal.int64) / 10000.0
                         : type == dbSingle ? static_cast<double>(c.fltVal)
                                            : c.dblVal;
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "%.17g", d);
        return buffer;
    }
    case dbDate:
        return quoteLiteral(dateText(c.date));
    case dbText:
    case dbMemo:
        return quoteLiteral(utf8Of(c));
    default: {
        static const char hex[] = "0123456789ABCDEF";
        std::string out = "X'";
        for (const uint8_t b : bstrBytes(c.bstrVal)) {
            out += hex[b >> 4];
            out += hex[b & 15];
        }
        return out + "'";
    }
    }
}

com::Variant parseSqlLiteral(std::string_view literal, int16_t type) {
    if (literal.empty() || equalsNoCase(literal, "NULL"))
        return com::Variant();
    if (literal.size() >= 2 && literal.front() == '\'' && literal.back() == '\'') {
        std::string text;
        for (std::size_t i = 1; i + 1 < literal.size(); ++i) {
            text += literal[i];
            if (literal[i] == '\'')
                ++i;
        }
        if (type == dbDate) {
            double date = 0;
            if (parseDateText(text, date))
                return com::Variant(DATE(date));
        }
        return coerce(textVariant(text), isKnownType(type) ? type : dbText);
    }
    if ((literal.front() == 'X' || literal.front() == 'x') && literal.size() >= 3) {
        std::vector<uint8_t> bytes;
        for (std::size_t i = 2; i + 1 < literal.size() - 1; i += 2)
            bytes.push_back(
                static_cast<uint8_t>(std::stoi(std::string(literal.substr(i, 2)), nullptr, 16)));
        return bytesVariant(bytes);
    }
    double number = 0;
    if (!parseNumber(literal, number))
        return com::Variant();
    return coerce(com::Variant(number), isKnownType(type) ? type : dbDouble);
}

// ---------------------------------------------------------------------------------------------

com::Variant bytesVariant(std::span<const uint8_t> bytes) {
    com::Variant out = makeVariant(VT_BSTR);
    out.bstrVal = SysAllocStringByteLen(reinterpret_cast<const char*>(bytes.data()),
                                        static_cast<UINT>(bytes.size()));
    return out;
}

std::vector<uint8_t> bstrBytes(BSTR b) {
    if (!b)
        return {};
    const auto* p = reinterpret_cast<const uint8_t*>(b);
    return std::vector<uint8_t>(p, p + SysStringByteLen(b));
}

std::string utf8Of(const VARIANT& value) {
    const VARIANT& v = deref(value);
    if (v.vt != VT_BSTR)
        return {};
    return com::toUtf8(v.bstrVal);
}

} // namespace dao::detail
