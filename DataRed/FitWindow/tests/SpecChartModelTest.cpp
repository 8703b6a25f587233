/*
 * Tests the chart model behind the spectrum window and its axis helpers with plain numbers, no
 * widget being needed. Most model tests attach a small ramp of counts, set a view, and then
 * compare pixels, ranges, series or labels with values worked out by hand. Data has to be attached
 * before a view is set or a series added, because both are limited by the number of points. The
 * axis functions are also tested on their own, so a wrong label can be traced to the step, the
 * unit or the format.
 */
#include "DataRed/FitWindow/SpecChartModel.h"

#include "DataRed/FitWindow/ChartAxes.h"
#include "common/Exception.h"

#include <gtest/gtest.h>
#include <numeric>

namespace {

using chart::AxisKind;

// Attaches counts 10, 11, ... over npts points.
void attach(TSpecChartModel& model, int npts, double width = 10.0, double lowBe = 100.0) {
    // The count at an index is 10 plus the index, so the expected automatic ranges can be read off
    // the view: indices 4 to 5 give counts 14 to 15.
    std::vector<int32_t> counts(static_cast<std::size_t>(npts));
    std::iota(counts.begin(), counts.end(), 10);
    EXPECT_TRUE(model.AttachData("spectrum", npts, nullptr, counts, width, lowBe));
}

// Eleven points on a plot rectangle, all in view, counts 0..1000.
void viewOnPlot(TSpecChartModel& model, const chart::Rect& plot) {
    // With both automatic flags off the count range is 0 to 1000 and not the data's 10 to 20. On a
    // plot of 100 by 100 pixels one index step is then 10 pixels wide and one pixel is worth 10
    // counts.
    attach(model, 11);
    model.Chart().ChartRect = plot;
    model.SetView(0, 10, 1000, 0, false, false);
}

// Plots at the panel's corner and inside it (the axes' room around).
const chart::Rect Plots[] = {{0, 0, 100, 100}, {60, 4, 160, 104}};

TEST(TSpecChartModel, LowestIndexIsDrawnAtThePlotsRightEdge) {
    for (const chart::Rect& plot : Plots) {
        TSpecChartModel model;
        viewOnPlot(model, plot);
        EXPECT_EQ(model.XOfIndex(0), plot.Right);
        EXPECT_EQ(model.XOfIndex(10), plot.Left);
        EXPECT_EQ(model.XOfIndex(5), plot.Left + 50);
        EXPECT_NEAR(model.IndexAtPixel(plot.Right), 0.0, 1e-9);
        EXPECT_NEAR(model.IndexAtPixel(plot.Left), 10.0, 1e-9);
        EXPECT_EQ(model.DataPointAtPixel(plot.Left, 0).Index, 10);
        // 55 pixels from the left edge is 45 from the right, which is index 4.5; the point found
        // is 4.
        EXPECT_EQ(model.DataPointAtPixel(plot.Left + 55, 0).Index, 4);
        EXPECT_EQ(model.PixelOfEnergy(model.EnergyAtPixel(plot.Left + 7)), plot.Left + 7);
    }
}

TEST(TSpecChartModel, CountMappingRoundsAndClampsToTheRange) {
    for (const chart::Rect& plot : Plots) {
        TSpecChartModel model;
        viewOnPlot(model, plot);
        EXPECT_EQ(model.YOfCount(0), plot.Bottom);
        EXPECT_EQ(model.YOfCount(1000), plot.Top);
        EXPECT_EQ(model.YOfCount(500), plot.Top + 50);
        // One pixel above the plot would be 1010 counts and is held at the maximum. Likewise 100
        // pixels below the bottom gives 0 and not a negative count.
        EXPECT_EQ(model.CountAtPixel(plot.Top - 1), 1000);
        EXPECT_EQ(model.CountAtPixel(plot.Top + 50), 500);
        EXPECT_EQ(model.CountAtPixel(plot.Top + 51), 490);
        EXPECT_EQ(model.CountAtPixel(plot.Bottom), 0);
        EXPECT_EQ(model.CountAtPixel(plot.Bottom + 100), 0);
    }
}

// A model takes data once. The second call returns false, and the name, the number of points and
// the count range remain those of the first.
TEST(TSpecChartModel, AttachingTwiceFailsAndInfoDescribesTheData) {
    TSpecChartModel model;
    attach(model, 11);
    const std::vector<int32_t> counts(11, 1);
    EXPECT_FALSE(model.AttachData("again", 11, nullptr, counts, 1.0, 1.0));
    const auto& info = model.DataFile()->Info();
    EXPECT_NE(std::find(info.begin(), info.end(), "Name=spectrum"), info.end());
    EXPECT_NE(std::find(info.begin(), info.end(), "NumberPoints=11"), info.end());
    EXPECT_EQ(model.CountMin(), 10);
    EXPECT_EQ(model.CountMax(), 20);
}

TEST(TSpecChartModel, SetViewKeepsTheViewValid) {
    struct Case {
        int32_t first, last, max, min;
        bool autoMin, autoMax;
        int32_t wantFirst, wantLast, wantMax, wantMin;
    };
    // An automatic limit ignores the number passed in and comes from the counts in view, which is
    // why the zeros in the first three cases have no effect. The limits are independent: the last
    // case keeps its manual maximum of 500 while its minimum becomes 10.
    const Case cases[] = {
        {4, 4, 0, 0, true, true, 4, 5, 15, 14},           // first = last widens by one point
        {10, 10, 0, 0, true, true, 9, 10, 20, 19},        // at the final point it widens downwards
        {-5, 50, 0, 0, true, true, 0, 10, 20, 10},        // clamped into the points
        {0, 10, 100, 300, false, false, 0, 10, 300, 100}, // reversed manual range swapped
        {0, 10, 200, 200, false, false, 0, 10, 201, 200}, // empty manual range widened
        {0, 10, 500, 0, true, false, 0, 10, 500, 10},     // automatic minimum only
    };
    for (const auto& c : cases) {
        TSpecChartModel model;
        attach(model, 11);
        model.SetView(c.first, c.last, c.max, c.min, c.autoMin, c.autoMax);
        EXPECT_EQ(model.First(), c.wantFirst);
        EXPECT_EQ(model.Last(), c.wantLast);
        EXPECT_EQ(model.CountMax(), c.wantMax);
        EXPECT_EQ(model.CountMin(), c.wantMin);
    }
}

TEST(TSpecChartModel, TakenSeriesNamesAreCountedUpOnce) {
    struct Case {
        const char* taken;
        const char* expected;
    };
    // A number at the end of the name is raised by one and written without leading zeros, so Pk01
    // gives Pk2; a name without a number gets a 1. Pk99 is not raised and stays a duplicate, so
    // names are not a unique key for a series.
    const Case cases[] = {{"Pk01", "Pk2"},
                          {"Background", "Background1"},
                          {"Pk99", "Pk99"},
                          {"Pk7", "Pk8"},
                          {"Peak Sum", "Peak Sum1"}};
    for (const auto& c : cases) {
        TSpecChartModel model;
        attach(model, 11);
        const std::vector<int32_t> values(5, 1);
        model.AddDataSeries(c.taken, true, clYellow, 5, values, nullptr, 0);
        const int column = model.AddDataSeries(c.taken, true, clYellow, 5, values, nullptr, 0);
        EXPECT_EQ(model.Column(column)->Name, c.expected);
    }
}

TEST(TSpecChartModel, SeriesKeepsItsOffsetAndRefusesAFullChart) {
    TSpecChartModel model;
    attach(model, 11);
    const std::vector<int32_t> values{7, 8, 9, 10, 11, 12};
    // Six values are offered at offset 8, but the chart ends at index 10, so only the first three
    // are kept. Indices stay those of the spectrum: index 8 reads the first value, and an index
    // before the offset reads 0.
    const int column = model.AddDataSeries("s", false, clDarkRed, 6, values, nullptr, 8);
    EXPECT_EQ(model.Column(column)->Count, 3);
    EXPECT_EQ(model.Column(column)->Offset, 8);
    EXPECT_EQ(model.CountAt(column, 7), 0);
    EXPECT_EQ(model.CountAt(column, 8), 7);
    EXPECT_EQ(model.CountAt(column, 10), 9);
    try {
        // Offset 11 lies just past the last index, so not even one value fits. That is an error,
        // whereas a series that fits in part is shortened.
        model.AddDataSeries("full", true, clDarkRed, 1, values, nullptr, 11);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "AddDataSeries: too many points");
    }
}

