#include "DataRed/numeric/Mathlib.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace numeric;

using Rows = std::vector<std::vector<double>>;

// Runs each test with both switches off, as the server does, and puts them back afterwards.
class Mathlib : public ::testing::Test {
protected:
    void SetUp() override {
        m_print = mathErrorPrints();
        m_exit = mathErrorExits();
        setMathErrorPrint(false);
        setMathErrorExit(false);
        m_liveBlocks = mathLiveBlocks();
    }
    void TearDown() override {
        setMathErrorPrint(m_print);
        setMathErrorExit(m_exit);
    }
    // Sets the last error to a code no routine of the tests raises, so that a routine that
    // succeeds can be seen to leave it alone.
    static void markLastError() { math_error("marker", MathErrLeastSquaresUser); }
    // Blocks made since the test began and not yet released.
    std::size_t blocksMadeSinceSetUp() const { return mathLiveBlocks() - m_liveBlocks; }

private:
    bool m_print = false;
    bool m_exit = false;
    std::size_t m_liveBlocks = 0;
};

Matrix makeMatrix(const Rows& rows) {
    const int n = static_cast<int>(rows.size());
    const int cols = static_cast<int>(rows.front().size());
    Matrix m(mxalloc(nullptr, n, cols));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < cols; ++j)
            m[i][j] = rows[i][j];
    return m;
}

void expectMatrixNear(const double* const* actual, const Rows& expected, double tolerance) {
    for (std::size_t i = 0; i < expected.size(); ++i)
        for (std::size_t j = 0; j < expected[i].size(); ++j)
            EXPECT_NEAR(actual[i][j], expected[i][j], tolerance) << "element " << i << "," << j;
}

// Samples f at x = k * spacing for k = 0 ... n - 1.
std::vector<double> sample(const std::function<double(double)>& f, int n, double spacing) {
    std::vector<double> y;
    for (int k = 0; k < n; ++k)
        y.push_back(f(k * spacing));
    return y;
}

// ---- Error state ----

TEST_F(Mathlib, MessagesAreTheLibrarysTexts) {
    struct Case {
        int code;
        const char* message;
    };
    const Case cases[] = {
        {0, "No errors detected"},
        {1, "Insufficent dynamic memory available"},
        {3, "Invalid NULL pointer"},
        {4, "Singular matrix"},
        {7, "Argument is outside the domain of the function"},
        {10, "Not enough input data, the input array must be longer"},
        {12, "Interpolation not defined at input value 't' "},
        {18, "Step size must be nonzero to estimate derivative"},
        {20, "The input table has two identical x values"},
        {21, "The polynomial order must be between 1 and 9"},
        {27, "Sizeof(Real) in file != sizeof(Real) in program"},
        {31, "User function called by least_sq function failed"},
        {32, ""},
        {-1, ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(mathErrorMessage(c.code), c.message) << c.code;
}

TEST_F(Mathlib, ErrorRecordsItsCodeSilentlyWhenPrintIsOff) {
    testing::internal::CaptureStderr();
    math_error("decomp_", MathErrSingular);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(mathLastError(), MathErrSingular);
}

TEST_F(Mathlib, ErrorPrintsRoutineAndMessageWhenPrintIsOn) {
    setMathErrorPrint(true);
    testing::internal::CaptureStderr();
    math_error("interp1", MathErrDomain);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\n***> Mathlib error in function: interp1\n"
              "     Argument is outside the domain of the function\n");
}

TEST_F(Mathlib, ErrorEndsTheProcessWithStatusOneWhenExitIsOn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setMathErrorPrint(true);
            setMathErrorExit(true);
            math_error("valloc", MathErrNoMemory);
        },
        testing::ExitedWithCode(1), "Mathlib error in function: valloc");
}

// ---- Allocation ----

TEST_F(Mathlib, VallocZeroCountGivesNullWithoutError) {
    markLastError();
    EXPECT_EQ(valloc(nullptr, 0), nullptr);
    EXPECT_EQ(mathLastError(), MathErrLeastSquaresUser);
}

TEST_F(Mathlib, VallocReturnsAGivenBlockUnchanged) {
    double mine[3] = {1, 2, 3};
    EXPECT_EQ(valloc(mine, 10), mine);
    EXPECT_EQ(blocksMadeSinceSetUp(), 0u);
}

