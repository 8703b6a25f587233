/*
 * Checks how a chart measures text and passes drawing calls on. Without a canvas, sizes are
 * estimated from the font's pixel height; while a CanvasScope lends one, the canvas measures and
 * receives texts and arrows in the chart's canvas font and brush. RecordingCanvas keeps one line
 * for each drawn item, so the tests compare lists of strings.
 */
#include "platform/chart/Chart.h"
#include "platform/chart/tests/RecordingCanvas.h"

#include <gtest/gtest.h>

using chart::ChartFont;
using chart::testing::RecordingCanvas;

namespace {

ChartFont fontOf(int32_t size, int32_t height) {
    ChartFont font;
    font.Size = size;
    font.Height = height;
    return font;
}

int32_t highResolution() {
    return 120;
}

} // namespace

TEST(ChartCanvas, EstimatedExtentFollowsTheFontsPixelHeightTable) {
    struct Case {
        ChartFont font;
        const char* text;
        int32_t width;
        int32_t height;
    };
    // Points become pixels as points * resolution / 72, rounded: 8 * 96 / 72 gives 11. The
    // expected sizes fit 0.6 of that height for each character and 1.2 for the line, rounded down:
    // 9 characters give 59 by 13.
    const Case cases[] = {
        {ChartFont{}, "384.35 EV", 59, 13}, // 8 points at 96 pixels an inch: 11 pixels
        {fontOf(8, 20), "ab", 24, 24},      // a positive Height wins
        {fontOf(12, 0), "\xC3\xA9", 9, 19}, // 16 pixels; one character of two bytes
        {fontOf(12, -16), "", 0, 19},       // a negative Height leaves the points
        {fontOf(0, 0), "nothing", 0, 0},
    };
    for (const Case& c : cases) {
        const auto [width, height] = chart::EstimatedTextExtent(c.font, c.text);
        EXPECT_EQ(width, c.width) << c.text;
        EXPECT_EQ(height, c.height) << c.text;
    }
}

TEST(ChartCanvas, TheInstalledResolutionTurnsPointsIntoPixels) {
    EXPECT_EQ(chart::TextPixelsPerInch(), chart::DefaultTextPixelsPerInch);
    // The source is shared by all charts, so the test puts the default back with nullptr;
    // otherwise later estimates would use 120.
    chart::setTextPixelsPerInchSource(&highResolution);
    EXPECT_EQ(chart::TextPixelsPerInch(), 120);
    EXPECT_EQ(chart::EstimatedTextExtent(fontOf(12, 0), "").second, 24); // 20 pixels
    chart::setTextPixelsPerInchSource(nullptr);
    EXPECT_EQ(chart::TextPixelsPerInch(), chart::DefaultTextPixelsPerInch);
}

TEST(ChartCanvas, TextsReachTheLentCanvasInTheCanvasFontAndNothingOutsideADrawing) {
    chart::Chart c;
    c.CanvasFont.Name = "Courier";
    c.CanvasFont.Size = 10;
    c.CanvasFont.Color = chart::clRed;
    RecordingCanvas canvas;
    c.TextOut(1, 2, "before");
    EXPECT_EQ(c.TextWidth("C 1s"), 31) << "the estimate: 10 points are 13 pixels";
    {
        // The canvas is lent only until this scope ends, which is why the text after the block
        // leaves no record.
        const chart::Chart::CanvasScope lent(c, canvas);
        c.TextOut(10, 20, "C 1s");
        c.TextOut(30, 40, "O 1s", 90);
        EXPECT_EQ(c.TextWidth("C 1s"), 4 * RecordingCanvas::GlyphWidth) << "the canvas's measure";
        EXPECT_EQ(c.TextHeight("C 1s"), RecordingCanvas::LineHeight);
    }
    c.TextOut(1, 2, "after");
    const std::vector<std::string> expected = {"text Courier 10 255 10,20 0 C 1s",
                                               "text Courier 10 255 30,40 90 O 1s"};
    EXPECT_EQ(canvas.drawn, expected);
    EXPECT_EQ(c.TextHeight("C 1s"), 15);
}

TEST(ChartCanvas, ArrowsReachTheLentCanvasWithTheCanvasBrushAndNothingOutsideADrawing) {
    chart::Chart c;
    c.CanvasBrush.Color = chart::clRed;
    RecordingCanvas canvas;
    const chart::ArrowShape arrow{10, 5, 10, 20, 7, 7, 10};
    // No canvas is lent yet, so this arrow is dropped and only the two inside the block are
    // recorded.
    c.Arrow(true, arrow);
    {
        const chart::Chart::CanvasScope lent(c, canvas);
        c.Arrow(true, arrow);
        c.Arrow(false, arrow);
    }
    const std::vector<std::string> expected = {"arrow 255 10,5 10,20 7 7 10",
                                               "arrow open 10,5 10,20 7 7 10"};
    EXPECT_EQ(canvas.drawn, expected);
}
