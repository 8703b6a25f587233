#include "platform/com/Variant.h"

#include "ValueTestObjects.h"
#include "platform/com/Error.h"
#include "platform/com/SafeArray.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace {

using com::Variant;

Variant i2(SHORT v) {
    return Variant(v);
}
Variant i4(LONG v) {
    return Variant(v);
}
Variant r4(float v) {
    return Variant(v);
}
Variant r8(double v) {
    return Variant(v);
}
Variant dt(double v) {
    return Variant(DATE(v));
}
Variant txt(const char* s) {
    return Variant(s);
}
Variant boolean(bool b) {
    return Variant(b);
}
Variant empty() {
    return Variant();
}

// A variant of any plain type from its raw 64-bit contents.
Variant raw(VARTYPE vt, int64_t bits) {
    Variant v;
    v.vt = vt;
    v.llVal = bits;
    return v;
}
Variant cy(int64_t scaled) {
    return raw(VT_CY, scaled);
}

std::string name(const VARIANT& v) {
    Variant copy;
    if (FAILED(VariantChangeType(&copy, &v, VARIANT_ALPHABOOL, VT_BSTR)))
        return "vt " + std::to_string(v.vt);
    return "vt " + std::to_string(v.vt) + " '" + com::toUtf8(copy.bstrVal) + "'";
}

int64_t integerOf(const VARIANT& v) {
    switch (v.vt) {
    case VT_I1:
        return static_cast<signed char>(v.cVal);
    case VT_UI1:
        return v.bVal;
    case VT_I2:
        return v.iVal;
    case VT_UI2:
        return v.uiVal;
    case VT_I4:
        return v.lVal;
    case VT_INT:
        return v.intVal;
    case VT_UI4:
        return v.ulVal;
    case VT_UINT:
        return v.uintVal;
    case VT_I8:
        return v.llVal;
    case VT_UI8:
        return int64_t(v.ullVal);
    case VT_BOOL:
        return v.boolVal;
    case VT_ERROR:
        return v.scode;
    case VT_CY:
        return v.cyVal.int64;
    default:
        return -999999;
    }
}

struct IntegerCase {
    Variant source;
    VARTYPE target;
    HRESULT hr;
    int64_t expected;
};

void checkIntegers(const IntegerCase* cases, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const auto& c = cases[i];
        Variant out;
        const HRESULT hr = VariantChangeType(&out, &c.source, 0, c.target);
        EXPECT_EQ(hr, c.hr) << name(c.source) << " -> " << c.target;
        if (hr == S_OK && c.hr == S_OK) {
            EXPECT_EQ(out.vt, c.target);
            EXPECT_EQ(integerOf(out), c.expected) << name(c.source) << " -> " << c.target;
        }
        if (FAILED(hr)) {
            EXPECT_EQ(out.vt, VT_EMPTY) << "a failed conversion leaves dest alone";
        }
    }
}

TEST(VariantChangeType, RealsRoundHalfToEvenIntoIntegers) {
    const IntegerCase cases[] = {
        {r8(2.5), VT_I4, S_OK, 2},
        {r8(3.5), VT_I4, S_OK, 4},
        {r8(-2.5), VT_I4, S_OK, -2},
        {r8(-3.5), VT_I4, S_OK, -4},
        {r8(0.5), VT_I4, S_OK, 0},
        {r8(1.5), VT_I4, S_OK, 2},
        {r8(2.4999), VT_I4, S_OK, 2},
        {r8(2.5001), VT_I4, S_OK, 3},
        {r8(-0.4), VT_I4, S_OK, 0},
        {r8(-0.6), VT_I4, S_OK, -1},
        {r4(2.5f), VT_I2, S_OK, 2},
        {r4(-1.5f), VT_I2, S_OK, -2},
        {r8(4.5), VT_UI1, S_OK, 4},
        {r8(-0.5), VT_UI1, S_OK, 0},
        {dt(29222.5), VT_I4, S_OK, 29222},
        {dt(29223.5), VT_I4, S_OK, 29224},
        {r8(1e10), VT_I8, S_OK, 10000000000},
        {r8(2.5), VT_I8, S_OK, 2},
        {cy(25000), VT_I4, S_OK, 2},
        {cy(35000), VT_I4, S_OK, 4},
        {cy(-25000), VT_I4, S_OK, -2},
        {cy(-15000), VT_I2, S_OK, -2},
        {cy(12345), VT_I4, S_OK, 1},
    };
    checkIntegers(cases, std::size(cases));
}