TEST_F(Mathlib, VallocMakesARegisteredZeroedVector) {
    Vector v(valloc(nullptr, 4));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(blocksMadeSinceSetUp(), 1u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(v[i], 0.0);
    v.reset();
    EXPECT_EQ(blocksMadeSinceSetUp(), 0u);
}

TEST_F(Mathlib, VallocOfNegativeCountFailsWithNoMemory) {
    EXPECT_EQ(valloc(nullptr, -1), nullptr);
    EXPECT_EQ(mathLastError(), MathErrNoMemory);
}

TEST_F(Mathlib, VinitSetsEveryElementAndRefusesNull) {
    Vector v(valloc(nullptr, 3));
    vinit(v.get(), 3, 2.5);
    EXPECT_EQ(v[0], 2.5);
    EXPECT_EQ(v[2], 2.5);
    markLastError();
    vinit(nullptr, 3, 1.0);
    EXPECT_EQ(mathLastError(), MathErrNullPointer);
}

TEST_F(Mathlib, ReleaseIgnoresNullAndForeignAddresses) {
    double local[4] = {};
    std::vector<double*> rows{local, local + 2};
    vfree(nullptr);
    mxfree(nullptr);
    vfree(local); // never made by the library: must not be released
    mxfree(rows.data());
    EXPECT_EQ(blocksMadeSinceSetUp(), 0u);
}

TEST_F(Mathlib, VectorReleasedTwiceIsReleasedOnce) {
    double* v = valloc(nullptr, 2);
    vfree(v);
    vfree(v); // no longer registered: ignored
    EXPECT_EQ(blocksMadeSinceSetUp(), 0u);
}

TEST_F(Mathlib, BlocksBeyondTheFirstTwentyAreAllReleased) {
    std::vector<double*> vectors;
    std::vector<double**> matrices;
    for (int i = 0; i < 50; ++i)
        vectors.push_back(valloc(nullptr, 3));
    for (int i = 0; i < 30; ++i)
        matrices.push_back(mxalloc(nullptr, 2, 2));
    EXPECT_EQ(blocksMadeSinceSetUp(), 80u);
    for (double* v : vectors)
        vfree(v);
    for (double** m : matrices)
        mxfree(m);
    EXPECT_EQ(blocksMadeSinceSetUp(), 0u);
}

TEST_F(Mathlib, MatrixRowsFollowEachOtherInOneDataRun) {
    Matrix m(mxalloc(nullptr, 3, 4));
    ASSERT_NE(m, nullptr);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m[i], m[0] + 4 * i);
    m[2][3] = 7.0;
    EXPECT_EQ(m[0][11], 7.0);
}

TEST_F(Mathlib, MatrixOverCallersDataLeavesTheDataToTheCaller) {
    std::vector<double> data{1, 2, 3, 4, 5, 6};
    {
        Matrix m(mxalloc(data.data(), 2, 3));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m[0], data.data());
        EXPECT_EQ(m[1], data.data() + 3);
        EXPECT_EQ(m[1][2], 6.0);
    }
    EXPECT_EQ(data[5], 6.0); // the caller's data are not released with the matrix
    EXPECT_EQ(blocksMadeSinceSetUp(), 0u);
}

TEST_F(Mathlib, MatrixWithZeroRowsOrColumnsIsNullWithoutError) {
    markLastError();
    EXPECT_EQ(mxalloc(nullptr, 0, 3), nullptr);
    EXPECT_EQ(mxalloc(nullptr, 3, 0), nullptr);
    EXPECT_EQ(mathLastError(), MathErrLeastSquaresUser);
    EXPECT_EQ(mxalloc(nullptr, -2, 3), nullptr);
    EXPECT_EQ(mathLastError(), MathErrNoMemory);
}

TEST_F(Mathlib, CopyAndDuplicateCopyEveryElement) {
    const Matrix source = makeMatrix({{1, 2}, {3, 4}});
    Matrix target(mxalloc(nullptr, 2, 2));
    mxcopy(target.get(), source.get(), 2, 2);
    expectMatrixNear(target.get(), {{1, 2}, {3, 4}}, 0.0);
    const Matrix copy = mxdup(source.get(), 2, 2);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy.get(), source.get());
    expectMatrixNear(copy.get(), {{1, 2}, {3, 4}}, 0.0);
}

