/*
 * Checks the Shirley, linear and empty backgrounds against synthetic spectra whose levels and
 * areas are known. A region names three channels, high, mid and low binding energy, in ascending
 * index order; the counts averaged around them are the anchors, and mid splits the region into two
 * segments unless it coincides with an end. Element e of a result belongs to channel high + e,
 * which is the offset behind the indices used below. The single calculation returns the background
 * alone, the group calculation also the area above it, and several tests compare the two.
 */
#include "DataRed/numeric/Background.h"

#include "common/Exception.h"
#include "common/Rounding.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numeric>
#include <vector>

using namespace mirl;

namespace {

// A Gaussian-Lorentzian sum: height h at x0, full width f (channels), Lorentzian fraction m.
double glPeak(double x, double x0, double h, double f, double m) {
    // At half the width from the centre t is 0.5, where the Gaussian and the Lorentzian part are
    // both one half, so f is the full width at half height for any fraction m.
    const double t = (x - x0) / f;
    return h * ((1 - m) * std::exp(-4 * std::log(2.0) * t * t) + m / (1 + 4 * t * t));
}

// Two peaks on a step that rises toward channel 0 (high binding energy) in proportion to the
// peak area gathered from the low-binding-energy end, as a Shirley background models it.
struct StepSpectrum {
    static constexpr int Npts = 160;
    static constexpr double Low = 200;  // level at the low-binding-energy end
    static constexpr double Step = 300; // rise across both peaks
    std::vector<int32_t> counts;
    double peakSum = 0;

    StepSpectrum() {
        std::vector<double> peaks(Npts);
        for (int i = 0; i < Npts; ++i)
            peaks[static_cast<size_t>(i)] =
                glPeak(i, 60, 1000, 5, 0.2) + glPeak(i, 90, 600, 6, 0.2);
        // The total must be known before the loop below, which divides the running sum by it.
        peakSum = std::accumulate(peaks.begin(), peaks.end(), 0.0);
        double gathered = 0;
        counts.resize(Npts);
        // Running from the last channel down makes gathered the peak area at and above channel i.
        // The step therefore adds next to nothing at channel 159 and the full 300 at channel 0,
        // where the level reaches 500.
        for (int i = Npts - 1; i >= 0; --i) {
            gathered += peaks[static_cast<size_t>(i)];
            counts[static_cast<size_t>(i)] = common::roundHalfUpTrunc(
                Low + Step * gathered / peakSum + peaks[static_cast<size_t>(i)]);
        }
    }
};

// Element 0 is the high-binding-energy end, so the values may only fall or stay equal as the index
// rises.
void expectMonotonicBetween(const std::vector<int32_t>& back, int32_t top, int32_t bottom) {
    for (size_t e = 0; e < back.size(); ++e) {
        EXPECT_LE(back[e], top) << "element " << e;
        EXPECT_GE(back[e], bottom) << "element " << e;
        if (e > 0) {
            EXPECT_LE(back[e], back[e - 1]) << "element " << e;
        }
    }
}

} // namespace

TEST(ShirleyBackground, MeetsBothEndLevelsAndIsMonotonic) {
    const StepSpectrum s;
    const BackgroundRegion region{5, 5, 150};
    const int32_t n = 2;
    // With n = 2 the anchor is the mean of channels 3 to 7, clear of the ends of the spectrum.
    const int32_t yHigh = AverageAroundIndex(s.counts, 5, 0, StepSpectrum::Npts - 1, n);
    const int32_t yLow = AverageAroundIndex(s.counts, 150, 0, StepSpectrum::Npts - 1, n);
    ASSERT_GT(yHigh, yLow);

    const std::vector<int32_t> single = CalculateBackground(s.counts, region, n, BckShirley);
    const GroupBackground group = CalculateGroupBackground(s.counts, region, n, BckShirley);
    // The region 5 to 150 has 146 channels. The low end must equal its anchor exactly, while the
    // high end may miss its anchor by 3 percent of the step.
    for (const auto* back : {&single, &group.background}) {
        ASSERT_EQ(back->size(), 146u);
        EXPECT_EQ(back->back(), yLow);
        EXPECT_NEAR(back->front(), yHigh, 0.03 * (yHigh - yLow));
        expectMonotonicBetween(*back, yHigh, yLow);
    }
    // A tolerance is needed because peakSum covers the whole spectrum, while the area covers only
    // the region and leaves out the peak tails beyond it.
    EXPECT_NEAR(group.area, s.peakSum, 0.03 * s.peakSum);
}

