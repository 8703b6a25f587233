// The painter's back wall, inner ticks, labels at the area's edges and layout without drawing.
#include "platform/chart/qt/ChartPainter.h"
#include "platform/chart/qt/tests/ChartQtTestSupport.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using chart::AxisKind;
using chart::Chart;
using chart::testing::application;

namespace {

// A chart colour has red in its lowest byte and blue in its third, so 0xFF0000 is QColor(0, 0,
// 255).
constexpr chart::Color Green = 0x00FF00;
constexpr chart::Color Blue = 0xFF0000;

// A chart over the whole area: no panel margins, bevel or header, the bottom axis 0..10 labelled
// every 5, every other axis hidden.
void plainAxes(Chart& c) {
    // With no margins the plot reaches close to the picture's edges, which the tests of labels at
    // the edge depend on.
    c.Panel.MarginLeft = c.Panel.MarginTop = c.Panel.MarginRight = c.Panel.MarginBottom = 0;
    c.Panel.BevelOuter = chart::bvNone;
    c.Panel.Color = chart::clWhite;
    c.Header.Visible = false;
    c.Legend.Visible = false;
    for (const auto kind : {AxisKind::Left, AxisKind::Right, AxisKind::Top})
        c.axis(kind).Visible = false;
    chart::Axis& bottom = c.BottomAxis;
    // The automatic flags are switched off so that the limits set below are the ones used.
    bottom.Automatic = bottom.AutomaticMinimum = bottom.AutomaticMaximum = false;
    bottom.Minimum = 0;
    bottom.Maximum = 10;
    bottom.Increment = 5;
    bottom.GridPen.Visible = false;
}

// Painting also lays the chart out, so ChartRect and CalcPosValue fit the returned picture only
// after this call.
QImage paint(Chart& c, QSize size = QSize(300, 200)) {
    QImage image(size, QImage::Format_ARGB32);
    // A new QImage has undefined contents, and the tests compare against white.
    image.fill(Qt::white);
    QPainter p(&image);
    chart::paintChart(c, p, image.rect());
    return image;
}

// Black text counts as dark; the pale pixels of smoothed edges do not.
bool dark(const QImage& image, int x, int y) {
    return qGray(image.pixel(x, y)) < 128;
}

// The columns of a band of rows that hold dark pixels, from left to right.
std::vector<int> darkColumns(const QImage& image, int top, int bottom) {
    std::vector<int> columns;
    for (int x = 0; x < image.width(); ++x)
        for (int y = std::max(top, 0); y <= std::min(bottom, image.height() - 1); ++y)
            if (dark(image, x, y)) {
                columns.push_back(x);
                // One dark pixel is enough, so a column is entered once and the list stays sorted
                // without repeats.
                break;
            }
    return columns;
}

} // namespace

TEST(PainterWall, FillsThePlotAndFramesItOverTheSeries) {
    application();
    Chart c;
    plainAxes(c);
    c.BottomAxis.Visible = false;
    // The line runs from 0 to 10 like the bottom axis, so it starts right at the plot's left edge,
    // where the frame is checked against it.
    chart::testing::fillOneLine(c);
    c.SeriesList[0].Pen.Width = 1;
    c.BackWall.Brush.Color = Green;
    QImage image = paint(c);
    // A reference into the chart, so it follows the layout of the later paints.
    const chart::Rect& r = c.ChartRect;
    EXPECT_EQ(image.pixelColor(r.Left + 10, r.Top + 10), QColor(0, 255, 0));
    EXPECT_NE(image.pixelColor(r.Left, r.Top + 10), QColor(0, 0, 255)); // no frame by default

    c.BackWall.Pen.Visible = true;
    c.BackWall.Pen.Color = Blue;
    image = paint(c);
    // Right and Bottom are themselves pixels of the frame, not one past it.
    for (const QPoint corner : {QPoint(r.Left, r.Top), QPoint(r.Right, r.Bottom),
                                QPoint(r.Left, r.Bottom), QPoint(r.Right, r.Top)})
        EXPECT_EQ(image.pixelColor(corner), QColor(0, 0, 255)) << corner.x() << "," << corner.y();
    // The frame lies over the series where the line meets the plot's edge.
    EXPECT_EQ(image.pixelColor(r.Left, c.CalcPosValue(AxisKind::Left, 5)), QColor(0, 0, 255));

    c.BackWall.Brush.Style = chart::bsClear; // the panel shows through
    image = paint(c);
    EXPECT_EQ(image.pixelColor(r.Left + 10, r.Top + 10), QColor(255, 255, 255));
}

