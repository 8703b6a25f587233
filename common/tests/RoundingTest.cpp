#include "common/Rounding.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

constexpr int32_t Max = std::numeric_limits<int32_t>::max();
constexpr int32_t Min = std::numeric_limits<int32_t>::min();

struct RoundingCase {
    double value;
    int32_t truncated;
    int32_t rounded;
};

TEST(Rounding, WholePartTowardZeroAndHalfAddedFirst) {
    const RoundingCase cases[] = {
        {7.9, 7, 8},          {-7.9, -7, -7},   {2.5, 2, 3},       {-2.5, -2, -2},
        {-3.0, -3, -2},       {0.49, 0, 0},     {-0.5, 0, 0},      {-0.51, 0, 0},
        {-1.6, -1, -1},       {1e12, Max, Max}, {-1e12, Min, Min}, {2147483647.4, Max, Max},
        {std::nan(""), 0, 0},
    };
    for (const RoundingCase& c : cases) {
        EXPECT_EQ(common::truncToInt32(c.value), c.truncated) << c.value;
        EXPECT_EQ(common::roundHalfUpTrunc(c.value), c.rounded) << c.value;
    }
}

} // namespace