TEST(ShirleyBackground, TwoSegmentsMeetAtTheMidAnchor) {
    const StepSpectrum s;
    // Mid lies between the peaks at 60 and 90, so each segment holds one peak. Channel 75 is
    // element 70 of the result, as the region starts at 5.
    const BackgroundRegion region{5, 75, 150};
    const int32_t yMid = AverageAroundIndex(s.counts, 75, 0, StepSpectrum::Npts - 1, 1);
    const GroupBackground group = CalculateGroupBackground(s.counts, region, 1, BckShirley);
    EXPECT_EQ(group.background[70], yMid);
    expectMonotonicBetween(group.background, group.background.front(), group.background.back());
}

TEST(ShirleyBackground, AnchorNotAboveLowEndGivesLinear) {
    std::vector<int32_t> counts(40, 100);
    // With no averaging the anchors are the raw counts, 100 at channel 10 and 140 at channel 30. A
    // Shirley step cannot rise toward the high end here, and the result must equal the linear one.
    counts[30] = 140; // the low-binding-energy anchor above the high one
    const BackgroundRegion region{10, 10, 30};
    EXPECT_EQ(CalculateBackground(counts, region, 0, BckShirley),
              CalculateBackground(counts, region, 0, BckLinear));
    EXPECT_EQ(CalculateGroupBackground(counts, region, 0, BckShirley).background,
              CalculateGroupBackground(counts, region, 0, BckLinear).background);
}

TEST(ShirleyBackground, StaysFlatWhereCountsFallBelowIt) {
    // Channels 1 and 2 lie 20 below the low level of 20 and must not pull the background down.
    const std::vector<int32_t> counts{100, 0, 0, 60, 20};
    std::vector<float> single(5);
    float singleArea = 0;
    CalculateShirleyBackground(counts, single, singleArea, 100.0f, 20.0f, 0, 4);
    std::vector<int32_t> group(5);
    double groupArea = 0;
    CalculateShirleyBackground(counts, group, groupArea, 100.0, 20.0, 0, 4);
    for (size_t e = 1; e < 5; ++e) {
        EXPECT_EQ(single[e], 20.0f) << e;
        EXPECT_EQ(group[e], 20) << e;
    }
    EXPECT_LE(group[0], 100);
    EXPECT_GT(group[0], 20);
    // The float and the integer variant must agree once the float value is truncated.
    EXPECT_EQ(static_cast<int32_t>(single[0]), group[0]);
    // Channel 3 adds 60 - 20 = 40 and channel 0 adds 100 less its background. Channels 1 and 2
    // would add -20 each but count as zero. The margin of one count allows for the background
    // being stored as whole numbers.
    EXPECT_NEAR(groupArea, 40 + 100 - group[0], 1.0);
}