TEST(TSpecChartModel, ScrollRangeFollowsTheView) {
    TSpecChartModel model;
    attach(model, 101);
    // The view spans 50 of the indices 0 to 100, so the furthest start is 50. Scrolling to 30
    // keeps the span, giving 30 to 80, and the automatic minimum follows to 10 + 30 = 40.
    model.SetView(10, 60, 0, 0, true, true);
    const auto range = model.ScrollRange();
    EXPECT_EQ(range.Max, 50);
    EXPECT_EQ(range.SmallChange, 2);
    EXPECT_EQ(range.LargeChange, 10);
    EXPECT_EQ(range.Position, 10);
    model.ScrollTo(30);
    EXPECT_EQ(model.First(), 30);
    EXPECT_EQ(model.Last(), 80);
    EXPECT_EQ(model.CountMin(), 40);
}

TEST(ChartAxes, NiceStepGivesTicksEveryFiveEvOverTwenty) {
    double lo = 1000.0;
    double hi = 1020.0;
    // The limit is the number of labels that fit. A step of 5 puts five labels on 20 eV, while a
    // step of 2 would need eleven. Both ends are already multiples of 5, so they stay where they
    // are.
    EXPECT_DOUBLE_EQ(NiceStep(lo, hi, 8), 5.0);
    EXPECT_DOUBLE_EQ(lo, 1000.0);
    EXPECT_DOUBLE_EQ(hi, 1020.0);
    EXPECT_STREQ(EnergyLabelFormat(1000.0, 1020.0), "%-.1lf ");
}

