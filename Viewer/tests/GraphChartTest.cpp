// The chart a graph object draws on: what it draws after each paint.
#include "Viewer/graph/GraphChart.h"

#include "Viewer/ViewerState.h"
#include "Viewer/tests/FakeDispatch.h"
#include "platform/chart/Chart.h"
#include "platform/chart/control/ChartControl.h"
#include "platform/chart/tests/RecordingCanvas.h"
#include "platform/ui/ScriptedMessageService.h"
#include "platform/vb/Error.h"

#include <exception>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

class GraphChartTest : public ::testing::Test {
protected:
    GraphChartTest() {
        viewer::ResetViewerState();
        chart.bind(control.get());
    }
    ~GraphChartTest() override { viewer::ResetViewerState(); }

    void paint() {
        chart::testing::RecordingCanvas canvas;
        const chart::Chart::CanvasScope scope(*model, canvas);
        model->OnAfterPaint.fire(canvas);
    }

    std::shared_ptr<chart::Chart> model = std::make_shared<chart::Chart>();
    com::ComPtr<ITChart> control = chart::createChartControl(model);
    viewer::GraphChart chart;
    com::ComPtr<viewertest::FakeDispatch> self = viewertest::FakeDispatch::create();
    std::shared_ptr<ui::ScriptedMessageService> boxes =
        std::make_shared<ui::ScriptedMessageService>();
    ui::ScopedService boxScope{boxes};
};

// A draw that fails never leaves the paint: the error is reported once for a run of failing
// paints, through the hook that shows it after the paint where one is installed.
TEST_F(GraphChartTest, AFailingDrawNeverLeavesThePaintAndIsReportedOnceARun) {
    bool fails = true;
    int draws = 0;
    const chart::Subscription drawing = viewer::RedrawAfterPaint(chart, self.get(), [&] {
        ++draws;
        if (fails)
            throw vb::Error(6666, "Invalid index");
    });
    EXPECT_NO_THROW(paint());
    EXPECT_NO_THROW(paint());
    ASSERT_EQ(boxes->questions().size(), 1u);
    EXPECT_EQ(boxes->questions()[0].text, "Run-time error '6666':\n\nInvalid index");
    fails = false;
    paint();
    fails = true;
    std::vector<std::string> later;
    viewer::viewerState().reportAfterPaint = [&](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            later.emplace_back(e.what());
        }
    };
    EXPECT_NO_THROW(paint());
    EXPECT_NO_THROW(paint());
    EXPECT_EQ(draws, 5);
    EXPECT_EQ(boxes->questions().size(), 1u);
    EXPECT_EQ(later, std::vector<std::string>{"Invalid index"});
}

} // namespace
