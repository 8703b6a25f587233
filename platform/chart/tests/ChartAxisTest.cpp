/*
 * Checks axis positions, zooming, scrolling, free colours and event handlers of Chart without a
 * window. Tests that need round numbers start from fixedChart, where one bottom unit is 4 pixels
 * and one left unit is 30; the others let the ranges follow series data. Ranges are read back
 * through axisMinimum and axisMaximum, which answer for fixed and automatic ends alike. A zoom
 * changes the chart's own axes, so the steps inside a zoom test depend on their order.
 */
#include "platform/chart/Chart.h"

#include <cmath>
#include <gtest/gtest.h>

using chart::AxisKind;
using chart::Chart;

namespace {

// Plot rectangle 400 x 300 pixels; bottom axis 0..100, left axis 0..10, both fixed.
Chart fixedChart() {
    Chart c;
    c.ChartRect = {40, 20, 440, 320};
    for (auto kind : {AxisKind::Bottom, AxisKind::Top}) {
        auto& a = c.axis(kind);
        // The fields are written directly, so all three switches are cleared by hand: an end left
        // automatic would follow the series instead of the numbers below.
        a.Automatic = a.AutomaticMinimum = a.AutomaticMaximum = false;
        a.Minimum = 0;
        a.Maximum = 100;
    }
    for (auto kind : {AxisKind::Left, AxisKind::Right}) {
        auto& a = c.axis(kind);
        a.Automatic = a.AutomaticMinimum = a.AutomaticMaximum = false;
        a.Minimum = 0;
        a.Maximum = 10;
    }
    return c;
}

} // namespace

TEST(ChartAxis, ValueToPixelAndBack) {
    struct Case {
        AxisKind kind;
        bool inverted;
        double value;
        int32_t pixel;
    };
    // 25 is a quarter of 0..100, so it lies 100 of the 400 pixels along: 40 + 100 = 140, or 440 -
    // 100 = 340 inverted. Vertical axes count up from the bottom: 2.5 of 10 is 75 of 300 pixels,
    // giving 320 - 75 = 245, or 20 + 75 = 95 inverted. The value -5 gives 320 + 150 = 470, below
    // the plot, because positions are not clamped to it.
    const Case cases[] = {
        {AxisKind::Bottom, false, 25, 140}, {AxisKind::Bottom, true, 25, 340},
        {AxisKind::Bottom, false, 0, 40},   {AxisKind::Top, false, 100, 440},
        {AxisKind::Left, false, 2.5, 245},  {AxisKind::Left, true, 2.5, 95},
        {AxisKind::Right, false, 10, 20},   {AxisKind::Left, false, -5, 470},
    };
    for (const Case& c : cases) {
        Chart chart = fixedChart();
        chart.axis(c.kind).Inverted = c.inverted;
        EXPECT_EQ(chart.CalcPosValue(c.kind, c.value), c.pixel) << c.value;
        // The way back is exact because the values were picked to fall on whole pixels.
        EXPECT_DOUBLE_EQ(chart.CalcPosPoint(c.kind, c.pixel), c.value) << c.pixel;
    }
}

// Through the properties, as the view's count-axis tools set them: one end's switch off fixes
// that end at its value while the other still follows the data; the axis made automatic again
// follows the data at both ends.
TEST(ChartAxis, AnEndsSwitchFixesThatEndAndAutomaticFreesBoth) {
    Chart chart;
    auto& s = chart.AddSeries(chart::scLine);
    s.AddXY(280, 400);
    s.AddXY(300, 5000);
    ASSERT_EQ(chart.axisMinimum(AxisKind::Left), 400);

    ASSERT_EQ(chart.setProperty("AxisLeft.Minimum", com::Variant(0.0)), S_OK);
    ASSERT_EQ(chart.setProperty("AxisLeft.AutomaticMinimum", com::Variant(false)), S_OK);
    // Fixing one end through its property also clears the axis's overall switch, although the
    // maximum still comes from the data.
    EXPECT_FALSE(chart.LeftAxis.Automatic);
    EXPECT_EQ(chart.axisMinimum(AxisKind::Left), 0);
    EXPECT_EQ(chart.axisMaximum(AxisKind::Left), 5000);

    ASSERT_EQ(chart.setProperty("AxisLeft.AutomaticMinimum", com::Variant(true)), S_OK);
    EXPECT_EQ(chart.axisMinimum(AxisKind::Left), 400);

    ASSERT_EQ(chart.setProperty("axisleft.automaticmaximum", com::Variant(false)), S_OK);
    chart.LeftAxis.Maximum = 9000;
    EXPECT_EQ(chart.axisMaximum(AxisKind::Left), 9000);
    // Written as a property, Automatic turns both end switches on as well, so the 9000 in Maximum
    // no longer counts and 5000 returns.
    ASSERT_EQ(chart.setProperty("AxisLeft.Automatic", com::Variant(true)), S_OK);
    EXPECT_TRUE(chart.LeftAxis.AutomaticMinimum && chart.LeftAxis.AutomaticMaximum);
    EXPECT_EQ(chart.axisMaximum(AxisKind::Left), 5000);
    EXPECT_TRUE(chart.BottomAxis.Automatic) << "the other axes are left alone";
}

