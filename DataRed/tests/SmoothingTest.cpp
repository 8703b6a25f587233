/*
 * Checks spectrum smoothing, differentiation and integration at two levels: the plain functions on
 * vectors of counts, and the same operations called through ISpectrumDataset. The dataset tests
 * follow one path: datasetWith builds a source, an operation fills an empty ComPtr, and the
 * counts, history or error text that come back are compared with expected values. Several tests
 * also check that the source keeps its counts and history, since an operation hands back a new
 * dataset. For chained steps, apply feeds the result of one operation into the next, which lets
 * the tests show that a result carries more than its rounded counts.
 */
#include "DataRed/numeric/Smoothing.h"

#include "DataRed/tests/ServerFixture.h"
#include "DataRed/tests/SpectrumTestSupport.h"

#include <gtest/gtest.h>
#include <string>

namespace mirl::testing {
namespace {

// Google Test builds a new fixture object for each TEST_F, so m_engine lives just as long as one
// test. The TEST cases on the plain functions do without it.
class SmoothingTest : public ServerTest {
    EngineInProcess m_engine; // Clone finds the engine through CoCreateInstance
};

std::string historyOf(ISpectrumDataset* dataset) {
    BSTR text = nullptr;
    com::check(dataset->get_History(&text));
    // attach takes over the BSTR that the getter hands to its caller, so it is freed here. The
    // temporary Bstr lives to the end of the full expression, which keeps the view valid while
    // toUtf8 reads it.
    return com::toUtf8(com::Bstr::attach(text).view());
}

// Counts of a polynomial in the channel index.
std::vector<LONG> polynomial(int n, double a0, double a1, double a2, double a3) {
    std::vector<LONG> counts(static_cast<std::size_t>(n));
    // Horner's scheme in double, then a cast that drops any fraction. With the whole coefficients
    // used here nothing is lost: {500, 7, -3, 0} at i = 2 gives 500 + 2 * (7 + 2 * -3) = 502.
    for (int i = 0; i < n; ++i)
        counts[std::size_t(i)] = LONG(a0 + i * (a1 + i * (a2 + i * a3)));
    return counts;
}

// A half-width of n gives weights that rise from 1 to n + 1 and fall back to 1, with the sum (n +
// 1) squared; a half is added before truncation. In the first case channel 0 is (0 + 2 * 0 + 10) /
// 4 = 2.5, which gives 3, and the middle is 20 / 4 = 5.
TEST(SmoothingAlgorithms, TriangularSmoothMatchesHandComputedSums) {
    struct Case {
        std::vector<int32_t> counts;
        int n;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {{0, 10, 0}, 1, {3, 5, 3}},             // ends take the centre for the missing neighbour
        {{4, 8, 0, 0, 12}, 2, {4, 4, 4, 4, 8}}, // 40/9, 40/9, 32/9, 32/9, 72/9 (+ 0.5, truncated)
        {{-10, -10, -10}, 1, {-9, -9, -9}},     // -10 + 0.5 truncates toward zero
        {{-3, 0, 7}, 0, {-2, 0, 7}},            // no smoothing: only the half is added
        {{6, 6, 6}, 1000000, {6, 6, 6}},        // a window far wider than the spectrum
        {{2000000000, 2000000000}, 1, {2000000000, 2000000000}}, // beyond a 32-bit sum
    };
    for (const auto& c : cases)
        EXPECT_EQ(TriangularSmooth(c.counts, c.n), c.expected) << c.n;
}

// The filter reproduces a polynomial of order up to four; its result is truncated toward zero,
// so a value a rounding error short of the whole count may come out one step toward zero.
TEST(SmoothingAlgorithms, PolynomialSmoothKeepsQuadraticsAndCubicsInTheInterior) {
    struct Case {
        double a0, a1, a2, a3;
    };
    const Case cases[] = {{500, 7, -3, 0}, {100000, -250, 40, -1}, {-2000, 3, 0, 1}};
    for (const int m : {4, 6}) {
        for (const auto& c : cases) {
            const auto counts = polynomial(40, c.a0, c.a1, c.a2, c.a3);
            const auto smoothed = PolynomialSmooth(counts, m);
            // The first and last m channels are skipped because the window of 2m + 1 channels does
            // not fit around them. With 40 channels and m = 6 the loop checks 6 to 33.
            for (std::size_t i = std::size_t(m); i + std::size_t(m) < counts.size(); ++i) {
                // One count nearer zero, whatever the sign: 502 gives 501, -2000 gives -1999, and
                // 0 stays 0.
                const int32_t towardZero = counts[i] - (counts[i] > 0) + (counts[i] < 0);
                EXPECT_TRUE(smoothed[i] == counts[i] || smoothed[i] == towardZero)
                    << "m " << m << " a0 " << c.a0 << " at " << i << ": " << smoothed[i] << " for "
                    << counts[i];
            }
        }
    }
}

// The derivative is per channel and takes no step size. Each count is 4 above that of the next
// channel, which lies one step lower in energy, so the slope with rising energy is +4. The
// channels at both ends get a value as well.
TEST(SmoothingAlgorithms, DerivativeAndIntegralOfSimpleShapes) {
    // Channel 0 is the highest binding energy; both run with respect to rising energy.
    EXPECT_EQ(DerivativeCounts({1000, 996, 992, 988, 984, 980}),
              (std::vector<int32_t>{4, 4, 4, 4, 4, 4})); // 4 + 0.5, truncated
    // The sum starts with 0 at the last channel and grows toward channel 0, where seven steps of 2
    // make 14. Six counts are enough for a derivative but not for an integral, as the throw below
    // shows.
    EXPECT_EQ(IntegralCounts({2, 2, 2, 2, 2, 2, 2, 2}),
              (std::vector<int32_t>{14, 12, 10, 8, 6, 4, 2, 0})); // zero at the lowest energy
    EXPECT_THROW(IntegralCounts({1, 2, 3, 4, 5, 6}), Exception);
}

TEST_F(SmoothingTest, SmoothReturnsANewSpectrumWithItsHistory) {
    struct Case {
        EnumSmoothType type;
        LONG numPoints;
        std::vector<LONG> counts;
        std::vector<LONG> expected;
        const char* history;
    };
    const std::vector<LONG> zeros(12, 0);
    // The history text holds numPoints as passed: 4, for a polynomial window that covers 2 * 4 + 1
    // = 9 of the 12 channels. With 0 points the added half is cut off again, so whole positive
    // counts come back unchanged.
    const Case cases[] = {
        {SmthNormal, 1, {0, 10, 0}, {3, 5, 3}, "Smoothed(raw, 1 point)"},
        {SmthNormal, 0, {1, 2, 3}, {1, 2, 3}, "Smoothed(raw, 0 point)"},
        {SmthSavitskyGolay, 4, zeros, zeros, "PolynomialSmoothed(raw, 4 pt interval, 4 order)"},
    };
    for (const auto& c : cases) {
        auto source = datasetWith(c.counts);
        com::ComPtr<ISpectrumDataset> result;
        ASSERT_EQ(source->Smooth(c.type, c.numPoints, result.put()), S_OK) << c.history;
        EXPECT_EQ(countsOf(result.get()), c.expected) << c.history;
        EXPECT_EQ(historyOf(result.get()), c.history);
        EXPECT_EQ(countsOf(source.get()), c.counts) << c.history;
        EXPECT_EQ(historyOf(source.get()), "raw");
    }
}

// There are two kinds of refusal. An unknown type, a negative number of points or a null result
// pointer comes back as a plain HRESULT, while a polynomial half-width of 3, below the order of 4,
// comes back as DISP_E_EXCEPTION with a text in the error info.
TEST_F(SmoothingTest, SmoothRefusesBadArguments) {
    auto source = datasetWith(std::vector<LONG>(12, 5));
    com::ComPtr<ISpectrumDataset> result;
    EXPECT_EQ(source->Smooth(EnumSmoothType(2), 1, result.put()), E_INVALIDARG);
    EXPECT_EQ(source->Smooth(SmthNormal, -1, result.put()), E_INVALIDARG);
    EXPECT_EQ(source->Smooth(SmthNormal, 1, nullptr), E_POINTER);
    EXPECT_EQ(source->Smooth(SmthSavitskyGolay, 3, result.put()), DISP_E_EXCEPTION);
    EXPECT_EQ(com::takeErrorInfo().description, "GenerateSVG_Vector: invalid arguments");
}

// The polynomial window spans 2m + 1 channels; one wider than the spectrum is refused before any
// weight is made (the largest half-width would otherwise run for minutes).
TEST_F(SmoothingTest, PolynomialWindowWiderThanTheSpectrumIsRefused) {
    struct Case {
        std::size_t npts;
        LONG numPoints;
        std::string message; // empty: the smoothing succeeds
    };
    // The limit is exact: a half-width of 6 needs 13 channels, so 13 pass and 12 fail. The largest
    // LONG gives a width of 4294967295, which overflows a signed 32-bit number. The last case
    // breaks both rules, 3 < 4 and 7 > 3, and the half-width check wins.
    const Case cases[] = {
        {13, 6, ""},
        {12, 6, "Smooth: the 13 point interval is wider than the spectrum of 12 points"},
        {9, 4, ""},
        {8, 4, "Smooth: the 9 point interval is wider than the spectrum of 8 points"},
        {12, 2147483647,
         "Smooth: the 4294967295 point interval is wider than the spectrum of 12 points"},
        {3, 3, "GenerateSVG_Vector: invalid arguments"}, // a half-width below the order first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.npts) + " channels, " + std::to_string(c.numPoints));
        const std::vector<LONG> counts(c.npts, 40);
        auto source = datasetWith(counts);
        com::ComPtr<ISpectrumDataset> result;
        const HRESULT hr = source->Smooth(SmthSavitskyGolay, c.numPoints, result.put());
        if (c.message.empty()) {
            EXPECT_EQ(hr, S_OK);
            continue;
        }
        EXPECT_EQ(hr, DISP_E_EXCEPTION);
        EXPECT_EQ(com::takeErrorInfo().description, c.message);
        EXPECT_FALSE(result);
        EXPECT_EQ(countsOf(source.get()), counts);
    }
}

TEST_F(SmoothingTest, DifferentiateAndIntegrateRefuseShortSpectra) {
    struct Case {
        std::size_t npts;
        bool integrate;
        const char* message;
    };
    // An integral has two limits: with four points the text names five as the minimum, with six it
    // names seven. The texts are compared letter for letter.
    const Case cases[] = {
        {4, false, "Derivative calculation requires a spectrum of at least five data points"},
        {4, true, "Ingegral calculation requires a spectrum of at least five data points"},
        {6, true, "Integral calculation requires a spectrum of at least seven data points"},
    };
    for (const auto& c : cases) {
        auto source = datasetWith(std::vector<LONG>(c.npts, 3));
        com::ComPtr<ISpectrumDataset> result;
        const HRESULT hr =
            c.integrate ? source->Integrate(result.put()) : source->Differentiate(result.put());
        EXPECT_EQ(hr, DISP_E_EXCEPTION) << c.message;
        EXPECT_EQ(com::takeErrorInfo().description, c.message);
    }
    // Eight points satisfy both length limits, so the null pointer alone causes E_POINTER.
    auto source = datasetWith(std::vector<LONG>(8, 3));
    EXPECT_EQ(source->Differentiate(nullptr), E_POINTER);
    EXPECT_EQ(source->Integrate(nullptr), E_POINTER);
}

// Applies the steps in order: 'I' integrates, 'D' differentiates.
com::ComPtr<ISpectrumDataset> apply(com::ComPtr<ISpectrumDataset> dataset,
                                    const std::string& steps) {
    // Each step needs its own empty next; the assignment then drops this function's reference to
    // the dataset before it. The parameter came in by value, so the caller's pointer still refers
    // to the source.
    for (const char step : steps) {
        com::ComPtr<ISpectrumDataset> next;
        com::check(step == 'I' ? dataset->Integrate(next.put())
                               : dataset->Differentiate(next.put()));
        dataset = next;
    }
    return dataset;
}

// The history grows with every step even when the counts return to their start, so "ID" gives the
// raw counts under a name with two levels.
TEST_F(SmoothingTest, DerivativeAndIntegralUndoEachOtherExactly) {
    const std::vector<LONG> counts{120, 340, 977, 2051, 1890, 801, 333, 150, 97, 64, 60, 58};
    // Made from a separate dataset, so nothing that a longer chain keeps can affect the expected
    // value of "DID".
    const std::vector<LONG> derivative = countsOf(apply(datasetWith(counts), "D").get());
    struct Case {
        const char* steps;
        std::vector<LONG> expected;
        const char* history;
    };
    const Case cases[] = {
        {"ID", counts, "DerivativeOf(IntegralOf(raw))"},
        {"DI", counts, "IntegralOf(DerivativeOf(raw))"},
        {"IIDD", counts, "DerivativeOf(DerivativeOf(IntegralOf(IntegralOf(raw))))"},
        {"DDII", counts, "IntegralOf(IntegralOf(DerivativeOf(DerivativeOf(raw))))"},
        {"DID", derivative, "DerivativeOf(IntegralOf(DerivativeOf(raw)))"},
    };
    for (const auto& c : cases) {
        auto source = datasetWith(counts);
        auto result = apply(source, c.steps);
        EXPECT_EQ(countsOf(result.get()), c.expected) << c.steps;
        EXPECT_EQ(historyOf(result.get()), c.history);
        EXPECT_EQ(countsOf(source.get()), counts) << c.steps;
        EXPECT_EQ(historyOf(source.get()), "raw");
    }
}

TEST_F(SmoothingTest, CloneDropsTheStacks) {
    const std::vector<LONG> counts{5, 9, 14, 30, 12, 7, 6, 5, 5};
    auto integral = apply(datasetWith(counts), "I");
    com::ComPtr<ISpectrumDataset> copy;
    com::check(integral->Clone(copy.put()));
    // The integral itself still leads back to the exact counts in one step. This is the control
    // for the clone below, which has the same counts as the integral but not what lies behind
    // them.
    EXPECT_EQ(countsOf(apply(integral, "D").get()), counts);
    // The clone's derivative is computed afresh from the rounded integral.
    EXPECT_NE(countsOf(apply(copy, "D").get()), counts);
}

TEST_F(SmoothingTest, DerivativeStartsFromInitialProperties) {
    auto source = datasetWith({1000, 996, 992, 988, 984, 980});
    com::check(source->put_BEShift(2.5));
    com::check(source->put_XShift(1.0));
    com::check(source->put_YScale(3.0));
    com::check(source->put_IsTemp(VARIANT_FALSE));
    auto result = apply(source, "D");
    // The start values differ from the expected ones, so a getter that writes nothing cannot pass.
    double beShift = -1, xShift = -1, yScale = -1, lowBe = -1, dBe = -1;
    VARIANT_BOOL isTemp = VARIANT_FALSE;
    com::check(result->get_BEShift(&beShift));
    com::check(result->get_XShift(&xShift));
    com::check(result->get_YScale(&yScale));
    com::check(result->get_IsTemp(&isTemp));
    com::check(result->get_LowBe(&lowBe));
    com::check(result->get_DBe(&dBe));
    // The shifts, the scale and IsTemp are back at their initial values, while the energy axis is
    // taken from the source. The YScale of 3 does not enter the counts either: the slope stays 4,
    // not 12.
    EXPECT_EQ(beShift, 0.0);
    EXPECT_EQ(xShift, 0.0);
    EXPECT_EQ(yScale, 1.0);
    EXPECT_EQ(isTemp, VARIANT_TRUE);
    EXPECT_EQ(lowBe, 100.0);
    EXPECT_EQ(dBe, 0.5);
    EXPECT_EQ(countsOf(result.get()), (std::vector<LONG>{4, 4, 4, 4, 4, 4}));
}

} // namespace
} // namespace mirl::testing