TEST(PainterAxis, InnerTicksStandAtTheLabelsForTheirLength) {
    application();
    Chart c;
    plainAxes(c);
    c.BottomAxis.TickInnerLength = 6;
    c.BottomAxis.Ticks.Color = Blue;
    const QImage image = paint(c);
    const chart::Rect& r = c.ChartRect;
    for (const double value : {0.0, 5.0, 10.0}) {
        const int x = c.CalcPosValue(AxisKind::Bottom, value);
        // With a length of 6, the pixel 4 above the plot's bottom lies on the tick and the one 8
        // above lies beyond it.
        EXPECT_EQ(image.pixelColor(x, r.Bottom - 4), QColor(0, 0, 255)) << value;
        EXPECT_EQ(image.pixelColor(x, r.Bottom - 8), QColor(255, 255, 255)) << value;
    }
    // 2.5 lies halfway between the labels 0 and 5, so no tick may stand there.
    EXPECT_EQ(image.pixelColor(c.CalcPosValue(AxisKind::Bottom, 2.5), r.Bottom - 4),
              QColor(255, 255, 255));

    c.BottomAxis.TickInnerLength = 0; // none by default
    const QImage none = paint(c);
    EXPECT_EQ(none.pixelColor(c.CalcPosValue(AxisKind::Bottom, 5), r.Bottom - 4),
              QColor(255, 255, 255));
}

TEST(PainterAxis, LabelAtTheAreasEdgeIsMovedInsideIt) {
    application();
    Chart c;
    plainAxes(c);
    c.BottomAxis.Labels.ValueFormat = "0.000000"; // wide labels: "10.000000" at the right end
    QImage image = paint(c);
    const chart::Rect& r = c.ChartRect;
    // Measured for the image, so that its resolution is the one that counts.
    const QFontMetrics metrics(chart::toQFont(c.BottomAxis.Labels.Font), &image);
    const int width = metrics.horizontalAdvance("10.000000");
    ASSERT_GT(r.Right + width / 2, image.width()); // centred, it would be cut off
    // Starts 4 rows below the plot to keep the axis line out, and covers one line of text.
    const auto columns = darkColumns(image, r.Bottom + 4, r.Bottom + 4 + metrics.height());
    ASSERT_FALSE(columns.empty());
    // The last label ends at the area's right edge and keeps its whole width.
    std::vector<int> last;
    // Separates the last label from the one at 5 in the middle of the plot.
    for (const int x : columns)
        if (x > r.Right - width - 2)
            last.push_back(x);
    ASSERT_FALSE(last.empty());
    // The few pixels of slack allow for the blank space at the sides of the digits.
    EXPECT_LE(last.front(), image.width() - width + 3);
    EXPECT_GE(last.back(), image.width() - 4);
}

TEST(PainterAxis, VerticalLabelThatWouldBeCutIsLeftOut) {
    application();
    Chart c;
    plainAxes(c);
    c.BottomAxis.Visible = false;
    chart::Axis& left = c.LeftAxis;
    left.Visible = true;
    left.Automatic = left.AutomaticMinimum = left.AutomaticMaximum = false;
    left.Minimum = 0;
    left.Maximum = 10;
    left.Increment = 5;
    left.GridPen.Visible = false;
    const QImage image = paint(c);
    const chart::Rect& r = c.ChartRect;
    // Makes sure the case arises: centred on the plot's top, the label would stick out above the
    // picture.
    ASSERT_LT(r.Top, QFontMetrics(chart::toQFont(left.Labels.Font), &image).ascent() / 2);
    const auto inBand = [&](int top, int bottom) {
        // Stops short of the plot so that the axis line is not taken for text.
        for (int x = 0; x < r.Left - 2; ++x)
            for (int y = std::max(top, 0); y <= bottom; ++y)
                if (dark(image, x, y))
                    return true;
        return false;
    };
    const int middle = c.CalcPosValue(AxisKind::Left, 5);
    EXPECT_TRUE(inBand(middle - 3, middle + 3)); // "5" is drawn
    EXPECT_FALSE(inBand(0, r.Top + 3));          // "10" at the top edge is not
}