TEST(ChartAxis, AutomaticRangeFollowsActiveSeries) {
    Chart chart;
    auto& a = chart.AddSeries(chart::scLine);
    a.AddXY(280, 10);
    a.AddXY(300, 50);
    auto& hidden = chart.AddSeries(chart::scPoint);
    hidden.AddXY(0, 1000);
    // Counted in, this series would pull the bottom minimum to 0 and the left maximum to 1000.
    hidden.Active = false;
    a.AddXY(290, 60); // a series stays where it is as others are added
    EXPECT_EQ(chart.axisMinimum(AxisKind::Bottom), 280);
    EXPECT_EQ(chart.axisMaximum(AxisKind::Bottom), 300);
    EXPECT_EQ(chart.axisMaximum(AxisKind::Left), 60);
    // AutomaticMaximum stays on, so only the lower end is fixed at -5 while the upper one remains
    // at the data's 60.
    chart.LeftAxis.Automatic = false;
    chart.LeftAxis.AutomaticMinimum = false;
    chart.LeftAxis.Minimum = -5;
    EXPECT_EQ(chart.axisMinimum(AxisKind::Left), -5);
    EXPECT_EQ(chart.axisMaximum(AxisKind::Left), 60);
    // A series of one level is drawn in the middle of a range one unit either side of it.
    Chart flat;
    auto& level = flat.AddSeries(chart::scLine);
    level.AddXY(0, 5);
    level.AddXY(10, 5);
    EXPECT_EQ(flat.axisMinimum(AxisKind::Left), 4);
    EXPECT_EQ(flat.axisMaximum(AxisKind::Left), 6);
    // A range without width maps every value to the axis start instead of dividing by zero.
    Chart empty;
    EXPECT_EQ(empty.CalcPosValue(AxisKind::Bottom, 3), empty.ChartRect.Left);
    EXPECT_EQ(empty.CalcPosValue(AxisKind::Left, std::nan("")), empty.ChartRect.Bottom);
}

TEST(ChartAxis, ZoomAndUndo) {
    Chart chart = fixedChart();
    // On the inverted axis values grow downwards, so y 95 is 75 of 300 pixels from the top, or
    // 2.5, and y 245 is 7.5.
    chart.LeftAxis.Inverted = true;
    // A rectangle without width would leave the bottom axis no span, so it is refused.
    EXPECT_FALSE(chart.ZoomRect({140, 140, 140, 200}));
    EXPECT_FALSE(chart.Zoomed());

    ASSERT_TRUE(chart.ZoomRect({140, 95, 240, 245}));
    EXPECT_TRUE(chart.Zoomed());
    EXPECT_DOUBLE_EQ(chart.axisMinimum(AxisKind::Bottom), 25);
    EXPECT_DOUBLE_EQ(chart.axisMaximum(AxisKind::Bottom), 50);
    EXPECT_DOUBLE_EQ(chart.axisMinimum(AxisKind::Left), 2.5);
    EXPECT_DOUBLE_EQ(chart.axisMaximum(AxisKind::Left), 7.5);
    // The second zoom works on the range left by the first: x 40 to 240 is the left half of the
    // plot, so 25..50 becomes 25..37.5.
    ASSERT_TRUE(chart.ZoomRect({40, 20, 240, 320}));
    EXPECT_DOUBLE_EQ(chart.axisMaximum(AxisKind::Bottom), 37.5);

    // One undo goes back past both zooms to the ranges before the first.
    chart.UndoZoom();
    EXPECT_FALSE(chart.Zoomed());
    EXPECT_EQ(chart.axisMinimum(AxisKind::Bottom), 0);
    EXPECT_EQ(chart.axisMaximum(AxisKind::Bottom), 100);
    EXPECT_EQ(chart.axisMaximum(AxisKind::Left), 10);
    EXPECT_TRUE(chart.LeftAxis.Inverted);

    // An automatic axis is fixed by the zoom and automatic again after the undo.
    Chart automatic;
    automatic.AddSeries(chart::scLine).AddXY(0, 0);
    automatic.SeriesList[0].AddXY(100, 10);
    ASSERT_TRUE(automatic.ZoomRect({140, 95, 240, 245}));
    EXPECT_FALSE(automatic.BottomAxis.Automatic);
    automatic.UndoZoom();
    EXPECT_TRUE(automatic.BottomAxis.Automatic);
}

