// The element line marker set: its members and its bars over the chart.
#include "Viewer/modes/DataMark.h"

#include "Viewer/ViewerState.h"
#include "Viewer/graph/GraphObjects.h"
#include "platform/chart/Chart.h"
#include "platform/chart/control/ChartControl.h"
#include "platform/chart/tests/RecordingCanvas.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Variant.h"

#include <array>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Bottom axis 280 to 300 eV and left axis 0 to 3000 over the plot (40, 20)-(440, 320): 20
// pixels an eV from x 40; the plot is 300 pixels high with its bottom at y 320.
class DataMarkTest : public ::testing::Test {
protected:
    DataMarkTest() {
        viewer::ResetViewerState();
        for (int i = 0; i < 2; ++i)
            model->AddSeries(chart::scFastLine).Active = false;
        model->ChartRect = {40, 20, 440, 320};
        setRange(model->BottomAxis, 280, 300);
        setRange(model->LeftAxis, 0, 3000);
        model->CanvasPen.Color = 255;
        com::putProperty(marks.get(), "GSControl", com::Variant(chartDispatch()));
    }
    ~DataMarkTest() override { viewer::ResetViewerState(); }

    static void setRange(chart::Axis& axis, double lo, double hi) {
        axis.Automatic = axis.AutomaticMinimum = axis.AutomaticMaximum = false;
        axis.Minimum = lo;
        axis.Maximum = hi;
    }
    IDispatch* chartDispatch() const { return control.get(); }

    void add(double be, double sens) {
        const com::Variant col = com::getProperty(marks.get(), "MarkCol");
        const std::array item{com::Variant(viewer::NewMarkDef({be, sens, "Au 4f7", 79, 3}).get())};
        com::callMethod(col.pdispVal, "Add", item);
    }
    std::vector<std::string> paint() {
        chart::testing::RecordingCanvas canvas;
        const chart::Chart::CanvasScope scope(*model, canvas);
        model->OnAfterPaint.fire(canvas);
        return canvas.drawn;
    }

    std::shared_ptr<chart::Chart> model = std::make_shared<chart::Chart>();
    com::ComPtr<ITChart> control = chart::createChartControl(model);
    com::ComPtr<IDispatch> marks = viewer::NewGraphObject("DataMark");
};

TEST_F(DataMarkTest, ANewSetHasAnEmptyCollectionAndDrawsNothing) {
    const com::Variant col = com::getProperty(marks.get(), "MarkCol");
    ASSERT_EQ(col.vt, VT_DISPATCH);
    ASSERT_NE(col.pdispVal, nullptr);
    EXPECT_EQ(com::getProperty(col.pdispVal, "Count").toLong(), 0);
    EXPECT_TRUE(paint().empty());
}

TEST_F(DataMarkTest, BarsRiseFromThePlotBottomByTheCrossSection) {
    add(285.0, 1.0);  // 8.4 pixels
    add(290.0, 0.3);  // raised to 1
    add(295.0, 10.0); // 84 pixels
    add(299.0, 40.0); // above the top of the plot, not clipped
    EXPECT_EQ(paint(),
              (std::vector<std::string>{"line 255 140,320 140,312", "line 255 240,320 240,312",
                                        "line 255 340,320 340,236", "line 255 420,320 420,-16"}));
}

TEST_F(DataMarkTest, TheRecordKeepsItsValues) {
    const auto mark = viewer::NewMarkDef({291.5, 0.5, "Au 4f5", 79, 12});
    EXPECT_DOUBLE_EQ(com::getProperty(mark.get(), "Be").toDouble(), 291.5);
    EXPECT_DOUBLE_EQ(com::getProperty(mark.get(), "sens").toDouble(), 1.0);
    EXPECT_EQ(com::getProperty(mark.get(), "Chemid").toString(), "Au 4f5");
    EXPECT_EQ(com::getProperty(mark.get(), "Atom").toLong(), 79);
    EXPECT_EQ(com::getProperty(mark.get(), "idx").toLong(), 12);
}

TEST_F(DataMarkTest, AReleasedOrUnboundSetStopsPainting) {
    add(285.0, 1.0);
    com::putProperty(marks.get(), "GSControl", com::Variant(static_cast<IDispatch*>(nullptr)));
    EXPECT_TRUE(paint().empty());
    com::putProperty(marks.get(), "GSControl", com::Variant(chartDispatch()));
    EXPECT_EQ(paint().size(), 1u);
    marks.reset();
    EXPECT_TRUE(paint().empty());
}

} // namespace
