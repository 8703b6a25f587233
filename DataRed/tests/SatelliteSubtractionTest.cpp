#include "DataRed/numeric/SatelliteSubtraction.h"

#include "DataRed/XRaySatelliteGroupImpl.h"
#include "DataRed/tests/ServerFixture.h"
#include "DataRed/tests/SpectrumTestSupport.h"
#include "common/Exception.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Error.h"

#include <gtest/gtest.h>
#include <limits>
#include <numeric>

namespace mirl::testing {
namespace {

class SatelliteSubtractionTest : public ServerTest {};

// One satellite of the given separation and intensity (percent), unfiltered.
TSatelliteGroup oneSatellite(double separation, double pct,
                             EnumSatelliteFilterMode mode = FilterModeNone) {
    TSatelliteGroup group("Test", 1486.6, mode, 0, 0);
    group.AddSatellite("S", separation, pct);
    return group;
}

std::vector<int32_t> ramp(int n, int32_t start) {
    std::vector<int32_t> counts(static_cast<size_t>(n));
    std::iota(counts.begin(), counts.end(), start);
    return counts;
}

TEST(SatelliteShift, HalfAnElectronvoltIsAddedBeforeTheDivision) {
    struct Case {
        double separation, dBe;
        long shift;
    };
    const Case cases[] = {{9.8, 1.0, 10}, {9.8, 0.1, 103}, {0.2, 1.0, 0}, {-9.8, 1.0, -9}};
    for (const Case& c : cases)
        EXPECT_EQ(SatelliteChannelShift(c.separation, c.dBe), c.shift)
            << c.separation << " " << c.dBe;
    EXPECT_THROW(SatelliteChannelShift(1, 0), Exception);
}

TEST(SatelliteLines, ReplicasComeFromChannelsAlreadyCorrected) {
    const std::vector<int32_t> counts = ramp(30, 1000);
    const auto result = SubtractSatelliteLines(counts, 1.0, oneSatellite(9.8, 10));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(result[size_t(i)], counts[size_t(i)]) << i;
    for (int i = 10; i < 30; ++i) {
        const double expected = counts[size_t(i)] - 0.1 * result[size_t(i - 10)];
        EXPECT_EQ(result[size_t(i)], int32_t(expected)) << i;
    }
    EXPECT_EQ(result[10], 1010 - 100);
    EXPECT_EQ(result[20], 1020 - 91); // 0.1 x corrected 910, not 0.1 x raw 1010
}

TEST(SatelliteLines, ZeroShiftTakesAFractionOfTheChannelsOwnCount) {
    const auto result = SubtractSatelliteLines({100, 55}, 1.0, oneSatellite(0.2, 50));
    EXPECT_EQ(result, (std::vector<int32_t>{50, 27}));
}

TEST(SatelliteLines, NegativeResultsBecomeZeroAndMonoChangesNothing) {
    const std::vector<int32_t> counts{1000, 10, 10, 2000};
    EXPECT_EQ(SubtractSatelliteLines(counts, 1.0, oneSatellite(0.7, 200)),
              (std::vector<int32_t>{1000, 0, 10, 1980}));
    EXPECT_EQ(SubtractSatelliteLines(counts, 1.0, oneSatellite(0.7, 200, FilterModeMono)), counts);
}

// A negative intensity factor adds counts; a result beyond the 32-bit range stays at its top.
TEST(SatelliteLines, ResultsAboveThe32BitRangeSaturate) {
    constexpr int32_t top = std::numeric_limits<int32_t>::max();
    struct Case {
        const char* name;
        std::vector<int32_t> counts;
        double pct;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {"2e9 doubled", {2000000000, 2000000000}, -100, {2000000000, top}},
        {"top plus one", {1, top}, -100, {1, top}},
        {"just below the top", {100, top - 100}, -99, {100, top - 1}},
        {"top minus a replica", {1000, top}, 10, {1000, top - 100}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SubtractSatelliteLines(c.counts, 1.0, oneSatellite(0.7, c.pct)), c.expected)
            << c.name;
}

TEST(SatelliteLines, UnknownFilterModeFailsBeforeAnyChannelChanges) {
    TSatelliteGroup group = oneSatellite(9.8, 10);
    group.setFilterMode(EnumSatelliteFilterMode(7));
    try {
        SubtractSatelliteLines(ramp(20, 10), 1.0, group);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "TSatelliteGroup: invalid filter mode in get_adjusted_item_values");
    }
}

// ---- The dataset member ----

com::ComPtr<ISpectrumDataset2> spectrumOf(const std::vector<LONG>& counts, double dBe) {
    auto dataset = datasetWith(counts);
    com::check(dataset->put_DBe(dBe));
    com::ComPtr<ISpectrumDataset2> dataset2;
    com::check(dataset->QueryInterface(ISpectrumDataset2::uuid, dataset2.putVoid()));
    return dataset2;
}

bool subtracted(ISpectrumDataset2* dataset) {
    VARIANT_BOOL flag = VARIANT_FALSE;
    com::check(dataset->get_SatelliteSubtracted(&flag));
    return flag != VARIANT_FALSE;
}

com::ComPtr<IXRaySatelliteGroup> groupOf(double separation, double pct,
                                         EnumSatelliteFilterMode mode = FilterModeNone) {
    auto group = createSatelliteGroup("Test", 1486.6, mode, 0, 0);
    com::check(group->AddSatellite(com::Bstr("S").get(), separation, pct));
    return group;
}

// A group object made by a client: it has no satellite set behind it.
com::ComPtr<IXRaySatelliteGroup> createAsClientGroup() {
    com::ComPtr<IXRaySatelliteGroup> group;
    com::check(com::createAggregatable<TXRaySatelliteGroupImpl>(nullptr, IXRaySatelliteGroup::uuid,
                                                                group.putVoid()));
    return group;
}

TEST_F(SatelliteSubtractionTest, SubtractsInPlaceLateBoundAndMarksTheSpectrum) {
    auto dataset = spectrumOf(ramp(30, 1000), 1.0);
    auto group = groupOf(9.8, 10);
    com::ComPtr<IDispatch> disp;
    com::check(dataset->QueryInterface(IDispatch::uuid, disp.putVoid()));
    com::Variant arg(static_cast<IDispatch*>(group.get()));
    com::callMethod(disp.get(), "SubtractSatellites", {&arg, 1});
    const auto result = countsOf(dataset.get());
    EXPECT_EQ(result[9], 1009);
    EXPECT_EQ(result[10], 910);
    EXPECT_TRUE(subtracted(dataset.get()));
}

TEST_F(SatelliteSubtractionTest, MonoGroupLeavesCountsButMarksTheSpectrum) {
    const std::vector<LONG> counts{5, 6, 7, 8};
    auto dataset = spectrumOf(counts, 1.0);
    ASSERT_EQ(dataset->SubtractSatellites(groupOf(0.7, 50, FilterModeMono).get()), S_OK);
    EXPECT_EQ(countsOf(dataset.get()), counts);
    EXPECT_TRUE(subtracted(dataset.get()));
}

TEST_F(SatelliteSubtractionTest, SecondCallChangesNothing) {
    auto dataset = spectrumOf({100, 100, 100, 100}, 1.0);
    auto group = groupOf(0.7, 50);
    ASSERT_EQ(dataset->SubtractSatellites(group.get()), S_OK);
    const auto once = countsOf(dataset.get());
    ASSERT_EQ(dataset->SubtractSatellites(group.get()), S_OK);
    EXPECT_EQ(countsOf(dataset.get()), once);
}

TEST_F(SatelliteSubtractionTest, RefusalsLeaveTheCountsAndTheFlag) {
    const std::vector<LONG> counts{100, 100, 100, 100};
    auto clientGroup = createAsClientGroup();
    auto badMode = groupOf(0.7, 50);
    com::check(badMode->put_filterMode(EnumSatelliteFilterMode(7)));
    struct Case {
        const char* name;
        IXRaySatelliteGroup* group;
        bool locked;
        HRESULT hr;
        std::string message;
    };
    auto good = groupOf(0.7, 50);
    const Case cases[] = {
        {"missing group", nullptr, false, E_INVALIDARG, ""},
        {"locked", good.get(), true, DISP_E_EXCEPTION, SpectrumLockedMessage},
        {"no internal set", clientGroup.get(), false, DISP_E_EXCEPTION,
         "Invalid Satellite group in SubtractSatellites"},
        {"unknown filter", badMode.get(), false, DISP_E_EXCEPTION,
         "TSatelliteGroup: invalid filter mode in get_adjusted_item_values"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto dataset = spectrumOf(counts, 1.0);
        com::check(dataset->put_Locked(c.locked ? VARIANT_TRUE : VARIANT_FALSE));
        com::takeErrorInfo();
        EXPECT_EQ(dataset->SubtractSatellites(c.group), c.hr);
        if (!c.message.empty()) {
            const auto info = com::takeErrorInfo();
            EXPECT_EQ(info.description, c.message);
            EXPECT_EQ(info.iid, ISpectrumDataset2::uuid);
        }
        EXPECT_EQ(countsOf(dataset.get()), counts);
        EXPECT_FALSE(subtracted(dataset.get()));
    }
}

} // namespace
} // namespace mirl::testing
