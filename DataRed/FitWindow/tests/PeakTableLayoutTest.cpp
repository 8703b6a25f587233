/*
 * Checks the peak table's layout rules without a window: which parameter code a column shows, how
 * wide it is, and how states and numbers are written. The column and code functions are tested
 * against each other in both directions, since the table needs both.
 */
#include "DataRed/FitWindow/PeakTableLayout.h"

#include <gtest/gtest.h>

namespace {

using namespace PeakTable;

TEST(PeakTableLayout, ColumnsMapToParameterCodesBothWays) {
    struct Case {
        int column;
        int code;
        bool state;
    };
    const Case cases[] = {{0, 0, false}, {1, 6, false}, {2, 1, true},  {3, 1, false},
                          {4, 3, true},  {5, 3, false}, {6, 2, true},  {7, 2, false},
                          {8, 5, true},  {9, 5, false}, {10, 4, true}, {11, 4, false},
                          {12, 0, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(CodeOfColumn(c.column), c.code) << c.column;
        EXPECT_EQ(IsStateColumn(c.column), c.state) << c.column;
        // Code 0 belongs to the first and the last column alike, so it has no single column to map
        // back to and is left out.
        if (c.code != 0 && !c.state) {
            EXPECT_EQ(ValueColumnOfCode(c.code), c.column);
        }
        if (c.state) {
            EXPECT_EQ(StateColumnOfCode(c.code), c.column);
        }
    }
    EXPECT_STREQ(HeaderText(9), "%Asymmetry");
    EXPECT_STREQ(HeaderText(12), "Area");
}

TEST(PeakTableLayout, StateColumnsKeepTheirWidthAndOthersFitTheirHeader) {
    struct Case {
        int column;
        int headerWidth;
        int expected;
    };
    const Case cases[] = {
        {2, 10, 26}, {8, 90, 26},  // a state column's header is a picture: always 26
        {9, 40, 64}, {0, 64, 64},  // the design width when the header fits
        {9, 83, 83}, {12, 65, 65}, // wider for a header that would be cut
    };
    for (const auto& c : cases)
        EXPECT_EQ(WidthOfColumn(c.column, c.headerWidth), c.expected)
            << c.column << " " << c.headerWidth;
}

TEST(PeakTableLayout, StateTexts) {
    EXPECT_STREQ(StateText(0), "");
    EXPECT_STREQ(StateText(1), "#");
    EXPECT_STREQ(StateText(2), "<-");
    EXPECT_STREQ(StateText(7), "");
}

TEST(PeakTableLayout, FixedFormatRoundsToThePrecisionFirst) {
    struct Case {
        double value;
        int precision, digits;
        const char* expected;
    };
    // The precision counts significant digits and is applied before the decimals: 12345.678 at 6
    // digits becomes 12345.7 and is then padded to 12345.70. A value with more whole digits than
    // the precision, such as 1234567 at 6, switches to exponent form, and a negative value that
    // rounds to zero loses its sign.
    const Case cases[] = {
        {284.6012, 6, 2, "284.60"},
        {1.1, 6, 2, "1.10"},
        {12345.678, 6, 2, "12345.70"},
        {1234.4, 8, 0, "1234"},
        {80.0, 3, 0, "80"},
        {100.0, 3, 0, "100"},
        {-0.001, 6, 2, "0.00"},
        {1234567.0, 6, 2, "1.23457E+06"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStrFFixed(c.value, c.precision, c.digits), c.expected) << c.value;
    EXPECT_EQ(FloatToStrFGeneral(1234.5678, 6), "1234.57");
    EXPECT_EQ(FloatToStrFGeneral(1.5, 15), "1.5");
}

} // namespace