TEST(LinearBackground, JoinsTheEndAveragesOfEachSegment) {
    const StepSpectrum s;
    const BackgroundRegion region{10, 70, 140};
    const int32_t n = 3;
    const int32_t last = StepSpectrum::Npts - 1;
    const float yHigh = static_cast<float>(AverageAroundIndex(s.counts, 10, 0, last, n));
    const float yMid = static_cast<float>(AverageAroundIndex(s.counts, 70, 0, last, n));
    const float yLow = static_cast<float>(AverageAroundIndex(s.counts, 140, 0, last, n));

    const std::vector<int32_t> back = CalculateBackground(s.counts, region, n, BckLinear);
    ASSERT_EQ(back.size(), 131u);
    // The expected line is computed in float, as a double could truncate to a different integer
    // where a value falls close to a whole number.
    const float slope1 = (yMid - yHigh) / 60.0f;
    const float slope2 = (yLow - yMid) / 70.0f;
    for (int32_t e = 0; e <= 60; ++e)
        EXPECT_EQ(back[static_cast<size_t>(e)],
                  common::truncToInt32(yHigh + static_cast<float>(e) * slope1))
            << e;
    // Element 60 is checked in both loops, because the two segments share the mid channel and must
    // give the same value there.
    for (int32_t e = 60; e <= 130; ++e)
        EXPECT_EQ(back[static_cast<size_t>(e)],
                  common::truncToInt32(yMid + static_cast<float>(e - 60) * slope2))
            << e;

    const GroupBackground group = CalculateGroupBackground(s.counts, region, n, BckLinear);
    EXPECT_EQ(group.background.front(), static_cast<int32_t>(yHigh));
    EXPECT_EQ(group.background[60], static_cast<int32_t>(yMid));
    EXPECT_EQ(group.background.back(), static_cast<int32_t>(yLow));
    double area = 0; // the first channel of each segment adds nothing
    // Only channel 10 drops out of the sum. Channel 70 opens the second segment but also closes
    // the first, where it is counted once.
    for (int32_t i = 11; i <= 140; ++i)
        area += s.counts[static_cast<size_t>(i)] - group.background[static_cast<size_t>(i - 10)];
    EXPECT_DOUBLE_EQ(group.area, area);
}

TEST(LinearBackground, SinglePrecisionValuesAreTruncated) {
    std::vector<int32_t> counts(20, 10);
    counts[15] = 13; // 10 ... 13 over 10 channels: 10.3, 10.6, 10.9, ..., 12.7, 13
    const std::vector<int32_t> back = CalculateBackground(counts, {5, 5, 15}, 0, BckLinear);
    // Element 2 is 10.6 and element 3 is 10.9, yet both give 10; rounding would give 11.
    const std::vector<int32_t> expected{10, 10, 10, 10, 11, 11, 11, 12, 12, 12, 13};
    EXPECT_EQ(back, expected);
}

TEST(Background, NoneGivesZerosAndTheGrossArea) {
    std::vector<int32_t> counts(30);
    std::iota(counts.begin(), counts.end(), 1);
    EXPECT_EQ(CalculateBackground(counts, {4, 10, 20}, 2, BckNone), std::vector<int32_t>(17, 0));
    const GroupBackground group = CalculateGroupBackground(counts, {4, 10, 20}, 2, BckNone);
    EXPECT_EQ(group.background, std::vector<int32_t>(17, 0));
    // Channels 4 to 20 hold 5 to 21, which sum to 221. Unlike in the linear case, the first
    // channel is included.
    EXPECT_DOUBLE_EQ(group.area, (5 + 21) * 17 / 2.0);
}

TEST(Background, OneSegmentWhenMidMeetsAnEnd) {
    // No averaging is used below, so the anchors are exactly the counts set here.
    std::vector<int32_t> counts(30, 50);
    counts[4] = 80;
    counts[20] = 20;
    counts[12] = 65;
    // Mid at High: the second segment alone, from element 0.
    EXPECT_EQ(CalculateBackground(counts, {4, 4, 20}, 0, BckLinear).front(), 80);
    EXPECT_EQ(CalculateBackground(counts, {4, 4, 20}, 0, BckLinear).back(), 20);
    // Mid at Low: the first segment alone.
    const std::vector<int32_t> first = CalculateBackground(counts, {4, 20, 20}, 0, BckLinear);
    EXPECT_EQ(first.front(), 80);
    EXPECT_EQ(first.back(), 20);
    // One channel: its anchor.
    EXPECT_EQ(CalculateBackground(counts, {12, 12, 12}, 0, BckShirley), std::vector<int32_t>{65});
}

