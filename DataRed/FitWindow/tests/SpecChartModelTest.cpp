#include "DataRed/FitWindow/SpecChartModel.h"

#include "DataRed/FitWindow/ChartAxes.h"
#include "common/Exception.h"

#include <gtest/gtest.h>
#include <numeric>

namespace {

TSpecChartModel chartOf(int npts, double width = 10.0, double lowBe = 100.0) {
    std::vector<int32_t> counts(static_cast<std::size_t>(npts));
    std::iota(counts.begin(), counts.end(), 10);
    TSpecChartModel model;
    EXPECT_TRUE(model.AttachData("spectrum", npts, nullptr, counts, width, lowBe));
    return model;
}

TEST(TSpecChartModel, LowestIndexIsDrawnAtTheRightEdge) {
    TSpecChartModel model = chartOf(11);
    model.SetPlotSize(101, 51);
    model.SetView(0, 10, 0, 0, true, true);
    EXPECT_EQ(model.XOfIndex(0), 100);
    EXPECT_EQ(model.XOfIndex(10), 0);
    EXPECT_EQ(model.XOfIndex(5), 50);
    EXPECT_DOUBLE_EQ(model.IndexAtPixel(100), 0.0);
    EXPECT_DOUBLE_EQ(model.IndexAtPixel(0), 10.0);
}

TEST(TSpecChartModel, CountMappingRoundsAndClampsToTheRange) {
    TSpecChartModel model = chartOf(11);
    model.SetPlotSize(101, 101);
    model.SetView(0, 10, 1000, 0, false, false);
    EXPECT_EQ(model.YOfCount(0), 100);
    EXPECT_EQ(model.YOfCount(1000), 0);
    EXPECT_EQ(model.YOfCount(500), 50);
    EXPECT_EQ(model.CountAtPixel(-1), 1000);
    EXPECT_EQ(model.CountAtPixel(50), 500);
    EXPECT_EQ(model.CountAtPixel(100), 0);
    EXPECT_EQ(model.CountAtPixel(200), 0);
}

TEST(TSpecChartModel, AttachingTwiceFailsAndInfoDescribesTheData) {
    TSpecChartModel model = chartOf(11);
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
    const Case cases[] = {
        {4, 4, 0, 0, true, true, 4, 5, 15, 14},           // first = last widens by one point
        {10, 10, 0, 0, true, true, 9, 10, 20, 19},        // at the final point it widens downwards
        {-5, 50, 0, 0, true, true, 0, 10, 20, 10},        // clamped into the points
        {0, 10, 100, 300, false, false, 0, 10, 300, 100}, // reversed manual range swapped
        {0, 10, 200, 200, false, false, 0, 10, 201, 200}, // empty manual range widened
        {0, 10, 500, 0, true, false, 0, 10, 500, 10},     // automatic minimum only
    };
    for (const auto& c : cases) {
        TSpecChartModel model = chartOf(11);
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
    const Case cases[] = {{"Pk01", "Pk2"},
                          {"Background", "Background1"},
                          {"Pk99", "Pk99"},
                          {"Pk7", "Pk8"},
                          {"Peak Sum", "Peak Sum1"}};
    for (const auto& c : cases) {
        TSpecChartModel model = chartOf(11);
        const std::vector<int32_t> values(5, 1);
        model.AddDataSeries(c.taken, true, clYellow, 5, values, nullptr, 0);
        const int column = model.AddDataSeries(c.taken, true, clYellow, 5, values, nullptr, 0);
        EXPECT_EQ(model.Column(column)->Name, c.expected);
    }
}

TEST(TSpecChartModel, SeriesKeepsItsOffsetAndRefusesAFullChart) {
    TSpecChartModel model = chartOf(11);
    const std::vector<int32_t> values{7, 8, 9, 10, 11, 12};
    const int column = model.AddDataSeries("s", false, clDarkRed, 6, values, nullptr, 8);
    EXPECT_EQ(model.Column(column)->Count, 3);
    EXPECT_EQ(model.Column(column)->Offset, 8);
    EXPECT_EQ(model.CountAt(column, 7), 0);
    EXPECT_EQ(model.CountAt(column, 8), 7);
    EXPECT_EQ(model.CountAt(column, 10), 9);
    try {
        model.AddDataSeries("full", true, clDarkRed, 1, values, nullptr, 11);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "AddDataSeries: too many points");
    }
}

TEST(TSpecChartModel, ScrollRangeFollowsTheView) {
    TSpecChartModel model = chartOf(101);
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
    EXPECT_DOUBLE_EQ(NiceStep(lo, hi, 8), 5.0);
    EXPECT_DOUBLE_EQ(lo, 1000.0);
    EXPECT_DOUBLE_EQ(hi, 1020.0);
    EXPECT_STREQ(EnergyLabelFormat(1000.0, 1020.0), "%-.1lf ");
    const auto ticks = EnergyAxisTicks(1000.0, 1020.0, 401, 8);
    ASSERT_EQ(ticks.size(), 5u);
    EXPECT_EQ(ticks[0].Label, "1000.0 ");
    EXPECT_EQ(ticks[0].Pixel, 401);
    EXPECT_EQ(ticks[4].Pixel, 0);
}

TEST(ChartAxes, NiceStepSwapsAReversedRangeAndWidensIt) {
    double lo = 13.0;
    double hi = 2.0;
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
    const Case cases[] = {{500, "Counts"},
                          {501, "KCounts"},
                          {500999, "KCounts"},
                          {600000, "MCounts"},
                          {2000000000, "GCounts"}};
    for (const auto& c : cases)
        EXPECT_STREQ(CountUnitOf(c.max).Name, c.unit) << c.max;
}

TEST(ChartAxes, CountLabelsUseTheUnitsDecimals) {
    const auto ticks = CountAxisTicks(0, 2000, [](int64_t c) { return int(c); });
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks.front().Label, "0.0");
    EXPECT_EQ(ticks.back().Value, 2000.0);
    EXPECT_EQ(ticks.back().Label, "2.0");
}

TEST(ChartAxes, LabelFormatFollowsTheSpan) {
    EXPECT_STREQ(EnergyLabelFormat(100.0, 100.5), "%-.2lf ");
    EXPECT_STREQ(EnergyLabelFormat(100.0, 100.05), "%.2g ");
}

} // namespace