// Zooms by the shortest drag, one after the other, into a spectrum: they stop before an axis
// spans less than a billionth of its values, and a refused zoom changes nothing.
TEST(ChartAxis, ZoomStopsAtTheSmallestSpan) {
    Chart chart;
    auto& spectrum = chart.AddSeries(chart::scLine);
    for (int i = 0; i <= 400; ++i)
        spectrum.AddXY(280 + i * 0.05, 1000 + i);
    const int32_t size = Chart::ZoomMinimumPixels;
    int zooms = 0;
    // The cap of 20 ends the loop should no zoom be refused; the two checks below then tell a
    // missing limit from one reached too early.
    while (zooms < 20 && chart.zoomByDrag(100, 100, 100 + size, 100 + size))
        ++zooms;
    EXPECT_GE(zooms, 5);
    EXPECT_LT(zooms, 20);
    for (const AxisKind kind : {AxisKind::Bottom, AxisKind::Left}) {
        const double lo = chart.axisMinimum(kind);
        const double hi = chart.axisMaximum(kind);
        EXPECT_GT(hi - lo, Chart::ZoomSmallestSpan * std::fabs(hi)) << static_cast<int>(kind);
        EXPECT_FALSE(chart.ZoomRect({100, 100, 100 + size, 100 + size}));
        EXPECT_EQ(chart.axisMinimum(kind), lo);
        EXPECT_EQ(chart.axisMaximum(kind), hi);
    }
    // A chart without data, every axis without span, still zooms.
    EXPECT_TRUE(Chart().ZoomRect({100, 100, 200, 200}));
}

TEST(ChartAxis, ScrollMovesTheRangeByPixels) {
    Chart chart = fixedChart();
    // 40 of 400 pixels is a tenth of the width, so the range moves by 10 and keeps its span of
    // 100. On the left axis -30 of 300 pixels moves it down by 1.
    chart.Scroll(AxisKind::Bottom, 40);
    EXPECT_DOUBLE_EQ(chart.axisMinimum(AxisKind::Bottom), 10);
    EXPECT_DOUBLE_EQ(chart.axisMaximum(AxisKind::Bottom), 110);
    chart.Scroll(AxisKind::Left, -30);
    EXPECT_DOUBLE_EQ(chart.axisMinimum(AxisKind::Left), -1);
    EXPECT_DOUBLE_EQ(chart.axisMaximum(AxisKind::Left), 9);
}

TEST(ChartAxis, MouseDragsZoomAndScrollAsTheChartAllows) {
    struct Case {
        const char* what;
        bool zoomEnable;
        int32_t fromX, fromY, toX, toY;
        bool changed;
        double bottomMinimum, bottomMaximum;
    };
    // The second drag covers only 10 pixels each way, too short to count as a zoom. The third is
    // long enough, but ZoomEnable is off.
    const Case zooms[] = {
        {"right and down zooms", true, 140, 95, 240, 245, true, 25, 50},
        {"short does nothing", true, 140, 95, 150, 105, false, 0, 100},
        {"switched off does nothing", false, 140, 95, 240, 245, false, 0, 100},
    };
    for (const Case& c : zooms) {
        Chart chart = fixedChart();
        chart.ZoomEnable = c.zoomEnable;
        EXPECT_EQ(chart.zoomByDrag(c.fromX, c.fromY, c.toX, c.toY), c.changed) << c.what;
        EXPECT_DOUBLE_EQ(chart.axisMinimum(AxisKind::Bottom), c.bottomMinimum) << c.what;
        EXPECT_DOUBLE_EQ(chart.axisMaximum(AxisKind::Bottom), c.bottomMaximum) << c.what;
    }
    Chart chart = fixedChart();
    ASSERT_TRUE(chart.zoomByDrag(140, 95, 240, 245));
    EXPECT_TRUE(chart.zoomByDrag(240, 245, 140, 95)); // back up and left: undone
    EXPECT_FALSE(chart.Zoomed());
    EXPECT_DOUBLE_EQ(chart.axisMaximum(AxisKind::Bottom), 100);

    struct Scroll {
        int32_t mode;
        double bottomMinimum, leftMinimum;
    };
    // The content follows the pointer: 40 pixels to the right bring in 10 smaller units, so the
    // bottom minimum falls to -10, and 30 pixels down raise the left minimum to 1. The mode picks
    // which of the two axes moves.
    for (const Scroll& c : {Scroll{chart::pmNone, 0, 0}, Scroll{chart::pmHorizontal, -10, 0},
                            Scroll{chart::pmVertical, 0, 1}, Scroll{chart::pmBoth, -10, 1}}) {
        Chart scrolled = fixedChart();
        scrolled.ScrollEnable = c.mode;
        EXPECT_EQ(scrolled.scrollByDrag(40, 30), c.mode != chart::pmNone) << c.mode;
        EXPECT_DOUBLE_EQ(scrolled.axisMinimum(AxisKind::Bottom), c.bottomMinimum) << c.mode;
        EXPECT_DOUBLE_EQ(scrolled.axisMinimum(AxisKind::Left), c.leftMinimum) << c.mode;
    }
}

