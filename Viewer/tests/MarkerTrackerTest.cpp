// The marker line and the cursor tracker on a chart control whose third series draws a spectrum
// of the reduction server, as the view draws it: channel c at point Npts - 1 - c, at its
// shifted energy. The tracker's view is a late-bound object answering CSpectrum.
// clang-format off
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on
#include "DataRed/interfaces/MirlReduce.h"
#include "Viewer/graph/GraphObjects.h"
#include "Viewer/interfaces/MirlViewer.h"
#include "Viewer/tests/FakeDispatch.h"
#include "Viewer/tests/ModelObjects.h"
#include "Viewer/tests/ViewerServerFixture.h"
#include "platform/chart/control/ChartControl.h"
#include "platform/com/EventSink.h"
#include "platform/com/SafeArray.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using viewertest::FakeDispatch;
using Calls = std::vector<std::string>;

// What the chart's after-paint handlers drew.
class TrackerCanvas : public chart::Canvas {
public:
    Calls calls;
    void Line(const chart::Pen&, int32_t x1, int32_t y1, int32_t x2, int32_t y2) override {
        calls.push_back("line " + std::to_string(x1) + " " + std::to_string(y1) + " " +
                        std::to_string(x2) + " " + std::to_string(y2));
    }
    void ClipRectangle(const chart::Rect& r) override {
        calls.push_back("clip " + std::to_string(r.Left) + " " + std::to_string(r.Top) + " " +
                        std::to_string(r.Right) + " " + std::to_string(r.Bottom));
    }
    void UnClipRectangle() override { calls.push_back("unclip"); }
};

struct Track {
    double kvev;
    double counts;
    bool bindingEnergy;
};

template <typename I> com::ComPtr<I> as(const com::ComPtr<IDispatch>& object) {
    auto typed = object.query<I>();
    EXPECT_TRUE(typed);
    return typed;
}

constexpr double LowBe = 280.0;
constexpr double Step = 0.1;
constexpr LONG Npts = 201;
constexpr double XShift = 0.33; // drawn energies lie off the channel energies
constexpr SHORT SeriesAt = 2;

LONG countsOf(LONG channel) {
    return 1000 + 3 * channel;
}

class ChartFixture : public ::testing::Test {
protected:
    ChartFixture() {
        for (int i = 0; i < 2; ++i)
            model().AddSeries(chart::scFastLine).Active = false; // the reserved series
    }
    chart::Chart& model() { return *chart::chartOf(control.get()); }
    IDispatch* chartObject() { return control.get(); }

    com::ComPtr<ITChart> control = chart::createChartControl(std::make_shared<chart::Chart>());
};

// ---- Marker

class MarkerTest : public ChartFixture {
protected:
    MarkerTest() { com::check(marker->put_GSControl(chartObject())); }

    com::ComPtr<_Marker> marker = as<_Marker>(viewer::CreateMarkerObject());
};

TEST_F(MarkerTest, StartsHiddenWithoutASeries) {
    VARIANT_BOOL visible = VARIANT_TRUE;
    SHORT position = -1;
    double x = -1.0;
    com::check(marker->get_Visible(&visible));
    com::check(marker->get_grapharray(&position));
    com::check(marker->get_DataX(&x));
    EXPECT_EQ(visible, VARIANT_FALSE);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(x, 0.0);
}

TEST_F(MarkerTest, NewXMakesItsSeriesAVerticalSegmentUpToTheLeftAxisMaximum) {
    chart::Series& data = model().AddSeries(chart::scFastLine);
    data.AddXY(290.0, 100.0);
    data.AddXY(295.0, 500.0);
    for (const bool visible : {true, false}) {
        com::check(marker->put_grapharray(1));
        com::check(marker->put_Visible(toVariantBool(visible)));
        com::Variant result;
        com::check(marker->NewX(285, &result));
        EXPECT_EQ(result.vt, VT_EMPTY);
        const chart::Series& series = model().SeriesList[1];
        EXPECT_EQ(series.Active, visible);
        EXPECT_EQ(series.XValues, (std::vector<double>{285.0, 285.0}));
        EXPECT_EQ(series.YValues, (std::vector<double>{0.0, 500.0}));
    }
}

