#include "DataRed/numeric/EnergyScale.h"
#include "DataRed/tests/PeakTestSupport.h"
#include "DataRed/tests/ServerFixture.h"
#include "platform/com/Dispatch.h"

#include <gtest/gtest.h>
#include <numeric>

namespace mirl::testing {
namespace {

class CompositionGroupTest : public ServerTest {};

constexpr double FwhmPerSigma = 2.354820045;

TCompositionGroupImpl* implFor(ICompositionGroup* group) {
    return groupImplOf(group);
}

HRESULT initialize(ICompositionGroup* group, const std::vector<LONG>& counts, LONG low, LONG mid,
                   LONG high, LONG ends, LONG type, double lowBe = 280.0, double dBe = 0.5,
                   LONG resolution = 1) {
    return implFor(group)->Initialize({counts, lowBe, dBe, resolution}, low, mid, high, ends,
                                      EnumBackgroundType(type), false);
}

std::vector<LONG> yValuesOf(ICompositionGroup* group) {
    com::Variant y;
    com::check(group->get_BackgroundYValues(&y));
    return elementsOf<LONG>(y.parray);
}

com::Variant longs(const std::vector<LONG>& values, com::SafeArray& keep) {
    keep = longArray(values);
    VARIANT v{};
    v.vt = VT_ARRAY | VT_I4;
    v.parray = keep.get();
    return com::Variant(v); // a copy: the array stays the test's own
}

// ---- Moments and maxima ------------------------------------------------------------------------

TEST_F(CompositionGroupTest, CalculateMomentsTable) {
    struct Case {
        std::vector<LONG> y;
        double x0, dx;
        double mean, sigma, height;
    };
    const Case cases[] = {
        {{0, 10, 0}, 100, -1, 99, 0, 10},
        {{10, 0, 10}, 100, -1, 99, 1, 0},
        {{-5, 10, 20, 10, -3}, 10, 0.5, 11, std::sqrt(0.125), 20},
        {{0, 0, 0, 0}, 100, -0.5, 99, 9999, 0},
        {{-1, -2}, 50, 1, 51, 9999, 0},
    };
    for (const auto& c : cases) {
        const auto m = CalculateMoments(c.y, c.x0, c.dx);
        ASSERT_TRUE(m);
        EXPECT_DOUBLE_EQ(m->mean, c.mean);
        EXPECT_NEAR(m->sigma, c.sigma, 1e-12);
        EXPECT_EQ(m->height, c.height);
    }
    EXPECT_FALSE(CalculateMoments({}, 0, 1));
}

TEST_F(CompositionGroupTest, FindCountMaximumTakesTheFirstOfEqualMaxima) {
    struct Case {
        std::vector<LONG> values;
        LONG value, offset;
    };
    const Case cases[] = {
        {{3, 9, 9, 1}, 9, 1}, {{9, 3}, 9, 0}, {{-4, -1}, 0, 0}, {{}, 0, 0}, {{0, 0, 5}, 5, 2},
    };
    for (const auto& c : cases) {
        const CountMaximum m = FindCountMaximum(c.values);
        EXPECT_EQ(m.value, c.value);
        EXPECT_EQ(m.offset, c.offset);
    }
}

// ---- Initialize --------------------------------------------------------------------------------

TEST_F(CompositionGroupTest, InitializeFindsAreaAndMainPeakOfAKnownLine) {
    const int n = 120;
    const auto counts = synthetic(n, {{60, 4, 1000, 0.3}}, 100, 100, 0);
    const EnergyScale scale{280.0, 0.5, n};
    struct Case {
        LONG type;
        double expectedArea;
    };
    const double gross = std::accumulate(counts.begin() + 40, counts.begin() + 81, 0.0);
    double linear = 0;
    for (int i = 41; i <= 80; ++i)
        linear += counts[std::size_t(i)] -
                  std::trunc(counts[40] + (i - 40) * (double(counts[80]) - counts[40]) / 40.0);
    const Case cases[] = {{BckNone, gross}, {BckLinear, linear}};
    for (const auto& c : cases) {
        auto group = newGroup();
        ASSERT_EQ(initialize(group.get(), counts, 80, 40, 40, 0, c.type), S_OK);
        double area = 0;
        group->get_Area(&area);
        EXPECT_DOUBLE_EQ(area, c.expectedArea) << c.type;
        LONG npts = 0;
        group->get_Npts(&npts);
        EXPECT_EQ(npts, 41);
        double be = 0;
        double fwhm = 0;
        ASSERT_EQ(implFor(group.get())->GetAreaPeakBe(&be), S_OK);
        ASSERT_EQ(implFor(group.get())->GetAreaPeakFwhm(&fwhm), S_OK);
        EXPECT_NEAR(be, BeOfIndex(scale, 60), 0.05) << c.type;
        EXPECT_NEAR(fwhm, 2.0, 0.2) << c.type; // four channels of 0.5 eV
        LONG maximum = 0;
        LONG offset = 0;
        group->get_Maximum(&maximum);
        group->get_MaxOffset(&offset);
        EXPECT_NEAR(maximum, 1000, 20) << c.type; // net height above the edge line
        EXPECT_EQ(offset, 20) << c.type;
        const auto background = yValuesOf(group.get());
        ASSERT_EQ(background.size(), 41u);
        if (c.type == BckNone)
            EXPECT_EQ(background, std::vector<LONG>(41, 0));
        else
            EXPECT_EQ(background.front(), counts[40]);
    }
}

TEST_F(CompositionGroupTest, TheTallestLineInTheRegionIsTheMainPeak) {
    const int n = 120;
    const EnergyScale scale{280.0, 0.5, n};
    struct Case {
        double firstHeight, secondHeight;
        int expectedChannel;
    };
    const Case cases[] = {{600, 900, 80}, {900, 600, 40}};
    for (const auto& c : cases) {
        const auto counts =
            synthetic(n, {{40, 4, c.firstHeight, 0.3}, {80, 4, c.secondHeight, 0.3}}, 100, 100, 0);
        auto group = newGroup();
        ASSERT_EQ(initialize(group.get(), counts, 110, 10, 10, 0, BckNone), S_OK);
        double be = 0;
        implFor(group.get())->GetAreaPeakBe(&be);
        EXPECT_NEAR(be, BeOfIndex(scale, c.expectedChannel), 0.05) << c.expectedChannel;
        LONG offset = 0;
        group->get_MaxOffset(&offset);
        EXPECT_EQ(offset, c.expectedChannel - 10);
    }
}

TEST_F(CompositionGroupTest, WithoutASearchablePeakTheMomentsGiveTheMainPeak) {
    // Five channels are too few for the search, so the moments of the net counts decide.
    std::vector<LONG> counts(40, 0);
    counts[20] = 10;
    counts[21] = 30;
    counts[22] = 10;
    auto group = newGroup();
    ASSERT_EQ(initialize(group.get(), counts, 23, 19, 19, 0, BckNone), S_OK);
    const EnergyScale scale{280.0, 0.5, 40};
    double be = 0;
    double fwhm = 0;
    implFor(group.get())->GetAreaPeakBe(&be);
    implFor(group.get())->GetAreaPeakFwhm(&fwhm);
    EXPECT_DOUBLE_EQ(be, BeOfIndex(scale, 21));
    // Variance of (10, 30, 10) over steps of 0.5 eV: 2 * 10 * 0.25 / 50.
    EXPECT_NEAR(fwhm, std::sqrt(0.1) * FwhmPerSigma, 1e-9);
    LONG maximum = 0;
    LONG offset = 0;
    group->get_Maximum(&maximum);
    group->get_MaxOffset(&offset);
    EXPECT_EQ(maximum, 30);
    EXPECT_EQ(offset, 2);
}

TEST_F(CompositionGroupTest, NoPositiveNetCountsGiveTheWidestPeakInTheMiddle) {
    std::vector<LONG> counts(40, 0);
    auto group = newGroup();
    ASSERT_EQ(initialize(group.get(), counts, 23, 19, 19, 0, BckNone), S_OK);
    double be = 0;
    double fwhm = 0;
    implFor(group.get())->GetAreaPeakBe(&be);
    implFor(group.get())->GetAreaPeakFwhm(&fwhm);
    const double start = BeOfIndex({280.0, 0.5, 40}, 19);
    EXPECT_DOUBLE_EQ(be, start - 5 * 0.5 * 0.5);
    EXPECT_DOUBLE_EQ(fwhm, 9999 * FwhmPerSigma);
}

TEST_F(CompositionGroupTest, InitializeRefusesBadRegionsAndChangesNothing) {
    const std::vector<LONG> counts(50, 100);
    struct Case {
        const char* name;
        LONG low, mid, high, ends, type;
    };
    const Case cases[] = {
        {"low past the end", 50, 30, 20, 0, BckLinear},
        {"mid above high", 40, 10, 20, 0, BckLinear},
        {"low above mid", 25, 30, 20, 0, BckLinear},
        {"negative high", 40, 30, -1, 0, BckLinear},
        {"negative ends", 40, 30, 20, -1, BckLinear},
        {"unknown type", 40, 30, 20, 0, 3},
    };
    for (const auto& c : cases) {
        auto group = newGroup();
        EXPECT_EQ(initialize(group.get(), counts, c.low, c.mid, c.high, c.ends, c.type),
                  E_INVALIDARG)
            << c.name;
        LONG npts = -1;
        group->get_Npts(&npts);
        EXPECT_EQ(npts, 0) << c.name;
        com::Variant y;
        EXPECT_EQ(group->get_BackgroundYValues(&y), DISP_E_EXCEPTION) << c.name;
        lastErrorText();
    }
    auto group = newGroup();
    EXPECT_EQ(implFor(group.get())->Initialize({{}, 280, 0.5, 1}, 0, 0, 0, 0, BckNone, false),
              E_INVALIDARG);
}

TEST_F(CompositionGroupTest, OneChannelRegionTakesItsEndValue) {
    std::vector<LONG> counts(30, 100);
    counts[12] = 250;
    auto group = newGroup();
    ASSERT_EQ(initialize(group.get(), counts, 12, 12, 12, 0, BckShirley), S_OK);
    EXPECT_EQ(yValuesOf(group.get()), std::vector<LONG>{250});
}

// ---- Members -----------------------------------------------------------------------------------

TEST_F(CompositionGroupTest, NewGroupDefaults) {
    auto first = newGroup();
    auto group = newGroup();
    LONG a = 0;
    LONG b = 0;
    first->get_ID(&a);
    group->get_ID(&b);
    EXPECT_EQ(b, a + 1);
    double area = -1;
    group->get_Area(&area);
    EXPECT_EQ(area, 0.0);
    VARIANT_BOOL flag = VARIANT_FALSE;
    group->get_Visible(&flag);
    EXPECT_EQ(flag, VARIANT_TRUE);
    group->get_WasFitted(&flag);
    EXPECT_EQ(flag, VARIANT_FALSE);
    VARIANT_BOOL restricted = VARIANT_FALSE;
    peaksOf(group.get())->get_IsRestricted(&restricted);
    EXPECT_EQ(restricted, VARIANT_TRUE);
    com::ComPtr<ISpectrumDataset> parent;
    EXPECT_EQ(group->get_Parent(parent.put()), S_OK);
    EXPECT_FALSE(parent);
    LONG id = 0;
    EXPECT_EQ(group->ReadRS(nullptr, &id), E_NOTIMPL);
    EXPECT_EQ(group->WriteRS(nullptr, &id), E_NOTIMPL);
}

TEST_F(CompositionGroupTest, FitResultsAreReadableOnlyWhenFitted) {
    auto group = newGroup();
    group->put_Chisquare(1.5);
    group->put_NumIterations(40);
    double chi = 0;
    LONG iterations = 0;
    EXPECT_EQ(group->get_Chisquare(&chi), DISP_E_EXCEPTION);
    EXPECT_EQ(lastErrorText(), "TCompositionGroupImpl: No chisquare. Not fitted");
    EXPECT_EQ(group->get_NumIterations(&iterations), DISP_E_EXCEPTION);
    EXPECT_EQ(lastErrorText(), "TCompositionGroupImpl::get_NumIterations: not fitted");
    double be = 0;
    EXPECT_EQ(implFor(group.get())->GetAreaPeakBe(&be), S_OK);

    group->put_WasFitted(VARIANT_BOOL(2));
    VARIANT_BOOL fitted = VARIANT_FALSE;
    group->get_WasFitted(&fitted);
    EXPECT_EQ(fitted, VARIANT_TRUE);
    EXPECT_EQ(group->get_Chisquare(&chi), S_OK);
    EXPECT_EQ(chi, 1.5);
    EXPECT_EQ(group->get_NumIterations(&iterations), S_OK);
    EXPECT_EQ(iterations, 40);
    EXPECT_EQ(implFor(group.get())->GetAreaPeakBe(&be), DISP_E_EXCEPTION);
    EXPECT_EQ(lastErrorText(), "TCompositionGroupImpl: use individual peaks for fitted region");
    double fwhm = 0;
    EXPECT_EQ(implFor(group.get())->GetAreaPeakFwhm(&fwhm), DISP_E_EXCEPTION);
    lastErrorText();
}

TEST_F(CompositionGroupTest, CompositeArrayMustMatchTheBackground) {
    com::SafeArray keep;
    auto withBackground = newGroup();
    ASSERT_EQ(withBackground->put_BackgroundYValues(longs(std::vector<LONG>(21, 5), keep)), S_OK);
    EXPECT_EQ(withBackground->put_CompositeArray(longs(std::vector<LONG>(20, 9), keep)),
              DISP_E_EXCEPTION);
    EXPECT_EQ(lastErrorText(), "TCompositionGroupImpl::CompositeArray: Incorrect number of points");
    withBackground->put_WasFitted(VARIANT_TRUE);
    com::Variant out;
    EXPECT_EQ(withBackground->get_CompositeArray(&out), DISP_E_EXCEPTION);
    EXPECT_EQ(lastErrorText(),
              "TCompositionGroupImpl::get_CompositeArray: not fitted or data not loaded");

    auto bare = newGroup();
    ASSERT_EQ(bare->put_CompositeArray(longs(std::vector<LONG>(20, 9), keep)), S_OK);
    LONG npts = 0;
    bare->get_Npts(&npts);
    EXPECT_EQ(npts, 20);
    EXPECT_EQ(bare->get_CompositeArray(&out), DISP_E_EXCEPTION); // not fitted yet
    lastErrorText();
    bare->put_WasFitted(VARIANT_TRUE);
    ASSERT_EQ(bare->get_CompositeArray(&out), S_OK);
    EXPECT_EQ(elementsOf<LONG>(out.parray), std::vector<LONG>(20, 9));
}

TEST_F(CompositionGroupTest, BackgroundXValuesStepDownFromTheFirstChannel) {
    auto spectrum = spectrumWith(std::vector<LONG>(60, 100), 280.0, 0.5, 1);
    auto group = newGroup();
    com::Variant x;
    EXPECT_EQ(group->get_BackgroundXValues(&x), DISP_E_EXCEPTION);
    EXPECT_EQ(lastErrorText(), "TCompositionGroupImpl::get_BackgroundXValues not initialized");
    EXPECT_EQ(group->get_BackgroundYValues(&x), DISP_E_EXCEPTION);
    EXPECT_EQ(lastErrorText(), "TCompositionGroupImpl::get_BackgroundYValues not initialized");
    com::ComPtr<IPeak> peak;
    ASSERT_EQ(spectrum->AddAreaPeak(30, 20, 20, 0, BckLinear, VARIANT_FALSE, peak.put()), S_OK);
    com::ComPtr<ICompositionGroup> bound;
    peak->get_Parent(bound.put());
    ASSERT_EQ(bound->get_BackgroundXValues(&x), S_OK);
    EXPECT_EQ(x.vt, VT_ARRAY | VT_R8);
    const auto values = elementsOf<double>(x.parray);
    ASSERT_EQ(values.size(), 11u);
    double first = 0;
    spectrum->BEofIndex(20, &first);
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_DOUBLE_EQ(values[i], first - double(i) * 0.5);
    EXPECT_EQ(bound->put_BackgroundXValues(x), DISP_E_EXCEPTION);
    EXPECT_EQ(lastErrorText(), "TCompositionGroupImpl: XValues are calculated");
}

TEST_F(CompositionGroupTest, DataTypesAcceptOnlyLong) {
    auto group = newGroup();
    EnumDataTypes type = dtDouble;
    EXPECT_EQ(group->get_BackgroundDataType(&type), S_OK);
    EXPECT_EQ(type, dtLong);
    EXPECT_EQ(group->get_BackgroundDataType(nullptr), E_INVALIDARG);
    EXPECT_EQ(group->get_CompositeDataType(nullptr), E_POINTER);
    EXPECT_EQ(group->put_BackgroundDataType(dtLong), S_OK);
    EXPECT_EQ(group->put_CompositeDataType(dtDouble), DISP_E_EXCEPTION);
    EXPECT_EQ(lastErrorText(), "Long is the only data type supported at present");
}

TEST_F(CompositionGroupTest, RefusedBackgroundIsReportedAndKeepsTheOldOne) {
    com::SafeArray keep;
    auto group = newGroup();
    ASSERT_EQ(group->put_BackgroundYValues(longs({1, 2, 3}, keep)), S_OK);
    m_boxes->push(ui::Answer::No);
    EXPECT_EQ(group->put_BackgroundYValues(com::Variant(LONG(4))), S_OK);
    EXPECT_EQ(m_boxes->questions().size(), 1u);
    EXPECT_EQ(yValuesOf(group.get()), (std::vector<LONG>{1, 2, 3}));
}

TEST_F(CompositionGroupTest, SetArraysReplacesTheGivenArrays) {
    auto group = newGroup();
    const std::vector<LONG> background{1, 2, 3, 4};
    const std::vector<LONG> composite{5, 6, 7, 8};
    implFor(group.get())->SetArrays(background.data(), nullptr, 4);
    EXPECT_EQ(yValuesOf(group.get()), background);
    EXPECT_TRUE(implFor(group.get())->compositeArray().empty());
    implFor(group.get())->SetArrays(nullptr, composite.data(), 4);
    EXPECT_EQ(implFor(group.get())->compositeArray(), composite);
    EXPECT_EQ(yValuesOf(group.get()), background);
}

TEST_F(CompositionGroupTest, AttachPeakMakesTheGroupTheOwner) {
    auto group = newGroup();
    auto* impl = implFor(group.get());
    const LONG before = impl->m_dwRef;
    auto peak = newPeak();
    ASSERT_EQ(impl->AttachPeak(peak.get()), S_OK);
    EXPECT_EQ(impl->m_dwRef, before + 1); // the test's reference counts on the group
    com::ComPtr<ICompositionGroup> parent;
    peak->get_Parent(parent.put());
    EXPECT_EQ(parent.get(), group.get());
    EXPECT_EQ(impl->AttachPeak(peak.get()), E_INVALIDARG);
    auto other = newGroup();
    EXPECT_EQ(implFor(other.get())->AttachPeak(peak.get()), E_INVALIDARG);
    EXPECT_EQ(countOf(peaksOf(group.get()).get()), 1);
    parent.reset();
    peak.reset();
    EXPECT_EQ(impl->m_dwRef, before);
}

TEST_F(CompositionGroupTest, ChildrenBelongToTheGroup) {
    auto group = newGroup();
    auto peaks = peaksOf(group.get());
    com::ComPtr<IPropertyList> properties;
    ASSERT_EQ(group->get_Properties(properties.put()), S_OK);
    EXPECT_EQ(implOf(group.get())->m_dwRef, 3);
    IPeakList* occupied = peaks.get();
    EXPECT_EQ(group->get_Peaks(&occupied), E_INVALIDARG);
    EXPECT_EQ(group->get_Peaks(nullptr), E_INVALIDARG);
    IPropertyList* taken = properties.get();
    EXPECT_EQ(group->get_Properties(&taken), E_INVALIDARG);
}

TEST_F(CompositionGroupTest, LateBoundCallsReachMembersByNameAndDispid) {
    auto group = newGroup();
    auto disp = group.query<IDispatch>();
    com::putProperty(disp.get(), "HighBEIndex", com::Variant(LONG(7)));
    EXPECT_EQ(com::invoke(disp.get(), 10, DISPATCH_PROPERTYGET).toLong(), 7);
    com::putProperty(disp.get(), "MultFlag", com::Variant(true));
    EXPECT_TRUE(com::getProperty(disp.get(), "MultFlag").toBool());
    EXPECT_EQ(com::getProperty(disp.get(), "Npts").toLong(), 0);
    const com::Variant peaks = com::getProperty(disp.get(), "Peaks");
    ASSERT_EQ(peaks.vt, VT_DISPATCH);
    EXPECT_EQ(com::getProperty(peaks.pdispVal, "Count").toLong(), 0);
    EXPECT_THROW(com::getProperty(disp.get(), "Chisquare"), com::Error);
    com::takeErrorInfo();
}

} // namespace
} // namespace mirl::testing
