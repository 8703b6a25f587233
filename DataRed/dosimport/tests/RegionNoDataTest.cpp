#include "DataRed/dosimport/RegionNoData.h"

#include "platform/com/Object.h"

#include <gtest/gtest.h>

namespace mirl {
namespace {

TEST(E_RegionNoData, MessageNamesTheRegionAndTheSecondNameFirst) {
    EXPECT_STREQ(E_RegionNoData("C1s").what(), "Region C1s has no data");
    EXPECT_STREQ(E_RegionNoData("C1s", "cycle3").what(), "cycle3:C1s has no data");
}

TEST(E_RegionNoData, IsCaughtAtTheMemberBoundary) {
    const HRESULT hr =
        com::guard(IUnknown::uuid, GUID_NULL, []() -> HRESULT { throw E_RegionNoData("O1s"); });
    EXPECT_EQ(hr, DISP_E_EXCEPTION);
    EXPECT_EQ(com::takeErrorInfo().description, "Region O1s has no data");
}

} // namespace
} // namespace mirl