TEST_F(MarkerTest, NewXWithoutASeriesOrAChartChangesNothing) {
    com::check(marker->put_Visible(VARIANT_TRUE));
    com::Variant result;
    com::check(marker->NewX(285, &result)); // grapharray 0
    com::check(marker->put_grapharray(1));
    com::check(marker->put_GSControl(nullptr));
    com::check(marker->NewX(285, &result));
    for (const chart::Series& series : model().SeriesList) {
        EXPECT_EQ(series.Count(), 0);
        EXPECT_FALSE(series.Active);
    }
    com::ComPtr<IDispatch> chart;
    com::check(marker->get_GSControl(chart.put()));
    EXPECT_FALSE(chart);
}

TEST_F(MarkerTest, NewXPastTheLastSeriesFails) {
    com::check(marker->put_grapharray(5));
    com::Variant result;
    EXPECT_TRUE(FAILED(marker->NewX(285, &result)));
}

TEST_F(MarkerTest, GSControlTakesOnlyAChart) {
    const auto notAChart = FakeDispatch::create();
    EXPECT_EQ(marker->put_GSControl(notAChart.get()), com::hresultFromNumber(13));
    com::ComPtr<IDispatch> chart;
    com::check(marker->get_GSControl(chart.put()));
    EXPECT_EQ(chart.get(), chartObject()) << "the binding stays";
}

// ---- Tracker

// A private registry with the reduction server registered, made before the fixture's members.
struct ReductionServer {
    ReductionServer() { EXPECT_EQ(viewertest::regsvr("libMirlReduce.so"), 0); }
    testsupport::ScopedRegistry registry;
};

class TrackerTest : private ReductionServer, public ChartFixture {
protected:
    TrackerTest() {
        spectrum = makeSpectrum();
        drawSpectrum();
        setCurrent(spectrum.get());
        com::check(tracker->put_GSControl(chartObject()));
        com::check(tracker->put_cdoc(view.get()));
        sink->on("Track", [this](com::EventArgs& args) {
            tracks.push_back({args[0].toDouble(), args[1].toDouble(), args[2].toBool()});
        });
        connection = sink->advise(tracker.get());
    }

    static com::ComPtr<ISpectrumDataset> makeSpectrum() {
        com::SafeArray counts(VT_I4, 0, Npts);
        {
            com::SafeArrayData<LONG> data(counts.get());
            for (LONG c = 0; c < Npts; ++c)
                data[std::size_t(c)] = countsOf(c);
        }
        SAFEARRAY* psa = counts.get();
        auto engine = modeltest::make<IDataReductionEngine>("MirlReduce.DataReductionEngine");
        com::ComPtr<ISpectrumDataset> dataset;
        com::check(engine->CreateSpectrumDataset(LowBe, Step, Npts, 1, 10, 1,
                                                 com::Bstr("raw").get(), &psa, dataset.put()));
        com::check(dataset->put_XShift(XShift));
        return dataset;
    }

    void drawSpectrum() {
        chart::Series& series = model().AddSeries(chart::scFastLine);
        for (LONG point = 0; point < Npts; ++point)
            series.AddXY(drawnEnergy(Npts - 1 - point), countsOf(Npts - 1 - point));
        graph->addProperty("grapharray", com::Variant(SeriesAt));
        com::check(spectrum->put_ObjectRef(graph.get()));
    }

    void setCurrent(ISpectrumDataset* current) {
        view->addProperty("CSpectrum", com::Variant(static_cast<IDispatch*>(current)));
    }

    double drawnEnergy(LONG channel) {
        double energy = 0.0;
        com::check(spectrum->TBEofIndex(channel, &energy));
        return energy;
    }
    // KVEV of a channel: its drawn energy snapped to the unshifted scale.
    double reported(LONG channel) {
        LONG snapped = 0;
        com::check(spectrum->IndexofBE(drawnEnergy(channel), &snapped));
        double energy = 0.0;
        com::check(spectrum->BEofIndex(snapped, &energy));
        return energy;
    }

    void mouseAtEnergy(double energy) {
        model().MouseX = model().CalcPosValue(chart::AxisKind::Bottom, energy);
    }
    void mouseAtChannel(LONG channel) {
        mouseAtEnergy(LowBe + (Npts - 1 - channel) * Step + XShift);
    }

