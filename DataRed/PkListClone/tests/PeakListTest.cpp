#include "DataRed/PkListClone/PeakList.h"

#include "DataRed/PkListClone/tests/FitTestSupport.h"
#include "common/Exception.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <numeric>
#include <vector>

namespace PKFIT::testing {
namespace {

constexpr double ListStart = 280.0;
constexpr double ListStep = 0.05;

std::unique_ptr<Peak> peakOn(const TPeakList& list, double mean, const char* name = "") {
    return std::make_unique<Peak>(mean, 1.2, 1000.0, 80.0, 0.0, list.Start(), list.EStep(),
                                  list.Npts(), name);
}

TEST(PkfitPeakListTest, ConstructorCopiesTheRegion) {
    const std::vector<int32_t> counts = {5, 6, 7, 8, 9};
    TPeakList list(counts.data(), 100.0, 5, 0.5, 12, 14);
    EXPECT_EQ(list.Npts(), 5);
    EXPECT_DOUBLE_EQ(list.Start(), 100.0);
    EXPECT_DOUBLE_EQ(list.End(), 102.0);
    EXPECT_DOUBLE_EQ(list.EStep(), 0.5);
    EXPECT_EQ(list.LowIndex(), 12);
    EXPECT_EQ(list.MidIndex(), 14);
    EXPECT_EQ(list.Counts(), counts.data());
    EXPECT_EQ(list.Data()[4], 9.0);
    EXPECT_EQ(list.Owner(), 0u);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_THROW(TPeakList(counts.data(), 100.0, 0, 0.5, 0, 0), Exception);
    EXPECT_THROW(TPeakList(nullptr, 100.0, 5, 0.5, 0, 0), Exception);
}

TEST(PkfitPeakListTest, ShirleyBackgroundOfAStepMeetsBothLevelsAndRisesMonotonically) {
    const std::vector<TrueShape> shapes = {{285.0, 1.2, 2000.0, 1.0}};
    const auto counts = syntheticRegion(shapes, ListStart, ListStep, 201, 100.0, 500.0);
    TPeakList list(counts.data(), ListStart, 201, ListStep, 0, 0);
    const auto bg = list.Background();
    const double yL = counts.front();
    const double yR = counts.back();
    EXPECT_DOUBLE_EQ(bg[200], yR);
    // The iteration carries its area from pass to pass as A + sum(old - new), so the low end
    // stays above yL by about (yR - yL)^2 / (2 A): here 1.6 counts of a 400-count step.
    const double lowEndOffset = (yR - yL) * (yR - yL) / (2.0 * list.BckArea());
    EXPECT_GE(bg[0], yL);
    EXPECT_LE(bg[0], yL + lowEndOffset);
    EXPECT_LT(bg[0] - yL, 0.005 * (yR - yL));
    // Rising everywhere but along the flat low side, where it settles by hundredths of a count.
    for (size_t i = 1; i < bg.size(); ++i)
        ASSERT_GE(bg[i], bg[i - 1] - 0.02) << "at point " << i;
    EXPECT_GT(bg[120], bg[80]);
    // The step sits under the peak.
    EXPECT_LT(bg[80], yL + 0.1 * (yR - yL));
    EXPECT_GT(bg[120], yR - 0.1 * (yR - yL));
    // The area above the background is the peak's, within a percent.
    double peakArea = 0.0;
    for (int i = 0; i < 201; ++i)
        peakArea += pseudoVoigt(shapes[0], ListStart + i * ListStep);
    EXPECT_NEAR(list.BckArea(), peakArea, peakArea * 0.01);
}

TEST(PkfitPeakListTest, EqualEndsGiveAFlatBackground) {
    const std::vector<TrueShape> shapes = {{285.0, 1.0, 800.0, 1.0}};
    auto counts = syntheticRegion(shapes, ListStart, ListStep, 201, 200.0, 200.0);
    counts.front() = 200;
    TPeakList list(counts.data(), ListStart, 201, ListStep, 0, 0);
    for (double b : list.Background())
        ASSERT_EQ(b, 200.0);
}

TEST(PkfitPeakListTest, StepDownGivesTheLowerLevelEverywhere) {
    const std::vector<int32_t> counts = {50, 60, 90, 60, 20};
    TPeakList list(counts.data(), ListStart, 5, ListStep, 0, 0);
    for (double b : list.Background())
        EXPECT_EQ(b, 20.0);
}

TEST(PkfitPeakListTest, ZeroAreaIsTakenAsOneWithinTheIteration) {
    const std::vector<int32_t> flat(21, 70);
    TPeakList list(flat.data(), ListStart, 21, ListStep, 0, 0);
    EXPECT_TRUE(std::isfinite(list.BckArea()));
    for (double b : list.Background())
        EXPECT_EQ(b, 70.0);
}

TEST(PkfitPeakListTest, AddNumbersAndIndexesPeaksAndRemoveRenumbers) {
    const std::vector<int32_t> counts(101, 10);
    TPeakList list(counts.data(), ListStart, 101, ListStep, 0, 0);
    auto p1 = peakOn(list, 281.0, "a");
    auto p2 = peakOn(list, 282.0, "b");
    auto p3 = peakOn(list, 283.0, "c");
    Peak* a = p1.get();
    Peak* b = p2.get();
    Peak* c = p3.get();
    EXPECT_EQ(list.Add(std::move(p1)), 0);
    EXPECT_EQ(list.Add(std::move(p2)), 1);
    EXPECT_EQ(list.Add(std::move(p3)), 2);
    EXPECT_EQ(a->Number(), 1);
    EXPECT_EQ(b->Number(), 2);
    EXPECT_EQ(c->Number(), 3);

    auto removed = list.Remove(b);
    ASSERT_EQ(removed.get(), b);
    EXPECT_EQ(removed->Index(), -1);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(c->Index(), 1);
    EXPECT_EQ(list.Items(1), c);
    EXPECT_EQ(list.Items(2), nullptr);
    EXPECT_TRUE(list.Dirty());

    auto p4 = peakOn(list, 284.0, "d");
    Peak* d = p4.get();
    EXPECT_EQ(list.Add(std::move(p4)), 2);
    EXPECT_EQ(d->Number(), 2) << "the smallest number no other peak holds";
    EXPECT_EQ(list.Remove(b), nullptr) << "no longer in the list";

    auto offGrid =
        std::make_unique<Peak>(284.0, 1.0, 10.0, 80.0, 0.0, ListStart, ListStep, 50, "x");
    EXPECT_THROW(list.Add(std::move(offGrid)), Exception);
}

TEST(PkfitPeakListTest, NumbersStayTheSmallestFreeThroughAddsAndRemoves) {
    const std::vector<int32_t> counts(101, 10);
    TPeakList list(counts.data(), ListStart, 101, ListStep, 0, 0);
    std::vector<Peak*> peaks;
    auto add = [&] {
        auto p = peakOn(list, 282.0, "");
        peaks.push_back(p.get());
        list.Add(std::move(p));
        return peaks.back()->Number();
    };
    // Each step removes the peak holding a number (0: none) and then adds one.
    struct Case {
        int32_t remove;
        int32_t expected;
    };
    const Case steps[] = {{0, 1}, {0, 2}, {0, 3}, {3, 3}, {1, 1}, {0, 4},
                          {2, 2}, {4, 4}, {0, 5}, {1, 1}, {5, 5}, {0, 6}};
    for (const Case& c : steps) {
        if (c.remove != 0) {
            const auto it = std::find_if(peaks.begin(), peaks.end(),
                                         [&](Peak* p) { return p->Number() == c.remove; });
            ASSERT_NE(it, peaks.end());
            ASSERT_TRUE(list.Remove(*it));
            peaks.erase(it);
        }
        EXPECT_EQ(add(), c.expected) << "after removing " << c.remove;
    }
}

TEST(PkfitPeakListTest, LockAndUnlockNeedTheHoldersToken) {
    const std::vector<int32_t> counts(11, 1);
    TPeakList list(counts.data(), ListStart, 11, ListStep, 0, 0);
    EXPECT_TRUE(list.Lock(NonInteractiveFitToken));
    EXPECT_FALSE(list.Lock(42)) << "held by another";
    EXPECT_FALSE(list.Unlock(42));
    EXPECT_EQ(list.Owner(), NonInteractiveFitToken);
    EXPECT_TRUE(list.Unlock(NonInteractiveFitToken));
    EXPECT_EQ(list.Owner(), 0u);
    EXPECT_TRUE(list.Lock(42));
}

TEST(PkfitPeakListTest, IsValidValueChecksEachType) {
    const std::vector<int32_t> counts(101, 1);
    TPeakList list(counts.data(), ListStart, 101, ListStep, 0, 0); // 280 .. 285
    struct Case {
        int type;
        double x;
        bool valid;
    };
    const Case cases[] = {
        {ptMean, 280.0, true},   {ptMean, 285.0, true},   {ptMean, 279.99, false},
        {ptMean, 285.01, false}, {ptWidth, 0.05, false},  {ptWidth, 0.051, true},
        {ptGauss, -100, true},   {ptGauss, 100.5, false}, {ptAsymm, -100.5, false},
        {ptAsymm, 100, true},    {ptHeight, -1e9, true},  {6, -1.0, true},
        {ptInvalid, 0.0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(list.IsValidValue(c.type, c.x), c.valid) << c.type << " " << c.x;
}

TEST(PkfitPeakListTest, ValidatePeakReportsEveryInvalidValue) {
    const std::vector<int32_t> counts(101, 1);
    TPeakList list(counts.data(), ListStart, 101, ListStep, 0, 0);
    Peak good(282.0, 1.0, 10.0, 80.0, 0.0, ListStart, ListStep, 101, "good");
    // A Gaussian far outside the region: no curve on the grid, so no measured width either.
    Peak bad(400.0, 0.5, 10.0, 100.0, 0.0, ListStart, ListStep, 101, "bad");
    std::vector<std::string> messages;
    EXPECT_TRUE(list.ValidatePeak(good, messages));
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(list.ValidatePeak(bad, messages));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "Peak 'bad' has invalid mean: 400.0");
    EXPECT_EQ(messages[1], "Peak 'bad' has invalid width: 0.0");
}

TEST(PkfitPeakListTest, SumOfSquaresBuildsTheCompositeFromBackgroundAndCurves) {
    const std::vector<TrueShape> shapes = {{282.0, 1.0, 500.0, 0.8}};
    const auto counts = syntheticRegion(shapes, ListStart, ListStep, 101, 50.0, 150.0);
    TPeakList list(counts.data(), ListStart, 101, ListStep, 0, 0);
    auto p = std::make_unique<Peak>(282.1, 1.0, 450.0, 80.0, 0.0, ListStart, ListStep, 101, "");
    Peak* peak = p.get();
    list.Add(std::move(p));
    const double ssq = list.SumOfSquares();
    EXPECT_FALSE(list.Dirty());
    double expected = 0.0;
    for (size_t i = 0; i < 101; ++i) {
        const double composite = list.Background()[i] + peak->Curve()[i];
        EXPECT_DOUBLE_EQ(list.Composite()[i], composite);
        expected += (list.Data()[i] - composite) * (list.Data()[i] - composite);
    }
    // In point order by the scalar code, in interleaved partial sums by the vectorised one.
    EXPECT_NEAR(ssq, expected, 1e-12 * expected);
    EXPECT_NEAR(list.FitFigure(), std::sqrt(expected / list.BckArea()),
                1e-12 * std::sqrt(expected));
}

TEST(PkfitPeakListTest, BackgroundAndCompositeOutAsRoundedLongsInEitherOrder) {
    const std::vector<int32_t> counts = {10, 12, 30, 14, 20};
    TPeakList list(counts.data(), ListStart, 5, ListStep, 0, 0);
    const std::vector<int32_t> external = {21, 17, 13, 11, 9}; // descending energy
    list.SetBackground(external);
    EXPECT_TRUE(list.ExternalBackground());
    EXPECT_EQ(list.Background()[0], 9.0);
    EXPECT_EQ(list.Background()[4], 21.0);

    list.Add(
        std::make_unique<Peak>(ListStart + 0.1, 0.1, 2.5, 0.0, 0.0, ListStart, ListStep, 5, ""));
    std::vector<int32_t> asc(5), desc(5);
    list.BackgroundAsLongs(asc, false);
    EXPECT_EQ(asc, (std::vector<int32_t>{9, 11, 13, 17, 21})) << "no Shirley over an external one";
    list.CompositeAsLongs(asc, false);
    list.CompositeAsLongs(desc, true);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(asc[i], static_cast<int32_t>(list.Composite()[i] + 0.5));
        EXPECT_EQ(desc[4 - i], asc[i]);
    }
    EXPECT_EQ(asc[2], 13 + 3) << "2.5 rounds half up";
    std::vector<int32_t> tooShort(4);
    EXPECT_THROW(list.CompositeAsLongs(tooShort, false), Exception);
    EXPECT_THROW(list.SetBackground(tooShort), Exception);
}

TEST(PkfitPeakListTest, ExternalBackgroundLeavesBckAreaUntilItIsRecomputed) {
    const std::vector<int32_t> counts = {10, 20, 40, 20, 10};
    TPeakList list(counts.data(), ListStart, 5, ListStep, 0, 0);
    const double shirleyArea = list.BckArea();
    list.SetBackground(std::vector<int32_t>{10, 10, 10, 10, 10});
    EXPECT_EQ(list.BckArea(), shirleyArea);
    list.RecomputeBckArea();
    EXPECT_DOUBLE_EQ(list.BckArea(), 0 + 10 + 30 + 10 + 0.0);
    list.SetBackground(counts);
    list.RecomputeBckArea();
    EXPECT_EQ(list.BckArea(), 0.0);
    EXPECT_EQ(list.FitFigure(), 0.0) << "no area, no figure";
}

TEST(PkfitPeakListTest, SetConstraintsActiveReachesEveryParameter) {
    const std::vector<int32_t> counts(21, 1);
    TPeakList list(counts.data(), ListStart, 21, ListStep, 0, 0);
    list.Add(peakOn(list, 280.5));
    list.Add(peakOn(list, 280.7));
    list.SetConstraintsActive(true);
    for (const auto& peak : list.Peaks()) {
        for (int t = ptMean; t <= ptAsymm; ++t)
            EXPECT_TRUE(peak->Param(t)->ConstraintsActive());
    }
    list.SetConstraintsActive(false);
    EXPECT_FALSE(list.Items(0)->Param(ptMean)->ConstraintsActive());
}

TEST(PkfitPeakListTest, DestroyingTheListReleasesCrossPeakConstraints) {
    const std::vector<int32_t> counts(21, 1);
    auto outside = std::make_unique<Peak>(280.5, 1.0, 5.0, 80.0, 0.0, ListStart, ListStep, 21, "o");
    {
        TPeakList list(counts.data(), ListStart, 21, ListStep, 0, 0);
        list.Add(peakOn(list, 280.5));
        list.Add(peakOn(list, 280.7));
        ASSERT_TRUE(
            list.Items(1)->ConstrainParam(ptWidth, list.Items(0), ptWidth, RelationFraction, 1.0));
        ASSERT_TRUE(
            outside->ConstrainParam(ptMean, list.Items(1), ptMean, RelationDifference, 0.2));
    }
    EXPECT_EQ(outside->ConstraintState(ptMean), 0);
}

} // namespace
} // namespace PKFIT::testing
