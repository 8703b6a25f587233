/*
 * Checks adding, subtracting, scaling and background subtraction of spectra, along with the
 * helpers ClipWalk, CombineCounts and SamePhase. Channel 0 holds the highest energy and the last
 * channel lies at LowBe, so two operands are matched by energy and not by index. The dataset tests
 * build their operands with makeSpectrum, whose step is fixed at 0.5 eV, and look at the counts,
 * LowBe and history of the result. An operand whose channels fall between those of the other is
 * resampled first, and operands without a shared channel are refused.
 */
#include "DataRed/numeric/SpectrumArithmetic.h"

#include "DataRed/tests/ServerFixture.h"
#include "DataRed/tests/SpectrumTestSupport.h"

#include <gtest/gtest.h>

namespace mirl::testing {
namespace {

class SpectrumArithmeticTest : public ServerTest {};

com::ComPtr<ISpectrumDataset> makeSpectrum(double lowBe, const std::vector<LONG>& counts,
                                           const char* history) {
    auto array = longArray(counts);
    // array still owns the SAFEARRAY and frees it on return. psa is a second pointer to it, needed
    // because the call takes the address of a SAFEARRAY pointer.
    SAFEARRAY* psa = array.get();
    com::ComPtr<ISpectrumDataset> dataset;
    com::check(createEngine()->CreateSpectrumDataset(
        lowBe, 0.5, LONG(counts.size()), 1, 10, 1, com::Bstr(history).get(), &psa, dataset.put()));
    return dataset;
}

std::string arithmeticHistory(ISpectrumDataset* dataset) {
    BSTR text = nullptr;
    com::check(dataset->get_History(&text));
    return com::toUtf8(com::Bstr::attach(text).view());
}

double lowBeOf(ISpectrumDataset* dataset) {
    double value = 0.0;
    com::check(dataset->get_LowBe(&value));
    return value;
}

std::string arithmeticError() {
    com::ComPtr<IErrorInfo> info;
    // GetErrorInfo also clears the thread's error object, so reading it twice after one failure
    // gives an empty string the second time. It returns S_FALSE when there is no error object.
    if (GetErrorInfo(0, info.put()) != S_OK || !info)
        return {};
    BSTR text = nullptr;
    info->GetDescription(&text);
    return com::toUtf8(com::Bstr::attach(text).view());
}

const std::vector<LONG> countsA{1, 2, 3, 4, 5, 6};       // 102.5 ... 100 eV
const std::vector<LONG> countsB{10, 20, 30, 40, 50, 60}; // 103.5 ... 101 eV

// The overlap runs from 101 to 102.5 eV, four channels: 1, 2, 3, 4 of a against 30, 40, 50, 60 of
// b. For "SumOf(a,b)" the first count is 1 + (30 + 10) * 2 = 81; for "SumOf(b,a)" it is 30 + 1 =
// 31. LowBe becomes 101, the higher of the two.
TEST_F(SpectrumArithmeticTest, AddAndSubtractCombineThePartialOverlap) {
    struct Case {
        bool aFirst;
        bool isAdd;
        std::vector<LONG> expected;
        const char* history;
    };
    // b carries YOffset 10 and YScale 2: as the second operand it adds (count + 10) * 2; as the
    // first its own transform plays no part.
    const Case cases[] = {
        {true, true, {81, 102, 123, 144}, "SumOf(a,b)"},
        {true, false, {-79, -98, -117, -136}, "DifferenceOf(a,b)"},
        {false, true, {31, 42, 53, 64}, "SumOf(b,a)"},
        {false, false, {29, 38, 47, 56}, "DifferenceOf(b,a)"},
    };
    for (const auto& c : cases) {
        EngineInProcess engine;
        auto sa = makeSpectrum(100.0, countsA, "a");
        auto sb = makeSpectrum(101.0, countsB, "b");
        sb->put_YOffset(10.0);
        sb->put_YScale(2.0);
        ISpectrumDataset* first = c.aFirst ? sa.get() : sb.get();
        ISpectrumDataset* second = c.aFirst ? sb.get() : sa.get();
        com::ComPtr<ISpectrumDataset> r;
        ASSERT_EQ(c.isAdd ? first->Add(second, r.put()) : first->Subtract(second, r.put()), S_OK)
            << c.history;
        EXPECT_EQ(countsOf(r.get()), c.expected) << c.history;
        EXPECT_EQ(arithmeticHistory(r.get()), c.history);
        EXPECT_EQ(lowBeOf(r.get()), 101.0) << c.history;
        EXPECT_EQ(countsOf(sa.get()), countsA);
        EXPECT_EQ(countsOf(sb.get()), countsB);
    }
}

// flat lies half a step off the channels of a and covers 100.25 to 102.75 eV. The channel of a at
// 100 eV is below that range, so five channels from 100.5 to 102.5 remain. Since flat holds 100
// everywhere, resampling gives 100 at any energy, and the sums are the counts of a plus 100.
TEST_F(SpectrumArithmeticTest, AnOperandOffTheMeshIsResampledFirst) {
    EngineInProcess engine;
    auto sa = makeSpectrum(100.0, countsA, "a");
    auto flat = makeSpectrum(100.25, std::vector<LONG>(6, 100), "flat");
    com::ComPtr<ISpectrumDataset> r;
    ASSERT_EQ(sa->Add(flat.get(), r.put()), S_OK);
    EXPECT_EQ(countsOf(r.get()), (std::vector<LONG>{101, 102, 103, 104, 105}));
    EXPECT_EQ(lowBeOf(r.get()), 100.5);
    EXPECT_EQ(arithmeticHistory(r.get()), "SumOf(a,ResampledSpectrumOf(flat))");
    EXPECT_EQ(countsOf(flat.get()), std::vector<LONG>(6, 100));
}

TEST_F(SpectrumArithmeticTest, SubtractingASpectrumFromItselfGivesZeros) {
    EngineInProcess engine;
    auto sa = makeSpectrum(100.0, countsA, "a");
    com::ComPtr<ISpectrumDataset> r;
    // The same object serves as both operands. The overlap is then all six channels, so LowBe
    // stays at 100.
    ASSERT_EQ(sa->Subtract(sa.get(), r.put()), S_OK);
    EXPECT_EQ(countsOf(r.get()), std::vector<LONG>(6, 0));
    EXPECT_EQ(lowBeOf(r.get()), 100.0);
}

TEST_F(SpectrumArithmeticTest, SpectraThatOnlyTouchHaveNoOverlap) {
    EngineInProcess engine;
    auto sa = makeSpectrum(100.0, countsA, "a");
    // a covers 100 to 102.5 eV. With 103 the other spectrum begins one step above it, and with 97
    // it ends at 99.5, one step below, so they are neighbours without a common channel.
    for (const double low : {103.0, 97.0}) {
        auto sb = makeSpectrum(low, countsB, "b");
        com::ComPtr<ISpectrumDataset> r;
        EXPECT_EQ(sa->Add(sb.get(), r.put()), DISP_E_EXCEPTION) << low;
        EXPECT_EQ(arithmeticError(),
                  "TSpectrumDatasetImpl::Subtract: spectra must have an area of overlap");
        EXPECT_EQ(sa->Subtract(sb.get(), r.put()), DISP_E_EXCEPTION) << low;
        EXPECT_EQ(arithmeticError(),
                  "TSpectrumDatasetImpl::Subtract: spectra must have an area of overlap");
    }
    com::ComPtr<ISpectrumDataset> r;
    EXPECT_EQ(sa->Add(sa.get(), nullptr), E_POINTER);
}

// A walk names the lowest-energy channel of each operand, its highest index, and runs n channels
// down toward index 0. In {5, 6, 6} index 6 does not exist among six channels, so both tops move
// down by one to 4 and 5, n falls to 5 and lowDropped is 1. Channels cut off at the other end, as
// in {3, 5, 6}, shorten n without counting as dropped.
TEST_F(SpectrumArithmeticTest, WalksAreClippedToChannelsBothOperandsHold) {
    struct Case {
        ChannelWalk walk;
        ChannelWalk expected;
        int64_t lowDropped;
    };
    const Case cases[] = {
        {{5, 5, 6}, {5, 5, 6}, 0},  // inside both
        {{5, 6, 6}, {4, 5, 5}, 1},  // the second's lowest channel lies past its end
        {{3, 5, 6}, {3, 5, 4}, 0},  // the first's highest channels lie before channel 0
        {{7, 7, 3}, {5, 5, 1}, 2},  // both past the end at the low-energy side
        {{-1, 5, 6}, {0, 0, 0}, 6}, // no channel in common
    };
    for (const auto& c : cases) {
        // Starts at a value that no case expects, so a ClipWalk that leaves it unset fails.
        int64_t dropped = -1;
        const ChannelWalk got = ClipWalk(c.walk, 6, 6, dropped);
        EXPECT_EQ(got.firstTop, c.expected.firstTop) << c.walk.firstTop << " " << c.walk.secondTop;
        EXPECT_EQ(got.secondTop, c.expected.secondTop) << c.walk.firstTop;
        EXPECT_EQ(got.n, c.expected.n) << c.walk.firstTop << " " << c.walk.secondTop;
        EXPECT_EQ(dropped, c.lowDropped) << c.walk.firstTop << " " << c.walk.secondTop;
        // The clipped walk may be empty: with n = 0 the combination has to come back with no
        // counts.
        EXPECT_EQ(CombineCounts({1, 2, 3, 4, 5, 6}, {10, 20, 30, 40, 50, 60}, got, true).size(),
                  std::size_t(got.n));
    }
    int64_t dropped = 0;
    const auto walk = ClipWalk({5, 6, 6}, 6, 6, dropped);
    // The result is in channel order although the walk is given by its top indexes: 1 + 20 = 21
    // comes first and 5 + 60 = 65, from indexes 4 and 5, comes last.
    EXPECT_EQ(CombineCounts({1, 2, 3, 4, 5, 6}, {10, 20, 30, 40, 50, 60}, walk, true),
              (std::vector<int32_t>{21, 32, 43, 54, 65}));
}

TEST_F(SpectrumArithmeticTest, SamePhaseAllowsAThousandthOfAStep) {
    struct Case {
        double a;
        double b;
        bool same;
    };
    // What counts is the part left after whole steps. 1.5 eV is three steps, and 0.0004 eV is
    // 0.0008 of a step, under the limit. 0.49975 eV leaves 0.9995 of a step and is refused, so
    // lying just short of the next step is not the same phase.
    const Case cases[] = {{100.0, 101.5, true},
                          {100.0, 100.0004, true},
                          {100.0, 100.25, false},
                          {100.0, 100.49975, false},
                          {101.5, 100.0, true}};
    for (const auto& c : cases)
        EXPECT_EQ(SamePhase(c.a, 0.5, c.b), c.same) << c.a << " " << c.b;
}

TEST_F(SpectrumArithmeticTest, ScaleAndBackgroundSubtractRoundAndNameTheirCopies) {
    EngineInProcess engine;
    struct Case {
        bool scale;
        double amount;
        std::vector<LONG> counts;
        std::vector<LONG> expected;
        const char* history;
    };
    // Scaling adds 0.5 and truncates, so halves go up: 3 * 0.5 gives 2 and -3 * 0.5 gives -1,
    // while -7 * 2 gives -13. The background is a whole number of counts taken off without that
    // half: 50 - 100 is exactly -50.
    const Case cases[] = {
        {true, 0.5, {3, -3, 5}, {2, -1, 3}, "ScaleOf(raw, 0.5)"},
        {true, 0.9, {-3, 10}, {-2, 9}, "ScaleOf(raw, 0.9)"}, // -2.7 + 0.5 truncates to -2
        {true, 2.0, {7, -7}, {14, -13}, "ScaleOf(raw, 2)"},
        {false, 100.0, {50, 300}, {-50, 200}, "BackgroundSubtractOf(raw, 100)"},
        {false, -5.0, {0, 1}, {5, 6}, "BackgroundSubtractOf(raw, -5)"},
    };
    for (const auto& c : cases) {
        auto s = makeSpectrum(100.0, c.counts, "raw");
        s->put_IsTemp(VARIANT_FALSE);
        s->put_BEShift(0.25);
        com::ComPtr<ISpectrumDataset> r;
        ASSERT_EQ(c.scale ? s->Scale(c.amount, r.put()) : s->BckgSubtract(LONG(c.amount), r.put()),
                  S_OK)
            << c.history;
        EXPECT_EQ(countsOf(r.get()), c.expected) << c.history;
        EXPECT_EQ(arithmeticHistory(r.get()), c.history);
        EXPECT_EQ(countsOf(s.get()), c.counts) << c.history;
        // The copy is temporary even though the source was set not to be, but it keeps the BEShift
        // of the source, which Differentiate would reset to 0.
        VARIANT_BOOL isTemp = VARIANT_FALSE;
        r->get_IsTemp(&isTemp);
        EXPECT_EQ(isTemp, VARIANT_TRUE) << c.history;
        double shift = 0.0;
        r->get_BEShift(&shift);
        EXPECT_EQ(shift, 0.25) << c.history;
    }
}

} // namespace
} // namespace mirl::testing