TEST(VariantChangeType, IntegersOverflowAtTheEdgesOfTheirRange) {
    const IntegerCase cases[] = {
        {i4(32767), VT_I2, S_OK, 32767},
        {i4(32768), VT_I2, DISP_E_OVERFLOW, 0},
        {i4(-32768), VT_I2, S_OK, -32768},
        {i4(-32769), VT_I2, DISP_E_OVERFLOW, 0},
        {r8(32767.4), VT_I2, S_OK, 32767},
        {r8(32767.5), VT_I2, DISP_E_OVERFLOW, 0},
        {r8(-32768.5), VT_I2, S_OK, -32768},
        {r8(-32768.6), VT_I2, DISP_E_OVERFLOW, 0},
        {r8(2147483647.0), VT_I4, S_OK, 2147483647},
        {r8(2147483647.5), VT_I4, DISP_E_OVERFLOW, 0},
        {r8(-2147483648.5), VT_I4, S_OK, -2147483647 - 1},
        {r8(-2147483649.0), VT_I4, DISP_E_OVERFLOW, 0},
        {raw(VT_I8, 2147483648), VT_I4, DISP_E_OVERFLOW, 0},
        {raw(VT_I8, 2147483648), VT_UI4, S_OK, 2147483648},
        {raw(VT_UI4, 4294967295), VT_I4, DISP_E_OVERFLOW, 0},
        {raw(VT_UI4, 4294967295), VT_INT, DISP_E_OVERFLOW, 0},
        {i4(-1), VT_UI4, DISP_E_OVERFLOW, 0},
        {i4(-1), VT_UINT, DISP_E_OVERFLOW, 0},
        {i4(256), VT_UI1, DISP_E_OVERFLOW, 0},
        {i4(255), VT_UI1, S_OK, 255},
        {i4(-1), VT_UI1, DISP_E_OVERFLOW, 0},
        {i4(128), VT_I1, DISP_E_OVERFLOW, 0},
        {i4(-128), VT_I1, S_OK, -128},
        {i4(65535), VT_UI2, S_OK, 65535},
        {i4(65536), VT_UI2, DISP_E_OVERFLOW, 0},
        {r8(1e19), VT_I8, DISP_E_OVERFLOW, 0},
        {r8(NAN), VT_I4, DISP_E_OVERFLOW, 0},
        {r8(INFINITY), VT_I2, DISP_E_OVERFLOW, 0},
        {raw(VT_I8, -1), VT_UI8, DISP_E_OVERFLOW, 0},
        {cy(327675000), VT_I2, DISP_E_OVERFLOW, 0}, // 32767.5
    };
    checkIntegers(cases, std::size(cases));
}

TEST(VariantChangeType, TextParsesAsOleReadsNumbers) {
    const IntegerCase cases[] = {
        {txt("42"), VT_I4, S_OK, 42},
        {txt("  42  "), VT_I4, S_OK, 42},
        {txt("\t-7\t"), VT_I4, S_OK, -7},
        {txt("+7"), VT_I2, S_OK, 7},
        {txt("1,234"), VT_I4, S_OK, 1234},
        {txt("1,234,567"), VT_I4, S_OK, 1234567},
        {txt("1,234.5"), VT_I4, S_OK, 1234},
        {txt("2.5"), VT_I4, S_OK, 2},
        {txt("3.5"), VT_I4, S_OK, 4},
        {txt("-2.5"), VT_I4, S_OK, -2},
        {txt("2.50001"), VT_I4, S_OK, 3},
        {txt(".5"), VT_I4, S_OK, 0},
        {txt("7."), VT_I4, S_OK, 7},
        {txt("1e3"), VT_I4, S_OK, 1000},
        {txt("1.5E+2"), VT_I4, S_OK, 150},
        {txt("25e-1"), VT_I4, S_OK, 2},
        {txt("(5)"), VT_I4, S_OK, -5},
        {txt("5-"), VT_I4, S_OK, -5},
        {txt("$12"), VT_I4, S_OK, 12},
        {txt("0000012"), VT_I4, S_OK, 12},
        {txt("&HFF"), VT_I4, S_OK, 255},
        {txt("&hFFFF"), VT_I2, S_OK, -1},
        {txt("&HFFFF"), VT_I4, S_OK, 65535},
        {txt("&O17"), VT_I4, S_OK, 15},
        {txt("32767"), VT_I2, S_OK, 32767},
        {txt("32768"), VT_I2, DISP_E_OVERFLOW, 0},
        {txt("-32768"), VT_I2, S_OK, -32768},
        {txt("32767.5"), VT_I2, DISP_E_OVERFLOW, 0},
        {txt("2147483648"), VT_I4, DISP_E_OVERFLOW, 0},
        {txt("-2147483648"), VT_I4, S_OK, -2147483647 - 1},
        {txt("9223372036854775807"), VT_I8, S_OK, 9223372036854775807},
        {txt("99999999999999999999999"), VT_I8, DISP_E_OVERFLOW, 0},
        {txt("1e30"), VT_I4, DISP_E_OVERFLOW, 0},
        {txt("1e-30"), VT_I4, S_OK, 0},
        {txt("-1"), VT_UI1, DISP_E_OVERFLOW, 0},
        {txt(""), VT_I4, DISP_E_TYPEMISMATCH, 0},
        {txt("   "), VT_I4, DISP_E_TYPEMISMATCH, 0},
        {txt("abc"), VT_I4, DISP_E_TYPEMISMATCH, 0},
        {txt("12abc"), VT_I4, DISP_E_TYPEMISMATCH, 0},
        {txt("1 2"), VT_I4, DISP_E_TYPEMISMATCH, 0},
        {txt("1.5.2"), VT_I4, DISP_E_TYPEMISMATCH, 0},
        {txt("1e"), VT_I4, DISP_E_TYPEMISMATCH, 0},
        {txt("+-1"), VT_I4, DISP_E_TYPEMISMATCH, 0},
        {txt(",5"), VT_I4, DISP_E_TYPEMISMATCH, 0},
        {txt("1.2,3"), VT_I4, DISP_E_TYPEMISMATCH, 0},
        {txt("(5"), VT_I4, DISP_E_TYPEMISMATCH, 0},
        {txt("True"), VT_I4, DISP_E_TYPEMISMATCH, 0},
        {txt("12.5"), VT_CY, S_OK, 125000},
        {txt("0.00005"), VT_CY, S_OK, 0},
        {txt("0.00015"), VT_CY, S_OK, 2},
        {txt("-1,000.1234"), VT_CY, S_OK, -10001234},
    };
    checkIntegers(cases, std::size(cases));
}