TEST_F(Mathlib, CopyAndDuplicateRefuseNull) {
    const Matrix m = makeMatrix({{1}});
    markLastError();
    mxcopy(nullptr, m.get(), 1, 1);
    EXPECT_EQ(mathLastError(), MathErrNullPointer);
    markLastError();
    mxcopy(m.get(), nullptr, 1, 1);
    EXPECT_EQ(mathLastError(), MathErrNullPointer);
    markLastError();
    EXPECT_EQ(mxdup(nullptr, 1, 1), nullptr);
    EXPECT_EQ(mathLastError(), MathErrNullPointer);
}

// ---- Linear algebra ----

TEST_F(Mathlib, DecompositionOfAHandMatrixGivesItsPivotsAndFactors) {
    // Worked by hand: rows 0 and 2 exchange at step 0, rows 1 and 2 at step 1.
    const Matrix a = makeMatrix({{1, 2, 3}, {0, 1, 4}, {5, 6, 0}});
    const Vector pivot = decomp_(a.get(), 3);
    ASSERT_NE(pivot, nullptr);
    EXPECT_EQ(pivot[0], 2.0);
    EXPECT_EQ(pivot[1], 2.0);
    EXPECT_EQ(pivot[2], 2.0);
    // L = [1 0 0; 0.2 1 0; 0 1.25 1], U = [5 6 0; 0 0.8 3; 0 0 0.25]
    expectMatrixNear(a.get(), {{5, 6, 0}, {0.2, 0.8, 3}, {0, 1.25, 0.25}}, 1e-14);
}

TEST_F(Mathlib, DecompositionTakesTheFirstOfEqualPivotCandidates) {
    // Scaled candidates of column 0 are 1 and 1: row 0 stays.
    const Matrix a = makeMatrix({{1, 1}, {2, 0}});
    const Vector pivot = decomp_(a.get(), 2);
    ASSERT_NE(pivot, nullptr);
    EXPECT_EQ(pivot[0], 0.0);
    EXPECT_EQ(pivot[1], 1.0);
    expectMatrixNear(a.get(), {{1, 1}, {2, -2}}, 0.0);
}

TEST_F(Mathlib, DecompositionDetectsSingularMatrices) {
    const Rows cases[] = {
        {{1, 2}, {0, 0}},                  // zero row
        {{1, 2}, {2, 4}},                  // dependent rows
        {{2, 4, 6}, {1, 3, 5}, {1, 1, 1}}, // rank 2, its last pivot exactly 0
        {{0, 0}, {0, 0}},
    };
    for (const Rows& rows : cases) {
        const Matrix a = makeMatrix(rows);
        const std::size_t before = mathLiveBlocks();
        markLastError();
        EXPECT_EQ(decomp_(a.get(), static_cast<int>(rows.size())), nullptr);
        EXPECT_EQ(mathLastError(), MathErrSingular);
        EXPECT_EQ(mathLiveBlocks(), before); // the pivot vector is released
    }
}

TEST_F(Mathlib, SolveReturnsTheSolutionOfTheFactoredSystem) {
    const Matrix a = makeMatrix({{1, 2, 3}, {0, 1, 4}, {5, 6, 0}});
    const Vector pivot = decomp_(a.get(), 3);
    ASSERT_NE(pivot, nullptr);
    double b[] = {1 + 4 + 9, 0 + 2 + 12, 5 + 12 + 0}; // A * (1, 2, 3)
    lu_solve(b, pivot.get(), a.get(), 3);
    EXPECT_NEAR(b[0], 1.0, 1e-12);
    EXPECT_NEAR(b[1], 2.0, 1e-12);
    EXPECT_NEAR(b[2], 3.0, 1e-12);
}

