// Numbers shown in the formats the composition table gives its cells, and in General.
#include "platform/sheet/NumberFormat.h"

#include "platform/sheet/Value.h"

#include <clocale>
#include <gtest/gtest.h>
#include <string>

using namespace sheet;

namespace {

struct FormatCase {
    double number;
    const char* format;
    const char* expected;
};

const FormatCase FormatCases[] = {
    {12345.678, "##########", "12346"},
    {0.4, "##########", ""},
    {3.14159, "0.00", "3.14"},
    {0, "0.00", "0.00"},
    {284.6, "##########.000", "284.600"},
    {0.6, "#########0.0##", "0.6"},
    {0.61234, "#########0.0##", "0.612"},
    {-1.5, "####.00", "-1.50"},
    {0.5, "########.00", ".50"},
    {42, "#", "42"},
    {0, "#", ""},
    {1234567.891, "#,##0.00", "1,234,567.89"},
    {0.256, "0.0%", "25.6%"},
    {7, "0\" eV\"", "7 eV"},
    {-0.001, "0.00", "0.00"},
    {1486.6, "", "1486.6"},
    {1486.6, "General", "1486.6"},
    {0.1 + 0.2, "", "0.3"},
    {1e20, "", "1E+20"},
    {1.5e-12, "", "1.5E-12"},
    {123456789012, "", "123456789012"},
    {-2.5e-7, "", "-0.00000025"},
};

TEST(NumberFormat, ShowsNumbersInTheirFormat) {
    for (const FormatCase& c : FormatCases) {
        EXPECT_EQ(FormatNumber(c.number, c.format), c.expected) << c.number << " in " << c.format;
    }
}

// Formats with hundreds of decimal places show 30; the largest numbers show all their digits.
TEST(NumberFormat, DecimalsAreBoundedAndHugeNumbersConvert) {
    const std::string thirty(30, '0');
    EXPECT_EQ(FormatNumber(1.5, "0." + std::string(300, '0')), "1.5" + thirty.substr(1));
    EXPECT_EQ(FormatNumber(0.25, "0." + std::string(300, '#')), "0.25");
    EXPECT_EQ(FormatNumber(1.0 / 3, "0." + std::string(150, '0') + std::string(150, '#')),
              "0.333333333333333314829616256247");
    const std::string largest = FormatNumber(1.7976931348623157e308, "0." + std::string(40, '0'));
    EXPECT_EQ(largest.substr(0, 10), "1797693134");
    EXPECT_EQ(largest.size(), 309u + 1 + 30);
    EXPECT_EQ(FormatNumber(1e308, "0.0%"), "#NUM!"); // a hundred times that is no number
    EXPECT_EQ(FormatNumber(-1e307, "#,##0"), "-" + FormatNumber(1e307, "#,##0"));
    EXPECT_EQ(FormatNumber(1e307, "#,##0").size(), 307u + 102); // 9.99...e306
}

TEST(NumberFormat, GeneralTextWritesAPointUnderADecimalCommaLocale) {
    const std::string old = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "de_DE.UTF-8"); // stays "C" where the locale is missing
    EXPECT_EQ(GeneralText(1486.6), "1486.6");
    EXPECT_EQ(FormatNumber(284.6, "0.000"), "284.600");
    std::setlocale(LC_ALL, old.c_str());
    EXPECT_EQ(ValueText(Value(true)), "TRUE");
    EXPECT_EQ(ValueText(Value(CellError::Div0)), "#DIV/0!");
}

} // namespace
