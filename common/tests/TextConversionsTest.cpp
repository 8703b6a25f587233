#include "common/TextConversions.h"

#include "common/Exception.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace common {
namespace {

TEST(TextConversionsTest, StrToIntReadsOneWholeInteger) {
    struct Case {
        const char* text;
        std::optional<int32_t> value;
    };
    const Case cases[] = {
        {"12", 12},
        {" 12 ", 12},
        {"-7", -7},
        {"+7", 7},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", {}},
        {"", {}},
        {" ", {}},
        {"1.5", {}},
        {"12a", {}},
        {"+-1", {}},
        {"0x10", {}},
        {"1 2", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.value) {
            EXPECT_EQ(StrToInt(c.text), *c.value);
        } else {
            try {
                StrToInt(c.text);
                ADD_FAILURE() << "accepted";
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(),
                          "'" + std::string(c.text) + "' is not a valid integer value");
            }
        }
    }
}

TEST(TextConversionsTest, StrToFloatReadsOneDecimalReal) {
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"280", 280},  {" 0.25 ", 0.25}, {"-1.5e2", -150}, {"+3", 3},   {".5", 0.5},
        {"", {}},      {"x", {}},        {"1,5", {}},      {"inf", {}}, {"nan", {}},
        {"0x1p3", {}}, {"1e400", {}},    {"1.5.", {}},     {"+-2", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.value) {
            EXPECT_DOUBLE_EQ(StrToFloat(c.text), *c.value);
        } else {
            try {
                StrToFloat(c.text);
                ADD_FAILURE() << "accepted";
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(),
                          "'" + std::string(c.text) + "' is not a valid floating point value");
            }
        }
    }
}

} // namespace
} // namespace common