TEST_F(Mathlib, InverseMatchesKnownInverses) {
    struct Case {
        Rows matrix;
        Rows inverse;
        double tolerance;
    };
    const Case cases[] = {
        {{{4}}, {{0.25}}, 0.0},
        {{{2, 1}, {1, 1}}, {{1, -1}, {-1, 2}}, 1e-14},
        {{{0, 1}, {1, 0}}, {{0, 1}, {1, 0}}, 0.0},
        {{{1, 2, 3}, {0, 1, 4}, {5, 6, 0}}, {{-24, 18, 5}, {20, -15, -4}, {-5, 4, 1}}, 1e-12},
        // Hilbert matrix of order 3
        {{{1, 1.0 / 2, 1.0 / 3}, {1.0 / 2, 1.0 / 3, 1.0 / 4}, {1.0 / 3, 1.0 / 4, 1.0 / 5}},
         {{9, -36, 30}, {-36, 192, -180}, {30, -180, 180}},
         1e-10},
        {{{2, 0, 0, 0}, {0, 4, 0, 0}, {0, 0, 8, 0}, {0, 0, 0, 0.5}},
         {{0.5, 0, 0, 0}, {0, 0.25, 0, 0}, {0, 0, 0.125, 0}, {0, 0, 0, 2}},
         0.0},
    };
    for (const Case& c : cases) {
        const Matrix a = makeMatrix(c.matrix);
        const int n = static_cast<int>(c.matrix.size());
        const Matrix inverse = mxinv(a.get(), n);
        ASSERT_NE(inverse, nullptr);
        expectMatrixNear(inverse.get(), c.inverse, c.tolerance);
        expectMatrixNear(a.get(), c.matrix, 0.0); // the input is left unchanged
    }
}

TEST_F(Mathlib, InverseOfSingularMatrixFailsInDecompAndReleasesEverything) {
    const Matrix a = makeMatrix({{1, 2, 3}, {0, 0, 0}, {7, 8, 9}});
    const std::size_t before = mathLiveBlocks();
    setMathErrorPrint(true);
    testing::internal::CaptureStderr();
    EXPECT_EQ(mxinv(a.get(), 3), nullptr);
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(mathLastError(), MathErrSingular);
    EXPECT_NE(report.find("Mathlib error in function: decomp_\n     Singular matrix"),
              std::string::npos)
        << report;
    EXPECT_EQ(mathLiveBlocks(), before);
    expectMatrixNear(a.get(), {{1, 2, 3}, {0, 0, 0}, {7, 8, 9}}, 0.0);
}

TEST_F(Mathlib, InverseOfNullFailsWithNullPointer) {
    EXPECT_EQ(mxinv(nullptr, 2), nullptr);
    EXPECT_EQ(mathLastError(), MathErrNullPointer);
}

// ---- Signals ----

