#include "DataRed/PkListClone/LineShape.h"

#include "DataRed/PkListClone/Avx512Line.h"
#include "DataRed/PkListClone/Peak.h"
#include "DataRed/PkListClone/PeakList.h"
#include "DataRed/PkListClone/tests/FitTestSupport.h"
#include "common/Exception.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>

namespace PKFIT::testing {
namespace {

constexpr double Agreement = 1e-12; // relative, of the vectorised to the scalar results

struct Grid {
    double start;
    double step;
    int32_t npts;
};
constexpr Grid Region = {280.0, 0.05, 401}; // 280 to 300 eV
// Exact energies: the asymmetry's pole d = -W / A of a line at 8 with W = A = 1 is point 112.
constexpr Grid Dyadic = {0.0, 0.0625, 201};

struct Shape {
    const char* what;
    double mean;
    double width;
    double gaussPct;
    double asymmPct;
    Grid grid;
};

// The curve of a peak computed by the chosen path.
std::vector<double> curveBy(bool vectorised, const Shape& s, double height = 1000.0) {
    const ScopedEvaluationPath path(vectorised);
    Peak peak(s.mean, s.width, height, s.gaussPct, s.asymmPct, s.grid.start, s.grid.step,
              s.grid.npts, "");
    const auto curve = peak.Curve();
    return {curve.begin(), curve.end()};
}

void expectCurvesAgree(const Shape& s, double height = 1000.0) {
    const std::vector<double> scalar = curveBy(false, s, height);
    const std::vector<double> vectorised = curveBy(true, s, height);
    ASSERT_EQ(vectorised.size(), scalar.size()) << s.what;
    double scalarArea = 0.0;
    double vectorisedArea = 0.0;
    for (size_t i = 0; i < scalar.size(); ++i) {
        ASSERT_NEAR(vectorised[i], scalar[i], Agreement * std::fabs(scalar[i]))
            << s.what << ", point " << i;
        scalarArea += scalar[i];
        vectorisedArea += vectorised[i];
    }
    EXPECT_NEAR(vectorisedArea, scalarArea, Agreement * scalarArea) << s.what;
}

TEST(PkfitLineShapeTest, VectorisedCurveAgreesWithTheScalarReference) {
    const Shape cases[] = {
        {"symmetric", 284.8, 1.2, 80, 0, Region},
        {"mean between points", 282.525, 1.1, 80, 0, Region},
        {"pure Gaussian", 290.0, 1.2, 100, 0, Region},
        {"pure Lorentzian", 290.0, 1.2, 0, 0, Region},
        {"almost Lorentzian", 290.0, 2.0, 5, 0, Region},
        {"Gaussian tails far below the Lorentzian part", 290.0, 0.5, 50, 0, Region},
        {"Lorentzian part far below the Gaussian tails", 290.0, 0.5, 99.9999, 0, Region},
        {"asymmetric", 285.0, 1.2, 80, 25, Region},
        {"asymmetric pure Gaussian", 285.0, 1.2, 100, 60, Region},
        {"full asymmetry", 295.0, 0.7, 60, 100, Region},
        {"asymmetry's pole on a point", 8.0, 1.0, 100, 100, Dyadic},
        {"negative asymmetry acts as none", 285.0, 1.2, 80, -40, Region},
        {"narrow", 290.0, 0.06, 95, 0, Region},
        {"narrow pure Gaussian: tails underflow", 290.0, 0.3, 100, 0, Region},
        {"narrow asymmetric", 290.0, 0.2, 90, 30, Region},
        {"width at its floor", 290.0, 1e-9, 80, 0, Region},
        {"wide", 290.0, 8.0, 99.9, 0, Region},
        {"wider than the region", 290.0, 30.0, 50, 10, Region},
        {"just below the region", 279.0, 1.0, 80, 0, Region},
        {"far below the region", 250.0, 1.2, 80, 0, Region},
        {"just above the region", 301.5, 1.0, 80, 0, Region},
        {"far above the region, asymmetric", 320.0, 1.0, 80, 50, Region},
        {"moderate asymmetry: the window split below the mean", 285.0, 1.2, 80, 15, Region},
        {"strong asymmetry, wide", 288.0, 2.0, 70, 45, Region},
        {"strong asymmetry, narrow", 290.0, 0.3, 90, 80, Region},
        {"mean so far that 1 + c2 d^2 overflows", 1e160, 1.2, 80, 0, Region},
    };
    for (const Shape& s : cases)
        expectCurvesAgree(s);
}

TEST(PkfitLineShapeTest, VectorisedCurveCoversEveryPointOfShortGrids) {
    // Fewer points than a vector, and every remainder after whole vectors.
    for (int32_t npts = 1; npts <= 33; ++npts) {
        const Grid grid = {99.0, 0.25, npts};
        expectCurvesAgree({"symmetric", 100.0, 1.5, 70, 0, grid});
        expectCurvesAgree({"asymmetric", 100.0, 1.5, 70, 40, grid});
        expectCurvesAgree({"Lorentzian", 100.0, 1.5, 0, 0, grid});
    }
}

TEST(PkfitLineShapeTest, VectorisedCurveScalesWithTheHeight) {
    for (const double height : {1e-6, 1.0, 5e8})
        expectCurvesAgree({"C 1s", 284.8, 1.2, 80, 10, Region}, height);
}

// A region of C 1s-like lines on a Shirley step with Poisson noise, and engine peaks a little off.
struct NoisyFit {
    std::vector<int32_t> counts;
    std::unique_ptr<TPeakList> list;