// The numeric test of a text answers as the conversion of the text to a Double does.
TEST(ReadsAsNumber, AnswersAsTheConversionToADouble) {
    const char* const texts[] = {
        "42",       "  42  ",    "\t-7\t",       "+7",       "1,234", "2.5",  ".5",    "7.",
        "1e3",      "(5)",       "5-",           "$12",      "&HFF",  "&O17", "1e999", "",
        "   ",      "abc",       "12abc",        "1 2",      "1e",    "+-1",  ",5",    "(5",
        "True",     "C 1s",      "Region",       "-",        "$",     "&",    "(",     "Région",
        "\u00a07", // a no-break space before 7
        "\xc2\xa0", "7\xc2\xa0", "\xef\xbc\x97", "Cu 2p3/2", "1.5.2", "2,5,", "."};
    for (const char* text : texts) {
        const Variant source(text);
        Variant real;
        const bool converted = SUCCEEDED(VariantChangeType(&real, &source, 0, VT_R8));
        EXPECT_EQ(com::readsAsNumber(text), converted) << "'" << text << "'";
    }
}

TEST(VariantChangeType, BooleansAreMinusOneAsNumbers) {
    const IntegerCase cases[] = {
        {boolean(true), VT_I4, S_OK, -1},
        {boolean(true), VT_I2, S_OK, -1},
        {boolean(true), VT_I1, S_OK, -1},
        {boolean(true), VT_I8, S_OK, -1},
        {boolean(false), VT_I4, S_OK, 0},
        {boolean(true), VT_CY, S_OK, -10000},
        {boolean(true), VT_UI4, DISP_E_OVERFLOW, 0}, // read as the VT_I2 value -1
        {boolean(true), VT_UI1, DISP_E_OVERFLOW, 0},
        {boolean(false), VT_UI1, S_OK, 0},
        {i4(5), VT_BOOL, S_OK, -1},
        {i4(0), VT_BOOL, S_OK, 0},
        {r8(0.1), VT_BOOL, S_OK, -1},
        {r8(0.0), VT_BOOL, S_OK, 0},
        {cy(1), VT_BOOL, S_OK, -1},
        {dt(0.0), VT_BOOL, S_OK, 0},
        {txt("True"), VT_BOOL, S_OK, -1},
        {txt("true"), VT_BOOL, S_OK, -1},
        {txt(" FALSE "), VT_BOOL, S_OK, 0},
        {txt("#TRUE#"), VT_BOOL, S_OK, -1},
        {txt("#FALSE#"), VT_BOOL, S_OK, 0},
        {txt("1"), VT_BOOL, S_OK, -1},
        {txt("-0.5"), VT_BOOL, S_OK, -1},
        {txt("0"), VT_BOOL, S_OK, 0},
        {txt("0.0"), VT_BOOL, S_OK, 0},
        {txt("yes"), VT_BOOL, DISP_E_TYPEMISMATCH, 0},
        {txt(""), VT_BOOL, DISP_E_TYPEMISMATCH, 0},
    };
    checkIntegers(cases, std::size(cases));
}

struct TextCase {
    Variant source;
    USHORT flags;
    std::string expected;
};

void checkTexts(const TextCase* cases, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const auto& c = cases[i];
        Variant out;
        ASSERT_EQ(VariantChangeType(&out, &c.source, c.flags, VT_BSTR), S_OK) << c.expected;
        ASSERT_EQ(out.vt, VT_BSTR);
        ASSERT_NE(out.bstrVal, nullptr);
        EXPECT_EQ(com::toUtf8(out.bstrVal), c.expected);
    }
}

TEST(VariantChangeType, NumbersBecomeText) {
    const TextCase cases[] = {
        {i4(42), 0, "42"},
        {i4(-7), 0, "-7"},
        {i2(-32768), 0, "-32768"},
        {raw(VT_UI1, 255), 0, "255"},
        {raw(VT_I8, -9223372036854775807 - 1), 0, "-9223372036854775808"},
        {raw(VT_UI8, -1), 0, "18446744073709551615"},
        {r8(1.0), 0, "1"},
        {r8(0.1), 0, "0.1"},
        {r8(-2.5), 0, "-2.5"},
        {r8(0.0), 0, "0"},
        {r8(-0.0), 0, "0"},
        {r8(1e20), 0, "1E+20"},
        {r8(1.5e-7), 0, "1.5E-07"},
        {r8(0.0001), 0, "0.0001"},
        {r8(0.00001), 0, "1E-05"},
        {r8(1.0 / 3.0), 0, "0.333333333333333"},
        {r8(123456789012345.0), 0, "123456789012345"},
        {r8(1234567890123456.0), 0, "1.23456789012346E+15"},
        {r8(1e100), 0, "1E+100"},
        {r8(284.5), 0, "284.5"},
        {r4(0.1f), 0, "0.1"},
        {r4(1.0f / 3.0f), 0, "0.3333333"},
        {r4(16777216.0f), 0, "1.677722E+07"},
        {r4(1486.6f), 0, "1486.6"},
        {cy(15000), 0, "1.5"},
        {cy(123456789), 0, "12345.6789"},
        {cy(-5000), 0, "-0.5"},
        {cy(1000000), 0, "100"},
        {cy(0), 0, "0"},
        {empty(), 0, ""},
    };
    checkTexts(cases, std::size(cases));
}

