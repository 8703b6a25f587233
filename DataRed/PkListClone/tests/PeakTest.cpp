#include "DataRed/PkListClone/Peak.h"

#include "DataRed/PkListClone/EConstraintError.h"
#include "DataRed/PkListClone/tests/FitTestSupport.h"
#include "common/Exception.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace PKFIT::testing {
namespace {

// 13 points from 97 to 103 by 0.5: centre 100 is point 6, the half widths of W = 2 are points 4
// and 8, one full width off the centre points 2 and 10.
Peak onTestGrid(double gaussPct, double asymmPct) {
    return Peak(100.0, 2.0, 1000.0, gaussPct, asymmPct, 97.0, 0.5, 13, "P");
}

TEST(PkfitPeakTest, LineShapeMatchesHandComputedValues) {
    struct Case {
        const char* what;
        double gaussPct;
        double asymmPct;
        int point;
        double expected;
    };
    const Case cases[] = {
        {"Gaussian at the centre", 100, 0, 6, 1000.0},
        {"Gaussian at half width above", 100, 0, 8, 500.0},
        {"Gaussian at half width below", 100, 0, 4, 500.0},
        {"Gaussian one width off: 2^-4", 100, 0, 10, 62.5},
        {"Lorentzian at the centre", 0, 0, 6, 1000.0},
        {"Lorentzian at half width", 0, 0, 8, 500.0},
        {"Lorentzian one width off: 1/5", 0, 0, 2, 200.0},
        {"70 % Gaussian at half width", 70, 0, 4, 500.0},
        {"70 % Gaussian one width off", 70, 0, 10, 0.7 * 62.5 + 0.3 * 200.0},
        // u = d / (c1 (1 + A d / W)): at d = +W/2 with A = 0.5 the Gaussian is 2^(-1/1.25^2),
        // at d = -W/2 it is 2^(-1/0.75^2).
        {"asymmetry 50 % at half width above", 100, 50, 8, 1000.0 * 0.6417129487814521},
        {"asymmetry 50 % at half width below", 100, 50, 4, 1000.0 * 0.2916322598940292},
        {"asymmetry 50 % at the centre", 100, 50, 6, 1000.0},
        {"asymmetry leaves the Lorentzian alone", 0, 50, 4, 500.0},
        {"negative asymmetry shapes like none", 100, -50, 4, 500.0},
    };
    for (const Case& c : cases) {
        Peak peak = onTestGrid(c.gaussPct, c.asymmPct);
        EXPECT_NEAR(peak.Curve()[static_cast<size_t>(c.point)], c.expected, 1e-9) << c.what;
    }
}

// The line shape written out point by point from its definition, in the same operations.
std::vector<double> referenceCurve(double M, double W, double H, double G, double A, double start,
                                   double step, int32_t npts) {
    const double c1 = (W / 2) / std::sqrt(std::log(2.0));
    const double c2 = 4 / (W * W);
    std::vector<double> y(static_cast<size_t>(npts));
    for (int32_t i = 0; i < npts; ++i) {
        const double d = (start + i * step) - M;
        const double u = d / (c1 * (1 + A * d / W));
        const double uu = u * u;
        const double g = uu > 746.0 ? 0.0 : std::exp(-uu);
        y[static_cast<size_t>(i)] = H * (G * g + (1 - G) / (1 + c2 * d * d));
    }
    return y;
}

TEST(PkfitPeakTest, ScalarCurveEqualsTheDefinitionExactlyAtEveryPoint) {
    const ScopedEvaluationPath scalar(false); // the vectorised kernel agrees within 1e-12
    struct Case {
        double mean;
        double width;
        double gaussPct;
        double asymmPct;
    };
    const Case cases[] = {
        {284.8, 1.2, 80, 0},   {286.3, 0.4, 80, 0},   {288.9, 1.45, 30, 0},  {290.0, 3.0, 100, 0},
        {285.0, 1.2, 0, 0},    {285.0, 1.2, 80, 25},  {285.0, 1.2, 80, -40}, {279.0, 1.0, 80, 0},
        {301.5, 1.0, 80, 0},   {280.0, 0.06, 95, 0},  {300.0, 2.0, 5, 0},    {290.0, 8.0, 99.9, 0},
        {282.525, 1.1, 80, 0}, {295.0, 0.7, 60, 100},
    };
    constexpr double Start = 280.0;
    constexpr double Step = 0.05;
    constexpr int32_t Npts = 401;
    for (const Case& c : cases) {
        Peak peak(c.mean, c.width, 1000.0, c.gaussPct, c.asymmPct, Start, Step, Npts, "");
        const auto expected =
            referenceCurve(c.mean, c.width, 1000.0, c.gaussPct / 100.0,
                           std::clamp(c.asymmPct / 100.0, 0.0, 1.0), Start, Step, Npts);
        const auto curve = peak.Curve();
        double area = 0.0;
        for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(curve[i], expected[i]) << "mean " << c.mean << " width " << c.width << " G "
                                             << c.gaussPct << " A " << c.asymmPct << " point " << i;
            area += expected[i];
        }
        EXPECT_EQ(peak.CurveArea(), area) << c.mean;
    }
}