TEST(TSpecChartModel, EnergyAxisLabelsEveryFiveEvWhenEightLabelsFit) {
    TSpecChartModel model;
    attach(model, 21, 21.0, 1000.0); // 1000 .. 1020 eV
    // Set before the labels are fitted, since the plot's width decides how many there is room for.
    model.Chart().ChartRect = {0, 0, 400, 100};
    std::string measured;
    // The callback takes the place of font measurement: it records the sample text and claims a
    // width of 50 pixels for it, which makes the result independent of installed fonts.
    model.FitEnergyLabels([&](const std::string& text) {
        measured = text;
        return 50; // 401 pixels hold 8 labels
    });
    EXPECT_EQ(measured, "1200.1 ");
    const chart::Chart& c = model.Chart();
    EXPECT_DOUBLE_EQ(c.BottomAxis.Increment, 5.0);
    EXPECT_EQ(c.AxisLabelText(AxisKind::Bottom, 1000.0), "1000.0 ");
    EXPECT_EQ(c.AxisLabelText(AxisKind::Bottom, 1015.0), "1015.0 ");
    // The energy axis runs backwards, with the lowest energy at the right edge.
    EXPECT_EQ(c.CalcPosValue(AxisKind::Bottom, 1000.0), 400);
    EXPECT_EQ(c.CalcPosValue(AxisKind::Bottom, 1020.0), 0);
}

TEST(ChartAxes, NiceStepSwapsAReversedRangeAndWidensIt) {
    double lo = 13.0;
    double hi = 2.0;
    // Both limits are passed by reference and changed. The swapped range 2 to 13 is widened
    // outwards to multiples of the step, 0 to 15, which takes four labels out of the six allowed.
    const double step = NiceStep(lo, hi, 6);
    EXPECT_DOUBLE_EQ(step, 5.0);
    EXPECT_DOUBLE_EQ(lo, 0.0);
    EXPECT_DOUBLE_EQ(hi, 15.0);
}

