// The peak location of the calibrations on the reduction server as loaded from
// libMirlReduce.so: synthetic scans become datasets, are searched, pruned and fitted; the two
// selection rules and the two report formats.
#include "VtSetup/calibration/PeakLocation.h"

#include "VtSetup/calibration/AuDoublet.h"
#include "platform/com/Activation.h"
#include "platform/com/SafeArray.h"
#include "platform/testsupport/Shipped.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/ScriptedMessageService.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using namespace vtsetup;

// Energy and width are in the units of the scan's energy axis; the height is in counts above the
// background.
struct Line {
    double be, height, fwhm;
};

// Counts of `npts` points from `lowbe` in steps of `step`, point 0 the highest energy: a flat
// background under Gaussian lines.
std::vector<int32_t> synthetic(double lowbe, double step, int npts, const std::vector<Line>& lines,
                               double background = 20) {
    std::vector<int32_t> counts;
    for (int i = 0; i < npts; ++i) {
        // The index runs against the energy. With lowbe 112, step 0.15625 and 128 points, point 0
        // lies at 112 + 127 * 0.15625 = 131.84 and point 127 at 112.
        const double e = lowbe + step * (npts - 1 - i);
        double y = background;
        for (const Line& l : lines) {
            // Converts the full width at half maximum to the standard deviation of the Gaussian,
            // the factor being 2 * sqrt(2 * ln 2). A width of 2.6 gives about 1.10.
            const double s = l.fwhm / 2.354820045;
            y += l.height * std::exp(-0.5 * std::pow((e - l.be) / s, 2));
        }
        counts.push_back(int32_t(std::lround(y)));
    }
    return counts;
}

// Each test gets its own registry, message service and engine. The engine is created in the
// constructor body, after the members stand and the server has been registered, because its class
// is looked up there.
class PeakLocationTest : public ::testing::Test {
protected:
    PeakLocationTest() {
        testsupport::registerServers({"libMirlReduce.so"});
        m_engine = com::createInstance<IDataReductionEngine>(CLSID_DataReductionEngine);
    }
    // A message box that no test scripted counts as a failure, so the peak location has to work
    // silently in the cases below.
    void TearDown() override {
        for (const auto& q : m_boxes->unscripted())
            ADD_FAILURE() << "unexpected box " << q.caption << ": " << q.text;
    }

    // `resolution` is the zero-based index, as the scan carries it. ScanCounts holds the raw array
    // pointer, so `data` must outlive the call to ScanToDataset.
    com::ComPtr<ISpectrumDataset> dataset(const std::vector<int32_t>& counts, double lowbe,
                                          double step, int resolution = 1) {
        com::SafeArray data(VT_I4, 0, ULONG(counts.size()));
        {
            com::SafeArrayData<int32_t> access(data.get());
            std::copy(counts.begin(), counts.end(), access.data());
        }
        ScanCounts scan{lowbe, step, int32_t(counts.size()), 3, 200, resolution, data.get()};
        return ScanToDataset(m_engine.get(), scan);
    }

    // The energies count up from 100, so a descriptor's mean tells its place in the collection:
    // 102 is the third one. That lets a test name the survivors of a filter by their means.
    com::ComPtr<IPeakDescriptorCollection> descriptors(const std::vector<LONG>& heights) {
        auto c = com::createInstance<IPeakDescriptorCollection>(CLSID_PeakDescriptorCollection);
        double be = 100;
        for (const LONG h : heights) {
            auto d = com::createInstance<IPeakDescriptor>(CLSID_PeakDescriptor);
            EXPECT_EQ(d->put_Mean(be++), S_OK);
            EXPECT_EQ(d->put_Fwhm(1.5), S_OK);
            EXPECT_EQ(d->put_Height(double(h)), S_OK);
            EXPECT_EQ(c->Add(d.get()), S_OK);
        }
        return c;
    }

    // The collection's items are numbered from 1 to the count inclusive.
    static std::vector<double> meansOf(IPeakDescriptorCollection* c) {
        LONG n = 0;
        c->get_Count(&n);
        std::vector<double> means;
        for (LONG i = 1; i <= n; ++i) {
            com::ComPtr<IPeakDescriptor> d;
            EXPECT_EQ(c->get_Item(com::Variant(i), d.put()), S_OK);
            double m = 0;
            d->get_Mean(&m);
            means.push_back(m);
        }
        return means;
    }