// The window index - n to index + n is cut to first ... last, and the sum is divided by the number
// of channels left, not by 2n + 1.
TEST(AverageAroundIndex, MeansTheChannelsInRangeTowardZero) {
    struct Case {
        std::vector<int32_t> counts;
        int32_t index, n;
        int32_t expected;
    };
    const Case cases[] = {
        {{5, 7, 9, 11, 13}, 2, 0, 9},    // raw count
        {{5, 7, 9, 11, 13}, 2, 1, 9},    // three channels
        {{5, 6, 9, 11, 13}, 0, 1, 5},    // two channels at the start: 11 / 2
        {{1, 2, 4, 6, 7, 100}, 1, 2, 3}, // channels 0 ... 3: 13 / 4
        {{-5, -6, -9}, 1, 1, -6},        // -20 / 3 toward zero
        {{-5, -6, -8}, 2, 1, -7},        // -14 / 2
    };
    for (const Case& c : cases) {
        const int32_t last = static_cast<int32_t>(c.counts.size()) - 1;
        EXPECT_EQ(AverageAroundIndex(c.counts, c.index, 0, last, c.n), c.expected)
            << "index " << c.index << " n " << c.n;
    }
    // No channel within first ... last: the count at index.
    EXPECT_EQ(AverageAroundIndex(std::vector<int32_t>{1, 2, 3, 4}, 3, 0, 1, 1), 4);
    // An index equal to the number of counts and a negative n are both refused.
    EXPECT_THROW(AverageAroundIndex(std::vector<int32_t>{1, 2}, 2, 0, 1, 0), Exception);
    EXPECT_THROW(AverageAroundIndex(std::vector<int32_t>{1, 2}, 0, 0, 1, -1), Exception);
}

TEST(Background, RefusesRegionsOutsideTheCounts) {
    const std::vector<int32_t> counts(20, 7);
    struct Case {
        BackgroundRegion region;
        int32_t numEndPoints;
        // Held as an integer so that the table can also carry 3 and -1, which must be refused; the
        // loop casts it to the enumeration.
        int32_t type;
        bool accepted;
    };
    const Case cases[] = {
        {{0, 5, 19}, 0, BckShirley, true}, // LowBEIndex = Npts - 1
        {{0, 5, 20}, 0, BckLinear, false}, // LowBEIndex = Npts
        {{-1, 5, 10}, 0, BckLinear, false}, {{6, 5, 10}, 0, BckLinear, false}, // Mid before High
        {{2, 11, 10}, 0, BckNone, false},                                      // Low before Mid
        {{2, 5, 10}, -1, BckLinear, false}, {{2, 5, 10}, 0, 3, false},
        {{2, 5, 10}, 0, -1, false},
    };
    for (const Case& c : cases) {
        const auto type = static_cast<EnumBackgroundType>(c.type);
        const auto [h, m, l] = c.region;
        if (c.accepted) {
            EXPECT_NO_THROW(CalculateBackground(counts, c.region, c.numEndPoints, type));
            EXPECT_NO_THROW(CalculateGroupBackground(counts, c.region, c.numEndPoints, type));
            continue;
        }
        EXPECT_THROW(CalculateBackground(counts, c.region, c.numEndPoints, type), Exception)
            << h << " " << m << " " << l;
        EXPECT_THROW(CalculateGroupBackground(counts, c.region, c.numEndPoints, type), Exception)
            << h << " " << m << " " << l;
    }
    // Even the smallest region, with no background wanted, needs one channel to exist.
    EXPECT_THROW(CalculateBackground(std::vector<int32_t>{}, {0, 0, 0}, 0, BckNone), Exception);
    std::vector<float> back(5);
    float area = 0;
    // Channels 16 to 20 would fit the five elements of back, but channel 20 is past the counts. In
    // the next call channels 2 to 8 exist, but their seven values do not fit into back.
    EXPECT_THROW(CalculateShirleyBackground(counts, back, area, 10, 5, 16, 20), Exception);
    EXPECT_THROW(CalculateLinearBackground(counts, back, area, 10, 5, 2, 8), Exception);
}