TEST_F(Mathlib, ConvolutionOfSmallCases) {
    struct Case {
        const char* name;
        std::vector<double> x;
        std::vector<double> h;
        int m;
        int step;
        int sign;
        bool symmetric;
        std::vector<double> expected;
    };
    const std::vector<double> ramp{1, 2, 3, 4, 5};
    const std::vector<double> squares{0, 1, 4, 9, 16, 25};
    const Case cases[] = {
        {"plain difference", ramp, {1, 0, -1}, 3, 1, 0, false, {-2, -2, -2}},
        {"plain weights", ramp, {1, 2, 3}, 3, 1, 0, false, {14, 20, 26}},
        {"plain step 2", ramp, {1, 0, -1}, 3, 2, 0, false, {-2, -2}},
        {"plain whole length", ramp, {1, 1, 1, 1, 1}, 5, 1, 0, false, {15}},
        {"symmetric odd, kernel 1 2 1", ramp, {1, 2}, 3, 1, 1, true, {8, 12, 16}},
        {"symmetric even, kernel 1 2 2 1", ramp, {1, 2}, 4, 1, 0, true, {15, 21}},
        {"antisymmetric, centre not read", ramp, {1, 7}, 3, 1, -1, true, {-2, -2, -2}},
        {"antisymmetric five points", squares, {1, -8, 99}, 5, 1, -1, true, {48, 72}},
        {"symmetric step 2", {1, 0, 0, 1, 0, 0, 1}, {1, 2}, 3, 2, 0, true, {1, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int nout = -1;
        const Vector out = convolve(c.x.data(), static_cast<int>(c.x.size()), c.h.data(), c.m,
                                    c.step, c.sign, c.symmetric, nout);
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(nout, static_cast<int>(c.expected.size()));
        for (int i = 0; i < nout; ++i)
            EXPECT_DOUBLE_EQ(out[i], c.expected[static_cast<std::size_t>(i)]) << i;
    }
}

TEST_F(Mathlib, ConvolutionRefusesBadArguments) {
    struct Case {
        const char* name;
        bool nullData;
        bool nullKernel;
        int n;
        int m;
        int step;
        int code;
    };
    const Case cases[] = {
        {"null data", true, false, 5, 3, 1, MathErrNullPointer},
        {"null kernel", false, true, 5, 3, 1, MathErrNullPointer},
        {"kernel longer than data", false, false, 2, 3, 1, MathErrTooFewData},
        {"zero step", false, false, 5, 3, 0, MathErrDomain},
        {"empty kernel", false, false, 5, 0, 1, MathErrDomain},
    };
    const double x[] = {1, 2, 3, 4, 5};
    const double h[] = {1, 1, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        markLastError();
        int nout = -1;
        EXPECT_EQ(convolve(c.nullData ? nullptr : x, c.n, c.nullKernel ? nullptr : h, c.m, c.step,
                           0, false, nout),
                  nullptr);
        EXPECT_EQ(mathLastError(), c.code);
        EXPECT_EQ(nout, 0);
    }
}

TEST_F(Mathlib, DerivativeOfAStraightLineIsItsSlopeEverywhere) {
    const std::vector<double> y = sample([](double x) { return 3 * x; }, 9, 1.0);
    const Vector d = deriv(y.data(), 1.0, 9);
    ASSERT_NE(d, nullptr);
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR(d[k], 3.0, 1e-10) << k;
}

TEST_F(Mathlib, DerivativeIsExactForPolynomialsUpToDegreeFour) {
    struct Case {
        const char* name;
        std::function<double(double)> f;
        std::function<double(double)> df;
        double spacing;
    };
    const Case cases[] = {
        {"quadratic", [](double x) { return 2 * x * x - 3 * x + 1; },
         [](double x) { return 4 * x - 3; }, 1.0},
        {"cubic", [](double x) { return x * x * x - 2 * x * x + 5; },
         [](double x) { return 3 * x * x - 4 * x; }, 0.5},
        {"quartic", [](double x) { return x * x * x * x - x * x * x + 2 * x; },
         [](double x) { return 4 * x * x * x - 3 * x * x + 2; }, 0.25},
        {"quartic, wide spacing", [](double x) { return 0.5 * x * x * x * x; },
         [](double x) { return 2 * x * x * x; }, 2.0},
    };
    constexpr int n = 12;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> y = sample(c.f, n, c.spacing);
        const Vector d = deriv(y.data(), c.spacing, n);
        ASSERT_NE(d, nullptr);
        // The five-point rule at the inner points; the kernel's decimal constants leave an
        // error of a few parts in 1e12 of the data.
        for (int k = 2; k <= n - 3; ++k) {
            const double exact = c.df(k * c.spacing);
            EXPECT_NEAR(d[k], exact, 1e-9 * (1 + std::fabs(exact) + std::fabs(y[k]))) << k;
        }
    }
}

TEST_F(Mathlib, DerivativeEndsUseOneSidedAndCentralDifferences) {
    const std::vector<double> y{1, 4, 9, 16, 25, 36}; // (k + 1)^2 at spacing 0.5
    const Vector d = deriv(y.data(), 0.5, 6);
    ASSERT_NE(d, nullptr);
    EXPECT_DOUBLE_EQ(d[0], (4 - 1) / 0.5);
    EXPECT_DOUBLE_EQ(d[1], (9 - 1) * 0.5 / 0.5);
    EXPECT_DOUBLE_EQ(d[4], (36 - 16) * 0.5 / 0.5);
    EXPECT_DOUBLE_EQ(d[5], (36 - 25) / 0.5);
}

TEST_F(Mathlib, DerivativeKernelUsesItsDecimalConstants) {
    const std::vector<double> first{1, 0, 0, 0, 0};
    const std::vector<double> second{0, 1, 0, 0, 0};
    EXPECT_EQ(deriv(first.data(), 1.0, 5)[2], 0.083333333333);
    EXPECT_EQ(deriv(second.data(), 1.0, 5)[2], -0.666666666666);
}

TEST_F(Mathlib, DerivativeRefusesBadArguments) {
    const double y[] = {1, 2, 3, 4, 5};
    markLastError();
    EXPECT_EQ(deriv(y, 1.0, 4), nullptr);
    EXPECT_EQ(mathLastError(), MathErrTooFewData);
    markLastError();
    EXPECT_EQ(deriv(nullptr, 1.0, 5), nullptr);
    EXPECT_EQ(mathLastError(), MathErrNullPointer);
    markLastError();
    EXPECT_EQ(deriv(y, 0.0, 5), nullptr);
    EXPECT_EQ(mathLastError(), MathErrZeroStep);
    EXPECT_EQ(blocksMadeSinceSetUp(), 0u);
}

TEST_F(Mathlib, IntegralOfOneIsTheDistanceFromPointZero) {
    const std::vector<double> y(10, 1.0);
    const Vector s = integrat(y.data(), 1.0, 10);
    ASSERT_NE(s, nullptr);
    for (int k = 0; k < 10; ++k)
        EXPECT_NEAR(s[k], k, 1e-12) << k;
}

TEST_F(Mathlib, IntegralIsExactForCubicsAtEveryPoint) {
    struct Case {
        const char* name;
        std::function<double(double)> f;
        std::function<double(double)> antiderivative; // zero at 0
        double spacing;
    };
    const Case cases[] = {
        {"cubic", [](double x) { return x * x * x; }, [](double x) { return x * x * x * x / 4; },
         1.0},
        {"mixed cubic", [](double x) { return 2 * x * x * x - x * x + 3 * x - 7; },
         [](double x) { return x * x * x * x / 2 - x * x * x / 3 + 1.5 * x * x - 7 * x; }, 0.5},
        {"quadratic", [](double x) { return 1 - x * x; },
         [](double x) { return x - x * x * x / 3; }, 0.1},
    };
    constexpr int n = 13;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> y = sample(c.f, n, c.spacing);
        const Vector s = integrat(y.data(), c.spacing, n);
        ASSERT_NE(s, nullptr);
        for (int k = 0; k < n; ++k) {
            const double exact = c.antiderivative(k * c.spacing);
            EXPECT_NEAR(s[k], exact, 1e-10 * (1 + std::fabs(exact))) << k;
        }
    }
}

