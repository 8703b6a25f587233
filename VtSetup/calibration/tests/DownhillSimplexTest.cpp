// The downhill simplex on functions whose minimum is known: Rosenbrock's valley, a quadratic
// with bounds, the cases that end on the tolerance or on the budget, and a failing evaluation.
#include "VtSetup/calibration/DownhillSimplex.h"

#include <cmath>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

using vtsetup::minimizeSimplex;
using vtsetup::Simplex;

// A simplex from start points, valued by f.
Simplex simplexOf(const std::vector<std::vector<double>>& points, const vtsetup::SimplexScore& f) {
    // The simplex keeps two parallel arrays: scores[i] must be the value at vertices[i]. The
    // minimizer takes these start scores as given, so they have to come from the same function
    // that it is going to minimize.
    Simplex s;
    s.vertices = points;
    for (const auto& p : points)
        s.scores.push_back(f(p));
    return s;
}

// The minimum is 0 at (1, 1), at the end of a curved valley along x[1] = x[0] squared.
double rosenbrock(std::span<const double> x) {
    return 100.0 * std::pow(x[1] - x[0] * x[0], 2) + std::pow(1.0 - x[0], 2);
}

TEST(DownhillSimplex, FindsTheMinimumOfRosenbrocksValley) {
    // Two dimensions need three points. Their start values are 24.2, 4.0 and 10.6, so the best
    // point is not the first one and has to be moved to the front.
    Simplex s = simplexOf({{-1.2, 1.0}, {-1.0, 1.0}, {-1.2, 1.2}}, rosenbrock);
    int calls = 0;
    // The start points were scored by plain rosenbrock, so `calls` counts just the evaluations
    // made by the minimizer.
    const auto counted = [&](std::span<const double> x) {
        ++calls;
        return rosenbrock(x);
    };
    const int32_t evaluations = minimizeSimplex(s, 1e-12, 5000, counted);
    EXPECT_EQ(evaluations, calls);
    EXPECT_LT(evaluations, 5000) << "converged on the tolerance, not the budget";
    EXPECT_NEAR(s.vertices[0][0], 1.0, 1e-3);
    // Twice the margin of x[0]: on the valley floor x[1] is x[0] squared, so an error of 0.001
    // near 1 becomes about 0.002.
    EXPECT_NEAR(s.vertices[0][1], 1.0, 2e-3);
    EXPECT_LT(s.scores[0], 1e-6);
    for (const double y : s.scores)
        EXPECT_GE(y, s.scores[0]) << "the best point comes first";
}

// A quadratic bowl centred outside the box [0, 2] x [0, 2], the box held by a steep penalty:
// the minimum lies on the boundary at (2, 0.5).
double boundedQuadratic(std::span<const double> x) {
    // The penalty grows with the square of the overshoot: 0.01 outside the box already costs 1e6 *
    // 0.0001 = 100. It is 0 on the bounds themselves, so the function stays continuous there.
    double penalty = 0.0;
    for (const double v : x)
        penalty += v < 0.0 ? 1e6 * v * v : v > 2.0 ? 1e6 * (v - 2.0) * (v - 2.0) : 0.0;
    return std::pow(x[0] - 3.0, 2) + 2.0 * std::pow(x[1] - 0.5, 2) + penalty;
}

TEST(DownhillSimplex, ARespectedBoundHoldsTheMinimumOnTheBoundary) {
    Simplex s = simplexOf({{0.5, 0.5}, {1.0, 0.5}, {0.5, 1.0}}, boundedQuadratic);
    minimizeSimplex(s, 1e-10, 2000, boundedQuadratic);
    // The penalty lets the minimum slip over the bound by about 1e-6, far inside the margin. The
    // score there is (2 - 3) squared = 1.
    EXPECT_NEAR(s.vertices[0][0], 2.0, 1e-3);
    EXPECT_NEAR(s.vertices[0][1], 0.5, 1e-3);
    EXPECT_NEAR(s.scores[0], 1.0, 1e-3);
}

TEST(DownhillSimplex, OneDimensionConvergesOnTheRelativeTolerance) {
    // The added 1 keeps the minimum value away from 0, which lets a relative difference between
    // the scores become small.
    const auto f = [](std::span<const double> x) { return std::pow(x[0] - 3.0, 2) + 1.0; };
    // Scores written out by hand: f(0) = 9 + 1 = 10 and f(1) = 4 + 1 = 5. They must be changed
    // together with f.
    Simplex s{{{0.0}, {1.0}}, {10.0, 5.0}};
    const int32_t evaluations = minimizeSimplex(s, 0.001, 200, f);
    EXPECT_LT(evaluations, 200);
    // The position is looser than the score because the bowl is flat at its bottom: 0.05 off in x
    // changes f by only 0.0025.
    EXPECT_NEAR(s.vertices[0][0], 3.0, 0.05);
    EXPECT_NEAR(s.scores[0], 1.0, 0.002);
}