// Axes spanning a few units in the last place, with and without an increment of their own, and
// ten zooms by drag into a spectrum: every one is drawn, its label loop ending.
TEST(PainterAxis, LabelsEndForAnySpan) {
    application();
    struct Case {
        double minimum;
        double maximum;
        double increment;
    };
    const double base = 300.0;
    // The gap between 300 and the next double, about 5.7e-14. Adding much less than that to 300
    // gives 300 again, so a loop that steps by such an increment would never advance.
    const double ulp = std::nextafter(base, 400.0) - base;
    // The spans go to the limits of double: 5e-324 is the smallest positive value, and from -1e308
    // to 1e308 the difference overflows to infinity. At 1e15 neighbouring doubles are 0.125 apart,
    // so a span of 0.5 has only four steps.
    const Case cases[] = {
        {base, base + 3 * ulp, 0},
        {base, base + 3 * ulp, 1e-300},
        {-1e-310, 1e-310, 0},
        {1e300, 1.0000000000001e300, 0},
        {0, 5e-324, 0},
        {-1e308, 1e308, 1e-300},
        {1e15, 1e15 + 0.5, 0},
    };
    for (const Case& c : cases) {
        Chart chart;
        plainAxes(chart);
        chart.BottomAxis.Minimum = c.minimum;
        chart.BottomAxis.Maximum = c.maximum;
        chart.BottomAxis.Increment = c.increment;
        // The same limits on the left axis put the vertical labels through the case as well.
        chart.LeftAxis = chart.BottomAxis;
        chart.LeftAxis.Visible = true;
        // What counts is that paint returns at all; a label loop without end would hang here.
        EXPECT_FALSE(paint(chart).isNull()) << c.minimum << " " << c.maximum;
    }

    Chart zoomed;
    auto& spectrum = zoomed.AddSeries(chart::scLine);
    for (int i = 0; i <= 400; ++i)
        spectrum.AddXY(280 + i * 0.05, 1000 + i);
    for (int zoom = 0; zoom < 10; ++zoom) {
        // Each drag is given in pixels of the current plot, so the chart has to be painted again
        // after every zoom.
        paint(zoomed);
        const chart::Rect& r = zoomed.ChartRect;
        // The dragged square is only ZoomMinimumPixels wide and high, so each round keeps a small
        // part of the span and ten rounds multiply.
        zoomed.zoomByDrag(r.Left + 10, r.Top + 10, r.Left + 10 + Chart::ZoomMinimumPixels,
                          r.Top + 10 + Chart::ZoomMinimumPixels);
    }
    EXPECT_FALSE(paint(zoomed).isNull());
}

// Panel margins are taken between 0 and 100 percent: the largest ones leave no room without
// overflowing, negative ones none.
TEST(PainterLayout, MarginsAreBounded) {
    application();
    const QRect area(0, 0, 400, 300);
    for (const int32_t margin : {std::numeric_limits<int32_t>::max(), 100, 1000}) {
        Chart c;
        c.Panel.MarginLeft = c.Panel.MarginTop = c.Panel.MarginRight = c.Panel.MarginBottom =
            margin;
        chart::layoutChart(c, area);
        EXPECT_LE(c.ChartRect.Width(), 60 + 60 + 1) << margin; // what the axes take back
        // Even with no room left the plot must not turn inside out.
        EXPECT_GE(c.ChartRect.Right, c.ChartRect.Left) << margin;
        EXPECT_FALSE(paint(c).isNull());
    }
    Chart negative;
    negative.Panel.MarginLeft = std::numeric_limits<int32_t>::min();
    Chart none;
    none.Panel.MarginLeft = 0;
    chart::layoutChart(negative, area);
    chart::layoutChart(none, area);
    // The smallest int32_t must act as a margin of 0, so both plots start at the same column.
    EXPECT_EQ(negative.ChartRect.Left, none.ChartRect.Left);
}

TEST(PainterLayout, LayoutWithoutDrawingPlacesThePlotAsPaintingDoes) {
    application();
    Chart c;
    chart::testing::fillOneLine(c);
    c.Legend.Visible = true;
    c.SeriesList[0].Title = "A long series title";
    c.Header.Text = {"Header", "second line"};
    c.Footer.Text = {"Footer"};
    // Away from the origin, so that a layout that ignored the area's corner would show.
    const QRect area(10, 20, 500, 300);
    chart::layoutChart(c, area);
    // A copy, because painting writes ChartRect again.
    const chart::Rect laidOut = c.ChartRect;
    EXPECT_GT(laidOut.Left, area.left());
    EXPECT_LT(laidOut.Right, area.right() - 100); // the legend's room
    QImage image(600, 400, QImage::Format_ARGB32);
    {
        QPainter p(&image);
        // Cleared so that the values compared below come from painting and not from the layout
        // before it.
        c.ChartRect = {};
        chart::paintChart(c, p, area);
    }
    EXPECT_EQ(c.ChartRect.Left, laidOut.Left);
    EXPECT_EQ(c.ChartRect.Top, laidOut.Top);
    EXPECT_EQ(c.ChartRect.Right, laidOut.Right);
    EXPECT_EQ(c.ChartRect.Bottom, laidOut.Bottom);
}

TEST(PainterColours, OleValuesRoundTrip) {
    for (const chart::Color color : {0x000000, 0x00FF8040, 0x00FFFFFF, 0x00000080})
        EXPECT_EQ(chart::fromQColor(chart::toQColor(color)), color);
    // A round trip would also hold if both conversions swapped red and blue, so this fixes the
    // order: 0x40 is red in the lowest byte, 0x80 green and 0xFF blue.
    EXPECT_EQ(chart::fromQColor(QColor(0x40, 0x80, 0xFF)), 0x00FF8040);
}
