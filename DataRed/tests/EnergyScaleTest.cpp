#include "DataRed/numeric/EnergyScale.h"

#include "DataRed/tests/ServerFixture.h"
#include "DataRed/tests/SpectrumTestSupport.h"
#include "common/Exception.h"
#include "platform/com/Dispatch.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>

namespace mirl::testing {
namespace {

class EnergyScaleTest : public ServerTest {};

com::ComPtr<ISpectrumDataset> spectrum(double lowBe, double dBe, const std::vector<LONG>& counts,
                                       const char* history = "raw") {
    auto array = longArray(counts);
    SAFEARRAY* psa = array.get();
    com::ComPtr<ISpectrumDataset> dataset;
    com::check(createEngine()->CreateSpectrumDataset(
        lowBe, dBe, LONG(counts.size()), 1, 10, 1, com::Bstr(history).get(), &psa, dataset.put()));
    return dataset;
}

// The description of the thread's last error.
std::string lastError() {
    com::ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.put()) != S_OK || !info)
        return {};
    BSTR text = nullptr;
    info->GetDescription(&text);
    return com::toUtf8(com::Bstr::attach(text).view());
}

double property(ISpectrumDataset* dataset, HRESULT (ISpectrumDataset::*get)(double*)) {
    double value = 0.0;
    com::check((dataset->*get)(&value));
    return value;
}

// LowBe 280, DBe 0.1, 101 channels.
com::ComPtr<ISpectrumDataset> carbonWindow() {
    return spectrum(280.0, 0.1, std::vector<LONG>(101, 7));
}

TEST_F(EnergyScaleTest, RawAndShiftedFramesMatchTheWorkedExample) {
    auto s = carbonWindow();
    struct BeCase {
        LONG index;
        double be;
    };
    for (const auto& c : {BeCase{0, 290.0}, BeCase{100, 280.0}, BeCase{101, 279.9}}) {
        double be = 0.0;
        ASSERT_EQ(s->BEofIndex(c.index, &be), S_OK);
        EXPECT_NEAR(be, c.be, 1e-9) << c.index;
    }
    struct IndexCase {
        HRESULT (ISpectrumDataset::*member)(double, LONG*);
        double be;
        LONG index;
    };
    const IndexCase cases[] = {
        {&ISpectrumDataset::IndexofBE, 285.04, 50}, {&ISpectrumDataset::IndexofBE, 279.0, 100},
        {&ISpectrumDataset::IndexofBE, 300.0, 0},   {&ISpectrumDataset::SIndexofBE, 279.0, 109},
        {&ISpectrumDataset::SIndexofBE, 281.0, 90}, {&ISpectrumDataset::TIndexofBE, 300.0, -100},
    };
    for (const auto& c : cases) {
        LONG index = -1;
        ASSERT_EQ((s.get()->*c.member)(c.be, &index), S_OK);
        EXPECT_EQ(index, c.index) << c.be;
    }
}

TEST_F(EnergyScaleTest, ShiftsMoveTheShiftedAndTransformedFrames) {
    auto s = carbonWindow();
    s->put_BEShift(1.0);
    s->put_XShift(0.5);
    double be = 0.0;
    ASSERT_EQ(s->SBEofIndex(100, &be), S_OK);
    EXPECT_NEAR(be, 281.0, 1e-9);
    ASSERT_EQ(s->TBEofIndex(100, &be), S_OK);
    EXPECT_NEAR(be, 281.5, 1e-9);
    LONG index = -1;
    ASSERT_EQ(s->TIndexofBE(281.5, &index), S_OK);
    EXPECT_EQ(index, 100);
    ASSERT_EQ(s->BEofIndex(100, &be), S_OK);
    EXPECT_NEAR(be, 280.0, 1e-9); // the raw frame ignores both shifts
}

TEST_F(EnergyScaleTest, ShiftedAndTransformedEnergiesRefuseChannelsOutsideTheSpectrum) {
    auto s = carbonWindow();
    double be = 0.0;
    for (LONG index : {-1, 101}) {
        EXPECT_EQ(s->SBEofIndex(index, &be), E_INVALIDARG) << index;
        EXPECT_EQ(s->TBEofIndex(index, &be), E_INVALIDARG) << index;
    }
    EXPECT_EQ(s->TBEofIndex(0, nullptr), E_INVALIDARG);
}