TEST_F(Mathlib, IntegralChainsSimpsonsRuleFromPointZeroAndFromTheSixPointStart) {
    // For x^4 at spacing 1 Simpson's rule over one double step errs by exactly 24 / 90 and the
    // six-point start over [0, 5] by 1 / 6, so every value of the chain is known.
    const std::vector<double> y = sample([](double x) { return x * x * x * x; }, 11, 1.0);
    const Vector s = integrat(y.data(), 1.0, 11);
    ASSERT_NE(s, nullptr);
    const double simpsonError = 24.0 / 90.0;
    const double startError = 1.0 / 6.0;
    for (int k = 0; k < 11; ++k) {
        const double exact = std::pow(k, 5) / 5;
        const double expected = k % 2 == 0 ? exact + (k / 2) * simpsonError
                                           : exact + startError + (k - 5) / 2 * simpsonError;
        EXPECT_NEAR(s[k], expected, 1e-9) << k;
    }
}

TEST_F(Mathlib, IntegralNeedsMoreThanSixPoints) {
    const std::vector<double> y(6, 1.0);
    markLastError();
    EXPECT_EQ(integrat(y.data(), 1.0, 6), nullptr);
    EXPECT_EQ(mathLastError(), MathErrTooFewData);
    markLastError();
    EXPECT_EQ(integrat(nullptr, 1.0, 10), nullptr);
    EXPECT_EQ(mathLastError(), MathErrNullPointer);
}

// ---- Interpolation ----