    NoisyFit(const Grid& grid, const std::vector<Shape>& peaks) {
        const std::vector<TrueShape> truth = {
            {284.8, 1.2, 3000.0, 0.8}, {286.3, 1.2, 1200.0, 0.8}, {288.9, 1.45, 700.0, 0.8}};
        counts = syntheticRegion(truth, grid.start, grid.step, grid.npts, 200, 600);
        std::mt19937 engine(7);
        for (int32_t& c : counts)
            c = std::poisson_distribution<int32_t>(c)(engine);
        list = std::make_unique<TPeakList>(counts.data(), grid.start, grid.npts, grid.step, 0, 0);
        for (const Shape& p : peaks)
            list->Add(std::make_unique<Peak>(p.mean, p.width, 0.9 * 3000.0, p.gaussPct, p.asymmPct,
                                             grid.start, grid.step, grid.npts, ""));
    }

    double sumOfSquaresBy(bool vectorised) {
        const ScopedEvaluationPath path(vectorised);
        list->SetDirty();
        return list->SumOfSquares();
    }
};

TEST(PkfitLineShapeTest, VectorisedSumOfSquaresAgreesWithTheScalarReference) {
    const Shape c1s = {"C 1s", 284.9, 1.1, 80, 0, Region};
    const Shape co = {"C-O", 286.2, 1.3, 80, 0, Region};
    const Shape coo = {"O-C=O", 289.0, 1.4, 60, 20, Region};
    const Shape outside = {"outside", 303.0, 1.0, 100, 0, Region};
    struct Case {
        const char* what;
        Grid grid;
        std::vector<Shape> peaks;
    };
    const Case cases[] = {
        {"no peaks", Region, {}},
        {"one line", Region, {c1s}},
        {"three lines", Region, {c1s, co, coo}},
        {"a line outside the region", Region, {c1s, outside}},
        {"one point", {284.0, 0.05, 1}, {c1s}},
        {"a vector and a remainder", {284.0, 0.05, 13}, {c1s, co}},
        {"whole vectors", {282.0, 0.05, 64}, {c1s, co}},
    };
    for (const Case& c : cases) {
        NoisyFit fit(c.grid, c.peaks);
        const double scalar = fit.sumOfSquaresBy(false);
        const std::vector<double> composite(fit.list->Composite().begin(),
                                            fit.list->Composite().end());
        const double vectorised = fit.sumOfSquaresBy(true);
        EXPECT_NEAR(vectorised, scalar, Agreement * scalar) << c.what;
        for (size_t i = 0; i < composite.size(); ++i)
            ASSERT_NEAR(fit.list->Composite()[i], composite[i], Agreement * composite[i])
                << c.what << ", point " << i;
    }
}

TEST(PkfitLineShapeTest, VectorSumOfSquaresCountsEveryPointOnce) {
    // Residuals 1, 2, ..., n: the squares are whole numbers, so the sum is exact in any order.
    for (int32_t n = 0; n <= 40; ++n) {
        std::vector<double> data(static_cast<size_t>(n));
        std::vector<double> model(static_cast<size_t>(n) + 3, 1e6); // longer than the data
        for (int32_t i = 0; i < n; ++i)
            data[static_cast<size_t>(i)] = model[static_cast<size_t>(i)] + (i + 1);
        EXPECT_EQ(VectorSumOfSquares(data, model), n * (n + 1.0) * (2.0 * n + 1.0) / 6.0) << n;
    }
}

TEST(PkfitLineShapeTest, CompositeSumOfSquaresIsTheAccumulationAndTheSumOfSquares) {
    std::mt19937 engine(11);
    std::uniform_real_distribution<double> value(0.0, 1000.0);
    const auto randomPoints = [&](size_t n) {
        std::vector<double> v(n);
        for (double& x : v)
            x = value(engine);
        return v;
    };
    for (const int32_t npts : {1, 7, 8, 9, 16, 401}) {
        for (size_t ncurves = 0; ncurves <= 3; ++ncurves) {
            const size_t n = static_cast<size_t>(npts);
            const std::vector<double> data = randomPoints(n);
            const std::vector<double> background = randomPoints(n);
            std::vector<std::vector<double>> curves;
            std::vector<const double*> pointers;
            for (size_t c = 0; c < ncurves; ++c) {
                curves.push_back(randomPoints(n + 2)); // a curve holds two points more
                pointers.push_back(curves.back().data());
            }
            std::vector<double> expected = background;
            for (const auto& curve : curves)
                VectorAccumulate(expected, curve);
            const double expectedSum = VectorSumOfSquares(data, expected);
            std::vector<double> composite(n, -1.0);
            const double sum = VectorCompositeSumOfSquares(data, background, pointers, composite);
            EXPECT_EQ(sum, expectedSum) << npts << " points, " << ncurves << " curves";
            EXPECT_EQ(composite, expected) << npts << " points, " << ncurves << " curves";
        }
    }
    std::vector<double> shortComposite(3);
    const std::vector<double> four(4, 1.0);
    EXPECT_THROW(VectorCompositeSumOfSquares(four, four, {}, shortComposite), Exception);
}

TEST(PkfitLineShapeTest, Avx512ExpIsWithinTwoUnitsInTheLastPlace) {
    if (!avx512::Available())
        GTEST_SKIP() << "the processor has no AVX-512";
    std::mt19937 engine(3);
    std::uniform_real_distribution<double> argument(0.0, 700.0);
    std::vector<double> uu = {0.0, 1e-300, 1e-17, 0.5 * std::log(2.0) / 16,
                              1.0, 100.0,  699.9, 700.0};
    while (uu.size() < 80000)
        uu.push_back(uu.size() % 2 ? argument(engine) : argument(engine) / 1000);
    double worst = 0.0;
    for (size_t k = 0; k + 8 <= uu.size(); k += 8) {
        double out[8];
        avx512::ExpOfMinus(&uu[k], out);
        for (size_t l = 0; l < 8; ++l) {
            const double exact = std::exp(-uu[k + l]);
            const double ulp = std::nextafter(exact, 2 * exact) - exact;
            worst = std::max(worst, std::fabs(out[l] - exact) / ulp);
        }
    }
    EXPECT_LE(worst, 2.0);
}

TEST(PkfitLineShapeTest, KernelsRefuseAShortSecondOperand) {
    const std::vector<double> nine(9, 1.0);
    std::vector<double> total(9, 0.0);
    const std::vector<double> eight(8, 0.0);
    EXPECT_THROW(VectorSumOfSquares(nine, eight), Exception);
    EXPECT_THROW(VectorAccumulate(total, eight), Exception);
    EXPECT_EQ(total, std::vector<double>(9, 0.0)) << "nothing added";
}

} // namespace
} // namespace PKFIT::testing