TEST(VariantChangeType, BooleansBecomeNumbersOrWordsAsAsked) {
    const TextCase cases[] = {
        {boolean(true), 0, "-1"},
        {boolean(false), 0, "0"},
        {boolean(true), VARIANT_ALPHABOOL, "True"},
        {boolean(false), VARIANT_ALPHABOOL, "False"},
        {boolean(true), VARIANT_LOCALBOOL, "True"},
    };
    checkTexts(cases, std::size(cases));
}

TEST(VariantChangeType, DatesBecomeEnUsText) {
    const double sample = 29222.0 + (2 * 3600 + 3 * 60 + 55) / 86400.0;
    const TextCase cases[] = {
        {dt(sample), 0, "1/2/1980 2:03:55 AM"},
        {dt(29222.0), 0, "1/2/1980"},
        {dt(29222.5 + 3.0 / 1440), 0, "1/2/1980 12:03:00 PM"},
        {dt(0.5), 0, "12:00:00 PM"},
        {dt(0.0), 0, "12:00:00 AM"},
        {dt(0.75), 0, "6:00:00 PM"},
        {dt(-1.25), 0, "12/29/1899 6:00:00 AM"},
        {dt(-1.0), 0, "12/29/1899"},
        {dt(36585.0), 0, "2/29/2000"},
        {dt(2958465.0), 0, "12/31/9999"},
    };
    checkTexts(cases, std::size(cases));
}

TEST(VariantChangeType, DateOutOfRangeHasNoText) {
    Variant out;
    const Variant tooLate = dt(3e6);
    EXPECT_EQ(VariantChangeType(&out, &tooLate, 0, VT_BSTR), E_INVALIDARG);
}

struct RealCase {
    Variant source;
    VARTYPE target;
    HRESULT hr;
    double expected;
};

void checkReals(const RealCase* cases, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const auto& c = cases[i];
        Variant out;
        const HRESULT hr = VariantChangeType(&out, &c.source, 0, c.target);
        EXPECT_EQ(hr, c.hr) << name(c.source) << " -> " << c.target;
        if (hr != S_OK || c.hr != S_OK)
            continue;
        ASSERT_EQ(out.vt, c.target);
        const double value = c.target == VT_R4 ? out.fltVal : out.dblVal;
        EXPECT_NEAR(value, c.expected, std::fabs(c.expected) * 1e-12 + 1e-9) << name(c.source);
    }
}

TEST(VariantChangeType, TextParsesAsReals) {
    const RealCase cases[] = {
        {txt("3.14"), VT_R8, S_OK, 3.14},           {txt(" -1.5e-3 "), VT_R8, S_OK, -0.0015},
        {txt("1,000.25"), VT_R8, S_OK, 1000.25},    {txt("1E+20"), VT_R8, S_OK, 1e20},
        {txt("1e400"), VT_R8, DISP_E_OVERFLOW, 0},  {txt("1e-400"), VT_R8, S_OK, 0.0},
        {txt("1e39"), VT_R4, DISP_E_OVERFLOW, 0},   {txt("0.1"), VT_R4, S_OK, double(0.1f)},
        {txt("x1"), VT_R8, DISP_E_TYPEMISMATCH, 0},
    };
    checkReals(cases, std::size(cases));
}

TEST(VariantChangeType, DatesAndNumbersShareTheDayCount) {
    const RealCase cases[] = {
        {dt(29222.5), VT_R8, S_OK, 29222.5},
        {dt(-1.25), VT_R8, S_OK, -1.25},
        {i4(2), VT_DATE, S_OK, 2.0},
        {r8(-1.25), VT_DATE, S_OK, -1.25},
        {r8(2958465.9), VT_DATE, S_OK, 2958465.9},
        {r8(2958466.0), VT_DATE, DISP_E_OVERFLOW, 0},
        {r8(-657434.9), VT_DATE, S_OK, -657434.9},
        {r8(-657435.0), VT_DATE, DISP_E_OVERFLOW, 0},
        {i4(3000000), VT_DATE, DISP_E_OVERFLOW, 0},
        {boolean(true), VT_DATE, S_OK, -1.0},
        {cy(15000), VT_DATE, S_OK, 1.5},
        {i4(7), VT_R4, S_OK, 7.0},
        {r8(1e39), VT_R4, DISP_E_OVERFLOW, 0},
        {r8(-1e39), VT_R4, DISP_E_OVERFLOW, 0},
        {cy(123456789), VT_R8, S_OK, 12345.6789},
        {empty(), VT_R8, S_OK, 0.0},
        {empty(), VT_DATE, S_OK, 0.0},
    };
    checkReals(cases, std::size(cases));
}