TEST(DownhillSimplex, AMinimumOfZeroRunsUntilTheBudgetIsSpentAndCountsWhatItMade) {
    int calls = 0;
    const auto f = [&](std::span<const double> x) {
        ++calls;
        return std::pow(x[0] - 3.0, 2);
    };
    Simplex s{{{0.0}, {1.0}}, {9.0, 4.0}};
    const int32_t evaluations = minimizeSimplex(s, 0.001, 50, f);
    EXPECT_EQ(evaluations, calls);
    EXPECT_GE(evaluations, 50) << "the relative test cannot be met near zero";
    // The budget is compared between steps, not between evaluations, so the last step can
    // overshoot it by the few evaluations that it makes itself.
    EXPECT_LE(evaluations, 50 + 3) << "the last step started within the budget";
    EXPECT_NEAR(s.vertices[0][0], 3.0, 1e-3);

    // Left to run, both points land on the minimum itself: two zeros give no relative
    // difference, which ends the run as converged.
    Simplex again{{{0.0}, {1.0}}, {9.0, 4.0}};
    EXPECT_LT(minimizeSimplex(again, 0.001, 1000, f), 1000);
    EXPECT_EQ(again.scores[0], 0.0);
    EXPECT_EQ(again.scores[1], 0.0);
}

// A step is made before the budget is first compared, so even 0 costs at least one evaluation. The
// best value can then be no worse than the better start value, 5.
TEST(DownhillSimplex, ABudgetOfZeroMakesOneStep) {
    int calls = 0;
    const auto f = [&](std::span<const double> x) {
        ++calls;
        return std::pow(x[0] - 3.0, 2) + 1.0;
    };
    Simplex s{{{0.0}, {1.0}}, {10.0, 5.0}};
    const int32_t evaluations = minimizeSimplex(s, 0.001, 0, f);
    EXPECT_EQ(evaluations, calls);
    EXPECT_GE(evaluations, 1);
    EXPECT_LE(evaluations, 3);
    EXPECT_LE(s.scores[0], 5.0);
}

TEST(DownhillSimplex, EqualStartValuesReturnAtOnceTheTieGoingToTheLaterPoint) {
    // ADD_FAILURE records the failure and goes on, so the function still has to return a value.
    const auto never = [](std::span<const double>) -> double {
        ADD_FAILURE() << "nothing is evaluated";
        return 0.0;
    };
    Simplex two{{{0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}}, {7.0, 7.0, 7.0}};
    EXPECT_EQ(minimizeSimplex(two, 0.001, 100, never), 0);
    EXPECT_EQ(two.vertices[0], (std::vector<double>{0.0, 1.0}));
    EXPECT_EQ(two.scores[0], 7.0);

    // With just two points of equal value the first one stays in front, unlike the three-point
    // case above.
    Simplex one{{{0.0}, {1.0}}, {7.0, 7.0}};
    EXPECT_EQ(minimizeSimplex(one, 0.001, 100, never), 0);
    EXPECT_EQ(one.vertices[0], (std::vector<double>{0.0}));
}

TEST(DownhillSimplex, ToleranceZeroGoesOnPastEqualValues) {
    int calls = 0;
    const auto f = [&](std::span<const double> x) {
        ++calls;
        return x[0] * x[0] + 7.0;
    };
    // Both points give 1 + 7 = 8, so their relative difference is exactly 0. That is not below a
    // tolerance of 0, and the run continues until the budget of 10 is spent.
    Simplex s{{{-1.0}, {1.0}}, {8.0, 8.0}};
    minimizeSimplex(s, 0.0, 10, f);
    EXPECT_GT(calls, 0);
}

TEST(DownhillSimplex, AFailingEvaluationEndsTheRunAndLeavesTheSimplexAsItWas) {
    int calls = 0;
    const auto f = [&](std::span<const double> x) -> double {
        // Throwing at the fifth call lets four evaluations succeed first, so the test would notice
        // a simplex that is changed in place during the run.
        if (++calls == 5)
            throw std::runtime_error("score handler failed");
        return rosenbrock(x);
    };
    Simplex s = simplexOf({{-1.2, 1.0}, {-1.0, 1.0}, {-1.2, 1.2}}, rosenbrock);
    const Simplex before = s;
    EXPECT_THROW(minimizeSimplex(s, 1e-12, 5000, f), std::runtime_error);
    EXPECT_EQ(s.vertices, before.vertices);
    EXPECT_EQ(s.scores, before.scores);
}

TEST(DownhillSimplex, ASecondRunGoesOnFromTheFinalSimplex) {
    Simplex s = simplexOf({{-1.2, 1.0}, {-1.0, 1.0}, {-1.2, 1.2}}, rosenbrock);
    // The second call reuses the vertices and scores that the first one left behind; nothing is
    // scored again in between. As the best point is never given up for a worse one, its score can
    // only stay or fall.
    minimizeSimplex(s, 1e-12, 40, rosenbrock);
    const double afterFirst = s.scores[0];
    minimizeSimplex(s, 1e-12, 5000, rosenbrock);
    EXPECT_LE(s.scores[0], afterFirst);
    EXPECT_NEAR(s.vertices[0][0], 1.0, 1e-3);
}

} // namespace
