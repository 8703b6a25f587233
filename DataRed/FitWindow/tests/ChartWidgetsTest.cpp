/*
 * Drives a shown chart window with synthetic mouse events and compares its state, and in one test
 * its painted pixels, with the model's own mappings. A fixture builds a new 600 x 400 window for
 * each test, and events are sent straight to the plot panel or to a peak box. The tests cover
 * layout, drawing, rubber band, press handler, tracking cursor and the moving and sizing of peak
 * boxes.
 */
#include "DataRed/FitWindow/PeakWindow.h"
#include "DataRed/FitWindow/PlotOverlay.h"
#include "DataRed/FitWindow/SpecWndX.h"
#include "DataRed/FitWindow/tests/FitWindowTestSupport.h"

#include <QImage>
#include <QMouseEvent>
#include <gtest/gtest.h>
#include <optional>

namespace {

using fitwindowtest::application;
using fitwindowtest::TwoPeakRegion;

// Sends one left-button event synchronously, with the position in the widget's own coordinates. A
// release reports no button held, as Qt does; moves report the left one held even without a press,
// which does not start a band because the chart goes by its own drag flag.
void mouse(QWidget* widget, QEvent::Type type, QPoint at) {
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::LeftButton, held,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

struct ChartFixture : ::testing::Test {
    // Declared before the chart, so it is destroyed after it.
    std::vector<int32_t> counts = TwoPeakRegion::Counts();
    std::unique_ptr<TSpecWndX> chart;
    void SetUp() override {
        application();
        chart =
            std::make_unique<TSpecWndX>(nullptr, counts, TwoPeakRegion::Npts,
                                        TwoPeakRegion::WindowWidth, TwoPeakRegion::LowBe, "C 1s");
        chart->resize(600, 400);
        chart->show();
        // Delivers the pending show and resize events, so that the layout is final before a test
        // reads the plot rectangle.
        QApplication::processEvents();
    }
    QWidget* plot() const { return chart->PlotPanel(); }
};

TEST_F(ChartFixture, ChartLaysOutAxesAroundThePlotAndMapsIt) {
    const QRect inner = chart->PlotRect();
    EXPECT_GT(inner.width(), 400);
    EXPECT_GT(inner.left(), 30);                      // the count labels and unit
    EXPECT_LT(inner.bottom(), plot()->height() - 30); // the energy labels and title
    // Energy grows to the left, so the lowest energy lies on the right edge.
    EXPECT_EQ(chart->Model().PixelOfEnergy(TwoPeakRegion::LowBe), inner.right());
    const chart::Chart& c = chart->Model().Chart();
    EXPECT_EQ(c.BottomAxis.Title.Caption, "Binding Energy");
    EXPECT_EQ(c.LeftAxis.Title.Caption, "KCounts");
    plot()->grab(); // painting places the plot where the layout did
    // A layout that shifted during painting would put the overlay and the peak boxes out of step
    // with the curve.
    EXPECT_EQ(chart->PlotRect(), inner);
}

TEST_F(ChartFixture, PlotShowsTheCountsFramedWithEnergyTicks) {
    const QImage image = plot()->grab().toImage();
    const QRect inner = chart->PlotRect();
    const QColor text = chart->palette().color(QPalette::WindowText);
    const QColor back = chart->palette().color(QPalette::Button);
    const TSpecChartModel& model = chart->Model();
    EXPECT_EQ(image.pixelColor(model.XOfIndex(50), model.YOfCount(model.CountAt(0, 50))), text);
    EXPECT_EQ(image.pixelColor(inner.center().x(), inner.top()), text); // the frame
    EXPECT_EQ(image.pixelColor(inner.right(), inner.center().y()), text);
    // A tick at each energy label, five pixels up from the bottom edge.
    const int x = model.PixelOfEnergy(290.0);
    EXPECT_EQ(image.pixelColor(x, inner.bottom() - TSpecWndX::TickLength), text);
    // With the bottom edge at 350, the tick must cover 345 and be gone at 343; the pixel between
    // is left open.
    EXPECT_EQ(image.pixelColor(x, inner.bottom() - TSpecWndX::TickLength - 2), back);
}

TEST_F(ChartFixture, RubberBandReachesTheHandlerOnlyWhenLargeEnough) {
    std::optional<QRect> selected;
    chart->OnSelectionRectangle = [&](QRect r) { selected = r; };
    mouse(plot(), QEvent::MouseButtonPress, QPoint(100, 100));
    // A band of 5 x 4 pixels stays below the minimum of 9 x 9, so it is neither reported nor left
    // on the overlay.
    mouse(plot(), QEvent::MouseMove, QPoint(105, 104));
    mouse(plot(), QEvent::MouseButtonRelease, QPoint(105, 104));
    EXPECT_FALSE(selected.has_value());
    EXPECT_FALSE(chart->Overlay()->FocusRect().has_value());

    mouse(plot(), QEvent::MouseButtonPress, QPoint(200, 150));
    // Dragged up and to the left, 80 x 50 pixels: the handler must get the end point (120,100) as
    // the top left corner.
    mouse(plot(), QEvent::MouseMove, QPoint(120, 100));
    EXPECT_TRUE(chart->Overlay()->FocusRect().has_value());
    mouse(plot(), QEvent::MouseButtonRelease, QPoint(120, 100));
    ASSERT_TRUE(selected.has_value());
    EXPECT_EQ(selected->topLeft(), QPoint(120, 100));
    EXPECT_GE(selected->width(), 80);
}

TEST_F(ChartFixture, PressGoesToThePlotHandlerWhenOneIsSet) {
    int presses = 0;
    chart->OnPlotMouseDown = [&](Qt::MouseButton, Qt::KeyboardModifiers, int, int) { ++presses; };
    mouse(plot(), QEvent::MouseButtonPress, QPoint(200, 150));
    // With the handler set the press starts no drag, so this move only tracks and leaves no band.
    mouse(plot(), QEvent::MouseMove, QPoint(100, 100));
    mouse(plot(), QEvent::MouseButtonRelease, QPoint(100, 100));
    EXPECT_EQ(presses, 1);
    EXPECT_FALSE(chart->Overlay()->FocusRect().has_value());
}

TEST_F(ChartFixture, TrackingCursorFollowsTheMouseUnlessSwitchedOff) {
    mouse(plot(), QEvent::MouseMove, QPoint(300, 120));
    ASSERT_TRUE(chart->Overlay()->CursorPoint().has_value());
    const TDataPoint point = chart->Model().DataPointAtPixel(300, 120);
    // The cursor stands on the x of the nearest data point, which may differ from 300.
    EXPECT_EQ(chart->Overlay()->CursorPoint()->x(), chart->Model().XOfIndex(point.Index));
    chart->SetTrackingCursorEnabled(false);
    // Switching off removes the cursor at once, without waiting for the next move.
    EXPECT_FALSE(chart->Overlay()->CursorPoint().has_value());
    mouse(plot(), QEvent::MouseMove, QPoint(320, 120));
    EXPECT_FALSE(chart->Overlay()->CursorPoint().has_value());
}

TEST_F(ChartFixture, PeakBoxKeepsWithinItsTrackingSizes) {
    PeakWindow box(plot(), chart->Overlay());
    box.RequestGeometry(QRect(10, 10, 1, 1));
    // A request of 1 x 1 is raised to the minimum: two pixels plus the frame on both sides.
    EXPECT_EQ(box.size(), box.MinimumTrackSize());
    EXPECT_EQ(box.MinimumTrackSize(),
              QSize(2 + 2 * PeakWindow::FrameWidth, 2 + 2 * PeakWindow::FrameWidth));
    box.RequestGeometry(QRect(0, 0, 5000, 5000));
    // The upper limit is the size of the parent, here the plot panel.
    EXPECT_EQ(box.size(), plot()->size());
}

TEST_F(ChartFixture, PeakBoxOffersEveryUserChangeToItsPositionRule) {
    PeakWindow box(plot(), chart->Overlay());
    box.setGeometry(50, 50, 40, 60);
    box.show();
    int moves = 0;
    // The rule edits the proposed rectangle in place; this one forces the top to 10 wherever the
    // box is dragged.
    box.OnWindowPosChanging = [](PeakWindow*, QRect& proposed) { proposed.moveTop(10); };
    box.OnMove = [&](PeakWindow*) { ++moves; };
    mouse(&box, QEvent::MouseButtonPress, QPoint(20, 30));
    mouse(&box, QEvent::MouseMove, QPoint(60, 30));
    EXPECT_EQ(box.geometry().topLeft(), QPoint(50, 50)); // only the outline moves
    mouse(&box, QEvent::MouseButtonRelease, QPoint(60, 30));
    // The drag goes 40 pixels to the right, so left becomes 50 + 40 = 90, and the rule sets the
    // top to 10.
    EXPECT_EQ(box.geometry().topLeft(), QPoint(90, 10));
    EXPECT_EQ(moves, 1);
    // Placing a box from code reports nothing.
    box.setGeometry(0, 0, 40, 60);
    EXPECT_EQ(moves, 1);
}

} // namespace