TEST(VariantChangeType, TextParsesEnUsDates) {
    const double day = 29222.0; // 2 January 1980
    const RealCase cases[] = {
        {txt("1/2/1980"), VT_DATE, S_OK, day},
        {txt(" 1/2/1980 "), VT_DATE, S_OK, day},
        {txt("01/02/1980"), VT_DATE, S_OK, day},
        {txt("1-2-1980"), VT_DATE, S_OK, day},
        {txt("1/2/80"), VT_DATE, S_OK, day},
        {txt("1980-01-02"), VT_DATE, S_OK, day},
        {txt("January 2, 1980"), VT_DATE, S_OK, day},
        {txt("Jan 2 1980"), VT_DATE, S_OK, day},
        {txt("2 Jan 1980"), VT_DATE, S_OK, day},
        {txt("2-Jan-1980"), VT_DATE, S_OK, day},
        {txt("Wednesday, January 2, 1980"), VT_DATE, S_OK, day},
        {txt("13/2/1980"), VT_DATE, S_OK, day + 42}, // only day/month reads: 13 February
        {txt("1/2/1980 14:03"), VT_DATE, S_OK, day + (14 * 60 + 3) / 1440.0},
        {txt("1/2/1980 2:03:55 AM"), VT_DATE, S_OK, day + (2 * 3600 + 3 * 60 + 55) / 86400.0},
        {txt("1/2/1980 2:03:55PM"), VT_DATE, S_OK, day + (14 * 3600 + 3 * 60 + 55) / 86400.0},
        {txt("2:03:55 AM"), VT_DATE, S_OK, (2 * 3600 + 3 * 60 + 55) / 86400.0},
        {txt("14:03"), VT_DATE, S_OK, (14 * 60 + 3) / 1440.0},
        {txt("12:00 PM"), VT_DATE, S_OK, 0.5},
        {txt("12:00 AM"), VT_DATE, S_OK, 0.0},
        {txt("6 PM"), VT_DATE, S_OK, 0.75},
        {txt("12/29/1899 6:00 AM"), VT_DATE, S_OK, -1.25},
        {txt("2/29/2000"), VT_DATE, S_OK, 36585.0},
        {txt("2/30/1980"), VT_DATE, DISP_E_TYPEMISMATCH, 0},
        {txt("2/29/1900"), VT_DATE, DISP_E_TYPEMISMATCH, 0},
        {txt("13/13/1980"), VT_DATE, DISP_E_TYPEMISMATCH, 0},
        {txt("25:00"), VT_DATE, DISP_E_TYPEMISMATCH, 0},
        {txt("10:60"), VT_DATE, DISP_E_TYPEMISMATCH, 0},
        {txt("13:00 PM"), VT_DATE, DISP_E_TYPEMISMATCH, 0},
        {txt("1/2/1980 PM"), VT_DATE, DISP_E_TYPEMISMATCH, 0},
        {txt("hello"), VT_DATE, DISP_E_TYPEMISMATCH, 0},
        {txt("12"), VT_DATE, DISP_E_TYPEMISMATCH, 0},
        {txt(""), VT_DATE, DISP_E_TYPEMISMATCH, 0},
        {txt("1/2/1980 x"), VT_DATE, DISP_E_TYPEMISMATCH, 0},
    };
    checkReals(cases, std::size(cases));
}

TEST(VariantChangeType, DateTextRoundTrips) {
    const double values[] = {29222.0 + (2 * 3600 + 3 * 60 + 55) / 86400.0, 36585.0, 0.25, -1.25,
                             -36522.5};
    for (const double value : values) {
        const Variant date = dt(value);
        Variant text, back;
        ASSERT_EQ(VariantChangeType(&text, &date, 0, VT_BSTR), S_OK);
        ASSERT_EQ(VariantChangeType(&back, &text, 0, VT_DATE), S_OK) << com::toUtf8(text.bstrVal);
        EXPECT_NEAR(back.date, value, 1e-9) << com::toUtf8(text.bstrVal);
    }
}

TEST(VariantChangeType, EmptyBecomesZeroEmptyTextAndFalse) {
    const Variant e;
    const IntegerCase cases[] = {
        {empty(), VT_I4, S_OK, 0},   {empty(), VT_I2, S_OK, 0}, {empty(), VT_UI1, S_OK, 0},
        {empty(), VT_BOOL, S_OK, 0}, {empty(), VT_CY, S_OK, 0}, {empty(), VT_I8, S_OK, 0},
    };
    checkIntegers(cases, std::size(cases));
    Variant text;
    ASSERT_EQ(VariantChangeType(&text, &e, 0, VT_BSTR), S_OK);
    ASSERT_NE(text.bstrVal, nullptr) << "empty text, not a null string";
    EXPECT_EQ(SysStringLen(text.bstrVal), 0u);
}

TEST(VariantChangeType, NullConvertsOnlyToNull) {
    const Variant null = Variant::null();
    const VARTYPE targets[] = {VT_EMPTY, VT_I2,   VT_I4,  VT_R4, VT_R8,    VT_CY,       VT_DATE,
                               VT_BSTR,  VT_BOOL, VT_UI1, VT_I8, VT_ERROR, VT_DISPATCH, VT_UNKNOWN};
    for (const VARTYPE vt : targets) {
        Variant out;
        EXPECT_EQ(VariantChangeType(&out, &null, 0, vt), DISP_E_TYPEMISMATCH) << vt;
    }
    Variant out;
    EXPECT_EQ(VariantChangeType(&out, &null, 0, VT_NULL), S_OK);
    EXPECT_EQ(out.vt, VT_NULL);
}