    // The order of the members matters: m_scope is initialized from m_boxes, and members are
    // destroyed in reverse order, so the engine is released before the registry goes.
    testsupport::ScopedRegistry m_registry;
    std::shared_ptr<ui::ScriptedMessageService> m_boxes =
        std::make_shared<ui::ScriptedMessageService>();
    ui::ScopedService m_scope{m_boxes};
    com::ComPtr<IDataReductionEngine> m_engine;
};

TEST_F(PeakLocationTest, TheDatasetCarriesTheScanWithItsResolutionOneBased) {
    // Index 4 must come back as 5. The lowest energy is passed on unchanged although the counts
    // start at the highest one.
    const auto d = dataset(synthetic(75.82, 20.0 / 128, 128, {}), 75.82, 20.0 / 128, 4);
    LONG npts = 0, resolution = 0;
    double lowbe = 0;
    ASSERT_EQ(d->get_Npts(&npts), S_OK);
    ASSERT_EQ(d->get_Resolution(&resolution), S_OK);
    ASSERT_EQ(d->get_LowBe(&lowbe), S_OK);
    EXPECT_EQ(npts, 128);
    EXPECT_EQ(resolution, 5);
    EXPECT_DOUBLE_EQ(lowbe, 75.82);
}

// Follows the whole chain on one line: search, filter, fit, then the choice of a single peak. Each
// stage takes the result of the one before, so the order is fixed.
TEST_F(PeakLocationTest, ACopperLineIsFoundAsOneDominantPeak) {
    const double lowbe = 112, step = 20.0 / 128;
    const auto d = dataset(synthetic(lowbe, step, 128, {{122.55, 400, 2.6}}), lowbe, step);
    com::ComPtr<IPeakDescriptorCollection> found;
    ASSERT_EQ(SearchScanPeaks(d.get(), 128, found), S_OK);
    const auto pruned = FilterPeakDescriptors(found.get());
    com::ComPtr<ICompositionGroup> group;
    ASSERT_EQ(d->PeakFitFromDescriptors(pruned.get(), group.put()), S_OK);
    com::ComPtr<IPeakList> list;
    com::ComPtr<IPeak> peak;
    ASSERT_TRUE(FindSinglePeak(group.get(), list, peak));
    double be = 0;
    peak->get_Be(&be);
    // The margin is about a third of the 0.156 step, so the fit has to place the line between the
    // points of the scan.
    EXPECT_NEAR(be, 122.55, 0.05);
}

TEST_F(PeakLocationTest, TheAuDoubletIsPickedFromAFitOfItsScan) {
    // The lines have equal widths, so their areas are in the ratio of their heights, 3000 / 2360 =
    // 1.27, and they lie 3.68 eV apart.
    const double lowbe = 75.82, step = 20.0 / 128;
    const auto d =
        dataset(synthetic(lowbe, step, 128, {{83.98, 3000, 1.0}, {87.66, 2360, 1.0}}), lowbe, step);
    com::ComPtr<IPeakDescriptorCollection> found;
    ASSERT_EQ(SearchScanPeaks(d.get(), 128, found), S_OK);
    LONG n = 0;
    found->get_Count(&n);
    ASSERT_GE(n, 2);
    com::ComPtr<ICompositionGroup> group;
    // The found descriptors go to the fit unfiltered; PickAuDoublet makes its choice among the
    // fitted peaks.
    ASSERT_EQ(d->PeakFitFromDescriptors(found.get(), group.put()), S_OK);
    com::ComPtr<IPeakList> peaks;
    ASSERT_EQ(group->get_Peaks(peaks.put()), S_OK);
    double p7 = 0, p5 = 0;
    ASSERT_TRUE(PickAuDoublet(peaks.get(), p7, p5));
    EXPECT_NEAR(p7, 83.98, 0.02);
    EXPECT_NEAR(p5 - p7, 3.68, 0.02);
    com::ComPtr<IPeakList> list;
    com::ComPtr<IPeak> selected;
    // Although no single peak is accepted, `list` is still filled, and the report below reads the
    // fitted peaks from it.
    EXPECT_FALSE(FindSinglePeak(group.get(), list, selected)) << "two peaks of like size";
    std::vector<std::string> log;
    ReportPeakSearch([&](const std::string& l) { log.push_back(l); }, found.get(), list.get());
    // Two headings, n lines for the found peaks and 2 for the fitted ones. With n = 2 that makes 6
    // lines, the second heading at index 3.
    ASSERT_EQ(log.size(), std::size_t(2 + n + 2));
    EXPECT_EQ(log[0], "------Peaks found in search routine-------");
    EXPECT_EQ(log[std::size_t(n) + 1], "------Peaks found after fitting-------");
    EXPECT_EQ(log[1].rfind("be=", 0), 0u);
    EXPECT_NE(log[1].find(",  pw="), std::string::npos);
}

