// Arrows of the painter's after-paint canvas: filled in the brush's colour whatever its style,
// the head at the second point, inside the clipping.
#include "platform/chart/qt/ChartPainter.h"
#include "platform/chart/qt/tests/ChartQtTestSupport.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

// Paints a downward arrow from (200, 100) to (200, 160) under a clip. The brush is clear and the
// pen hidden, so red pixels can come only from the arrow's own fill.
QImage paintedArrow(bool filled, const chart::Rect& clip) {
    chart::testing::application();
    chart::Chart c;
    c.CanvasBrush = {chart::clRed, chart::bsClear};
    c.CanvasPen.Visible = false;
    const chart::Subscription handler = c.OnAfterPaint.subscribe([&](chart::Canvas&) {
        c.ClipRectangle(clip);
        c.Arrow(filled, {200, 100, 200, 160, 14, 14, 10});
        c.UnClipRectangle();
    });
    return chart::chartImage(c, QSize(400, 300));
}

// The limits leave room for smoothed edges; white fails on its green and blue.
bool red(const QImage& image, int x, int y) {
    const QColor p = image.pixelColor(x, y);
    return p.red() > 200 && p.green() < 60 && p.blue() < 60;
}

} // namespace

TEST(PainterCanvasArrow, AFilledArrowShowsItsShaftAndHeadInTheBrushColour) {
    const QImage image = paintedArrow(true, {0, 0, 399, 299});
    EXPECT_TRUE(red(image, 200, 110)) << "the shaft";
    EXPECT_TRUE(red(image, 200, 155)) << "the head";
    EXPECT_TRUE(red(image, 195, 150)) << "the head is wider than the shaft";
    // Five pixels left of the middle is inside the head at row 150 but outside the shaft at row
    // 110.
    EXPECT_FALSE(red(image, 195, 110));
    EXPECT_FALSE(red(image, 200, 170)) << "nothing past the point";
}

TEST(PainterCanvasArrow, AnOpenArrowOrOneOutsideTheClipLeavesNoFill) {
    EXPECT_FALSE(red(paintedArrow(false, {0, 0, 399, 299}), 200, 110));
    // The clip ends at column 100, far left of the arrow at 200.
    EXPECT_FALSE(red(paintedArrow(true, {0, 0, 100, 100}), 200, 150));
}
