// Numbers shown in the formats the composition table gives its cells, and in General.
#include "platform/sheet/NumberFormat.h"

#include "platform/sheet/Value.h"

#include <clocale>
#include <gtest/gtest.h>
#include <string>

using namespace sheet;

namespace {

struct Case {
    double number;
    const char* format;
    const char* expected;
};

const Case Cases[] = {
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
    for (const Case& c : Cases) {
        EXPECT_EQ(FormatNumber(c.number, c.format), c.expected) << c.number << " in " << c.format;
    }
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
