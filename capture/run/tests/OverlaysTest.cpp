// The depth-profile overlays on the view's chart: the background and composite curves of a
// group drawn at the end of the chart's series and refreshed with the spectrum's scale, nothing
// drawn for a hidden spectrum, the curves removed and made anew by visible, and only the
// overlay's own series ever taken off the chart.
#include "capture/run/DepthOverlays.h"
#include "capture/run/tests/ExecutorFixture.h"

#include <cmath>

namespace {

using namespace runtest;
using capture::run::support::objectOf;

class OverlaysTest : public ExecutorTest {
protected:
    OverlaysTest() {
        m_chart = objectOf(com::getProperty(view(), "miGSControl"));
        const auto engine =
            com::createInstance<IDataReductionEngine>("MirlReduce.DataReductionEngine");
        std::vector<LONG> counts;
        for (int i = 0; i < 40; ++i)
            counts.push_back(LONG(100 + 1000 * std::exp(-(i - 20) * (i - 20) / 20.0)));
        SAFEARRAY* data = SafeArrayCreateVector(VT_I4, 0, ULONG(counts.size()));
        for (LONG i = 0; i < LONG(counts.size()); ++i)
            SafeArrayPutElement(data, &i, &counts[std::size_t(i)]);
        com::ComPtr<ISpectrumDataset> spectrum;
        com::check(engine->CreateSpectrumDataset(80, 0.1, 40, 1, 100, 2, com::Bstr("RawData").get(),
                                                 &data, spectrum.put()));
        SafeArrayDestroy(data);
        m_spectrum = com::ComPtr<IDispatch>(static_cast<IDispatch*>(spectrum.get()));
        m_peak = objectOf(com::callMethod(
            m_spectrum.get(), "AddAreaPeak",
            std::vector<com::Variant>{com::Variant(LONG(39)), com::Variant(LONG(39)),
                                      com::Variant(LONG(0)), com::Variant(LONG(2)),
                                      com::Variant(LONG(2)), com::Variant(false)}));
        m_group = objectOf(com::getProperty(m_peak.get(), "Parent"));
        m_overlay = capture::run::BackGround::create();
        com::putProperty(m_overlay.get(), "BackGrnd", com::Variant(m_group.get()));
        com::putProperty(m_overlay.get(), "GSControl", com::Variant(m_chart.get()));
        com::putProperty(m_overlay.get(), "gsc", com::Variant(view()));
    }
    LONG seriesCount() { return com::getProperty(m_chart.get(), "SeriesCount").toLong(); }
    com::ComPtr<IDispatch> series(LONG i) {
        const std::vector<com::Variant> at{com::Variant(i)};
        return objectOf(com::getProperty(m_chart.get(), "Series", at));
    }
    std::vector<std::string> titles() {
        std::vector<std::string> names;
        for (LONG i = 0; i < seriesCount(); ++i)
            names.push_back(com::getProperty(series(i).get(), "Title").toString());
        return names;
    }
    LONG points(IDispatch* s) {
        return com::getProperty(objectOf(com::getProperty(s, "XValues")).get(), "Count").toLong();
    }
    double y(IDispatch* s, LONG i) {
        const std::vector<com::Variant> at{com::Variant(i)};
        return com::getProperty(objectOf(com::getProperty(s, "YValues")).get(), "Value", at)
            .toDouble();
    }
    void update() {
        const std::vector<com::Variant> args{com::Variant(m_group.get())};
        com::callMethod(m_overlay.get(), "DataUpdate", args);
    }
    short index(const char* member) { return com::getProperty(m_overlay.get(), member).toShort(); }