TEST(PkfitPeakTest, WidthFollowsTheCurveAfterEveryChange) {
    Peak peak(285.0, 1.2, 1000.0, 100.0, 0.0, 280.0, 0.01, 1001, "");
    EXPECT_NEAR(peak.MeasuredFwhm(), 1.2, 1e-4);
    peak.SetWidth(2.0);
    EXPECT_NEAR(peak.MeasuredFwhm(), 2.0, 1e-4);
    peak.Param(ptWidth)->ValueRef() = 0.8;
    peak.SetDirty();
    peak.Compute();
    EXPECT_NEAR(peak.MeasuredFwhm(), 0.8, 1e-4) << "a computed curve's width is measured on demand";
}

// A recomputed curve is the curve of the values it now has, whichever value changed and
// through whichever way, and whichever code computes it; values that come back give their curve
// back.
TEST(PkfitPeakTest, EveryChangeOfAValueOrOfTheCodeRecomputesTheCurve) {
    const auto curveOf = [](const Peak& peak) {
        Peak copy(peak.Mean(), peak.Width(), peak.Height(), peak.GaussPct(), peak.AsymmPct(), 97.0,
                  0.5, 13, "fresh");
        const auto curve = copy.Curve();
        return std::vector<double>(curve.begin(), curve.end());
    };
    const auto curveNow = [](Peak& peak) {
        const auto curve = peak.Curve();
        return std::vector<double>(curve.begin(), curve.end());
    };
    struct Change {
        const char* what;
        int type;
        double value;
    };
    const Change changes[] = {{"mean", ptMean, 100.3},
                              {"width", ptWidth, 1.7},
                              {"height", ptHeight, 640.0},
                              {"Gaussian fraction", ptGauss, 0.35},
                              {"asymmetry", ptAsymm, 0.2}};
    for (const Change& c : changes) {
        Peak peak = onTestGrid(80, 0);
        const std::vector<double> before = curveNow(peak);
        double& value = peak.Param(c.type)->ValueRef();
        const double old = value;
        value = c.value; // as the fit writes its points
        peak.SetDirty();
        EXPECT_EQ(curveNow(peak), curveOf(peak)) << c.what;
        EXPECT_NE(curveNow(peak), before) << c.what;
        peak.Param(c.type)->ValueRef() = old;
        peak.SetDirty();
        EXPECT_EQ(curveNow(peak), before) << c.what << " back";
    }
    Peak peak = onTestGrid(80, 10);
    curveNow(peak); // by the vectorised code
    const ScopedEvaluationPath scalar(false);
    peak.SetDirty();
    EXPECT_EQ(curveNow(peak), curveOf(peak)) << "the scalar code's curve";
}

TEST(PkfitPeakTest, NegativeAsymmetryIsStoredAndReported) {
    Peak peak = onTestGrid(100, -50);
    EXPECT_DOUBLE_EQ(peak.AsymmPct(), -50.0);
    Peak none = onTestGrid(100, 0);
    for (size_t i = 0; i < 13; ++i)
        EXPECT_EQ(peak.Curve()[i], none.Curve()[i]);
}

