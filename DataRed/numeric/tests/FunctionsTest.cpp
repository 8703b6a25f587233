/*
 * Pins the numeric results, the refusals and the untouched outputs of the spectrum and text
 * routines. Most tests run a table of inputs with expected values that can be worked out by hand,
 * and name the failing row in the message. Outputs are often preset to a marker value, so that a
 * result never written, or one written despite a refusal, shows up. The library's print and exit
 * switches are state shared by the whole program, so the tests that touch them depend on what ran
 * before.
 */
#include "DataRed/numeric/functions.h"

#include "common/Exception.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace numeric;

// ---- Module ----

TEST(Functions, LoadingTheModuleTurnsTheLibrarySwitchesOff) {
    // The test stands first in the suite, before any SplineResample call of the suite has turned
    // the switches off, so in the default order it sees the state left by loading.
    EXPECT_FALSE(mathErrorPrints());
    EXPECT_FALSE(mathErrorExits());
}

// ---- Savitzky-Golay weights ----

TEST(Functions, SmoothingWeightsMatchPublishedTables) {
    struct Case {
        int m;
        int order;
        std::vector<double> numerators;
        double denominator;
    };
    // In each row the numerators add up to the denominator, as in -3 + 12 + 17 + 12 - 3 = 35, so
    // that smoothing keeps a constant level.
    const Case cases[] = {
        {2, 2, {-3, 12, 17, 12, -3}, 35},
        {3, 2, {-2, 3, 6, 7, 6, 3, -2}, 21},
        {3, 3, {-2, 3, 6, 7, 6, 3, -2}, 21}, // an odd order smooths as the even one below it
        {4, 2, {-21, 14, 39, 54, 59, 54, 39, 14, -21}, 231},
        {4, 4, {15, -55, 30, 135, 179, 135, 30, -55, 15}, 429},
        {5, 4, {18, -45, -10, 60, 120, 143, 120, 60, -10, -45, 18}, 429},
        {5, 5, {18, -45, -10, 60, 120, 143, 120, 60, -10, -45, 18}, 429},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "m " << c.m << ", order " << c.order);
        std::vector<double> weights{99.0}; // emptied first
        GenerateSVG_Vector(c.m, c.order, weights);
        ASSERT_EQ(weights.size(), c.numerators.size());
        for (std::size_t i = 0; i < weights.size(); ++i)
            EXPECT_NEAR(weights[i], c.numerators[i] / c.denominator, 1e-12) << i;
    }
}

TEST(Functions, SmoothingWeightsOfHalfWidthFourSumToOneAndAreSymmetric) {
    std::vector<double> weights;
    GenerateSVG_Vector(4, 4, weights);
    ASSERT_EQ(weights.size(), 9u);
    double sum = 0;
    for (double w : weights)
        sum += w;
    EXPECT_NEAR(sum, 1.0, 1e-12);
    // ApplySymmetricKernel reads only the upper half of the weights, so it relies on this
    // symmetry. Weight 4 is the centre and has no partner.
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(weights[i], weights[8 - i], 1e-13) << i;
}

TEST(Functions, SmoothingWeightsRefuseHalfWidthBelowOrderAndOrderBelowTwo) {
    struct Case {
        int m;
        int order;
    };
    // The rows with m = 5 fail on the order alone, and the others on a half width below the order.
    const Case cases[] = {{3, 4}, {5, 1}, {5, 0}, {1, 2}, {0, 2}};
    for (const Case& c : cases) {
        std::vector<double> weights{1.0, 2.0};
        // A try block is used instead of EXPECT_THROW so that the message can be compared too.
        try {
            GenerateSVG_Vector(c.m, c.order, weights);
            ADD_FAILURE() << "no exception for m " << c.m << ", order " << c.order;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "GenerateSVG_Vector: invalid arguments");
        }
        EXPECT_EQ(weights, (std::vector<double>{1.0, 2.0})) << "output left alone";
    }
}

