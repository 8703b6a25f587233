// The region members of a spectrum: CalculateBackground, SearchForPeaks, AddAreaPeak and
// RemovePeak, called on spectra with known lines.
#include "DataRed/SpectrumDatasetImpl.h"
#include "DataRed/tests/PeakTestSupport.h"
#include "DataRed/tests/ServerFixture.h"
#include "platform/com/Dispatch.h"

#include <gtest/gtest.h>
#include <string>

namespace mirl::testing {
namespace {

class DatasetRegionTest : public ServerTest {};

constexpr double LowBe = 280.0;
constexpr double DBe = 0.5;

double beOf(int channel, int npts) {
    return LowBe + double(npts - 1 - channel) * DBe;
}

// The integer mean of the counts at index - n ... index + n that lie in the spectrum.
LONG anchor(const std::vector<LONG>& counts, int index, int n) {
    int64_t sum = 0;
    int64_t used = 0;
    for (int k = index - n; k <= index + n; ++k) {
        if (k < 0 || k >= int(counts.size()))
            continue;
        sum += counts[std::size_t(k)];
        ++used;
    }
    return LONG(sum / used);
}

std::vector<LONG> backgroundOf(ISpectrumDataset* spectrum, LONG low, LONG mid, LONG high, LONG ends,
                               EnumBackgroundType type) {
    com::Variant value;
    com::check(spectrum->CalculateBackground(low, mid, high, ends, type, &value));
    EXPECT_EQ(value.vt, VT_ARRAY | VT_I4);
    return elementsOf<LONG>(value.parray);
}

// Two Gaussian-Lorentzian lines on a base that steps down toward the low binding energies.
std::vector<LONG> twoLinesOnAStep() {
    return synthetic(160, {{70, 6, 800, 0.3}, {90, 5, 500, 0.3}}, 400, 150, 80);
}

// ---- CalculateBackground -----------------------------------------------------------------------

TEST_F(DatasetRegionTest, ShirleyBackgroundMeetsBothEndLevelsAndFallsMonotonically) {
    const auto counts = twoLinesOnAStep();
    auto spectrum = spectrumWith(counts, LowBe, DBe, 1);
    const LONG high = 30;
    const LONG low = 130;
    const LONG ends = 2;
    const LONG yHigh = anchor(counts, high, ends);
    const LONG yLow = anchor(counts, low, ends);
    ASSERT_GT(yHigh, yLow);
    // One segment over the whole region, from either end of the middle index.
    for (const LONG mid : {high, low}) {
        const auto background = backgroundOf(spectrum.get(), low, mid, high, ends, BckShirley);
        ASSERT_EQ(background.size(), std::size_t(low - high + 1)) << mid;
        EXPECT_EQ(background.back(), yLow) << mid;
        // Converged: the background rises to the high-binding-energy level, never above it.
        EXPECT_LE(background.front(), yHigh) << mid;
        EXPECT_NEAR(background.front(), yHigh, 0.02 * (yHigh - yLow)) << mid;
        for (std::size_t i = 1; i < background.size(); ++i)
            EXPECT_GE(background[i - 1], background[i]) << "mid " << mid << " element " << i;
        // The step lies under the lines: most of the rise happens between them.
        EXPECT_GT(background[std::size_t(60 - high)] - background[std::size_t(100 - high)],
                  (yHigh - yLow) / 2)
            << mid;
    }
}

TEST_F(DatasetRegionTest, LinearBackgroundJoinsTheEndAverages) {
    const auto counts = twoLinesOnAStep();
    auto spectrum = spectrumWith(counts, LowBe, DBe, 1);
    struct Case {
        LONG high, mid, low, ends;
    };
    const Case cases[] = {{30, 30, 130, 2}, {30, 130, 130, 0}, {30, 80, 130, 1}, {1, 1, 159, 2}};
    for (const auto& c : cases) {
        const auto background =
            backgroundOf(spectrum.get(), c.low, c.mid, c.high, c.ends, BckLinear);
        ASSERT_EQ(background.size(), std::size_t(c.low - c.high + 1));
        const double yHigh = anchor(counts, c.high, c.ends);
        const double yMid = anchor(counts, c.mid, c.ends);
        const double yLow = anchor(counts, c.low, c.ends);
        EXPECT_EQ(background.front(), LONG(yHigh)) << c.mid;
        EXPECT_EQ(background.back(), LONG(yLow)) << c.mid;
        EXPECT_EQ(background[std::size_t(c.mid - c.high)], LONG(yMid)) << c.mid;
        for (LONG i = c.high; i <= c.low; ++i) {
            const bool first = i <= c.mid && c.mid > c.high;
            const double a = first ? yHigh : yMid;
            const double b = first ? yMid : yLow;
            const LONG from = first ? c.high : c.mid;
            const LONG to = first ? c.mid : c.low;
            const double expected = a + (b - a) * double(i - from) / double(std::max(to - from, 1));
            EXPECT_NEAR(background[std::size_t(i - c.high)], expected, 1.0)
                << "mid " << c.mid << " channel " << i;
        }
    }
}

TEST_F(DatasetRegionTest, NoBackgroundIsZeros) {
    auto spectrum = spectrumWith(twoLinesOnAStep(), LowBe, DBe, 1);
    EXPECT_EQ(backgroundOf(spectrum.get(), 50, 45, 40, 1, BckNone), std::vector<LONG>(11, 0));
}

TEST_F(DatasetRegionTest, CalculateBackgroundRefusesBadRegions) {
    auto spectrum = spectrumWith(twoLinesOnAStep(), LowBe, DBe, 1);
    struct Case {
        const char* name;
        LONG low, mid, high, ends;
        LONG type;
        HRESULT expected;
    };
    const Case cases[] = {
        {"last channel", 159, 100, 50, 1, BckShirley, S_OK},
        {"low past the end", 160, 100, 50, 1, BckShirley, E_INVALIDARG},
        {"mid above high", 100, 40, 50, 1, BckLinear, E_INVALIDARG},
        {"low above mid", 90, 100, 50, 1, BckLinear, E_INVALIDARG},
        {"negative ends", 100, 60, 50, -1, BckLinear, E_INVALIDARG},
        {"negative high", 100, 60, -1, 1, BckLinear, E_INVALIDARG},
        {"unknown type", 100, 60, 50, 1, 3, E_INVALIDARG},
    };
    for (const auto& c : cases) {
        com::Variant value;
        EXPECT_EQ(spectrum->CalculateBackground(c.low, c.mid, c.high, c.ends,
                                                EnumBackgroundType(c.type), &value),
                  c.expected)
            << c.name;
        EXPECT_EQ(value.vt, c.expected == S_OK ? VT_ARRAY | VT_I4 : VT_EMPTY) << c.name;
    }
    EXPECT_EQ(spectrum->CalculateBackground(100, 60, 50, 1, BckLinear, nullptr), E_POINTER);
}

TEST_F(DatasetRegionTest, CalculateBackgroundIsLateBound) {
    const auto counts = twoLinesOnAStep();
    auto spectrum = spectrumWith(counts, LowBe, DBe, 1);
    auto disp = spectrum.query<IDispatch>();
    const std::vector<com::Variant> args{com::Variant(LONG(130)), com::Variant(LONG(80)),
                                         com::Variant(LONG(30)), com::Variant(LONG(2)),
                                         com::Variant(LONG(BckShirley))};
    const com::Variant result = com::callMethod(disp.get(), "CalculateBackground", args);
    ASSERT_EQ(result.vt, VT_ARRAY | VT_I4);
    const auto background = elementsOf<LONG>(result.parray);
    EXPECT_EQ(background, backgroundOf(spectrum.get(), 130, 80, 30, 2, BckShirley));
    EXPECT_EQ(background.back(), anchor(counts, 130, 2));
}

// ---- SearchForPeaks ----------------------------------------------------------------------------

struct Found {
    double mean;
    bool multiplet;
};

std::vector<Found> search(ISpectrumDataset* spectrum, LONG low, LONG high, bool multiplets) {
    com::ComPtr<IPeakDescriptorCollection> found;
    com::check(spectrum->SearchForPeaks(low, high, toVariantBool(multiplets), found.put()));
    LONG n = 0;
    found->get_Count(&n);
    std::vector<Found> result;
    for (LONG k = 1; k <= n; ++k) {
        com::ComPtr<IPeakDescriptor> d;
        com::check(found->get_Item(com::Variant(k), d.put()));
        Found f{};
        VARIANT_BOOL flag = VARIANT_FALSE;
        d->get_Mean(&f.mean);
        d->get_IsMultiplet(&flag);
        f.multiplet = flag != VARIANT_FALSE;
        LONG highIndex = 0;
        LONG midIndex = -1;
        LONG type = -1;
        d->get_HighIndex(&highIndex);
        d->get_MidIndex(&midIndex);
        d->get_BackgroundType(&type);
        EXPECT_EQ(midIndex, highIndex);
        EXPECT_EQ(type, LONG(BckNone));
        result.push_back(f);
    }
    return result;
}

TEST_F(DatasetRegionTest, SearchForPeaksOnSmallSpectra) {
    const int n = 120;
    std::vector<LONG> ramp(n);
    for (int i = 0; i < n; ++i)
        ramp[std::size_t(i)] = 1000 - 5 * i;
    struct Case {
        const char* name;
        std::vector<LONG> counts;
        bool multiplets;
        std::vector<Found> expected; // means within 0.05 eV
        LONG resolution = 1;         // stored: 1 is the finest search, widths of 1 eV
    };
    const Case cases[] = {
        {"single line",
         synthetic(n, {{60, 4, 1000, 0.3}}, 100, 100, 0),
         false,
         {{beOf(60, n), false}}},
        {"single line, multiplets on",
         synthetic(n, {{60, 4, 1000, 0.3}}, 100, 100, 0),
         true,
         {{beOf(60, n), false}}},
        {"two separate lines",
         synthetic(n, {{35, 4, 800, 0.3}, {85, 4, 500, 0.3}}, 100, 100, 0),
         false,
         {{beOf(35, n), false}, {beOf(85, n), false}}},
        // The second centre comes where the first one's interval ends and is not kept.
        {"close doublet",
         synthetic(n, {{55, 4, 1000, 0.3}, {61, 4, 600, 0.3}}, 100, 100, 0),
         false,
         {{beOf(55, n), false}}},
        // 3 eV apart: beyond the multiplet reach of the finest resolution (2.5 widths of 1 eV),
        // so the first line is kept alone.
        {"close doublet, multiplets on",
         synthetic(n, {{55, 4, 1000, 0.3}, {61, 4, 600, 0.3}}, 100, 100, 0),
         true,
         {{beOf(55, n), false}}},
        // Within the reach: one multiplet, placed at the higher of the two net heights.
        {"closer doublet, multiplets on",
         synthetic(n, {{55, 4, 1000, 0.3}, {60, 4, 600, 0.3}}, 100, 100, 0),
         true,
         {{beOf(55, n), true}}},
        // Resolution 2 searches with widths of 2 eV: the 3 eV doublet is one multiplet.
        {"close doublet at resolution 2, multiplets on",
         synthetic(n, {{55, 4, 1000, 0.3}, {61, 4, 600, 0.3}}, 100, 100, 0),
         true,
         {{beOf(55, n), true}},
         2},
        {"flat", std::vector<LONG>(n, 500), true, {}},
        {"ramp", ramp, true, {}},
    };
    for (const auto& c : cases) {
        auto spectrum = spectrumWith(c.counts, LowBe, DBe, c.resolution);
        const auto found = search(spectrum.get(), n - 10, 10, c.multiplets);
        ASSERT_EQ(found.size(), c.expected.size()) << c.name;
        for (std::size_t k = 0; k < found.size(); ++k) {
            EXPECT_NEAR(found[k].mean, c.expected[k].mean, 0.05) << c.name << " #" << k;
            EXPECT_EQ(found[k].multiplet, c.expected[k].multiplet) << c.name << " #" << k;
        }
    }
}

TEST_F(DatasetRegionTest, SearchForPeaksRefusesRangesWithoutMargins) {
    auto spectrum = spectrumWith(std::vector<LONG>(60, 100), LowBe, DBe, 1);
    struct Case {
        LONG low, high;
        HRESULT expected;
    };
    const Case cases[] = {
        {40, 6, E_INVALIDARG}, {53, 10, E_INVALIDARG}, {13, 10, E_INVALIDARG},
        {14, 10, S_OK},        {52, 7, S_OK},
    };
    for (const auto& c : cases) {
        com::ComPtr<IPeakDescriptorCollection> found;
        EXPECT_EQ(spectrum->SearchForPeaks(c.low, c.high, VARIANT_FALSE, found.put()), c.expected)
            << c.low << " " << c.high;
        EXPECT_EQ(bool(found), c.expected == S_OK);
    }
    EXPECT_EQ(spectrum->SearchForPeaks(40, 10, VARIANT_FALSE, nullptr), E_POINTER);
}

TEST_F(DatasetRegionTest, SearchForPeaksIsLateBound) {
    auto spectrum = spectrumWith(synthetic(120, {{60, 4, 1000, 0.3}}, 100, 100, 0), LowBe, DBe, 1);
    auto disp = spectrum.query<IDispatch>();
    const std::vector<com::Variant> args{com::Variant(LONG(110)), com::Variant(LONG(10)),
                                         com::Variant(true)};
    const com::Variant result = com::callMethod(disp.get(), "SearchForPeaks", args);
    ASSERT_EQ(result.vt, VT_DISPATCH);
    EXPECT_EQ(com::getProperty(result.pdispVal, "Count").toLong(), 1);
}

// ---- AddAreaPeak and RemovePeak ----------------------------------------------------------------

com::ComPtr<IPeak> areaPeak(ISpectrumDataset* spectrum, LONG low, LONG mid, LONG high, LONG ends,
                            EnumBackgroundType type) {
    com::ComPtr<IPeak> peak;
    com::check(spectrum->AddAreaPeak(low, mid, high, ends, type, VARIANT_FALSE, peak.put()));
    return peak;
}

com::ComPtr<ICompositionGroup> peakParent(IPeak* peak) {
    com::ComPtr<ICompositionGroup> group;
    com::check(peak->get_Parent(group.put()));
    return group;
}

TEST_F(DatasetRegionTest, AddAreaPeakMakesAGroupWithOneAreaPeak) {
    const auto counts = synthetic(120, {{60, 4, 1000, 0.3}}, 100, 100, 0);
    auto spectrum = spectrumWith(counts, LowBe, DBe, 1);
    spectrum->put_SensFactorExp(0.65);
    auto peak = areaPeak(spectrum.get(), 80, 40, 40, 0, BckLinear);
    auto groups = groupsOf(spectrum.get());
    ASSERT_EQ(countOf(groups.get()), 1);
    auto group = peakParent(peak.get());
    ASSERT_TRUE(group);
    com::ComPtr<ISpectrumDataset> owner;
    group->get_Parent(owner.put());
    EXPECT_EQ(com::identity(owner.get()), com::identity(spectrum.get()));
    EXPECT_EQ(countOf(peaksOf(group.get()).get()), 1);
    double groupArea = 0;
    double peakArea = -1;
    group->get_Area(&groupArea);
    peak->get_Area(&peakArea);
    // The net area above the straight line between the raw end counts; the first channel
    // contributes nothing.
    const double a = counts[40];
    const double slope = (double(counts[80]) - a) / 40.0;
    double expectedArea = 0;
    for (int i = 41; i <= 80; ++i)
        expectedArea += counts[std::size_t(i)] - std::trunc(a + (i - 40) * slope);
    EXPECT_DOUBLE_EQ(groupArea, expectedArea);
    EXPECT_EQ(peakArea, groupArea);
    double value = 0;
    peak->get_SensFactorExp(&value);
    EXPECT_EQ(value, 0.65);
    peak->get_Be(&value);
    EXPECT_NEAR(value, beOf(60, 120), 0.05);
    LONG maximum = 0;
    group->get_Maximum(&maximum);
    peak->get_Height(&value);
    EXPECT_EQ(value, double(maximum));
    VARIANT_BOOL fitted = VARIANT_TRUE;
    peak->get_IsFitted(&fitted);
    EXPECT_EQ(fitted, VARIANT_FALSE);
}

TEST_F(DatasetRegionTest, CreateAreaGroupAppendsAnOwnedGroup) {
    auto spectrum = spectrumWith(synthetic(120, {{60, 4, 1000, 0.3}}, 100, 100, 0), LowBe, DBe, 1);
    auto* impl = dynamic_cast<TSpectrumDatasetImpl*>(implOf(spectrum.get()));
    ASSERT_NE(impl, nullptr);
    com::ComPtr<ICompositionGroup> group;
    ASSERT_EQ(impl->CreateAreaGroup(80, 40, 40, 0, BckShirley, VARIANT_TRUE, group.put()), S_OK);
    EXPECT_EQ(countOf(groupsOf(spectrum.get()).get()), 1);
    EXPECT_EQ(countOf(peaksOf(group.get()).get()), 0);
    com::ComPtr<ISpectrumDataset> owner;
    group->get_Parent(owner.put());
    EXPECT_EQ(com::identity(owner.get()), com::identity(spectrum.get()));
    VARIANT_BOOL mult = VARIANT_FALSE;
    group->get_MultFlag(&mult);
    EXPECT_EQ(mult, VARIANT_TRUE);
    ICompositionGroup* occupied = group.get();
    EXPECT_EQ(impl->CreateAreaGroup(80, 40, 40, 0, BckShirley, VARIANT_TRUE, &occupied),
              E_INVALIDARG);
    EXPECT_EQ(impl->CreateAreaGroup(80, 40, 40, 0, BckShirley, VARIANT_TRUE, nullptr),
              E_INVALIDARG);
    com::ComPtr<ICompositionGroup> refused;
    EXPECT_EQ(impl->CreateAreaGroup(120, 40, 40, 0, BckShirley, VARIANT_TRUE, refused.put()),
              E_INVALIDARG);
    EXPECT_FALSE(refused);
    EXPECT_EQ(countOf(groupsOf(spectrum.get()).get()), 1);
}

TEST_F(DatasetRegionTest, AddAreaPeakRefusesBadRegionsAndAddsNothing) {
    auto spectrum = spectrumWith(std::vector<LONG>(50, 100), LowBe, DBe, 1);
    struct Case {
        const char* name;
        LONG low, mid, high;
        LONG type;
    };
    const Case cases[] = {
        {"low past the end", 50, 30, 20, BckLinear},
        {"unknown type", 40, 30, 20, 3},
        {"out of order", 40, 10, 20, BckLinear},
    };
    for (const auto& c : cases) {
        com::ComPtr<IPeak> peak;
        EXPECT_EQ(spectrum->AddAreaPeak(c.low, c.mid, c.high, 0, EnumBackgroundType(c.type),
                                        VARIANT_FALSE, peak.put()),
                  E_INVALIDARG)
            << c.name;
        EXPECT_FALSE(peak) << c.name;
    }
    EXPECT_EQ(countOf(groupsOf(spectrum.get()).get()), 0);
}

TEST_F(DatasetRegionTest, AddAreaPeakOverTwoChannelsRunsOnlyTheSecondSegment) {
    std::vector<LONG> counts(30, 100);
    counts[10] = 400;
    counts[11] = 200;
    auto spectrum = spectrumWith(counts, LowBe, DBe, 1);
    auto group = peakParent(areaPeak(spectrum.get(), 11, 10, 10, 0, BckLinear).get());
    com::Variant y;
    ASSERT_EQ(group->get_BackgroundYValues(&y), S_OK);
    EXPECT_EQ(elementsOf<LONG>(y.parray), (std::vector<LONG>{400, 200}));
}

TEST_F(DatasetRegionTest, ClientPeakKeepsItsGroupAndSpectrumAlive) {
    const LONG before = lockCount();
    com::ComPtr<IPeak> peak;
    {
        auto spectrum =
            spectrumWith(synthetic(120, {{60, 4, 1000, 0.3}}, 100, 100, 0), LowBe, DBe, 1);
        peak = areaPeak(spectrum.get(), 80, 60, 40, 1, BckShirley);
    }
    auto group = peakParent(peak.get());
    ASSERT_TRUE(group);
    com::ComPtr<ISpectrumDataset> spectrum;
    ASSERT_EQ(group->get_Parent(spectrum.put()), S_OK);
    ASSERT_TRUE(spectrum);
    LONG npts = 0;
    EXPECT_EQ(spectrum->get_Npts(&npts), S_OK);
    EXPECT_EQ(npts, 120);
    EXPECT_EQ(countOf(groupsOf(spectrum.get()).get()), 1);
    spectrum.reset();
    group.reset();
    peak.reset();
    EXPECT_EQ(lockCount(), before); // the whole tree is gone with the last reference
}

TEST_F(DatasetRegionTest, RemovePeakTakesOutTheGroupWithItsLastPeak) {
    auto spectrum = spectrumWith(synthetic(120, {{60, 4, 1000, 0.3}}, 100, 100, 0), LowBe, DBe, 1);
    auto groups = groupsOf(spectrum.get());
    auto only = areaPeak(spectrum.get(), 80, 60, 40, 0, BckLinear);
    auto first = areaPeak(spectrum.get(), 90, 60, 30, 0, BckLinear);
    auto group = peakParent(first.get());
    auto second = newPeak();
    ASSERT_EQ(peaksOf(group.get())->Add(second.get()), S_OK);
    ASSERT_EQ(countOf(groups.get()), 2);

    EXPECT_EQ(spectrum->RemovePeak(first.get()), S_OK);
    EXPECT_EQ(countOf(groups.get()), 2); // one peak left in it
    EXPECT_EQ(countOf(peaksOf(group.get()).get()), 1);
    EXPECT_FALSE(peakParent(first.get()));

    EXPECT_EQ(spectrum->RemovePeak(only.get()), S_OK);
    EXPECT_EQ(countOf(groups.get()), 1);
    EXPECT_FALSE(peakParent(only.get()));

    EXPECT_EQ(spectrum->RemovePeak(second.get()), S_OK);
    EXPECT_EQ(countOf(groups.get()), 0);
    com::ComPtr<ISpectrumDataset> owner;
    group->get_Parent(owner.put());
    EXPECT_FALSE(owner); // the group survives while held, without its spectrum
}

TEST_F(DatasetRegionTest, RemovePeakRefusesPeaksOfOtherSpectra) {
    auto spectrum = spectrumWith(synthetic(120, {{60, 4, 1000, 0.3}}, 100, 100, 0), LowBe, DBe, 1);
    auto other = spectrumWith(synthetic(120, {{60, 4, 1000, 0.3}}, 100, 100, 0), LowBe, DBe, 1);
    auto foreign = areaPeak(other.get(), 80, 60, 40, 0, BckLinear);
    auto free = newPeak();
    for (IPeak* peak : {foreign.get(), free.get()}) {
        EXPECT_EQ(spectrum->RemovePeak(peak), DISP_E_EXCEPTION);
        EXPECT_EQ(lastErrorText(),
                  "ISpectrumdataset RemovePeak: peak does not belong to this dataset");
    }
    EXPECT_EQ(countOf(groupsOf(other.get()).get()), 1);
    EXPECT_TRUE(peakParent(foreign.get()));
    EXPECT_EQ(spectrum->RemovePeak(nullptr), E_INVALIDARG);
}

TEST_F(DatasetRegionTest, AddAreaPeakIsLateBound) {
    auto spectrum = spectrumWith(synthetic(120, {{60, 4, 1000, 0.3}}, 100, 100, 0), LowBe, DBe, 1);
    auto disp = spectrum.query<IDispatch>();
    const std::vector<com::Variant> args{com::Variant(LONG(80)),        com::Variant(LONG(60)),
                                         com::Variant(LONG(40)),        com::Variant(LONG(0)),
                                         com::Variant(LONG(BckLinear)), com::Variant(false)};
    const com::Variant peak = com::callMethod(disp.get(), "AddAreaPeak", args);
    ASSERT_EQ(peak.vt, VT_DISPATCH);
    EXPECT_NEAR(com::getProperty(peak.pdispVal, "Be").toDouble(), beOf(60, 120), 0.05);
    const com::Variant groups = com::getProperty(disp.get(), "CompositionGroups");
    EXPECT_EQ(com::getProperty(groups.pdispVal, "Count").toLong(), 1);
    com::Variant arg(peak);
    com::callMethod(disp.get(), "RemovePeak", {&arg, 1});
    EXPECT_EQ(com::getProperty(groups.pdispVal, "Count").toLong(), 0);
}

} // namespace
} // namespace mirl::testing