TEST_F(EnergyScaleTest, IndexOfBeInvertsBeOfIndexOnEveryChannel) {
    for (const EnergyScale scale : {EnergyScale{280.0, 0.1, 101}, EnergyScale{-20.0, 0.05, 400},
                                    EnergyScale{1000.0, 1.0, 7}}) {
        for (int32_t i = 0; i < scale.npts; ++i)
            ASSERT_EQ(IndexOfBe(scale, BeOfIndex(scale, i)), i) << scale.lowBe << " " << i;
    }
}

TEST_F(EnergyScaleTest, IndexOfBeAddsOneHalfAndTruncatesTowardZero) {
    const EnergyScale scale{0.0, 1.0, 10};
    struct Case {
        double be;
        int64_t index;
    };
    // Below LowBe the quotient is negative: truncation toward zero keeps channel 9 down to -1.5.
    const Case cases[] = {{-0.5, 9}, {-1.4, 9}, {-1.6, 10}, {-2.6, 11},
                          {0.49, 9}, {0.5, 8},  {8.6, 0},   {9.6, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(IndexOfBe(scale, c.be), c.index) << c.be;
}

TEST_F(EnergyScaleTest, TransformedPointTruncatesTowardZero) {
    auto s = spectrum(100.0, 0.5, {2, -3, 10});
    s->put_YOffset(0.5);
    struct Case {
        LONG index;
        double yScale;
        LONG expected;
    };
    const Case cases[] = {{0, 1.0, 2}, {1, 1.0, -2}, {2, 2.0, 21}, {1, 2.0, -5}};
    for (const auto& c : cases) {
        s->put_YScale(c.yScale);
        LONG value = 0;
        ASSERT_EQ(s->get_TDPoint(c.index, &value), S_OK);
        EXPECT_EQ(value, c.expected) << c.index << " " << c.yScale;
    }
    LONG untouched = 1234;
    EXPECT_EQ(s->get_TDPoint(3, &untouched), S_OK);
    EXPECT_EQ(s->get_TDPoint(-1, &untouched), S_OK);
    EXPECT_EQ(untouched, 1234);
}

TEST_F(EnergyScaleTest, CountsInterpolatesInsideAndIsZeroOutside) {
    auto s = spectrum(100.0, 0.5, {90, 80, 70, 60, 50, 40, 30, 20});
    struct Case {
        double be;
        double expected;
    };
    const Case cases[] = {{100.0, 20.0},  {101.5, 50.0}, {103.5, 90.0},
                          {101.25, 45.0}, {99.5, 0.0},   {104.0, 0.0}};
    for (const auto& c : cases) {
        double value = -1.0;
        ASSERT_EQ(s->get_Counts(c.be, &value), S_OK);
        EXPECT_NEAR(value, c.expected, 1e-6) << c.be;
    }
}

TEST_F(EnergyScaleTest, CountsAtBeIsExactOnChannelsAndRefusesEnergiesOffTheSpectrum) {
    const EnergyScale scale{100.0, 1.0, 12};
    std::vector<int32_t> counts;
    for (int32_t i = 0; i < 12; ++i)
        counts.push_back(i * i); // a parabola in the channel index
    EXPECT_EQ(CountsAtBe(scale, counts, 105.0), 36.0);
    EXPECT_NEAR(CountsAtBe(scale, counts, 105.5), 5.5 * 5.5, 1e-9); // cubic window is exact
    EXPECT_NEAR(CountsAtBe(scale, counts, 110.5), 0.25, 1e-9);      // near channel 0
    EXPECT_THROW(CountsAtBe(scale, counts, 112.0), Exception);
    EXPECT_THROW(CountsAtBe(scale, counts, 98.0), Exception);
}

// Counts {0, 1000, 0} at 102, 101 and 100 eV. The natural spline through them is, on
// [100, 101], 1500 t - 500 t^3 (second derivatives 0, -3000, 0), so 687.5 at 100.5 eV.
TEST_F(EnergyScaleTest, ResampleFollowsTheNaturalSplineAndKeepsCountsPerEnergy) {
    EngineInProcess engine;
    struct Case {
        double newLowBe;
        double newDBe;
        bool respectXShift;
        std::vector<LONG> expected;
    };
    const Case cases[] = {
        {100.5, 0.5, false, {0, 344, 500, 344}}, // ratio 0.5: 687.5 * 0.5 + 0.5 truncated
        {100.5, 1.0, false, {688, 688}},
        {100.0, 1.0, false, {1000, 0}}, // the same mesh drops the highest channel
        {100.5, 1.0, true, {1000, 0}},  // XShift 0.5 moves the source mesh to 100.5
        // Beyond 102 eV the last cubic continues below zero, truncated toward zero.
        {100.0, 0.25, false, {-171, -91, 0, 92, 172, 229, 250, 229, 172, 92, 0}},
    };
    for (const auto& c : cases) {
        auto s = spectrum(100.0, 1.0, {0, 1000, 0});
        s->put_XShift(0.5);
        com::ComPtr<ISpectrumDataset> r;
        ASSERT_EQ(s->ResampleSpectrum(c.newLowBe, c.newDBe,
                                      c.respectXShift ? VARIANT_TRUE : VARIANT_FALSE, r.put()),
                  S_OK)
            << c.newLowBe << " " << c.newDBe;
        EXPECT_EQ(countsOf(r.get()), c.expected) << c.newLowBe << " " << c.newDBe;
        EXPECT_EQ(property(r.get(), &ISpectrumDataset::get_LowBe), c.newLowBe);
        EXPECT_EQ(property(r.get(), &ISpectrumDataset::get_DBe), c.newDBe);
        EXPECT_EQ(property(r.get(), &ISpectrumDataset::get_XShift), c.respectXShift ? 0.0 : 0.5);
        BSTR history = nullptr;
        r->get_History(&history);
        EXPECT_EQ(com::toUtf8(com::Bstr::attach(history).view()), "ResampledSpectrumOf(raw)");
        EXPECT_EQ(countsOf(s.get()), (std::vector<LONG>{0, 1000, 0}));
    }
}

TEST_F(EnergyScaleTest, ResampleRefusesMeshesThatDoNotOverlap) {
    EngineInProcess engine;
    auto s = spectrum(100.0, 1.0, {0, 1000, 0});
    com::ComPtr<ISpectrumDataset> r;
    EXPECT_EQ(s->ResampleSpectrum(100.0, 0.0, VARIANT_FALSE, r.put()), E_INVALIDARG);
    EXPECT_EQ(s->ResampleSpectrum(100.0, 1.0, VARIANT_FALSE, nullptr), E_POINTER);
    for (const double low : {99.5, 101.5}) {
        EXPECT_EQ(s->ResampleSpectrum(low, 1.0, VARIANT_FALSE, r.put()), DISP_E_EXCEPTION) << low;
        EXPECT_EQ(lastError(), "TSpectrumDatasetImpl::ResampleSpectrum -- spectra must overlap");
    }
}

TEST_F(EnergyScaleTest, AlignSetsTheOtherTransformToMatchAtBothEnergies) {
    struct Case {
        std::vector<LONG> mine;
        std::vector<LONG> other;
        double yOffset;
        double yScale;
    };
    const Case cases[] = {
        {{30, 30, 30, 30}, {10, 10, 10, 10}, 0.0, 3.0},
        {{30, 30, 30, 30}, {0, 0, 0, 0}, 30.0, 1.0},
        {{50, 40, 30, 20}, {15, 14, 13, 12}, -10.0, 10.0}, // (s + offset) * scale = y
    };
    for (const auto& c : cases) {
        auto mine = spectrum(100.0, 1.0, c.mine);
        auto other = spectrum(100.0, 1.0, c.other);
        ISpectrumDataset* target = other.get();
        ASSERT_EQ(mine->AlignSpectrum(101.0, 102.0, &target), S_OK);
        EXPECT_NEAR(property(other.get(), &ISpectrumDataset::get_YOffset), c.yOffset, 1e-9);
        EXPECT_NEAR(property(other.get(), &ISpectrumDataset::get_YScale), c.yScale, 1e-9);
    }
}

TEST_F(EnergyScaleTest, AlignRefusesOtherStepsOneSidedMatchesAndEnergiesOutside) {
    auto mine = spectrum(100.0, 1.0, {50, 40, 30, 20});
    auto coarse = spectrum(100.0, 2.0, {5, 4, 3, 2});
    auto flat = spectrum(100.0, 1.0, {7, 7, 7, 7});
    ISpectrumDataset* target = coarse.get();
    EXPECT_EQ(mine->AlignSpectrum(101.0, 102.0, &target), DISP_E_EXCEPTION);
    EXPECT_EQ(lastError(),
              "AlignSpectrum error: Spectra have different stepsizes. Resample one of them first");
    target = flat.get();
    EXPECT_EQ(mine->AlignSpectrum(101.0, 102.0, &target), DISP_E_EXCEPTION);
    EXPECT_EQ(lastError(), "AlignSpectrum error: Cannot align when spectra already match at one "
                           "but not the other point");
    EXPECT_EQ(mine->AlignSpectrum(101.0, 103.5, &target), E_INVALIDARG);
    EXPECT_EQ(mine->AlignSpectrum(101.0, 102.0, nullptr), E_POINTER);
    EXPECT_EQ(property(flat.get(), &ISpectrumDataset::get_YScale), 1.0);
}

TEST_F(EnergyScaleTest, IndexMembersRefuseEnergiesWithoutA32BitChannel) {
    auto s = spectrum(0.0, 1.0, {5, 6}); // channels at 1 and 0 eV: index 1 - trunc(Be + 0.5)
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    using Member = HRESULT (ISpectrumDataset::*)(double, LONG*);
    struct Case {
        const char* name;
        Member member;
        double be;
        HRESULT hr;
        LONG index;
    };
    const Case cases[] = {
        {"IndexofBE NaN", &ISpectrumDataset::IndexofBE, nan, E_INVALIDARG, 0},
        {"IndexofBE +inf", &ISpectrumDataset::IndexofBE, inf, E_INVALIDARG, 0},
        {"IndexofBE -1e12", &ISpectrumDataset::IndexofBE, -1e12, E_INVALIDARG, 0},
        {"IndexofBE last 32-bit", &ISpectrumDataset::IndexofBE, 2147483649.0, S_OK, 0},
        {"IndexofBE past 32 bits", &ISpectrumDataset::IndexofBE, 2147483650.0, E_INVALIDARG, 0},
        {"SIndexofBE NaN", &ISpectrumDataset::SIndexofBE, nan, E_INVALIDARG, 0},
        {"SIndexofBE -inf", &ISpectrumDataset::SIndexofBE, -inf, E_INVALIDARG, 0},
        {"SIndexofBE 1e12", &ISpectrumDataset::SIndexofBE, 1e12, E_INVALIDARG, 0},
        {"SIndexofBE last 32-bit", &ISpectrumDataset::SIndexofBE, 2147483649.0, S_OK, INT32_MIN},
        {"SIndexofBE past 32 bits", &ISpectrumDataset::SIndexofBE, 2147483650.0, E_INVALIDARG, 0},
        {"SIndexofBE top 32-bit", &ISpectrumDataset::SIndexofBE, -2147483646.5, S_OK, INT32_MAX},
        {"SIndexofBE past the top", &ISpectrumDataset::SIndexofBE, -2147483647.5, E_INVALIDARG, 0},
        {"TIndexofBE NaN", &ISpectrumDataset::TIndexofBE, nan, E_INVALIDARG, 0},
        {"TIndexofBE 1e12", &ISpectrumDataset::TIndexofBE, 1e12, E_INVALIDARG, 0},
        {"TIndexofBE -1e300", &ISpectrumDataset::TIndexofBE, -1e300, E_INVALIDARG, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LONG index = 12345;
        EXPECT_EQ((s.get()->*c.member)(c.be, &index), c.hr);
        EXPECT_EQ(index, c.hr == S_OK ? c.index : 12345);
    }
    // A shift that is not a number leaves no energy with a channel.
    s->put_BEShift(nan);
    LONG index = 0;
    EXPECT_EQ(s->SIndexofBE(0.0, &index), E_INVALIDARG);
    EXPECT_EQ(s->TIndexofBE(0.0, &index), E_INVALIDARG);
    EXPECT_EQ(s->IndexofBE(0.0, &index), S_OK); // the raw frame has no shift
}

// Channel 0 lies where the kinetic-energy table starts, channel Npts - 1 where it ends; a table
// built by repeated subtraction, or from either end alone, misses one of them by a rounding error.
TEST_F(EnergyScaleTest, CountsAtAChannelsOwnEnergyIsThatChannelsCount) {
    struct Case {
        double lowBe, dBe;
        int npts;
    };
    const Case cases[] = {
        {280.0, 0.1, 101},     {280.0, 0.05, 401}, {0.5, 0.1, 1201},
        {1243.79, 0.371, 119}, {100.0, 0.5, 8},
    };
    for (const auto& c : cases) {
        std::vector<LONG> counts(std::size_t(c.npts));
        for (int i = 0; i < c.npts; ++i)
            counts[std::size_t(i)] = 1000 + (i * 37) % 101;
        auto s = spectrum(c.lowBe, c.dBe, counts);
        for (LONG i = 0; i < c.npts; ++i) {
            double be = 0.0;
            double value = -1.0;
            ASSERT_EQ(s->BEofIndex(i, &be), S_OK);
            ASSERT_EQ(s->get_Counts(be, &value), S_OK);
            ASSERT_EQ(value, counts[std::size_t(i)])
                << c.lowBe << " " << c.dBe << " " << c.npts << " channel " << i;
        }
    }
}

TEST_F(EnergyScaleTest, ResampledChannelsCountAQuotientWithinAMillionthAsWhole) {
    struct Case {
        EnergyScale scale;
        double newLowBe, newDBe;
        double channels;
    };
    const Case cases[] = {
        {{280.0, 0.05, 401}, 280.0, 0.05, 400}, // t lies 2e-13 above 401
        {{100.0, 0.1, 401}, 100.0, 0.1, 400},   // t lies 6e-14 below 401
        {{0.0, 1.0, 10}, 0.0, 1.0, 9},          // t exactly 10
        {{0.0, 1.0, 10}, 0.5, 1.0, 9},          // t = 9.5
        {{0.0, 1.0, 10}, -5e-7, 1.0, 9},        // t = 10.0000005, within the tolerance
        {{0.0, 1.0, 10}, -2e-6, 1.0, 10},       // t = 10.000002, beyond it
        {{0.0, 1.0, 10}, 1e-3, 1.0, 9},         // t = 9.999
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResampledChannels(c.scale, c.scale.lowBe, c.newLowBe, c.newDBe), c.channels)
            << c.scale.lowBe << " " << c.scale.npts << " onto " << c.newLowBe;
}

TEST_F(EnergyScaleTest, ResampleOnTheSameMeshDropsOnlyTheHighestChannel) {
    EngineInProcess engine;
    std::vector<LONG> counts(401);
    for (std::size_t i = 0; i < counts.size(); ++i)
        counts[i] = LONG(500 + i);
    auto s = spectrum(280.0, 0.05, counts);
    com::ComPtr<ISpectrumDataset> r;
    ASSERT_EQ(s->ResampleSpectrum(280.0, 0.05, VARIANT_FALSE, r.put()), S_OK);
    LONG npts = 0;
    ASSERT_EQ(r->get_Npts(&npts), S_OK);
    EXPECT_EQ(npts, 400);
    // The spline passes through every channel: channel i of the copy is channel i + 1.
    EXPECT_EQ(countsOf(r.get()), std::vector<LONG>(counts.begin() + 1, counts.end()));
}

TEST_F(EnergyScaleTest, ResampleRefusesUnboundedMeshes) {
    EngineInProcess engine;
    const std::vector<LONG> counts{0, 1000, 0};
    auto s = spectrum(100.0, 1.0, counts);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double newLowBe, newDBe;
    };
    const Case cases[] = {
        {"low energy NaN", nan, 1.0},        {"low energy infinite", inf, 1.0},
        {"low energy -infinite", -inf, 1.0}, {"step NaN", 100.0, nan},
        {"step infinite", 100.0, inf},       {"step too fine for 32-bit channels", 100.0, 1e-12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        com::ComPtr<ISpectrumDataset> r;
        EXPECT_EQ(s->ResampleSpectrum(c.newLowBe, c.newDBe, VARIANT_FALSE, r.put()), E_INVALIDARG);
        EXPECT_FALSE(r);
    }
    EXPECT_EQ(countsOf(s.get()), counts);
}

TEST_F(EnergyScaleTest, EnergyMembersWorkLateBound) {
    auto s = carbonWindow();
    com::ComPtr<IDispatch> disp;
    com::check(s->QueryInterface(IDispatch::uuid, disp.putVoid()));
    const std::vector<com::Variant> index{LONG(100)};
    EXPECT_NEAR(com::callMethod(disp.get(), "BEofIndex", index).dblVal, 280.0, 1e-9);
    const std::vector<com::Variant> energy{285.04};
    EXPECT_EQ(com::callMethod(disp.get(), "IndexofBE", energy).lVal, 50);
    const std::vector<com::Variant> outside{LONG(101)};
    try {
        com::callMethod(disp.get(), "TBEofIndex", outside);
        ADD_FAILURE() << "TBEofIndex(Npts) succeeded";
    } catch (const com::Error& e) {
        EXPECT_EQ(e.hr(), E_INVALIDARG);
    }
}

} // namespace
} // namespace mirl::testing