TEST(VariantChangeType, ValuesConvertToNullAndEmpty) {
    Variant out;
    const Variant number = i4(3);
    EXPECT_EQ(VariantChangeType(&out, &number, 0, VT_NULL), S_OK);
    EXPECT_EQ(out.vt, VT_NULL);
    const Variant text = txt("abc");
    EXPECT_EQ(VariantChangeType(&out, &text, 0, VT_EMPTY), S_OK);
    EXPECT_EQ(out.vt, VT_EMPTY);
}

TEST(VariantChangeType, ErrorCodesConvertOnlyWithFourByteIntegers) {
    const Variant missing = Variant::error(DISP_E_PARAMNOTFOUND);
    Variant out;
    ASSERT_EQ(VariantChangeType(&out, &missing, 0, VT_I4), S_OK);
    EXPECT_EQ(out.lVal, DISP_E_PARAMNOTFOUND);
    const Variant code = i4(E_FAIL);
    ASSERT_EQ(VariantChangeType(&out, &code, 0, VT_ERROR), S_OK);
    EXPECT_EQ(out.vt, VT_ERROR);
    EXPECT_EQ(out.scode, E_FAIL);
    const VARTYPE refused[] = {VT_I2, VT_R8, VT_BSTR, VT_BOOL, VT_EMPTY, VT_DATE};
    for (const VARTYPE vt : refused)
        EXPECT_EQ(VariantChangeType(&out, &missing, 0, vt), DISP_E_TYPEMISMATCH) << vt;
    const Variant real = r8(1.0);
    EXPECT_EQ(VariantChangeType(&out, &real, 0, VT_ERROR), DISP_E_TYPEMISMATCH);
}

TEST(VariantChangeType, ByReferenceSourcesAreReadThroughTheirReference) {
    LONG number = 41;
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_I4 | VT_BYREF;
    ref.plVal = &number;
    Variant out;
    ASSERT_EQ(VariantChangeType(&out, &ref, 0, VT_R8), S_OK);
    EXPECT_EQ(out.dblVal, 41.0);
    ASSERT_EQ(VariantChangeType(&out, &ref, 0, VT_I4), S_OK);
    EXPECT_EQ(out.vt, VT_I4);
    EXPECT_EQ(out.lVal, 41);

    BSTR text = SysAllocString(u"2.5");
    ref.vt = VT_BSTR | VT_BYREF;
    ref.pbstrVal = &text;
    ASSERT_EQ(VariantChangeType(&out, &ref, 0, VT_I4), S_OK);
    EXPECT_EQ(out.lVal, 2);
    ASSERT_EQ(VariantChangeType(&out, &ref, 0, VT_BSTR), S_OK);
    EXPECT_NE(out.bstrVal, text);
    SysFreeString(text);

    Variant inner = r8(3.5);
    ref.vt = VT_VARIANT | VT_BYREF;
    ref.pvarVal = &inner;
    ASSERT_EQ(VariantChangeType(&out, &ref, 0, VT_I2), S_OK);
    EXPECT_EQ(out.iVal, 4);

    VARIANT_BOOL flag = VARIANT_TRUE;
    ref.vt = VT_BOOL | VT_BYREF;
    ref.pboolVal = &flag;
    ASSERT_EQ(VariantChangeType(&out, &ref, VARIANT_ALPHABOOL, VT_BSTR), S_OK);
    EXPECT_EQ(com::toUtf8(out.bstrVal), "True");
}