TEST(Functions, SumOfPowersOverTheSymmetricRange) {
    struct Case {
        int m;
        int p;
        double sum;
    };
    // Odd powers cancel between -k and k. Even ones double: m = 4, p = 2 gives 2 * (1 + 4 + 9 +
    // 16) = 60. For m = 0 only k = 0 is left, which counts as 1 for p = 0. These sums are small
    // whole numbers, so exact comparison is possible.
    const Case cases[] = {{4, 0, 9},   {4, 1, 0},   {4, 2, 60}, {3, 3, 0},
                          {3, 4, 196}, {2, 6, 130}, {0, 0, 1},  {0, 2, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(SumOfPowers(c.m, c.p), c.sum) << c.m << ", " << c.p;
}

// ---- Symmetric kernel ----

std::vector<int32_t> applyKernel(const std::vector<int32_t>& src,
                                 const std::vector<double>& weights) {
    // The filler makes a point that the kernel leaves unwritten stand out. A separate vector is
    // needed because source and destination must not overlap.
    std::vector<int32_t> dst(src.size(), -12345);
    ApplySymmetricKernel(src.data(), dst.data(), static_cast<int>(src.size()), weights);
    return dst;
}

TEST(Functions, KernelReproducesAConstantSpectrumAtEveryPointIncludingTheEnds) {
    const std::vector<int32_t> flat(7, 500);
    // These weights are exact binary fractions that sum to 1, so truncation cannot lose a count:
    // 0.5 * 500 + 0.25 * (500 + 500) = 500.
    EXPECT_EQ(applyKernel(flat, {0.25, 0.5, 0.25}), flat);
    EXPECT_EQ(applyKernel(flat, {0.0625, 0.25, 0.375, 0.25, 0.0625}), flat);
    std::vector<double> sg;
    GenerateSVG_Vector(4, 4, sg);
    for (int32_t v : applyKernel(std::vector<int32_t>(12, 1000), sg)) {
        EXPECT_GE(v, 999); // the weights sum to 1 up to rounding; the result is truncated
        EXPECT_LE(v, 1000);
    }
}

TEST(Functions, KernelReplacesMissingNeighboursByTheCentrePoint) {
    // Weights 0, 0, 1: each result is the sum of its two neighbours.
    EXPECT_EQ(applyKernel({1, 10, 100}, {0, 0, 1}), (std::vector<int32_t>{11, 101, 110}));
    // With five weights only the neighbours two places away count. Point 1 has none on its left,
    // so it takes its own 10 plus 1000, giving 1010.
    EXPECT_EQ(applyKernel({1, 10, 100, 1000, 10000}, {0, 0, 0, 0, 1}),
              (std::vector<int32_t>{101, 1010, 10001, 1010, 10100}));
}

TEST(Functions, KernelReadsOnlyTheUpperHalfOfTheWeights) {
    // The leading 5 has no effect: the result is the one that weights 0, 0, 1 give.
    EXPECT_EQ(applyKernel({1, 10, 100}, {5, 0, 1}), (std::vector<int32_t>{11, 101, 110}));
    // The first point is 2 + 0.5 * (4 + 2) = 5, its own value standing in for the missing
    // neighbour; the -7 is not read.
    EXPECT_EQ(applyKernel({2, 4, 6}, {-7, 1, 0.5}), (std::vector<int32_t>{5, 8, 11}));
}

TEST(Functions, KernelTruncatesTheWeightedSumTowardZero) {
    struct Case {
        int32_t count;
        double weight;
        int32_t expected;
    };
    // A single weight has no neighbours to add, so the result is just count times weight. The
    // product -7.9 must give -7, where rounding down would give -8.
    const Case cases[] = {{1, 7.9, 7}, {-1, 7.9, -7}, {10, 0.25, 2}, {-10, 0.25, -2}, {3, 1.0, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(applyKernel({c.count}, {c.weight}).front(), c.expected)
            << c.count << " * " << c.weight;
}

TEST(Functions, KernelRefusesMissingWeights) {
    const int32_t src[] = {1};
    int32_t dst[] = {0};
    EXPECT_THROW(ApplySymmetricKernel(src, dst, 1, {}), Exception);
    EXPECT_THROW(ApplySymmetricKernel(nullptr, dst, 1, {1.0}), Exception);
}

// ---- Spline resampling ----

TEST(Functions, ResamplingFillsTheOutputFromItsEnd) {
    // A straight line is its own natural spline.
    const std::vector<double> xa{0, 1, 2, 3, 4};
    const std::vector<double> ya{10, 20, 30, 40, 50};
    std::vector<int32_t> out(4, 0);
    // The samples at 0.5, 1.5, 2.5 and 3.5 are 15, 25, 35 and 45 and are stored from the last
    // element back. The half added before truncation does not change whole values.
    SplineResample(xa.data(), ya.data(), 5, 0.5, 1.0, 4, out.data(), 1.0);
    EXPECT_EQ(out, (std::vector<int32_t>{45, 35, 25, 15}));
}

TEST(Functions, ResamplingScalesAndRoundsByAddingOneHalf) {
    struct Case {
        double level;
        double scale;
        int32_t expected;
    };
    // Adding one half and truncating toward zero is not rounding to nearest for negative values:
    // -1.6 becomes -1.1 and then -1, not -2. The scale is applied before the half: 10.2 * 2 + 0.5
    // = 20.9 gives 20, and 10.3 * 2 + 0.5 = 21.1 gives 21.
    const Case cases[] = {{1.4, 1, 1},   {1.5, 1, 2},   {-1.6, 1, -1}, {-0.4, 1, 0},
                          {-7.9, 1, -7}, {10.2, 2, 20}, {10.3, 2, 21}};
    const std::vector<double> xa{0, 1, 2, 3};
    for (const Case& c : cases) {
        // The spline through equal ordinates is constant, so the three samples all have the value
        // of the level.
        const std::vector<double> ya(4, c.level);
        std::vector<int32_t> out(3, 0);
        SplineResample(xa.data(), ya.data(), 4, 0.25, 1.0, 3, out.data(), c.scale);
        EXPECT_EQ(out, std::vector<int32_t>(3, c.expected)) << c.level << " * " << c.scale;
    }
}

TEST(Functions, ResamplingFollowsTheNaturalSpline) {
    // The hand-computed spline through (0,0) (1,1) (2,0) (3,1) is 0.75, 0.5, 0.25 at 0.5, 1.5,
    // 2.5; scaled by 4 these are 3, 2, 1.
    const std::vector<double> xa{0, 1, 2, 3};
    // Joining the points by straight lines would give 0.5 at each sample, and so 2, 2, 2 after
    // scaling; the different values show that the curvature is used.
    const std::vector<double> ya{0, 1, 0, 1};
    std::vector<int32_t> out(3, 0);
    SplineResample(xa.data(), ya.data(), 4, 0.5, 1.0, 3, out.data(), 4.0);
    EXPECT_EQ(out, (std::vector<int32_t>{1, 2, 3}));
}

TEST(Functions, ResamplingWithEqualAbscissaeQuotesTheLibraryMessage) {
    const std::vector<double> xa{0, 1, 1, 2};
    const std::vector<double> ya{1, 2, 3, 4};
    std::vector<int32_t> out(3, 7);
    // Both switches are turned on so that the call has something to undo. If it left them on, the
    // library could print its message or end the test program instead of letting the exception
    // through.
    setMathErrorPrint(true);
    setMathErrorExit(true);
    testing::internal::CaptureStderr();
    try {
        SplineResample(xa.data(), ya.data(), 4, 0.0, 0.5, 3, out.data(), 1.0);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(),
                     "Error interpolating spectrum: The input table has two identical x values");
    }
    // Reading the captured text also ends the capture, so it stands after the try block, where it
    // is reached with or without an exception.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the switches are turned off first";
    EXPECT_FALSE(mathErrorPrints());
    EXPECT_FALSE(mathErrorExits());
    // The spline is built before the first sample is stored, so a failure leaves the output as it
    // was.
    EXPECT_EQ(out, std::vector<int32_t>(3, 7));
}

TEST(Functions, ResamplingWithASinglePointIsRefused) {
    const double xa[] = {1};
    const double ya[] = {2};
    int32_t out[2] = {};
    try {
        // One abscissa cannot break the ascending order, so it is the length of the table that is
        // refused here.
        SplineResample(xa, ya, 1, 0.0, 1.0, 2, out, 1.0);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Error interpolating spectrum: Not enough input data, the input "
                               "array must be longer");
    }
}

// ---- Peak-search kernel ----

TEST(Functions, PeakKernelWeightsByOffset) {
    const float expected[] = {1, 3, 6, 5, 0, -9, -12, -9, 0, 5, 6, 3, 1};
    for (int j = 0; j < 13; ++j) {
        std::vector<float> impulse(13, 0.0f);
        // With a single 1 in the input the sum reduces to the weight at that position. Centre 6
        // makes the kernel read exactly the 13 entries 0 to 12.
        impulse[static_cast<std::size_t>(j)] = 1.0f;
        EXPECT_EQ(PeakSearchKernel(impulse.data(), 6), expected[j]) << "offset " << j - 6;
    }
}

TEST(Functions, PeakKernelIsZeroOnConstantsAndStraightLines) {
    std::vector<float> flat(20, 1234.5f);
    std::vector<float> line;
    for (int k = 0; k < 20; ++k)
        line.push_back(3.0f * k - 7.0f);
    // With 20 points, 6 to 13 is the full range of centres for which the kernel stays inside the
    // array. The weights add up to 12 - 12 = 0, which removes a constant, and their symmetry
    // removes a slope.
    for (int i = 6; i <= 13; ++i) {
        EXPECT_EQ(PeakSearchKernel(flat.data(), i), 0.0f) << i;
        EXPECT_EQ(PeakSearchKernel(line.data(), i), 0.0f) << i;
    }
}

TEST(Functions, PeakKernelIsNegativeWhereCountsCurveDownward) {
    // On y = -(k - c)^2 the kernel gives -2 * (36 + 3 * 25 + 6 * 16 + 5 * 9 - 9) = -486.
    std::vector<float> dome;
    for (int k = 0; k < 20; ++k)
        dome.push_back(static_cast<float>(-(k - 9) * (k - 9)));
    // The result is the same at every centre, since moving the dome only adds a constant and a
    // slope, which the kernel cancels.
    for (int i = 6; i <= 13; ++i)
        EXPECT_EQ(PeakSearchKernel(dome.data(), i), -486.0f) << i;
}

// ---- Timestamps ----

TEST(Functions, TimestampsGiveOleDates) {
    struct Case {
        const char* text;
        double date;
    };
    // Day 0 is 30 December 1899, and the fraction is the time of day. Before day 0 the fraction
    // still counts forward in time but is written away from zero, so 06:00 on 29 December is
    // -1.25, not -0.75.
    const Case cases[] = {
        {"Wed Jan 02 02:03:55 1980", 29222.086053},
        {"Wed jan 02 02:03:55 1980", 29222.086053},
        {"Wed JAN 2 2:3:55 1980", 29222.086053},
        {"  Wed   Jan  02   02:03:55   1980", 29222.086053},
        {"Wed 1/2/1980", 29222.0},
        {"Wed 01/02/1980 ignored", 29222.0},
        {"Sat Dec 30 00:00:00 1899", 0.0},
        {"Mon Jan 01 12:00:00 1900", 2.5},
        {"Fri Dec 29 06:00:00 1899", -1.25},
        {"Sat Jan 01 00:00:00 2000", 36526.0},
        {"Tue Feb 29 18:00:00 2000", 36585.75},
        {"Thu Dec 31 23:59:59 9999", 2958465.0 + 86399.0 / 86400.0},
    };
    for (const Case& c : cases) {
        // The start value lies far from the expected dates, so a call that returns true without
        // storing a date fails, also in the row that expects 0.
        DATE date = -1e9;
        ASSERT_TRUE(ParseTimestamp(c.text, &date)) << c.text;
        EXPECT_NEAR(date, c.date, 1e-6) << c.text;
    }
}

TEST(Functions, TimestampOfTheDosFilesHasItsSecondsExactly) {
    DATE date;
    ASSERT_TRUE(ParseTimestamp("Wed Jan 02 02:03:55 1980", &date));
    // The table above allows 1e-6 day, nearly a tenth of a second; this comparison allows only the
    // last few bits of the double. The time is 7435 seconds.
    EXPECT_DOUBLE_EQ(date, 29222.0 + (2 * 3600 + 3 * 60 + 55) / 86400.0);
}

TEST(Functions, TimestampsOfOtherShapesAreRefused) {
    const char* const texts[] = {
        "Wed Foo 02 02:03:55 1980", // no such month
        "Wed Jan 02 02:03:55",      // no year
        "Wed Jan 02 02:03",         // no second
        "Wed Jan 00 02:03:55 1980", // day 0
        "Wed Jan xx 02:03:55 1980", // day not a number
        "Wed Jan 02 02:03:55 0",    // year 0
        "Wed Feb 30 02:03:55 1980", // no such day
        "Wed Jan 02 25:03:55 1980", // no such hour
        "Wed Jan 02 02:60:55 1980", // no such minute
        "Wed Jan 32 02:03:55 1980",
        "Wed 1/2",
        "Wed 13/2/1980",
        "Wed 1/2/80", // years before 100 are not OLE dates here
        "Wed 1-2-1980",
        "Wed 1/2/99999",
        "Wed",
        "",
        "   ",
    };
    for (const char* text : texts) {
        // The marker must survive each refusal, so a parser may store the date only after the
        // whole text has been accepted.
        DATE date = 123.0;
        EXPECT_FALSE(ParseTimestamp(text, &date)) << '"' << text << '"';
        EXPECT_EQ(date, 123.0) << "left alone for \"" << text << '"';
    }
    DATE date;
    EXPECT_FALSE(ParseTimestamp(nullptr, &date));
    EXPECT_FALSE(ParseTimestamp("Wed Jan 02 02:03:55 1980", nullptr));
}

TEST(Functions, MonthNamesInAnyCase) {
    struct Case {
        const char* text;
        int month;
    };
    // The whole text must match: a longer name, a shorter one or a leading blank gives 0, which
    // callers can tell from a month because months start at 1.
    const Case cases[] = {{"Jan", 1},  {"feb", 2},  {"MAR", 3},     {"Apr", 4}, {"May", 5},
                          {"Jun", 6},  {"Jul", 7},  {"aUg", 8},     {"Sep", 9}, {"Oct", 10},
                          {"Nov", 11}, {"Dec", 12}, {"January", 0}, {"Ja", 0},  {"", 0},
                          {" Jan", 0}, {nullptr, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(MonthFromName(c.text), c.month) << (c.text ? c.text : "(null)");
}

// ---- Element and orbital tables ----

TEST(Functions, ElementSymbolsByAtomicNumber) {
    struct Case {
        int z;
        const char* symbol;
    };
    // An empty symbol does not tell atomic number 0 from one outside the table. Number 91 has the
    // placeholder Xx, which differs from the empty result.
    const Case cases[] = {{0, ""},    {1, "H"},   {2, "He"},  {6, "C"},   {8, "O"},
                          {14, "Si"}, {26, "Fe"}, {29, "Cu"}, {43, "Tc"}, {47, "Ag"},
                          {54, "Xe"}, {61, "Pm"}, {79, "Au"}, {82, "Pb"}, {89, "Ac"},
                          {90, "Th"}, {91, "Xx"}, {92, "U"},  {93, ""},   {-1, ""}};
    for (const Case& c : cases)
        EXPECT_STREQ(ElementSymbol(c.z), c.symbol) << c.z;
}

TEST(Functions, ElementSymbolsOneToNinetyFollowThePeriodicTable) {
    // The list ends at 90 because the table's entry for 91 is not the element's own symbol.
    std::istringstream table(
        "H He Li Be B C N O F Ne Na Mg Al Si P S Cl Ar K Ca Sc Ti V Cr Mn Fe Co Ni Cu Zn Ga Ge "
        "As Se Br Kr Rb Sr Y Zr Nb Mo Tc Ru Rh Pd Ag Cd In Sn Sb Te I Xe Cs Ba La Ce Pr Nd Pm Sm "
        "Eu Gd Tb Dy Ho Er Tm Yb Lu Hf Ta W Re Os Ir Pt Au Hg Tl Pb Bi Po At Rn Fr Ra Ac Th");
    std::string symbol;
    int z = 0;
    while (table >> symbol)
        EXPECT_EQ(ElementSymbol(++z), symbol) << z;
    // Without this count a shortened list would pass, as the loop checks only the symbols it
    // reads.
    EXPECT_EQ(z, 90);
}

TEST(Functions, OrbitalNamesByCode) {
    // The position in the array is the orbital code. Code 1 is "a", so "1s" is code 2, "2p3" code
    // 6 and "3d5" code 13.
    const char* const names[] = {"",    "a",   "1s",  "2s",  "2p",  "2p1", "2p3", "3s",  "3p",
                                 "3p1", "3p3", "3d",  "3d3", "3d5", "4s",  "4p",  "4p1", "4p3",
                                 "4d",  "4d3", "4d5", "4f",  "4f5", "4f7", "5s",  "5p",  "5p1",
                                 "5p3", "5d",  "5d3", "5d5", "6s",  "6p",  "6p1", "6p3"};
    for (int i = 0; i < 35; ++i)
        EXPECT_STREQ(OrbitalName(i), names[i]) << i;
    EXPECT_STREQ(OrbitalName(35), "");
    EXPECT_STREQ(OrbitalName(-1), "");
}

TEST(Functions, ElementAndOrbitalMakeTheChemicalIdentifier) {
    // Neither table adds a blank, so the caller puts one between the symbol and the orbital.
    EXPECT_EQ(std::string(ElementSymbol(29)) + " " + OrbitalName(6), "Cu 2p3");
    EXPECT_EQ(std::string(ElementSymbol(6)) + " " + OrbitalName(2), "C 1s");
}

// ---- Integer helpers ----

template <class T>
concept HasLibraryAbs = requires(T v) {
    // The qualified name keeps the C++ library's own abs overloads for reals out of the lookup. A
    // type that the constraint rejects makes the concept false instead of stopping the
    // compilation.
    numeric::abs(v);
};
static_assert(HasLibraryAbs<int32_t>);
static_assert(!HasLibraryAbs<double>, "a real must not be truncated by the integer abs");

TEST(Functions, AbsoluteValueOfIntegers) {
    struct Case {
        int32_t value;
        int32_t expected;
    };
    constexpr int32_t Min = std::numeric_limits<int32_t>::min();
    constexpr int32_t Max = std::numeric_limits<int32_t>::max();
    // The magnitude of Min is 2147483648, one more than Max, so it has no 32-bit result and Min
    // comes back unchanged.
    const Case cases[] = {{5, 5}, {-5, 5}, {0, 0}, {Max, Max}, {-Max, Max}, {Min, Min}};
    for (const Case& c : cases)
        EXPECT_EQ(numeric::abs(c.value), c.expected) << c.value;
}

TEST(Functions, LeadingDecimalIntegerOfAText) {
    struct Case {
        const char* text;
        int32_t value;
    };
    // Conversion stops at the first character that is not a digit, so "0x1A" gives the 0 before
    // the x. Leading zeros do not mean octal. A value beyond 32 bits is held at the nearest limit
    // instead of wrapping.
    const Case cases[] = {{"123", 123},
                          {"  -42abc", -42},
                          {"+7", 7},
                          {"12.9", 12},
                          {"007", 7},
                          {"0x1A", 0},
                          {"abc", 0},
                          {"", 0},
                          {nullptr, 0},
                          {"2147483647", 2147483647},
                          {"99999999999", std::numeric_limits<int32_t>::max()},
                          {"-99999999999", std::numeric_limits<int32_t>::min()}};
    for (const Case& c : cases)
        EXPECT_EQ(numeric::atol(c.text), c.value) << (c.text ? c.text : "(null)");
}

} // namespace