TEST(PkfitPeakTest, ConstructorSetsValuesStepsAndGrid) {
    Peak peak(285.0, 1.2, 500.0, 80.0, 10.0, 280.0, 0.05, 201, "C 1s");
    EXPECT_DOUBLE_EQ(peak.Mean(), 285.0);
    EXPECT_DOUBLE_EQ(peak.Width(), 1.2);
    EXPECT_DOUBLE_EQ(peak.Height(), 500.0);
    EXPECT_DOUBLE_EQ(peak.GaussPct(), 80.0);
    EXPECT_DOUBLE_EQ(peak.AsymmPct(), 10.0);
    EXPECT_DOUBLE_EQ(peak.Param(ptGauss)->StoredValue(), 0.8);
    EXPECT_DOUBLE_EQ(peak.Param(ptMean)->Step(), 0.75);
    EXPECT_DOUBLE_EQ(peak.Param(ptHeight)->Step(), 50.0);
    EXPECT_DOUBLE_EQ(peak.Param(ptWidth)->Step(), 0.1);
    EXPECT_DOUBLE_EQ(peak.Param(ptGauss)->Step(), 0.1);
    EXPECT_DOUBLE_EQ(peak.Param(ptAsymm)->Step(), 0.15);
    EXPECT_DOUBLE_EQ(peak.End(), 280.0 + 200 * 0.05);
    EXPECT_EQ(peak.Npts(), 201);
    EXPECT_EQ(peak.PeakName(), "C 1s");
    EXPECT_FALSE(peak.Dirty()) << "the curve is computed at once";

    Peak flat(285.0, 1.2, 0.0, 80.0, 0.0, 280.0, 0.05, 201, "");
    EXPECT_DOUBLE_EQ(flat.Param(ptHeight)->Step(), 1.0);
    EXPECT_DOUBLE_EQ(flat.Height(), PkMinParamFloor);

    EXPECT_THROW(Peak(285.0, 1.2, 1.0, 80.0, 0.0, 280.0, 0.05, 0, ""), Exception);
}

TEST(PkfitPeakTest, ParamOfAnInvalidCodeIsNull) {
    Peak peak = onTestGrid(100, 0);
    EXPECT_EQ(peak.Param(ptInvalid), nullptr);
    EXPECT_EQ(peak.Param(6), nullptr);
    for (int t = ptMean; t <= ptAsymm; ++t) {
        ASSERT_NE(peak.Param(t), nullptr);
        EXPECT_EQ(peak.Param(t)->ParamType(), t);
        EXPECT_EQ(peak.Param(t)->OwnerPeak(), &peak);
    }
}

TEST(PkfitPeakTest, MeasuredFwhmInterpolatesTheHalfMaximumCrossings) {
    // Worked out by hand from the crossing rule on this grid.
    Peak peak(0.03, 1.0, 1.0, 100.0, 0.0, -2.0, 0.1, 41, "");
    EXPECT_NEAR(peak.MeasuredFwhm(), 1.0034193309261106, 1e-9);
    EXPECT_NEAR(peak.CurveArea(), 10.644655409484335, 1e-9);

    Peak fine(285.0, 1.3, 100.0, 100.0, 0.0, 280.0, 0.001, 10001, "");
    EXPECT_NEAR(fine.MeasuredFwhm(), 1.3, 1e-6);
    Peak lorentz(285.0, 1.3, 100.0, 0.0, 0.0, 280.0, 0.001, 10001, "");
    EXPECT_NEAR(lorentz.MeasuredFwhm(), 1.3, 1e-6);
}

TEST(PkfitPeakTest, MeasuredFwhmTakesCrossingsOutsideTheGridAtItsEnds) {
    // The curve is above half maximum from point 0 and falls below it inside the grid.
    Peak left(280.0, 2.0, 100.0, 100.0, 0.0, 280.0, 0.01, 301, "");
    EXPECT_NEAR(left.MeasuredFwhm(), 1.0, 1e-3);
    // Above half maximum everywhere.
    Peak wide(281.0, 50.0, 100.0, 100.0, 0.0, 280.0, 0.01, 201, "");
    EXPECT_DOUBLE_EQ(wide.MeasuredFwhm(), 2.0);
}