    Calls paint() {
        TrackerCanvas canvas;
        const chart::Chart::CanvasScope scope(model(), canvas);
        model().OnAfterPaint.fire(canvas);
        return canvas.calls;
    }
    // What the paint draws for the cursor at a channel.
    Calls cursorAt(LONG channel) {
        const chart::Chart& c = model();
        const int32_t px = c.CalcPosValue(chart::AxisKind::Bottom, drawnEnergy(channel));
        const int32_t py = c.CalcPosValue(chart::AxisKind::Left, countsOf(channel));
        const chart::Rect r = c.ChartRect;
        return {"clip " + std::to_string(r.Left) + " " + std::to_string(r.Top) + " " +
                    std::to_string(r.Right) + " " + std::to_string(r.Bottom),
                "line " + std::to_string(px) + " " + std::to_string(py - 20) + " " +
                    std::to_string(px) + " " + std::to_string(py + 20),
                "unclip"};
    }

    SHORT hidx() {
        SHORT value = -1;
        com::check(tracker->get_hidx(&value));
        return value;
    }
    void expectTracked(LONG channel) {
        ASSERT_EQ(tracks.size(), 1u);
        EXPECT_NEAR(tracks[0].kvev, reported(channel), 1e-9);
        EXPECT_EQ(tracks[0].counts, countsOf(channel));
        EXPECT_TRUE(tracks[0].bindingEnergy);
        EXPECT_EQ(hidx(), channel);
    }

    com::ComPtr<ISpectrumDataset> spectrum;
    com::ComPtr<FakeDispatch> graph = FakeDispatch::create();
    com::ComPtr<FakeDispatch> view = FakeDispatch::create({"CSpectrum"}); // held weakly
    com::ComPtr<_Tracker> tracker = as<_Tracker>(viewer::CreateTrackerObject());
    com::ComPtr<com::EventSink> sink = com::EventSink::create(__Tracker::info());
    com::Connection connection;
    std::vector<Track> tracks;
};

TEST_F(TrackerTest, StartsAtChannelZeroWithTheCursorShown) {
    VARIANT_BOOL visible = VARIANT_FALSE;
    com::check(tracker->get_CursorVisible(&visible));
    EXPECT_EQ(visible, VARIANT_TRUE);
    EXPECT_EQ(hidx(), 0);
    com::ComPtr<IDispatch> back;
    com::check(tracker->get_cdoc(back.put()));
    EXPECT_EQ(back.get(), static_cast<IDispatch*>(view.get()));
}

TEST_F(TrackerTest, MouseOverTheLowestEnergyChannelDrawsAtTheFirstPoint) {
    mouseAtChannel(Npts - 1);
    EXPECT_EQ(paint(), cursorAt(Npts - 1));
    expectTracked(Npts - 1);
    EXPECT_EQ(model().CanvasBrush.Color, chart::clBlack);
}

TEST_F(TrackerTest, MouseOverAChannelTracksIt) {
    for (const LONG channel : {0L, 1L, 57L, 199L}) {
        tracks.clear();
        mouseAtChannel(channel);
        EXPECT_EQ(paint(), cursorAt(channel)) << channel;
        expectTracked(channel);
    }
}

TEST_F(TrackerTest, MouseBeyondEitherEndDrawsAndRaisesNothing) {
    struct Case {
        const char* where;
        double energy;
    };
    const Case cases[] = {
        {"at channel Npts", LowBe + XShift - 2 * Step}, // the server rounds towards zero
        {"far below the lowest", LowBe + XShift - 5 * Step},
        {"above the highest", LowBe + XShift + Npts * Step},
    };
    for (const Case& c : cases) {
        tracks.clear();
        mouseAtEnergy(c.energy);
        EXPECT_TRUE(paint().empty()) << c.where;
        EXPECT_TRUE(tracks.empty()) << c.where;
        EXPECT_EQ(hidx(), 0) << c.where;
    }
}

TEST_F(TrackerTest, HiddenCursorStillRaisesTrack) {
    com::check(tracker->put_CursorVisible(VARIANT_FALSE));
    mouseAtChannel(100);
    EXPECT_TRUE(paint().empty());
    expectTracked(100);
}

