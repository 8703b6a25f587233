#include "DataRed/numeric/PeakSearch.h"

#include "common/Exception.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

using namespace mirl;

namespace {

constexpr int SearchNpts = 200;
constexpr double LowBe = 100.0;

struct Line {
    double centre; // channel
    double height;
};

// Gaussian lines of full width fwhm (channels) on base + slope * channel, rounded to counts.
std::vector<int32_t> makeSpectrum(double base, double slope, const std::vector<Line>& lines,
                                  double fwhm) {
    std::vector<int32_t> counts(SearchNpts);
    for (int i = 0; i < SearchNpts; ++i) {
        double v = base + slope * i;
        for (const Line& line : lines) {
            const double t = (i - line.centre) / fwhm;
            v += line.height * std::exp(-4 * std::log(2.0) * t * t);
        }
        counts[static_cast<size_t>(i)] = static_cast<int32_t>(v + 0.5);
    }
    return counts;
}

struct Found {
    int32_t centre, left, right;
    bool multiplet;
    bool operator==(const Found&) const = default;
};
struct Refused {
    int32_t centre, left, right;
    TPeakSearch::Rejection reason;
    bool operator==(const Refused&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Found& f) {
    return os << "{" << f.centre << ", " << f.left << ", " << f.right << ", " << f.multiplet << "}";
}
std::ostream& operator<<(std::ostream& os, const Refused& r) {
    return os << "{" << r.centre << ", " << r.left << ", " << r.right << ", "
              << static_cast<int>(r.reason) << "}";
}

std::vector<Found> found(const TPeakSearch& search) {
    std::vector<Found> out;
    for (const auto& d : search.Descriptors())
        out.push_back({d.IndexofMaximum, d.HighIndex, d.LowIndex, d.IsMultiplet});
    return out;
}

std::vector<Refused> refused(const TPeakSearch& search) {
    std::vector<Refused> out;
    for (const auto& r : search.Rejected())
        out.push_back({r.centre, r.left, r.right, r.reason});
    return out;
}

// Every descriptor: MidIndex at HighIndex, no background type, Mean at the centre's binding
// energy, in increasing channel order with intervals that do not overlap.
void expectDescriptorRules(const TPeakSearch& search, double dBe) {
    const double be0 = LowBe + (SearchNpts - 1) * dBe;
    int32_t previousRight = 0;
    for (const auto& d : search.Descriptors()) {
        EXPECT_EQ(d.MidIndex, d.HighIndex);
        EXPECT_EQ(d.BackgroundType, 0);
        EXPECT_NEAR(d.Mean, be0 - d.IndexofMaximum * dBe, dBe);
        EXPECT_LE(d.HighIndex, d.IndexofMaximum);
        EXPECT_GE(d.LowIndex, d.IndexofMaximum);
        EXPECT_GE(d.HighIndex, previousRight);
        EXPECT_GT(d.Area, 0);
        EXPECT_GT(d.Height, 0);
        EXPECT_GT(d.Fwhm, 0.5);
        previousRight = d.LowIndex;
    }
}

using R = TPeakSearch::Rejection;

} // namespace

TEST(PeakSearch, FindsAndRejectsCandidatesOfSyntheticSpectra) {
    struct Case {
        std::string name;
        std::vector<int32_t> counts;
        int32_t resolution; // as the spectrum stores it: the search's index + 1
        double dBe;
        bool multiplets;
        std::vector<Found> found;
        std::vector<Refused> refused;
    };
    const auto doublet = makeSpectrum(100, 0, {{95, 2000}, {104, 1500}}, 6);
    const auto doubletTallerSecond = makeSpectrum(100, 0, {{95, 1500}, {104, 2000}}, 6);
    const auto faint = makeSpectrum(1000, 0, {{100, 140}}, 1);
    const Case cases[] = {
        {"single line",
         makeSpectrum(100, 0, {{100, 2000}}, 6),
         2,
         0.2,
         false,
         {{100, 88, 112, false}},
         {}},
        {"doublet judged as one multiplet", doublet, 2, 0.2, true, {{95, 83, 116, true}}, {}},
        {"doublet, first centre judged alone", doublet, 2, 0.2, false, {{95, 83, 116, false}}, {}},
        {"multiplet centre at the higher net height",
         doubletTallerSecond,
         2,
         0.2,
         true,
         {{104, 83, 116, true}},
         {}},
        {"second centre inside the first interval is not examined",
         doubletTallerSecond,
         2,
         0.2,
         false,
         {{95, 87, 109, false}},
         {}},
        {"next interval starts at the previous right edge",
         makeSpectrum(100, 0, {{80, 2000}, {95, 2000}}, 6),
         2,
         0.2,
         false,
         {{80, 70, 88, false}, {95, 88, 104, false}},
         {}},
        {"flat", makeSpectrum(500, 0, {}, 6), 2, 0.2, true, {}, {}},
        {"ramp", makeSpectrum(100, 5, {}, 6), 2, 0.2, true, {}, {}},
        {"weak line below the noise",
         makeSpectrum(1000, 0, {{60, 150}, {140, 3000}}, 6),
         2,
         0.2,
         true,
         {{140, 128, 152, false}},
         {{60, 41, 70, R::HeightBelowNoise}}},
        {"spike narrower than half an eV",
         makeSpectrum(100, 0, {{100, 2000}}, 1.2),
         2,
         0.2,
         true,
         {},
         {{100, 96, 104, R::NarrowPeak}}},
        {"interval within the minimum width",
         faint,
         1,
         0.1,
         true,
         {},
         {{100, 97, 103, R::NarrowInterval}}},
        {"net area within its deviation",
         faint,
         1,
         0.2,
         true,
         {},
         {{100, 97, 103, R::AreaBelowSigma}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPeakSearch search({c.counts, LowBe, c.dBe, c.resolution}, {});
        EXPECT_EQ(search.Search(10, SearchNpts - 20, c.multiplets),
                  static_cast<long>(c.found.size()));
        EXPECT_EQ(found(search), c.found);
        EXPECT_EQ(refused(search), c.refused);
        expectDescriptorRules(search, c.dBe);
    }
}

TEST(PeakSearch, SingleLineDescriptorValues) {
    TPeakSearch search({makeSpectrum(100, 0, {{100, 2000}}, 6), LowBe, 0.2, 1}, {});
    ASSERT_EQ(search.Search(10, SearchNpts - 20, false), 1);
    const auto& d = search.Descriptors().front();
    EXPECT_FLOAT_EQ(static_cast<float>(d.Mean), 119.8f); // 100 + 199 * 0.2 - 100 * 0.2
    EXPECT_NEAR(d.Fwhm, 1.2, 0.05);                      // 6 channels of 0.2 eV
    EXPECT_NEAR(d.Height, 2000, 1);
    EXPECT_NEAR(d.Area + d.Background, 2000 * 6 * 1.0645 + 25 * 100, 20);
}

TEST(PeakSearch, RefusesRangesWithoutTheFilterMargin) {
    const auto counts = makeSpectrum(100, 0, {{100, 2000}}, 6);
    struct Case {
        long start, count;
        long expected;
    };
    const Case cases[] = {
        {6, 100, -1},
        {7, 4, -1},
        {100, SearchNpts - 106, -1}, // start + count = SearchNpts - 6
        {7, 5, 0},
        {80, SearchNpts - 87, 1}, // start + count = SearchNpts - 7
    };
    for (const Case& c : cases) {
        TPeakSearch search({counts, LowBe, 0.2, 1}, {});
        EXPECT_EQ(search.Search(c.start, c.count, true), c.expected) << c.start << " " << c.count;
    }
}

TEST(PeakSearch, EdgeStepAndMinimumWidthFollowTheResolution) {
    struct Case {
        int32_t resolution;
        double dBe;
        int32_t step;
        float minimumWidth;
    };
    // The spectrum's stored resolution is the search's index + 1; an unknown one (0) is
    // searched as the finest.
    const Case cases[] = {
        {1, 0.1, 10, 1.0f},                                         // index 0: 13 clamped to 10
        {3, 1.0, 4, 2.0f},                                          // index 2: 3.9
        {1, 5.0, 1, 1.0f},                                          // 0.26 clamped to 1
        {2, 0.05, 10, 1.5f}, {5, 0.5, 10, 3.0f}, {5, 1.0, 7, 3.0f}, // index 4: 6.5
        {0, 0.1, 10, 1.0f},  {0, 1.0, 1, 1.0f},
    };
    const std::vector<int32_t> counts(SearchNpts, 10);
    for (const Case& c : cases) {
        const TPeakSearch search({counts, LowBe, c.dBe, c.resolution}, {});
        EXPECT_EQ(search.EdgeStep(), c.step) << c.resolution << " " << c.dBe;
        EXPECT_FLOAT_EQ(search.MinimumWidth(), c.minimumWidth);
    }
}

TEST(PeakSearch, LargerSdCoeffFindsFewerCandidates) {
    const auto counts = makeSpectrum(1000, 0, {{60, 250}, {100, 220}, {150, 3000}}, 4);
    TPeakSearch defaults({counts, LowBe, 0.2, 1}, {});
    EXPECT_EQ(defaults.Search(10, SearchNpts - 20, true), 3);
    PeakSearchCoefficients strict;
    strict.SdCoeff = 100.0f;
    TPeakSearch fewer({counts, LowBe, 0.2, 1}, strict);
    EXPECT_EQ(fewer.Search(10, SearchNpts - 20, true), 1);
    EXPECT_EQ(fewer.Descriptors().front().IndexofMaximum, 150);
    EXPECT_TRUE(fewer.Rejected().empty());
}

TEST(PeakSearch, SearchesItsOwnCopyAndStartsAfreshEachTime) {
    auto counts = makeSpectrum(100, 0, {{100, 2000}}, 6);
    TPeakSearch search({counts, LowBe, 0.2, 1}, {});
    std::fill(counts.begin(), counts.end(), 0);
    EXPECT_EQ(search.Search(10, SearchNpts - 20, false), 1);
    EXPECT_EQ(search.Search(10, SearchNpts - 20, false), 1);
    EXPECT_EQ(search.Descriptors().size(), 1u);
}

TEST(PeakSearch, RefusesAnInvalidEnergyScale) {
    const std::vector<int32_t> counts(SearchNpts, 10);
    EXPECT_THROW(TPeakSearch({counts, LowBe, 0.0, 1}, {}), Exception);
    EXPECT_THROW(TPeakSearch({counts, LowBe, -0.1, 1}, {}), Exception);
    EXPECT_THROW(TPeakSearch({counts, LowBe, 0.2, 6}, {}), Exception);
    EXPECT_THROW(TPeakSearch({counts, LowBe, 0.2, -1}, {}), Exception);
    EXPECT_EQ(TPeakSearch({std::vector<int32_t>(10, 1), LowBe, 0.2, 1}, {}).Search(7, 5, true), -1);
}