TEST(ChartAxes, CountUnitIsChosenByWholeNumberDivision) {
    struct Case {
        int32_t max;
        const char* unit;
    };
    // The next unit is taken once the whole-number quotient exceeds 500. 500999 / 1000 is 500, so
    // it stays in KCounts, while 600000 / 1000 is 600 and moves on to MCounts.
    const Case cases[] = {{500, "Counts"},
                          {501, "KCounts"},
                          {500999, "KCounts"},
                          {600000, "MCounts"},
                          {2000000000, "GCounts"}};
    for (const auto& c : cases)
        EXPECT_STREQ(CountUnitOf(c.max).Name, c.unit) << c.max;
}

TEST(TSpecChartModel, CountAxisShowsTheUnitWithItsDecimals) {
    struct Case {
        int32_t min, max;
        double step;
        const char* unit;
        double value;
        const char* label;
    };
    // Steps and values are in raw counts and only the label is scaled: with a maximum of 2000 the
    // unit is KCounts, so 500 is labelled 0.5.
    const Case cases[] = {
        {0, 2000, 500, "KCounts", 2000, "2.0"}, {0, 2000, 500, "KCounts", 500, "0.5"},
        {0, 400, 100, "Counts", 300, "300.0"},  {0, 600000, 200000, "MCounts", 200000, "0.2"},
        {100, 103, 1, "Counts", 102, "102.0"},
    };
    for (const auto& c : cases) {
        TSpecChartModel model;
        attach(model, 11);
        model.SetView(0, 10, c.max, c.min, false, false);
        const chart::Chart& chart = model.Chart();
        EXPECT_DOUBLE_EQ(chart.LeftAxis.Increment, c.step) << c.max;
        EXPECT_EQ(chart.LeftAxis.Title.Caption, c.unit) << c.max;
        EXPECT_EQ(chart.AxisLabelText(AxisKind::Left, c.value), c.label) << c.max;
    }
}

TEST(TSpecChartModel, ColumnsAreTheChartsSeries) {
    TSpecChartModel model;
    attach(model, 11);
    // Set before the series is added, so that the symbolic caption colour is already turned into a
    // real one when the series gets its colour. Other colours pass through unchanged.
    model.SetColorResolver([](TColor c) { return c == clActiveCaption ? 0x00FF0000u : c; });
    const std::vector<int32_t> values{7, 8, 9};
    const int column = model.AddDataSeries("Pk1", true, clActiveCaption, 3, values, nullptr, 4);
    const chart::Chart& c = model.Chart();
    ASSERT_EQ(c.SeriesCount(), 2u);
    const chart::Series& measured = c.SeriesList[0];
    EXPECT_EQ(measured.Count(), 11);
    EXPECT_EQ(measured.Color, static_cast<chart::Color>(clBlack));
    EXPECT_DOUBLE_EQ(measured.XValues[10], model.EnergyOfIndex(10));
    // The column number is also the index in the chart's series list, with the measured counts at
    // 0. This reference stays valid through the checks below because no further series is added.
    const chart::Series& peak = c.SeriesList[static_cast<std::size_t>(column)];
    EXPECT_EQ(peak.Title, "Pk1");
    EXPECT_EQ(peak.Color, 0x00FF0000);
    EXPECT_EQ(peak.XValues, (std::vector<double>{model.EnergyOfIndex(4), model.EnergyOfIndex(5),
                                                 model.EnergyOfIndex(6)}));
    EXPECT_EQ(peak.YValues, (std::vector<double>{7, 8, 9}));

    const std::vector<int32_t> refit{1, 2, 3};
    // Replaces the values in place; the reference taken above sees the new ones without another
    // lookup.
    model.WriteSeries(column, refit);
    EXPECT_EQ(peak.YValues, (std::vector<double>{1, 2, 3}));
    model.SetColumnVisible(column, false);
    model.SetColumnVisible(0, false); // the measured counts are always drawn
    EXPECT_FALSE(peak.Active);
    EXPECT_TRUE(measured.Active);
}

// The narrower the span, the finer the labels: one decimal over 20 eV in the tests above, two over
// 0.5 eV, and two significant digits over 0.05 eV.
TEST(ChartAxes, LabelFormatFollowsTheSpan) {
    EXPECT_STREQ(EnergyLabelFormat(100.0, 100.5), "%-.2lf ");
    EXPECT_STREQ(EnergyLabelFormat(100.0, 100.05), "%.2g ");
}

} // namespace