// An empty search result is not an error: the fit returns S_OK but no group, and FindSinglePeak
// turns the missing group into an empty list. Callers must therefore test the group itself as well
// as the result code.
TEST_F(PeakLocationTest, AFlatScanFindsNothingAndTheListIsEmpty) {
    const auto d = dataset(synthetic(112, 20.0 / 128, 128, {}), 112, 20.0 / 128);
    com::ComPtr<IPeakDescriptorCollection> found;
    ASSERT_EQ(SearchScanPeaks(d.get(), 128, found), S_OK);
    const auto pruned = FilterPeakDescriptors(found.get());
    com::ComPtr<ICompositionGroup> group;
    ASSERT_EQ(d->PeakFitFromDescriptors(pruned.get(), group.put()), S_OK);
    EXPECT_FALSE(group);
    com::ComPtr<IPeakList> list;
    com::ComPtr<IPeak> peak;
    EXPECT_FALSE(FindSinglePeak(group.get(), list, peak));
    // Fatal on purpose, since the next call goes through this pointer.
    ASSERT_TRUE(list);
    LONG n = -1;
    list->get_Count(&n);
    EXPECT_EQ(n, 0);
    EXPECT_FALSE(peak);
    std::vector<std::string> log;
    ReportPeakSearch([&](const std::string& l) { log.push_back(l); }, pruned.get(), list.get());
    EXPECT_TRUE(log.empty()) << "no tables without a fitted peak";
}

TEST_F(PeakLocationTest, TheFilterKeepsTheTallestAndWhatIsAbove1PerCentOfIt) {
    const auto small = descriptors({5});
    EXPECT_EQ(FilterPeakDescriptors(small.get()).get(), small.get()) << "fewer than two: as is";
    // 1 per cent of the tallest, 1000, is 10. A height of 10 is not above that and is dropped,
    // while 11 stays. The result is a new collection, so the one passed in can still be reported
    // in full.
    const auto c = descriptors({10, 1000, 11, 0, 11});
    const auto pruned = FilterPeakDescriptors(c.get());
    EXPECT_NE(pruned.get(), c.get());
    EXPECT_EQ(meansOf(pruned.get()), (std::vector<double>{101, 102, 104}))
        << "1000, then the two 11s in collection order; 10 and 0 dropped";
    EXPECT_EQ(meansOf(c.get()), (std::vector<double>{100, 101, 102, 103, 104})) << "untouched";
}

// The rule on plain heights, without the server; the result holds indexes into the input. In the
// last case the limit is 0.5, so height 1 is kept and height 0 is not.
TEST(PeakSelection, KeptDescriptorsFollowTheHeightRule) {
    struct HeightCase {
        std::vector<LONG> heights;
        std::vector<std::size_t> kept;
    };
    const HeightCase cases[] = {
        {{}, {}},
        {{1000, 11, 10}, {0, 1}},
        {{-5, -3}, {1}},        // the tallest is kept whatever its height
        {{7, 7, 7}, {0, 1, 2}}, // equal heights keep their order
        {{0, 50, 1}, {1, 2}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeptDescriptors(c.heights), c.kept);
}

// The peak with the largest area is chosen first, and then its height is compared with the other
// areas. In the third case index 1 has the largest area, but 500 / 21 is about 23.8, so it is
// selected without standing out.
TEST(PeakSelection, OnePeakStandsOutWhenItsHeightReaches25TimesTheOtherAreas) {
    struct DominanceCase {
        std::vector<double> heights, areas;
        bool standsOut;
        std::size_t selected;
    };
    const DominanceCase cases[] = {
        {{500, 1}, {1000, 20}, true, 0},       // 500 / 20 = 25 is not below 25
        {{500, 1}, {1000, 21}, false, 0},      // 500 / 21 is
        {{1, 500}, {21, 1000}, false, 1},      // the largest area is selected wherever it stands
        {{500, 9, 9}, {1000, 0, -4}, true, 0}, // areas not above 0 never count
        {{10, 10}, {30, 30}, false, 0},        // equal areas: the earlier one
    };
    for (const auto& c : cases) {
        // 99 is not a valid index in these cases, so the check proves that `selected` is written
        // even when the answer is false.
        std::size_t selected = 99;
        EXPECT_EQ(SinglePeakStandsOut(c.heights, c.areas, selected), c.standsOut);
        EXPECT_EQ(selected, c.selected);
    }
}

} // namespace
