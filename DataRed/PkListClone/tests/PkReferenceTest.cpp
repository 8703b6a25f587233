#include "DataRed/PkListClone/PkReference.h"

#include "DataRed/PkListClone/PkParam.h"
#include "common/Exception.h"

#include <gtest/gtest.h>
#include <string>

namespace PKFIT::testing {
namespace {

std::string indexError(const PkReference& ref, int32_t index) {
    try {
        ref[index];
    } catch (const Exception& e) {
        return e.Message();
    }
    return "no exception";
}

TEST(PkfitPkReferenceTest, GrowsByAQuarterFromFiveAndChecksItsIndex) {
    struct Case {
        int32_t capacity;
        int32_t grown;
    };
    const Case cases[] = {{0, 1}, {1, 2}, {4, 5}, {5, 6}, {8, 10}, {20, 25}};
    PkParam dummy(nullptr, ptMean);
    for (const Case& c : cases) {
        PkReference ref(c.capacity);
        for (int32_t i = 0; i <= c.capacity; ++i)
            ref.Add(&dummy);
        EXPECT_EQ(ref.Capacity(), c.grown) << c.capacity;
        EXPECT_EQ(ref.Count(), c.capacity + 1);
        EXPECT_EQ(indexError(ref, c.capacity + 1), "PkReference index out of range");
        EXPECT_EQ(indexError(ref, -1), "PkReference index out of range");
        EXPECT_EQ(ref[0], &dummy);
    }
}

} // namespace
} // namespace PKFIT::testing