TEST_F(TrackerTest, StepsTrackTheChannelAtTheNextPaintInsteadOfTheMouse) {
    struct Case {
        SHORT from;
        HRESULT (_Tracker::*step)();
        SHORT to;
    };
    const Case cases[] = {
        {100, &_Tracker::Right, 101},
        {100, &_Tracker::Left, 99},
        {Npts - 1, &_Tracker::Right, Npts - 1}, // at the last channel: unchanged, still stepped
        {0, &_Tracker::Left, 0},
    };
    for (const Case& c : cases) {
        tracks.clear();
        mouseAtChannel(50);
        com::check(tracker->put_hidx(c.from));
        com::check(((*tracker).*c.step)());
        EXPECT_EQ(hidx(), c.to);
        EXPECT_TRUE(tracks.empty()) << "the paint raises Track";
        EXPECT_EQ(paint(), cursorAt(c.to)) << c.from;
        expectTracked(c.to);
        tracks.clear();
        paint(); // the step flag was cleared: the mouse again
        expectTracked(50);
    }
}

TEST_F(TrackerTest, NoCurrentSpectrumPaintsNothingAndClearsTheStep) {
    com::check(tracker->put_hidx(10));
    com::check(tracker->Right());
    setCurrent(nullptr);
    EXPECT_TRUE(paint().empty());
    EXPECT_TRUE(tracks.empty());
    com::check(tracker->Right()); // no current spectrum: no step
    EXPECT_EQ(hidx(), 11);

    setCurrent(spectrum.get());
    mouseAtChannel(30);
    paint();
    expectTracked(30);
}

TEST_F(TrackerTest, SpectrumWithoutGraphObjectOrWithANegativePositionIsNotTracked) {
    graph->addProperty("grapharray", com::Variant(SHORT(-1)));
    mouseAtChannel(30);
    EXPECT_TRUE(paint().empty());
    com::check(spectrum->put_ObjectRef(nullptr));
    EXPECT_TRUE(paint().empty());
    EXPECT_TRUE(tracks.empty());
    EXPECT_EQ(hidx(), 0);
}

TEST_F(TrackerTest, GetPosGivesTheEnergyAndCountsOfTheTrackedChannel) {
    com::check(tracker->put_hidx(42));
    double x = 0.0;
    double y = 0.0;
    com::check(tracker->GetPos(&x, &y));
    EXPECT_DOUBLE_EQ(x, drawnEnergy(42));
    EXPECT_EQ(y, countsOf(42));

    setCurrent(nullptr);
    x = -1.0;
    y = -2.0;
    com::check(tracker->GetPos(&x, &y));
    EXPECT_EQ(x, -1.0);
    EXPECT_EQ(y, -2.0);
}

TEST_F(TrackerTest, GetPosPastTheChannelsFails) {
    com::check(tracker->put_hidx(Npts));
    double x = 0.0;
    double y = 0.0;
    EXPECT_TRUE(FAILED(tracker->GetPos(&x, &y)));
}

TEST_F(TrackerTest, PaintsOnlyWhileTheChartIsBound) {
    EXPECT_EQ(model().OnAfterPaint.size(), 1u);
    com::check(tracker->put_GSControl(nullptr));
    EXPECT_EQ(model().OnAfterPaint.size(), 0u);
    mouseAtChannel(30);
    paint();
    EXPECT_TRUE(tracks.empty());

    com::check(tracker->put_GSControl(chartObject()));
    com::check(tracker->put_GSControl(chartObject()));
    EXPECT_EQ(model().OnAfterPaint.size(), 1u) << "one subscription per binding";
    paint();
    expectTracked(30);

    connection = {};
    tracker = nullptr;
    EXPECT_EQ(model().OnAfterPaint.size(), 0u) << "a released tracker stops painting";
}

TEST_F(TrackerTest, AViewThatWentIsNoLongerAsked) {
    view = nullptr;
    com::ComPtr<IDispatch> back;
    com::check(tracker->get_cdoc(back.put()));
    EXPECT_FALSE(back);
    mouseAtChannel(30);
    EXPECT_TRUE(paint().empty());
    EXPECT_TRUE(tracks.empty());
}

} // namespace