    com::ComPtr<IDispatch> m_chart, m_spectrum, m_peak, m_group, m_overlay;
};

TEST_F(OverlaysTest, TheFirstUpdateAddsBothCurvesAndTheNextRefreshesThemScaled) {
    const LONG before = seriesCount();
    update();
    ASSERT_EQ(seriesCount(), before + 2);
    const auto background = series(before);
    const auto composite = series(before + 1);
    EXPECT_EQ(points(background.get()), 40);
    EXPECT_EQ(points(composite.get()), 0) << "an unfitted group has no composite yet";
    EXPECT_EQ(index("grapharray"), before);
    EXPECT_EQ(index("graphtarray"), before + 1);
    EXPECT_TRUE(com::getProperty(m_overlay.get(), "composit").toBool());
    const double first = y(background.get(), 5);

    com::putProperty(m_spectrum.get(), "YScale", com::Variant(2.0));
    com::putProperty(m_spectrum.get(), "YOffset", com::Variant(10.0));
    update();
    EXPECT_EQ(seriesCount(), before + 2) << "no series is added twice";
    EXPECT_DOUBLE_EQ(y(background.get(), 5), 2 * first + 10);
    EXPECT_EQ(points(composite.get()), 40) << "padded, then stopped at the missing composite";
    EXPECT_TRUE(com::getProperty(m_overlay.get(), "visible").toBool());
}

TEST_F(OverlaysTest, AHiddenSpectrumDrawsNothing) {
    com::putProperty(m_spectrum.get(), "Visible", com::Variant(false));
    const LONG before = seriesCount();
    update();
    EXPECT_EQ(seriesCount(), before);
    EXPECT_FALSE(com::getProperty(m_overlay.get(), "visible").toBool());
}

TEST_F(OverlaysTest, VisibleRemovesBothCurvesAndMakesThemAnew) {
    const LONG before = seriesCount();
    update();
    const std::vector<std::string> drawn = titles();
    com::putProperty(m_overlay.get(), "visible", com::Variant(false));
    EXPECT_EQ(seriesCount(), before);
    EXPECT_FALSE(com::getProperty(m_overlay.get(), "composit").toBool());
    com::putProperty(m_overlay.get(), "visible", com::Variant(true));
    EXPECT_EQ(seriesCount(), before + 2);
    EXPECT_NE(titles(), drawn) << "fresh titles";
    EXPECT_TRUE(objectOf(com::getProperty(m_peak.get(), "ObjectRef")))
        << "the view made the peak's overlay";
}

TEST_F(OverlaysTest, OnlyTheOverlaysOwnSeriesAreEverTakenOff) {
    update();
    const std::vector<std::string> all = titles();
    const LONG ours = index("grapharray");
    // Someone else took the background curve off: its index reads 0, and nothing else goes.
    com::callMethod(m_chart.get(), "RemoveSeries",
                    std::vector<com::Variant>{com::Variant(LONG(ours))});
    EXPECT_EQ(index("grapharray"), 0);
    const std::vector<std::string> left = titles();
    com::putProperty(m_overlay.get(), "visible", com::Variant(false));
    std::vector<std::string> expected = left;
    expected.pop_back(); // the composite curve, still there, goes
    EXPECT_EQ(titles(), expected) << "the chart's first series stays";

    // Released, an overlay takes exactly its two curves with it.
    update();
    const LONG withBoth = seriesCount();
    m_overlay = nullptr;
    EXPECT_EQ(seriesCount(), withBoth - 2);
    EXPECT_EQ(titles(), expected);
}

TEST_F(OverlaysTest, APeakOverlayDrawsNothingForAnUnfittedPeak) {
    auto peakOverlay = capture::run::PeakObj::create();
    com::putProperty(peakOverlay.get(), "pk", com::Variant(m_peak.get()));
    com::putProperty(peakOverlay.get(), "spec", com::Variant(m_spectrum.get()));
    com::putProperty(peakOverlay.get(), "GSControl", com::Variant(m_chart.get()));
    com::putProperty(peakOverlay.get(), "cdoc", com::Variant(view()));
    const LONG before = seriesCount();
    com::putProperty(peakOverlay.get(), "visible", com::Variant(true));
    EXPECT_EQ(seriesCount(), before);
    EXPECT_TRUE(com::getProperty(peakOverlay.get(), "visible").toBool());
    EXPECT_EQ(com::getProperty(peakOverlay.get(), "grapharray").toShort(), 0);
}

} // namespace
