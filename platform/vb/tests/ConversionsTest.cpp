#include "platform/vb/Conversions.h"

#include "platform/vb/Error.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Runs f and returns the VB error number it raised, 0 when it raised none.
int32_t errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const vb::Error& e) {
        return e.number();
    }
    return 0;
}

TEST(VbIntegerConversion, RoundsHalvesToEven) {
    struct Case {
        double value;
        int32_t expected;
    };
    const Case cases[] = {{2.5, 2}, {3.5, 4},    {-2.5, -2},  {-3.5, -4}, {0.5, 0},
                          {1.5, 2}, {2.4999, 2}, {2.5001, 3}, {-0.5, 0},  {7.0, 7}};
    for (const auto& c : cases) {
        EXPECT_EQ(vb::CLng(c.value), c.expected) << c.value;
        EXPECT_EQ(vb::CInt(c.value), c.expected) << c.value;
        EXPECT_EQ(vb::roundHalfEven(c.value), c.expected) << c.value;
    }
}

TEST(VbRound, RoundsToDecimalsWithHalvesToTheEvenDigit) {
    struct Case {
        double value;
        int decimals;
        double expected;
    };
    const Case cases[] = {{30.25, 1, 30.2},  {30.35, 1, 30.4},         {90.04, 1, 90.0},
                          {90.06, 1, 90.1},  {12.34 / 25.4, 3, 0.486}, {-2.5, 0, -2},
                          {1234.5, 0, 1234}, {0.125, 2, 0.12},         {7.0, -3, 7.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(vb::Round(c.value, c.decimals), c.expected)
            << c.value << " " << c.decimals;
}

TEST(VbIntegerConversion, OutOfRangeIsOverflow) {
    struct Case {
        double value;
        bool fitsInteger;
        bool fitsLong;
    };
    const Case cases[] = {{32767.0, true, true},         {32767.5, false, true},
                          {-32768.0, true, true},        {-32768.6, false, true},
                          {32768.0, false, true},        {2147483647.0, false, true},
                          {2147483647.5, false, false},  {-2147483648.0, false, true},
                          {-2147483649.0, false, false}, {1e300, false, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(errorOf([&] { vb::CInt(c.value); }), c.fitsInteger ? 0 : vb::errOverflow)
            << c.value;
        EXPECT_EQ(errorOf([&] { vb::CLng(c.value); }), c.fitsLong ? 0 : vb::errOverflow) << c.value;
    }
}

TEST(VbIntegerConversion, TextIsReadAsANumber) {
    struct Case {
        const char* text;
        int32_t expected; // when error is 0
        int32_t error;
    };
    const Case cases[] = {{"2", 2, 0},
                          {" 2 ", 2, 0},
                          {"2.5", 2, 0},
                          {"3.5", 4, 0},
                          {"-7", -7, 0},
                          {"1e3", 1000, 0},
                          {"x", 0, vb::errTypeMismatch},
                          {"", 0, vb::errTypeMismatch},
                          {"2147483648", 0, vb::errOverflow},
                          {"2 x", 0, vb::errTypeMismatch}};
    for (const auto& c : cases) {
        int32_t got = 0;
        EXPECT_EQ(errorOf([&] { got = vb::CLng(com::Variant(c.text)); }), c.error) << c.text;
        if (c.error == 0) {
            EXPECT_EQ(got, c.expected) << c.text;
        }
    }
}

TEST(VbNull, ConvertingNullIsInvalidUseOfNull) {
    const com::Variant null = com::Variant::null();
    EXPECT_TRUE(vb::IsNull(null));
    EXPECT_FALSE(vb::IsNull(com::Variant()));
    EXPECT_EQ(errorOf([&] { vb::CLng(null); }), vb::errInvalidUseOfNull);
    EXPECT_EQ(errorOf([&] { vb::CInt(null); }), vb::errInvalidUseOfNull);
    EXPECT_EQ(errorOf([&] { vb::CDbl(null); }), vb::errInvalidUseOfNull);
    EXPECT_EQ(errorOf([&] { vb::CStr(null); }), vb::errInvalidUseOfNull);
    EXPECT_EQ(errorOf([&] { vb::CBool(null); }), vb::errInvalidUseOfNull);
    EXPECT_EQ(errorOf([&] { vb::CDate(null); }), vb::errInvalidUseOfNull);
    try {
        vb::CLng(null);
    } catch (const vb::Error& e) {
        EXPECT_STREQ(e.what(), "Invalid use of Null");
    }
}

TEST(VbNull, EmptyConvertsAsZeroOrEmptyText) {
    const com::Variant empty;
    EXPECT_EQ(vb::CLng(empty), 0);
    EXPECT_EQ(vb::CInt(empty), 0);
    EXPECT_EQ(vb::CDbl(empty), 0.0);
    EXPECT_EQ(vb::CStr(empty), "");
    EXPECT_FALSE(vb::CBool(empty));
}

TEST(VbBoolean, TrueIsMinusOne) {
    EXPECT_EQ(vb::True, -1);
    EXPECT_EQ(vb::False, 0);
    EXPECT_EQ(vb::CLng(com::Variant(true)), -1);
    EXPECT_EQ(vb::CInt(com::Variant(true)), -1);
    EXPECT_EQ(vb::CDbl(com::Variant(true)), -1.0);
    EXPECT_EQ(vb::CLng(com::Variant(false)), 0);
    EXPECT_TRUE(vb::CBool(com::Variant(LONG(-1))));
    EXPECT_TRUE(vb::CBool(com::Variant(LONG(2))));
    EXPECT_FALSE(vb::CBool(com::Variant(LONG(0))));
    EXPECT_TRUE(vb::CBool(com::Variant("True")));
    EXPECT_EQ(errorOf([] { vb::CBool(com::Variant("maybe")); }), vb::errTypeMismatch);
}

TEST(VbText, CStrWritesValuesAsTheRunTimeDoes) {
    struct Case {
        com::Variant value;
        const char* expected;
    };
    const Case cases[] = {
        {com::Variant(true), "True"},
        {com::Variant(false), "False"},
        {com::Variant(LONG(-42)), "-42"},
        {com::Variant(SHORT(7)), "7"},
        {com::Variant(1.5), "1.5"},
        {com::Variant(3.0), "3"},
        {com::Variant(1.0 / 3.0), "0.333333333333333"},
        {com::Variant(1e20), "1E+20"},
        {com::Variant(0.00001), "1E-05"},
        {com::Variant(1486.6), "1486.6"},
        {com::Variant(DATE(37623.0)), "1/2/2003"},
        {com::Variant(DATE(37623.5)), "1/2/2003 12:00:00 PM"},
        {com::Variant("text"), "text"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vb::CStr(c.value), c.expected) << c.expected;
}

TEST(VbDate, CDateOfASerialNumberIsThatDay) {
    struct Case {
        com::Variant value;
        double expected;
    };
    const Case cases[] = {{com::Variant(LONG(0)), 0.0},
                          {com::Variant(37623.5), 37623.5},
                          {com::Variant(LONG(45000)), 45000.0},
                          {com::Variant(-1.25), -1.25},
                          {com::Variant("1/2/2003"), 37623.0}};
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<double>(vb::CDate(c.value)), c.expected) << c.expected;
    EXPECT_EQ(vb::CStr(com::Variant(vb::CDate(com::Variant(LONG(0))))), "12:00:00 AM");
    EXPECT_EQ(errorOf([] { vb::CDate(com::Variant(1e9)); }), vb::errOverflow);
    EXPECT_EQ(errorOf([] { vb::CDate(com::Variant("no date")); }), vb::errTypeMismatch);
}

TEST(VbFormat, DigitPatterns) {
    struct Case {
        double value;
        const char* pattern;
        const char* expected;
    };
    const Case cases[] = {
        {285.0, "#.#", "285."},
        {1486.6, "#.#", "1486.6"},
        {0.5, "#.#", ".5"},
        {295.0, "#.#", "295."},
        {280.04, "#.#", "280."},
        {280.05, "#.#", "280.1"},
        {280.25, "#.#", "280.3"},
        {0.04, "#.#", "."},
        {-1.25, "#.#", "-1.3"},
        {9.96, "#.#", "10."},
        {1486.666, "####.##", "1486.67"},
        {12.3, "###.##", "12.3"},
        {12345.67, "#,###.#", "12,345.7"},
        {0.5, "0.00", "0.50"},
        {284.6, "#######.###", "284.6"},
        {7.0, "#", "7"},
        {2.5, "0", "3"},
        {1.5, "#.# eV", "1.5 eV"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vb::Format(c.value, c.pattern), c.expected) << c.value << " " << c.pattern;
}

TEST(VbSplit, KeepsEmptyPartsAndGivesNoneForEmptyText) {
    struct Case {
        const char* text;
        std::vector<std::string> expected;
    };
    const Case cases[] = {{"2.0.3", {"2", "0", "3"}},
                          {"2..3", {"2", "", "3"}},
                          {"2.0.", {"2", "0", ""}},
                          {".", {"", ""}},
                          {"2", {"2"}},
                          {"", {}}};
    for (const auto& c : cases)
        EXPECT_EQ(vb::Split(c.text, "."), c.expected) << c.text;
    EXPECT_EQ(vb::Split("a\\b\\c", "\\"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(vb::Split("abc", ""), (std::vector<std::string>{"abc"}));
}

TEST(VbTrim, RemovesLeadingAndTrailingSpacesOnly) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {{"  Al Ka  ", "Al Ka"},   {"Mg", "Mg"},    {"   ", ""}, {"", ""},
                          {"\tx \r\n", "\tx \r\n"}, {" a b ", "a b"}};
    for (const auto& c : cases)
        EXPECT_EQ(vb::Trim(c.text), c.expected) << '[' << c.text << ']';
}

TEST(VbError, CarriesNumberSourceAndDescription) {
    const vb::Error e(6666, "Reduced data present", "MdbEdit");
    EXPECT_EQ(e.number(), 6666);
    EXPECT_EQ(e.source(), "MdbEdit");
    EXPECT_EQ(e.description(), "Reduced data present");
    EXPECT_STREQ(e.what(), "Reduced data present");
    EXPECT_EQ(vb::Error(vb::errOverflow).description(), "Overflow");
    EXPECT_EQ(vb::Error(vb::errTypeMismatch).description(), "Type mismatch");
}

} // namespace
