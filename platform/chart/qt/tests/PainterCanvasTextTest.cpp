// Texts of the painter's after-paint canvas: where a turned text lands, clipping and the brush.
#include "platform/chart/qt/ChartPainter.h"
#include "platform/chart/qt/tests/ChartQtTestSupport.h"

#include <QImage>
#include <functional>
#include <gtest/gtest.h>

using chart::Chart;
using chart::testing::application;

namespace {

const QColor Lime(0, 255, 0);

// A chart without series that draws its canvas texts in a 24-pixel bold lime font.
struct TextChart {
    TextChart() {
        application();
        c.CanvasFont.Height = 24;
        c.CanvasFont.Bold = true;
        c.CanvasFont.Color = 0x00FF00;
    }

    // The picture, with draw run in the after-paint event.
    QImage paint(const std::function<void()>& draw) {
        const chart::Subscription handler = c.OnAfterPaint.subscribe([&](chart::Canvas&) {
            width = c.TextWidth(Text);
            height = c.TextHeight(Text);
            draw();
        });
        return chart::chartImage(c, QSize(400, 300));
    }

    static constexpr const char* Text = "WWWWW";
    Chart c;
    int width = 0; // the text's extent as the painter measured it
    int height = 0;
};

// The bounding box of the pixels near a colour (each channel within a tolerance).
QRect inkOf(const QImage& image, QColor colour, int tolerance = 60) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (std::abs(p.red() - colour.red()) <= tolerance &&
                std::abs(p.green() - colour.green()) <= tolerance &&
                std::abs(p.blue() - colour.blue()) <= tolerance)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

} // namespace

TEST(PainterCanvasText, TheTextResolutionIsTheScreensOffscreen) {
    application();
    EXPECT_EQ(chart::TextPixelsPerInch(), 96);
}

// At 0 degrees the text lies in a horizontal strip right of and below (x, y); at 90 it runs
// upwards from (x, y) in a vertical strip to its right.
TEST(PainterCanvasText, ATextTurnsAnticlockwiseAboutItsTopLeftCornerTable) {
    struct Case {
        int angle;
        bool vertical;
    };
    for (const Case& k : {Case{0, false}, Case{90, true}}) {
        TextChart chart;
        constexpr int x = 150;
        constexpr int y = 200;
        const QImage image = chart.paint([&] { chart.c.TextOut(x, y, TextChart::Text, k.angle); });
        const QRect ink = inkOf(image, Lime);
        ASSERT_FALSE(ink.isEmpty()) << k.angle;
        const QRect box = k.vertical ? QRect(x, y - chart.width, chart.height, chart.width)
                                     : QRect(x, y, chart.width, chart.height);
        EXPECT_TRUE(box.adjusted(-1, -1, 1, 1).contains(ink)) << k.angle;
        const int along = k.vertical ? ink.height() : ink.width();
        const int across = k.vertical ? ink.width() : ink.height();
        EXPECT_GT(along, chart.width * 3 / 4) << k.angle;
        EXPECT_GT(along, 2 * across) << k.angle;
    }
}

TEST(PainterCanvasText, ClippingKeepsATextInsideTheClip) {
    TextChart chart;
    const chart::Rect clip{100, 100, 160, 200};
    const QImage image = chart.paint([&] {
        chart.c.ClipRectangle(clip);
        chart.c.TextOut(80, 120, "WWWWWWWWWW");
        chart.c.UnClipRectangle();
    });
    const QRect ink = inkOf(image, Lime);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_TRUE(QRect(100, 100, 61, 101).contains(ink));
    EXPECT_LE(ink.left(), 101) << "the text runs on across the clip";
    EXPECT_GE(ink.right(), 159);
}

TEST(PainterCanvasText, TheCanvasBrushFillsTheTextsBoxUnlessClearTable) {
    const QColor blue(0, 0, 255);
    for (const int style : {chart::bsSolid, chart::bsClear}) {
        TextChart chart;
        chart.c.CanvasBrush = {0xFF0000, style};
        const QImage image = chart.paint([&] { chart.c.TextOut(150, 200, TextChart::Text); });
        // Below the capitals' baseline, inside the box.
        const QColor corner = image.pixelColor(151, 200 + chart.height - 2);
        EXPECT_EQ(corner == blue, style == chart::bsSolid) << style;
        EXPECT_FALSE(inkOf(image, Lime).isEmpty()) << "the text over the brush: " << style;
    }
}