TEST(ChartSeries, ExtremesAndTheFreeColour) {
    Chart chart;
    auto& s = chart.AddSeries(chart::scLine);
    s.Color = 0x0000FF;
    s.AddXY(3, 7);
    s.AddXY(-2, 7);
    EXPECT_DOUBLE_EQ(s.MinValue(true), -2);
    EXPECT_DOUBLE_EQ(s.MaxValue(false), 7);
    // The data's own extremes, without the room a flat series is drawn in.
    EXPECT_EQ(chart.dataExtremes(AxisKind::Left), std::pair(7.0, 7.0));
    EXPECT_DOUBLE_EQ(chart.axisMaximum(AxisKind::Left), 8);
    // The series has taken 0x0000FF, so 0x008000 is offered. With true the back wall's colour
    // counts as taken too, and the answer moves on to 0x00FFFF.
    EXPECT_EQ(chart.FreeSeriesColor(false), 0x008000);
    chart.BackWall.Brush.Color = 0x008000;
    EXPECT_EQ(chart.FreeSeriesColor(true), 0x00FFFF);
    EXPECT_FALSE(Chart().dataExtremes(AxisKind::Bottom));
}

TEST(ChartEvents, HandlersRunInTheOrderAdded) {
    Chart chart;
    std::vector<int> order;
    chart.OnMouseDown.add([&](int32_t, int32_t, int32_t, int32_t) { order.push_back(1); });
    const auto second =
        chart.OnMouseDown.add([&](int32_t, int32_t, int32_t, int32_t) { order.push_back(2); });
    chart.OnMouseDown.add([&](int32_t button, int32_t, int32_t x, int32_t) {
        order.push_back(3);
        EXPECT_EQ(button, chart::mbLeft);
        EXPECT_EQ(x, 12);
    });
    chart.OnMouseDown.fire(chart::mbLeft, 0, 12, 34);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

    order.clear();
    EXPECT_TRUE(chart.OnMouseDown.remove(second));
    EXPECT_FALSE(chart.OnMouseDown.remove(second));
    chart.OnMouseDown.fire(chart::mbLeft, 0, 12, 34);
    EXPECT_EQ(order, (std::vector<int>{1, 3}));
}

TEST(ChartEvents, AxisLabelTextPassesThroughEveryHandler) {
    Chart chart;
    chart.BottomAxis.Labels.ValueFormat = "0.0";
    EXPECT_EQ(chart.AxisLabelText(AxisKind::Bottom, 2.5), "2.5");
    // The text is passed by reference, so a handler works on what the one before it left: 2.5
    // becomes 2.5 eV, then [2.5 eV]. On the left axis the first handler changes nothing.
    chart.OnGetAxisLabel.add([](AxisKind kind, int32_t, int32_t, std::string& text) {
        if (kind == AxisKind::Bottom)
            text += " eV";
    });
    chart.OnGetAxisLabel.add(
        [](AxisKind, int32_t, int32_t, std::string& text) { text = "[" + text + "]"; });
    EXPECT_EQ(chart.AxisLabelText(AxisKind::Bottom, 2.5), "[2.5 eV]");
    EXPECT_EQ(chart.AxisLabelText(AxisKind::Left, 1), "[1]");
}

TEST(ChartEvents, AxisValueLabelHandlersSeeTheValueBeforeTheTextHandlers) {
    Chart chart;
    std::vector<double> values;
    // These handlers get the unformatted number and may replace the text before the OnGetAxisLabel
    // handlers see it: 25000 on the left axis becomes big, then [big].
    chart.OnGetAxisValueLabel.add([&](AxisKind kind, double value, std::string& text) {
        values.push_back(value);
        if (kind == AxisKind::Left && value >= 1000)
            text = "big";
    });
    chart.OnGetAxisLabel.add(
        [](AxisKind, int32_t, int32_t, std::string& text) { text = "[" + text + "]"; });
    EXPECT_EQ(chart.AxisLabelText(AxisKind::Left, 25000), "[big]");
    EXPECT_EQ(chart.AxisLabelText(AxisKind::Bottom, 25000), "[25,000]");
    EXPECT_EQ(values, (std::vector<double>{25000, 25000}));
}