TEST(PkfitPeakTest, CurveAsLongsIsDescendingAndTruncated) {
    Peak peak = onTestGrid(100, 0);
    std::vector<int32_t> out(13);
    peak.CurveAsLongs(out);
    const auto curve = peak.Curve();
    for (size_t k = 0; k < 13; ++k)
        EXPECT_EQ(out[k], static_cast<int32_t>(curve[12 - k]));
    EXPECT_EQ(out[6], 1000);
    EXPECT_EQ(out[2], 62) << "62.5 truncates";
    std::vector<int32_t> shortOut(5);
    EXPECT_THROW(peak.CurveAsLongs(shortOut), Exception);
}

TEST(PkfitPeakTest, SettersMarkDirtyAndTheGettersRecompute) {
    Peak peak = onTestGrid(100, 0);
    peak.SetMean(100.0);
    EXPECT_FALSE(peak.Dirty()) << "an unchanged value leaves the curve";
    peak.SetWidth(4.0);
    EXPECT_TRUE(peak.Dirty());
    EXPECT_NEAR(peak.MeasuredFwhm(), 4.0, 0.2);
    EXPECT_FALSE(peak.Dirty());
    peak.SetGaussPct(100.0);
    EXPECT_TRUE(peak.Dirty()) << "percent setters always mark";
    EXPECT_DOUBLE_EQ(peak.Param(ptGauss)->StoredValue(), 1.0);
    peak.SetAsymmPct(-30.0);
    EXPECT_DOUBLE_EQ(peak.Param(ptAsymm)->StoredValue(), -0.3);
    peak.SetHeight(10.0);
    EXPECT_NEAR(peak.Curve()[6], 10.0, 1e-12);
}

TEST(PkfitPeakTest, SettersRefuseFixedParametersWhileConstraintsAreActive) {
    Peak peak = onTestGrid(100, 0);
    ASSERT_TRUE(peak.FixParam(ptWidth));
    peak.SetConstraintsActive(true);
    EXPECT_THROW(peak.SetWidth(3.0), EConstraintError);
    EXPECT_NO_THROW(peak.SetWidth(2.0)) << "the same value is no write";
    peak.SetConstraintsActive(false);
    EXPECT_NO_THROW(peak.SetWidth(3.0));
}

TEST(PkfitPeakTest, FixFreeAndConstrainFollowTheRules) {
    Peak a = onTestGrid(100, 0);
    Peak b = onTestGrid(100, 0);
    EXPECT_FALSE(a.ConstrainParam(ptWidth, nullptr, ptWidth, RelationFraction, 1.0));
    EXPECT_FALSE(a.ConstrainParam(ptWidth, &b, ptInvalid, RelationFraction, 1.0));
    ASSERT_TRUE(a.ConstrainParam(ptWidth, &b, ptWidth, RelationFraction, 1.5));
    EXPECT_EQ(a.ConstraintState(ptWidth), 2);
    EXPECT_FALSE(a.FixParam(ptWidth)) << "a slave cannot be fixed";
    EXPECT_FALSE(a.ConstrainParam(ptWidth, &b, ptMean, RelationDifference, 0.0))
        << "a slave is not free";

    ASSERT_TRUE(a.FixParam(ptMean));
    EXPECT_EQ(a.ConstraintState(ptMean), 1);
    EXPECT_FALSE(a.ConstrainParam(ptMean, &b, ptMean, RelationDifference, 0.0));

    a.SetConstraintsActive(true);
    b.SetConstraintsActive(true);
    EXPECT_DOUBLE_EQ(a.Width(), 3.0);
    a.FreeParam(ptWidth);
    EXPECT_EQ(a.ConstraintState(ptWidth), 0);
    EXPECT_DOUBLE_EQ(a.Param(ptWidth)->StoredValue(), 3.0) << "freeing keeps the effective value";
    a.FreeParam(ptMean);
    EXPECT_EQ(a.ConstraintState(ptMean), 0);
    EXPECT_FALSE(b.Param(ptWidth)->HasSlaves());
}

