#include "DataRed/PkListClone/AnnealSimplex.h"

#include "DataRed/PkListClone/UniformRandom.h"
#include "DataRed/PkListClone/tests/FitTestSupport.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace PKFIT::testing {
namespace {

// A simplex of ndim + 1 vertices around start, one vertex per coordinate moved by step.
struct TestSimplex {
    TestSimplex(const std::vector<double>& start, double step, const Objective& f)
        : n(static_cast<int32_t>(start.size())), p(AllocMatrix(1, n + 1, 1, n)),
          y(AllocVector(1, n + 1)), pb(AllocVector(1, n)), work(n) {
        for (int32_t i = 1; i <= n + 1; ++i) {
            for (int32_t j = 1; j <= n; ++j)
                p[i][j] = start[static_cast<size_t>(j - 1)] + (i == j + 1 ? step : 0.0);
            y[i] = f(p[i].Span());
        }
        for (int32_t j = 1; j <= n; ++j)
            pb[j] = p[1][j];
        yb = y[1];
    }

    // Runs of the step at temperature T until one converges or maxRuns are done.
    void minimise(const Objective& f, double T, double ftol, int32_t budget, int maxRuns) {
        for (int run = 0; run < maxRuns; ++run) {
            int32_t iter = budget;
            AnnealSimplex(p, y, n, pb, yb, ftol, f, iter, T, work);
            if (iter >= 0)
                return;
        }
    }

    std::vector<double> first() const {
        std::vector<double> v;
        for (int32_t j = 1; j <= n; ++j)
            v.push_back(p[1][j]);
        return v;
    }

