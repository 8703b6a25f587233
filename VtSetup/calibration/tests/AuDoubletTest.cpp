// The choice of the Au 4f pair among fitted peaks, on peaks of the reduction server in a free
// peak list.
#include "VtSetup/calibration/AuDoublet.h"

#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/com/SafeArray.h"
#include "platform/testsupport/Shipped.h"
#include "platform/testsupport/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace vtsetup;

// Only the two properties that these tests set on a peak; its others stay as the server creates
// them.
struct PeakValues {
    double be, area;
};

// The peaks, lists and datasets here are real objects of the reduction server. m_registry is a
// member, so it exists before the constructor body runs and the server is registered inside it.
class AuDoubletTest : public ::testing::Test {
protected:
    AuDoubletTest() { testsupport::registerServers({"libMirlReduce.so"}); }

    // EXPECT rather than ASSERT, because a gtest ASSERT can only stand in a function that returns
    // void.
    static com::ComPtr<IPeak> peak(PeakValues v) {
        auto p = com::createInstance<IPeak>(CLSID_Peak);
        EXPECT_EQ(p->put_Be(v.be), S_OK);
        EXPECT_EQ(p->put_Area(v.area), S_OK);
        return p;
    }
    // The peaks are added in the order of `values`, and the tie case below relies on that order.
    static com::ComPtr<IPeakList> listOf(const std::vector<PeakValues>& values) {
        auto list = com::createInstance<IPeakList>(CLSID_PeakList);
        for (const PeakValues& v : values)
            EXPECT_EQ(list->Add(peak(v).get()), S_OK);
        return list;
    }

    testsupport::ScopedRegistry m_registry;
};

// In the first case 84.00 and 87.68 lie 3.68 eV apart, while 80.00 and 84.00 lie 4.00 eV apart, so
// the former pair wins although a third peak is present. A pair is returned low energy first in
// p7, whatever the order in the list.
TEST_F(AuDoubletTest, TheClosestPairToTheSplittingAndRatioWins) {
    struct PickCase {
        std::vector<PeakValues> peaks;
        double p7, p5;
    };
    const PickCase cases[] = {
        {{{84.00, 1000}, {87.68, 790}, {80.00, 500}}, 84.00, 87.68},
        {{{87.66, 10}, {83.98, 1000}}, 83.98, 87.66}, // two: in energy order, areas unread
        {{{84, 100}, {87.68, 0}, {90, 100}, {93.68, 78.7}}, 90, 93.68}, // no area: 1e6
        // Equal scores: the pair inserted first (lower first index) wins.
        {{{80, 100}, {83.5, 100}, {90, 100}, {93.5, 100}}, 80, 83.5},
    };
    for (const auto& c : cases) {
        double p7 = 0, p5 = 0;
        // The temporary list lives until the end of the full expression, so the raw pointer stays
        // valid for the whole call.
        ASSERT_TRUE(PickAuDoublet(listOf(c.peaks).get(), p7, p5));
        EXPECT_DOUBLE_EQ(p7, c.p7);
        EXPECT_DOUBLE_EQ(p5, c.p5);
    }
}

TEST_F(AuDoubletTest, ScoresWeighSplittingAndAreaRatio) {
    // The splitting is 3.68 eV and the areas are 1000 to 790, about 1.27, so hardly any score is
    // left. A lower score means a better pair.
    const Doublet good(peak({84.00, 1000}), peak({87.68, 790}));
    EXPECT_NEAR(good.score(), 0.00002, 0.00001);
    const Doublet worse(peak({84.00, 1000}), peak({80.00, 500}));
    EXPECT_NEAR(worse.score(), 0.70, 0.01);
    double be = 0;
    worse.lowPeak()->get_Be(&be);
    EXPECT_EQ(be, 80.00) << "the lower energy is the 4f7/2 candidate";
    // This pair lies 7.68 eV apart, 4 eV more than the good pair; 4 squared is 16, the limit
    // tested here.
    EXPECT_GT(Doublet(peak({80.00, 500}), peak({87.68, 790})).score(), 16);
    EXPECT_LT(good, worse);
    // Both peaks have the same energy, so only the identity of the object can tell which one was
    // taken as low.
    const auto a = peak({85, 1}), b = peak({85, 2});
    EXPECT_EQ(Doublet(a, b).lowPeak().get(), b.get()) << "equal energies: the second is low";
}

TEST_F(AuDoubletTest, FewerThanTwoPeaksPickNothing) {
    // Values other than 0 show that a refused pick leaves both outputs as they were.
    double p7 = 1, p5 = 2;
    EXPECT_FALSE(PickAuDoublet(nullptr, p7, p5));
    EXPECT_FALSE(PickAuDoublet(listOf({{84, 1}}).get(), p7, p5));
    EXPECT_EQ(p7, 1);
    EXPECT_EQ(p5, 2);
}

TEST_F(AuDoubletTest, TheCountRangeSpansTheDatasetsPoints) {
    const auto engine = com::createInstance<IDataReductionEngine>(CLSID_DataReductionEngine);
    com::SafeArray data(VT_I4, 0, 5);
    {
        // The inner scope ends the element access before the array goes to the engine.
        com::SafeArrayData<int32_t> access(data.get());
        const int32_t counts[] = {40, 7, 300, 12, 9};
        std::copy(std::begin(counts), std::end(counts), access.data());
    }
    // CreateSpectrumDataset takes the address of a SAFEARRAY pointer, hence the local variable;
    // `data` remains the owner.
    SAFEARRAY* psa = data.get();
    com::ComPtr<ISpectrumDataset> dataset;
    ASSERT_EQ(engine->CreateSpectrumDataset(80, 0.1, 5, 1, 100, 2, com::Bstr("").get(), &psa,
                                            dataset.put()),
              S_OK);
    // -1 cannot be a result here, so the checks prove that both ends are written. The null dataset
    // then has to overwrite 7 and 300 with 0.
    LONG low = -1, high = -1;
    CountRange(dataset.get(), low, high);
    EXPECT_EQ(low, 7);
    EXPECT_EQ(high, 300);
    CountRange(nullptr, low, high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 0);
}

} // namespace