TEST(PkfitPeakTest, DependsOnFollowsTheMasterChainAndCyclesAreRefused) {
    Peak a = onTestGrid(100, 0);
    Peak b = onTestGrid(100, 0);
    Peak c = onTestGrid(100, 0);
    ASSERT_TRUE(b.ConstrainParam(ptMean, &a, ptMean, RelationDifference, 1.0));
    ASSERT_TRUE(c.ConstrainParam(ptMean, &b, ptMean, RelationDifference, 1.0));
    EXPECT_TRUE(a.DependsOn(ptMean, &c, ptMean)) << "c -> b -> a";
    EXPECT_FALSE(c.DependsOn(ptMean, &a, ptMean));
    EXPECT_TRUE(a.DependsOn(ptMean, &a, ptMean)) << "a parameter reaches itself";
    EXPECT_FALSE(a.DependsOn(ptWidth, &c, ptMean));
    EXPECT_FALSE(a.ConstrainParam(ptMean, &c, ptMean, RelationDifference, 1.0)) << "a cycle";
    EXPECT_FALSE(a.ConstrainParam(ptMean, &a, ptMean, RelationDifference, 1.0)) << "itself";
    EXPECT_TRUE(a.ConstrainParam(ptWidth, &a, ptMean, RelationFraction, 0.01))
        << "another parameter of the same peak";
}

TEST(PkfitPeakTest, DestroyingAPeakReleasesConstraintsBothWays) {
    Peak survivor = onTestGrid(100, 0);
    Peak master(284.0, 1.0, 10.0, 100.0, 0.0, 97.0, 0.5, 13, "M");
    {
        Peak doomed = onTestGrid(100, 0);
        ASSERT_TRUE(survivor.ConstrainParam(ptMean, &doomed, ptMean, RelationDifference, 0.5));
        ASSERT_TRUE(doomed.ConstrainParam(ptWidth, &master, ptWidth, RelationFraction, 2.0));
        survivor.SetConstraintsActive(true);
        doomed.SetConstraintsActive(true);
        master.SetConstraintsActive(true);
    }
    EXPECT_EQ(survivor.ConstraintState(ptMean), 0);
    EXPECT_DOUBLE_EQ(survivor.Mean(), 100.5) << "the released slave keeps its effective value";
    EXPECT_FALSE(master.Param(ptWidth)->HasSlaves());
}

TEST(PkfitPeakTest, ConfirmDeleteAsksOnlyForAPeakWithSlaves) {
    Peak master(284.0, 1.0, 10.0, 100.0, 0.0, 97.0, 0.5, 13, "C 1s");
    Peak s1(100.0, 1.0, 10.0, 100.0, 0.0, 97.0, 0.5, 13, "C-O");
    Peak s2(100.0, 1.0, 10.0, 100.0, 0.0, 97.0, 0.5, 13, "C=O");
    int asked = 0;
    TDeleteTreeNode shown;
    const TConfirmDeleteDialog dialog = [&](const TDeleteTreeNode& root) {
        ++asked;
        shown = root;
        return false;
    };
    EXPECT_TRUE(master.ConfirmDelete(dialog));
    EXPECT_EQ(asked, 0);

    ASSERT_TRUE(s1.ConstrainParam(ptWidth, &master, ptWidth, RelationFraction, 1.0));
    ASSERT_TRUE(s2.ConstrainParam(ptWidth, &master, ptWidth, RelationFraction, 1.0));
    ASSERT_TRUE(s2.ConstrainParam(ptGauss, &master, ptGauss, RelationFraction, 1.0));
    EXPECT_FALSE(master.ConfirmDelete(dialog)) << "the dialog's No";
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(shown.Text, "C 1s");
    ASSERT_EQ(shown.Children.size(), 2u);
    EXPECT_EQ(shown.Children[0].Text, "Width");
    ASSERT_EQ(shown.Children[0].Children.size(), 2u);
    EXPECT_EQ(shown.Children[0].Children[0].Text, "C-O--Width--Width");
    EXPECT_EQ(shown.Children[0].Children[1].Text, "C=O--Width--Width");
    EXPECT_EQ(shown.Children[1].Text, "G/L");
    ASSERT_EQ(shown.Children[1].Children.size(), 1u);
    EXPECT_EQ(shown.Children[1].Children[0].Text, "C=O--G/L--G/L ratio");
}

} // namespace
} // namespace PKFIT::testing