    int32_t n;
    Matrix p;
    Vector y;
    Vector pb;
    double yb;
    SimplexWorkspace work;
};

double bowl(std::span<const double> x) {
    return 1.0 + 2.0 * (x[0] - 3.0) * (x[0] - 3.0) + 0.5 * (x[1] + 1.0) * (x[1] + 1.0) +
           (x[2] - 0.25) * (x[2] - 0.25);
}

double rosenbrock(std::span<const double> x) {
    const double a = x[1] - x[0] * x[0];
    const double b = 1.0 - x[0];
    return 100.0 * a * a + b * b;
}

TEST(PkfitAnnealSimplexTest, AtZeroTemperatureFindsTheMinimumOfAQuadraticBowl) {
    FreshGenerator fresh;
    auto f = bowl;
    const Objective objective(f);
    TestSimplex s({0.0, 0.0, 0.0}, 1.0, objective);
    s.minimise(objective, 0.0, 1e-13, 5000, 1);
    const auto x = s.first();
    EXPECT_NEAR(x[0], 3.0, 1e-4);
    EXPECT_NEAR(x[1], -1.0, 1e-4);
    EXPECT_NEAR(x[2], 0.25, 1e-4);
    EXPECT_NEAR(s.y[1], 1.0, 1e-9);
    EXPECT_EQ(AnnealTemperature(), 0.0);
}

TEST(PkfitAnnealSimplexTest, AtZeroTemperatureFindsTheMinimumOfTheRosenbrockValley) {
    FreshGenerator fresh;
    auto f = rosenbrock;
    const Objective objective(f);
    TestSimplex s({-1.2, 1.0}, 0.5, objective);
    s.minimise(objective, 0.0, 1e-14, 20000, 1);
    const auto x = s.first();
    EXPECT_NEAR(x[0], 1.0, 1e-3);
    EXPECT_NEAR(x[1], 1.0, 2e-3);
    EXPECT_LT(s.y[1], 1e-6);
}

TEST(PkfitAnnealSimplexTest, AtZeroTemperatureTheStepDoesNotDependOnTheRandomDraws) {
    auto f = rosenbrock;
    const Objective objective(f);
    ResetRandomGenerator();
    TestSimplex a({-1.2, 1.0}, 0.5, objective);
    a.minimise(objective, 0.0, 1e-14, 300, 1);
    for (int i = 0; i < 17; ++i)
        UniformRandom(RandomSeed());
    TestSimplex b({-1.2, 1.0}, 0.5, objective);
    b.minimise(objective, 0.0, 1e-14, 300, 1);
    EXPECT_EQ(a.first(), b.first());
    EXPECT_EQ(a.y[1], b.y[1]);
    ResetRandomGenerator();
}

TEST(PkfitAnnealSimplexTest, AboveZeroTemperatureTheDrawsShapeTheRun) {
    auto f = rosenbrock;
    const Objective objective(f);
    ResetRandomGenerator();
    TestSimplex a({-1.2, 1.0}, 0.5, objective);
    a.minimise(objective, 5.0, 1e-14, 300, 1);
    EXPECT_EQ(AnnealTemperature(), -5.0) << "kept process-wide as -T";
    ResetRandomGenerator();
    TestSimplex b({-1.2, 1.0}, 0.5, objective);
    b.minimise(objective, 5.0, 1e-14, 300, 1);
    EXPECT_EQ(a.first(), b.first()) << "the same draws replay the same run";
    for (int i = 0; i < 3; ++i)
        UniformRandom(RandomSeed());
    TestSimplex c({-1.2, 1.0}, 0.5, objective);
    c.minimise(objective, 5.0, 1e-14, 300, 1);
    EXPECT_NE(a.first(), c.first()) << "other draws, another run";
    ResetRandomGenerator();
}

TEST(PkfitAnnealSimplexTest, RunEndsWithTheBestVertexFirstAndTracksTheBestPointSeen) {
    FreshGenerator fresh;
    int calls = 0;
    auto f = [&calls](std::span<const double> x) {
        ++calls;
        return bowl(x);
    };
    const Objective objective(f);
    TestSimplex s({10.0, 10.0, 10.0}, 1.0, objective);
    int32_t iter = 10;
    AnnealSimplex(s.p, s.y, s.n, s.pb, s.yb, 1e-12, objective, iter, 0.0, s.work);
    EXPECT_LT(iter, 0) << "the budget ran out before the spread test";
    for (int32_t i = 2; i <= 4; ++i)
        EXPECT_LE(s.y[1], s.y[i]);
    EXPECT_LE(s.yb, s.y[1]);
    EXPECT_EQ(s.yb, bowl(s.pb.Span()));
    EXPECT_GT(calls, 4 + 5) << "five steps or more";
}

TEST(PkfitAnnealSimplexTest, ConvergedRunKeepsItsBudget) {
    FreshGenerator fresh;
    auto f = bowl;
    const Objective objective(f);
    TestSimplex s({3.0, -1.0, 0.25}, 1e-9, objective);
    int32_t iter = 10;
    AnnealSimplex(s.p, s.y, s.n, s.pb, s.yb, 0.001, objective, iter, 0.0, s.work);
    EXPECT_EQ(iter, 10) << "the spread is below ftol at once";
}

TEST(PkfitAnnealMoveTest, ReflectionReplacesTheWorstVertexAndTheColumnSumsFollow) {
    FreshGenerator fresh;
    auto f = [](std::span<const double> x) {
        return (x[0] - 1.0) * (x[0] - 1.0) + (x[1] - 1.0) * (x[1] - 1.0);
    };
    const Objective objective(f);
    Matrix p = AllocMatrix(1, 3, 1, 2);
    p[2][1] = 1.0;
    p[3][2] = 1.0; // vertices (0,0), (1,0), (0,1)
    Vector y = AllocVector(1, 3);
    y[1] = 2.0;
    y[2] = 1.0;
    y[3] = 1.0;
    Vector psum = AllocVector(1, 2);
    psum[1] = 1.0;
    psum[2] = 1.0;
    Vector pb = AllocVector(1, 2);
    Vector ptry = AllocVector(1, 2);
    double yb = 1.0;
    double yhi = 2.0;
    {
        // A run elsewhere sets the process-wide temperature to 0.
        auto g = bowl;
        const Objective other(g);
        TestSimplex s({0.0, 0.0, 0.0}, 1.0, other);
        s.minimise(other, 0.0, 10.0, 10, 1);
    }

    const double v = AnnealMove(p, y, psum, 2, pb, yb, objective, 1, yhi, -1.0, ptry);
    EXPECT_EQ(v, 0.0);
    EXPECT_EQ(p[1][1], 1.0);
    EXPECT_EQ(p[1][2], 1.0);
    EXPECT_EQ(y[1], 0.0);
    EXPECT_EQ(yhi, 0.0);
    EXPECT_EQ(psum[1], 2.0);
    EXPECT_EQ(psum[2], 2.0);
    EXPECT_EQ(yb, 0.0);
    EXPECT_EQ(pb[1], 1.0);

    // A worse trial point leaves the simplex alone.
    const double w = AnnealMove(p, y, psum, 2, pb, yb, objective, 2, yhi, 3.0, ptry);
    EXPECT_GT(w, yhi);
    EXPECT_EQ(p[2][1], 1.0);
    EXPECT_EQ(p[2][2], 0.0);
    EXPECT_EQ(pb[1], 1.0);
}

TEST(PkfitAnnealSimplexTest, DrawOfExactlyZeroIsDrawnAgain) {
    struct Case {
        std::vector<double> draws;
        double expected;
        size_t used;
    };
    const Case cases[] = {
        {{0.25}, 0.25, 1},
        {{0.0, 0.5}, 0.5, 2},
        {{0.0, 0.0, 0.0, 1e-9}, 1e-9, 4},
    };
    for (const Case& c : cases) {
        static const std::vector<double>* draws = nullptr;
        static size_t used = 0;
        draws = &c.draws;
        used = 0;
        int32_t seed = 1;
        const double u = NonZeroDraw([](int32_t&) { return (*draws)[used++]; }, seed);
        EXPECT_EQ(u, c.expected);
        EXPECT_EQ(used, c.used);
        EXPECT_TRUE(std::isfinite(std::log(u)));
    }
}

TEST(PkfitAnnealSimplexTest, FluctuationDrawsAreNeverZero) {
    FreshGenerator fresh;
    for (int i = 0; i < 100000; ++i) {
        const double u = FluctuationDraw();
        ASSERT_GT(u, 0.0);
        ASSERT_LT(u, 1.0);
    }
}

} // namespace
} // namespace PKFIT::testing