TEST_F(Mathlib, LagrangeInterpolationIsExactForPolynomialsOfItsOrder) {
    struct Case {
        const char* name;
        std::vector<double> xa;
        std::function<double(double)> f;
        unsigned order;
        std::vector<double> at;
    };
    const std::vector<double> even{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const std::vector<double> uneven{-2, -1.5, 0, 0.25, 1, 2.5, 3, 4.75};
    const Case cases[] = {
        {"line, order 1", even, [](double x) { return 2 * x - 1; }, 1, {0, 0.3, 4.5, 8.9, 9}},
        {"quadratic, order 2",
         uneven,
         [](double x) { return x * x - 3 * x + 2; },
         2,
         {-2, -1.7, 0.1, 2.7, 4.75}},
        {"cubic, order 3",
         even,
         [](double x) { return x * x * x - 2 * x * x + x - 5; },
         3,
         {0.5, 3.25, 4.5, 8.75}},
        {"cubic, order 3, uneven",
         uneven,
         [](double x) { return 0.5 * x * x * x - x; },
         3,
         {-1.9, 0.2, 1.7, 4.5}},
        {"cubic, order 5", even, [](double x) { return x * x * x; }, 5, {0.1, 4.4, 8.8}},
        {"degree 9, order 9",
         even,
         [](double x) { return std::pow((x - 4.5) / 4.5, 9); },
         9,
         {0.5, 4.25, 8.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> ya;
        for (double x : c.xa)
            ya.push_back(c.f(x));
        for (double x : c.at) {
            const double exact = c.f(x);
            EXPECT_NEAR(interp1(x, c.xa.data(), ya.data(), static_cast<int>(c.xa.size()), c.order),
                        exact, 1e-9 * (1 + std::fabs(exact)))
                << "x = " << x;
        }
    }
}

TEST_F(Mathlib, LagrangeInterpolationUsesTheNearestTablePoints) {
    // For x^4 the cubic through four points errs by the product of the distances to them, so the
    // value tells which four points were taken.
    std::vector<double> xa;
    std::vector<double> ya;
    for (int k = 0; k < 10; ++k) {
        xa.push_back(k);
        ya.push_back(std::pow(k, 4));
    }
    struct Case {
        double x;
        double expected;
    };
    const Case cases[] = {
        {4.5, std::pow(4.5, 4) - 1.5 * 0.5 * 0.5 * 1.5},       // points 3 to 6
        {0.5, std::pow(0.5, 4) + 0.5 * 0.5 * 1.5 * 2.5},       // points 0 to 3
        {8.5, std::pow(8.5, 4) + 2.5 * 1.5 * 0.5 * 0.5},       // points 6 to 9
        {1.5, std::pow(1.5, 4) - 1.5 * 0.5 * 0.5 * 1.5},       // points 0 to 3
        {5.25, std::pow(5.25, 4) - 1.25 * 0.25 * 0.75 * 1.75}, // points 4 to 7
    };
    for (const Case& c : cases)
        EXPECT_NEAR(interp1(c.x, xa.data(), ya.data(), 10, 3), c.expected, 1e-9) << c.x;
}

TEST_F(Mathlib, LagrangeInterpolationAtTableAbscissaeGivesTableValues) {
    const std::vector<double> xa{1, 2, 4, 8, 16};
    const std::vector<double> ya{3, -1, 7, 0.5, 2};
    for (unsigned order = 1; order <= 4; ++order)
        for (std::size_t i = 0; i < xa.size(); ++i)
            EXPECT_NEAR(interp1(xa[i], xa.data(), ya.data(), 5, order), ya[i], 1e-12)
                << "order " << order << ", point " << i;
}

TEST_F(Mathlib, LagrangeInterpolationRefusesBadArguments) {
    const std::vector<double> xa{0, 1, 2, 3, 4};
    const std::vector<double> ya{0, 1, 4, 9, 16};
    const std::vector<double> doubled{0, 1, 1, 3, 4};
    struct Case {
        const char* name;
        double x;
        const std::vector<double>* table;
        int n;
        unsigned order;
        int code;
    };
    const Case cases[] = {
        {"below the table", -0.1, &xa, 5, 3, MathErrDomain},
        {"above the table", 4.1, &xa, 5, 3, MathErrDomain},
        {"order 0", 2, &xa, 5, 0, MathErrPolynomialOrder},
        {"order 10", 2, &xa, 5, 10, MathErrPolynomialOrder},
        {"order 3 with 3 points", 1.5, &xa, 3, 3, MathErrTooFewData},
        {"order 4 with 4 points", 1.5, &xa, 4, 4, MathErrTooFewData},
        {"equal abscissae in the window", 1.5, &doubled, 5, 3, MathErrIdenticalX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        markLastError();
        EXPECT_EQ(interp1(c.x, c.table->data(), ya.data(), c.n, c.order), 0.0);
        EXPECT_EQ(mathLastError(), c.code);
    }
    markLastError();
    EXPECT_EQ(interp1(1.0, nullptr, ya.data(), 5, 3), 0.0);
    EXPECT_EQ(mathLastError(), MathErrNullPointer);
}

TEST_F(Mathlib, NaturalSplineMatchesAHandComputedSpline) {
    // Through (0,0) (1,1) (2,0) (3,1) with zero end curvature: M1 = -4, M2 = 4.
    const std::vector<double> xa{0, 1, 2, 3};
    const std::vector<double> ya{0, 1, 0, 1};
    const Vector y2 = _slope(xa.data(), ya.data(), 4);
    ASSERT_NE(y2, nullptr);
    const double expectedY2[] = {0, -4, 4, 0};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(y2[i], expectedY2[i], 1e-12) << i;
    struct Case {
        double x;
        double expected;
    };
    const Case cases[] = {
        {0.0, 0.0}, {0.5, 0.75},  {1.0, 1.0},  {1.5, 0.5}, {2.5, 0.25},
        {3.0, 1.0}, {-1.0, -1.0}, {-2.0, 2.0}, // outside: the first interval's cubic continues
    };
    for (const Case& c : cases)
        EXPECT_NEAR(spline_eval(c.x, xa.data(), ya.data(), 4, y2.get()), c.expected, 1e-12) << c.x;
}

TEST_F(Mathlib, NaturalSplineOnUnevenAbscissae) {
    // Through (0,0) (1,2) (3,0): 6 M1 = 6 ((0 - 2) / 2 - 2 / 1), so M1 = -3.
    const std::vector<double> xa{0, 1, 3};
    const std::vector<double> ya{0, 2, 0};
    const Vector y2 = _slope(xa.data(), ya.data(), 3);
    ASSERT_NE(y2, nullptr);
    EXPECT_NEAR(y2[1], -3.0, 1e-12);
    EXPECT_NEAR(spline_eval(2.0, xa.data(), ya.data(), 3, y2.get()), 1.75, 1e-12);
    EXPECT_NEAR(spline_eval(0.5, xa.data(), ya.data(), 3, y2.get()),
                1.0 + (0.125 - 0.5) * -3.0 / 6.0, 1e-12);
}

TEST_F(Mathlib, NaturalSplineOfAStraightLineIsTheLine) {
    const std::vector<double> xa{0, 0.5, 2, 2.25, 5, 9};
    std::vector<double> ya;
    for (double x : xa)
        ya.push_back(4 - 1.5 * x);
    const Vector y2 = _slope(xa.data(), ya.data(), 6);
    ASSERT_NE(y2, nullptr);
    for (double x : {0.1, 1.0, 2.1, 4.0, 8.0, 9.0, 10.0})
        EXPECT_NEAR(spline_eval(x, xa.data(), ya.data(), 6, y2.get()), 4 - 1.5 * x, 1e-12) << x;
}

TEST_F(Mathlib, NaturalSplineRefusesAbscissaeThatDoNotAscend) {
    struct Case {
        const char* name;
        std::vector<double> xa;
        int code;
    };
    const Case cases[] = {
        {"two equal in the middle", {0, 1, 1, 2}, MathErrIdenticalX},
        {"two equal at the end", {0, 1, 2, 2}, MathErrIdenticalX},
        {"descending", {0, 2, 1, 3}, MathErrIdenticalX},
        {"two equal points only", {1, 1}, MathErrIdenticalX},
        {"a single point", {1}, MathErrTooFewData},
    };
    const std::vector<double> ya{1, 2, 3, 4};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        markLastError();
        EXPECT_EQ(_slope(c.xa.data(), ya.data(), static_cast<int>(c.xa.size())), nullptr);
        EXPECT_EQ(mathLastError(), c.code);
        EXPECT_EQ(blocksMadeSinceSetUp(), 0u);
    }
}

} // namespace