TEST(VariantChangeType, ConvertsInPlace) {
    Variant v = i4(12);
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_BSTR), S_OK);
    EXPECT_EQ(v.vt, VT_BSTR);
    EXPECT_EQ(com::toUtf8(v.bstrVal), "12");
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_R8), S_OK);
    EXPECT_EQ(v.dblVal, 12.0);
    Variant text = txt("junk");
    EXPECT_EQ(VariantChangeType(&text, &text, 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(text.vt, VT_BSTR) << "a failed conversion keeps the source";
    EXPECT_EQ(com::toUtf8(text.bstrVal), "junk");
}

TEST(VariantChangeType, BadTypesAreRefused) {
    const Variant number = i4(1);
    Variant out;
    const VARTYPE badTargets[] = {VT_I4 | VT_BYREF, VT_VARIANT, VT_VOID, VT_HRESULT, 15,
                                  0x0FFF,           VT_DECIMAL};
    for (const VARTYPE vt : badTargets)
        EXPECT_EQ(VariantChangeType(&out, &number, 0, vt), DISP_E_BADVARTYPE) << vt;
    const Variant bad = raw(0x0FFF, 0);
    EXPECT_EQ(VariantChangeType(&out, &bad, 0, VT_I4), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantChangeType(nullptr, &number, 0, VT_I4), E_INVALIDARG);
    EXPECT_EQ(VariantChangeType(&out, nullptr, 0, VT_I4), E_INVALIDARG);
}

TEST(VariantChangeType, ArraysDoNotConvertToOtherTypes) {
    const Variant array = Variant::fromArray(SafeArrayCreateVector(VT_I4, 0, 2));
    Variant out;
    EXPECT_EQ(VariantChangeType(&out, &array, 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(VariantChangeType(&out, &array, 0, VT_ARRAY | VT_R8), DISP_E_TYPEMISMATCH);
    ASSERT_EQ(VariantChangeType(&out, &array, 0, VT_ARRAY | VT_I4), S_OK);
    EXPECT_NE(out.parray, array.parray);
    const Variant number = i4(1);
    EXPECT_EQ(VariantChangeType(&out, &number, 0, VT_ARRAY | VT_I4), DISP_E_TYPEMISMATCH);
}

TEST(VariantChangeType, ObjectsGiveTheirValueProperty) {
    comtest::CountedDispatch object(i4(1486));
    {
        const Variant v(static_cast<IDispatch*>(&object));
        EXPECT_EQ(object.refs(), 2u);
        Variant out;
        ASSERT_EQ(VariantChangeType(&out, &v, 0, VT_BSTR), S_OK);
        EXPECT_EQ(com::toUtf8(out.bstrVal), "1486");
        EXPECT_EQ(object.lastId(), DISPID_VALUE);
        EXPECT_EQ(object.lastFlags(), DISPATCH_PROPERTYGET);
        EXPECT_EQ(object.lastArgCount(), 0u);
        ASSERT_EQ(VariantChangeType(&out, &v, 0, VT_I2), S_OK);
        EXPECT_EQ(out.iVal, 1486);
        EXPECT_EQ(VariantChangeType(&out, &v, VARIANT_NOVALUEPROP, VT_I4), DISP_E_TYPEMISMATCH);
        EXPECT_EQ(object.invokes(), 2);
    }
    EXPECT_EQ(object.refs(), 1u);
}

TEST(VariantChangeType, ObjectFailuresAreReported) {
    comtest::CountedDispatch noValue(Variant(), DISP_E_MEMBERNOTFOUND);
    const Variant v(static_cast<IDispatch*>(&noValue));
    Variant out;
    EXPECT_EQ(VariantChangeType(&out, &v, 0, VT_I4), DISP_E_MEMBERNOTFOUND);

    comtest::CountedDispatch throwing(Variant(), DISP_E_EXCEPTION);
    const Variant t(static_cast<IDispatch*>(&throwing));
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(VariantChangeType(&out, &t, 0, VT_I4), DISP_E_EXCEPTION);
    const com::ErrorDetails details = com::takeErrorInfo();
    EXPECT_EQ(details.description, "No value today");
    EXPECT_EQ(details.source, "Counted");

    const Variant nothing(static_cast<IDispatch*>(nullptr));
    EXPECT_EQ(VariantChangeType(&out, &nothing, 0, VT_I4), DISP_E_TYPEMISMATCH);
}

TEST(VariantChangeType, ObjectInterfacesConvertThroughQueryInterface) {
    comtest::CountedDispatch dispatch(i4(1));
    comtest::CountedUnknown plain;
    Variant out;
    {
        const Variant asUnknown(static_cast<IUnknown*>(&dispatch));
        ASSERT_EQ(VariantChangeType(&out, &asUnknown, 0, VT_DISPATCH), S_OK);
        EXPECT_EQ(out.pdispVal, &dispatch);
        ASSERT_EQ(VariantChangeType(&out, &asUnknown, 0, VT_I4), S_OK); // value through IDispatch
        EXPECT_EQ(out.lVal, 1);
        const Variant other(static_cast<IUnknown*>(&plain));
        EXPECT_EQ(VariantChangeType(&out, &other, 0, VT_DISPATCH), E_NOINTERFACE);
        EXPECT_EQ(VariantChangeType(&out, &other, 0, VT_I4), DISP_E_TYPEMISMATCH);
        const Variant number = i4(3);
        EXPECT_EQ(VariantChangeType(&out, &number, 0, VT_DISPATCH), DISP_E_TYPEMISMATCH);
        const Variant nothing;
        ASSERT_EQ(VariantChangeType(&out, &nothing, 0, VT_UNKNOWN), S_OK);
        EXPECT_EQ(out.vt, VT_UNKNOWN);
        EXPECT_EQ(out.punkVal, nullptr);
    }
    out.clear();
    EXPECT_EQ(dispatch.refs(), 1u);
    EXPECT_EQ(plain.refs(), 1u);
}

TEST(VariantCopy, StringsAreCopiedWithTheirExactBytes) {
    Variant source;
    source.vt = VT_BSTR;
    source.bstrVal = SysAllocStringByteLen("abc", 3);
    Variant copy;
    ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
    EXPECT_NE(copy.bstrVal, source.bstrVal);
    EXPECT_EQ(SysStringByteLen(copy.bstrVal), 3u);
    Variant nullText;
    nullText.vt = VT_BSTR;
    ASSERT_EQ(VariantCopy(&copy, &nullText), S_OK);
    EXPECT_EQ(copy.vt, VT_BSTR);
    EXPECT_EQ(copy.bstrVal, nullptr);
    EXPECT_EQ(VariantCopy(&copy, &copy), S_OK);
}

TEST(VariantCopy, InterfacesGainAReferenceAndClearReleasesIt) {
    comtest::CountedDispatch object;
    Variant a(static_cast<IDispatch*>(&object));
    Variant b;
    ASSERT_EQ(VariantCopy(&b, &a), S_OK);
    EXPECT_EQ(object.refs(), 3u);
    ASSERT_EQ(VariantClear(&b), S_OK);
    EXPECT_EQ(b.vt, VT_EMPTY);
    EXPECT_EQ(object.refs(), 2u);
    a.clear();
    EXPECT_EQ(object.refs(), 1u);
}

TEST(VariantCopy, ByReferenceIsCopiedAsReferenceUnlessIndirect) {
    double value = 2.5;
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_R8 | VT_BYREF;
    ref.pdblVal = &value;
    Variant copy;
    ASSERT_EQ(VariantCopy(&copy, &ref), S_OK);
    EXPECT_EQ(copy.vt, VT_R8 | VT_BYREF);
    EXPECT_EQ(copy.pdblVal, &value);
    ASSERT_EQ(VariantCopyInd(&copy, &ref), S_OK);
    EXPECT_EQ(copy.vt, VT_R8);
    EXPECT_EQ(copy.dblVal, 2.5);
    ASSERT_EQ(VariantClear(&ref), S_OK); // a reference owns nothing
    EXPECT_EQ(ref.vt, VT_EMPTY);

    Variant inner = txt("inner");
    VARIANT outer;
    VariantInit(&outer);
    outer.vt = VT_VARIANT | VT_BYREF;
    outer.pvarVal = &inner;
    ASSERT_EQ(VariantCopyInd(&copy, &outer), S_OK);
    EXPECT_EQ(copy.vt, VT_BSTR);
    EXPECT_NE(copy.bstrVal, inner.bstrVal);
    VARIANT doubled;
    VariantInit(&doubled);
    doubled.vt = VT_VARIANT | VT_BYREF;
    doubled.pvarVal = &outer;
    EXPECT_EQ(VariantCopyInd(&copy, &doubled), E_INVALIDARG);
}

TEST(VariantClear, BadTypesAreRefused) {
    VARIANT bad;
    VariantInit(&bad);
    bad.vt = 0x0FFF;
    EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
    bad.vt = VT_EMPTY | VT_BYREF;
    EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
    Variant copy;
    bad.vt = 0x0FFF;
    EXPECT_EQ(VariantCopy(&copy, &bad), DISP_E_BADVARTYPE);
}

TEST(VariantHolder, ConversionsThrowWithTheResult) {
    EXPECT_EQ(txt(" 12 ").toLong(), 12);
    EXPECT_EQ(r8(2.5).toShort(), 2);
    EXPECT_EQ(txt("1,5").toDouble(), 15.0);
    EXPECT_FLOAT_EQ(i4(3).toFloat(), 3.0f);
    EXPECT_TRUE(txt("True").toBool());
    EXPECT_FALSE(empty().toBool());
    EXPECT_EQ(txt("1/2/1980").toDate().value, 29222.0);
    EXPECT_EQ(r8(0.1).toString(), "0.1");
    EXPECT_EQ(i4(5).toBstr().str(), "5");
    try {
        txt("abc").toLong();
        FAIL() << "no exception";
    } catch (const com::Error& e) {
        EXPECT_EQ(e.hr(), DISP_E_TYPEMISMATCH);
        EXPECT_STREQ(e.what(), "Type mismatch.");
    }
    try {
        i4(40000).toShort();
        FAIL() << "no exception";
    } catch (const com::Error& e) {
        EXPECT_EQ(e.hr(), DISP_E_OVERFLOW);
        EXPECT_STREQ(e.what(), "Out of present range.");
    }
    EXPECT_THROW(Variant::null().toString(), com::Error);
}

TEST(VariantHolder, CopiesAreDeepAndMovesLeaveEmpty) {
    Variant a("Survey");
    Variant b = a;
    EXPECT_NE(a.bstrVal, b.bstrVal);
    EXPECT_EQ(b.toString(), "Survey");
    Variant c = std::move(a);
    EXPECT_TRUE(a.isEmpty());
    EXPECT_EQ(c.toString(), "Survey");
    b = c;
    EXPECT_NE(b.bstrVal, c.bstrVal);
    const Variant& same = b;
    b = same;
    EXPECT_EQ(b.toString(), "Survey");
    b = std::move(c);
    EXPECT_TRUE(c.isEmpty());
    VARIANT handed = b.detach();
    EXPECT_TRUE(b.isEmpty());
    VariantClear(&handed);
}

TEST(VariantHolder, ConstructorsSetTheirTypes) {
    struct Case {
        Variant value;
        VARTYPE vt;
    };
    const Case cases[] = {
        {Variant(SHORT(1)), VT_I2},
        {Variant(LONG(1)), VT_I4},
        {Variant(1.0f), VT_R4},
        {Variant(1.0), VT_R8},
        {Variant(DATE(1.0)), VT_DATE},
        {Variant(true), VT_BOOL},
        {Variant(VARIANT_FALSE), VT_BOOL},
        {Variant("x"), VT_BSTR},
        {Variant(com::Bstr("x")), VT_BSTR},
        {Variant::null(), VT_NULL},
        {Variant::error(DISP_E_PARAMNOTFOUND), VT_ERROR},
        {Variant(static_cast<IDispatch*>(nullptr)), VT_DISPATCH},
        {Variant(static_cast<IUnknown*>(nullptr)), VT_UNKNOWN},
        {Variant(), VT_EMPTY},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value.type(), c.vt);
    EXPECT_EQ(Variant(true).boolVal, VARIANT_TRUE);
    EXPECT_EQ(Variant(std::string_view("")).bstrVal == nullptr, false);
}

} // namespace
