// The alignment markers: placement on a channel, the drag along the dataset, the hit test and
// their drawing over the chart after a paint.
#include "Viewer/toolkit/tests/PairFixture.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace toolkittest {
namespace {

// Adds to the pair fixture the conversions that turn a data point into the pixels and text entries
// a recorded drawing is compared with.
class MarkersTest : public PairTest {
protected:
    // The series index kept by the dataset's chart object, which SetMarkerPos takes as its last
    // argument.
    int16_t seriesOf(ISpectrumDataset* s) {
        return get(viewctltest::graphOf(s).get(), "grapharray").toShort();
    }
    // The pixel follows the axis as it stands at the call, so the drawing test asks for it after
    // its paint.
    int32_t column(double be) { return graph().CalcPosValue(chart::AxisKind::Bottom, be); }
    int32_t row(double count) { return graph().CalcPosValue(chart::AxisKind::Left, count); }
    static std::string point(int32_t x, int32_t y) {
        return std::to_string(x) + "," + std::to_string(y);
    }
};

TEST_F(MarkersTest, AMarkerNeverPlacedGoesOnTheMiddleChannel) {
    struct Case {
        LONG points;
        LONG channel; // (points - 1) / 2, halves to even
    };
    // Half of points - 1 falls between two channels for an even count: 4 points give 1.5 and go to
    // 2, 6 give 2.5 and also go to 2, 8 give 3.5 and go to 4. Plain integer division would fail on
    // 4 and 8, rounding halves up on 6.
    const Case cases[] = {{4, 2}, {5, 2}, {6, 2}, {8, 4}, {101, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        const auto s = addDataset("N" + std::to_string(c.points), peak, c.points);
        viewer::AlignMarker& marker = *kit().SecMarker;
        marker.spec = s;
        // The same marker serves every case and the call before left AlreadyInit true, so it is
        // cleared to get the default placing again.
        marker.AlreadyInit = false;
        marker.Moving = false;

        EXPECT_TRUE(kit().SetMarkerPos(marker, -15, 0, seriesOf(s.get())));

        EXPECT_DOUBLE_EQ(marker.Be, shiftedEnergy(s.get(), c.channel));
        EXPECT_DOUBLE_EQ(marker.cnts, shownCount(s.get(), c.channel));
        EXPECT_TRUE(marker.AlreadyInit);
    }
}

// A drag onto a channel from 1 to Points - 1 is taken. Elsewhere SetMarkerPos answers false and
// the marker keeps the energy it had.
TEST_F(MarkersTest, ADragStopsShortOfChannelZeroAndOfTheEnd) {
    choosePair(peak, peak);
    viewer::AlignMarker& marker = *kit().SecMarker;
    place(marker, shiftedEnergy(m_sec.get(), 40));
    paintOnCanvas();
    struct Case {
        double trackBe;
        bool placed;
        LONG channel;
    };
    // Channels run down in energy: unshifted, channel 0 is at 290.0 eV, channel 1 at 289.9 and
    // channel 100 at 280.0. LowBe - 2 * Step is 279.8, two steps beyond the last channel.
    const Case cases[] = {
        {shiftedEnergy(m_sec.get(), 0), false, 40}, // channel 0
        {LowBe - 2 * Step, false, 40},              // past the last channel
        {shiftedEnergy(m_sec.get(), 1), true, 1},   // the first it may take
        {shiftedEnergy(m_sec.get(), Points - 1), true, Points - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trackBe);
        // Put back on channel 40 each time, so that a refused drag has a known energy to keep and
        // an accepted one has to leave it.
        place(marker, shiftedEnergy(m_sec.get(), 40));
        marker.Moving = true;
        marker.TrackDataX = c.trackBe;
        EXPECT_EQ(kit().SetMarkerPos(marker, -15, 0, seriesOf(m_sec.get())), c.placed);
        EXPECT_DOUBLE_EQ(marker.Be, shiftedEnergy(m_sec.get(), c.channel));
    }
}

TEST_F(MarkersTest, TheLeftButtonDragsTheMarkerUnderThePointer) {
    choosePair(peak, peak, 1.5);
    // The paint gives the markers their pixel positions, which the pointer coordinates below are
    // taken from.
    paintOnCanvas();
    viewer::AlignMarker& green = *kit().SecMarker;
    const auto x = int16_t(green.x0);
    // Y1 is the arrow's tip and its tail is 15 pixels higher, so 5 above the tip is on the arrow.
    const auto y = int16_t(green.Y1 - 5);
    // The red arrow is elsewhere: both sit on the middle channel of datasets shifted 1.5 apart.
    ASSERT_GT(std::abs(kit().PriMarker->x0 - green.x0), 6);

    EXPECT_TRUE(kit().updateMarkers(x, y, 0, 0));
    EXPECT_TRUE(kit().OverSecMarker);
    EXPECT_EQ(graph().Cursor, chart::crHandPoint);
    // Pressing the left button over the arrow starts the drag and switches the chart's zoom off
    // until the release.
    EXPECT_TRUE(kit().checkForDrag(1));
    EXPECT_TRUE(kit().MouseBttnDown);
    EXPECT_FALSE(graph().ZoomEnable);

    const double target = shiftedEnergy(m_sec.get(), 30);
    // The pointer's pixels are the same as before: while the button is down it is the energy in
    // the third argument that moves the marker, and the next paint settles its channel and count.
    EXPECT_TRUE(kit().updateMarkers(x, y, target, 0));
    EXPECT_TRUE(green.Moving);
    paintOnCanvas();
    EXPECT_DOUBLE_EQ(green.Be, target);
    EXPECT_DOUBLE_EQ(green.cnts, shownCount(m_sec.get(), 30));

    EXPECT_TRUE(kit().resetMarkers(2)); // a right release: the drag goes on
    EXPECT_TRUE(kit().MouseBttnDown);
    EXPECT_TRUE(kit().resetMarkers(1));
    EXPECT_FALSE(kit().MouseBttnDown || kit().OverSecMarker || green.Moving);
    EXPECT_TRUE(graph().ZoomEnable);

    // The answer is true with no marker hit as well, so it does not tell whether the pointer is
    // over one; the cursor does.
    EXPECT_TRUE(kit().updateMarkers(5, 5, 0, 0)); // over nothing
    EXPECT_EQ(graph().Cursor, chart::crDefault);
}

TEST_F(MarkersTest, PointerMembersAnswerFalseBeforeAPairIsChosen) {
    EXPECT_FALSE(kit().checkForDrag(1));
    EXPECT_FALSE(kit().updateMarkers(0, 0, 0, 0));
    EXPECT_FALSE(kit().resetMarkers(1));
}

TEST_F(MarkersTest, TheHitTestTriesRedGreenThenTheLineWithinThreePixels) {
    // The pixel positions are set by hand, so neither a pair nor a paint is needed here.
    auto& k = kit();
    const auto at = [](viewer::AlignMarker& m, double x, double y0, double y1) {
        m.x0 = m.X1 = x;
        m.y0 = y0;
        m.Y1 = y1;
    };
    at(*k.PriMarker, 100, 85, 100);
    at(*k.SecMarker, 102, 85, 100);
    at(*k.YMarker, 200, 20, 320);
    struct Case {
        int16_t x;
        int16_t y;
        const char* hit;
    };
    // At x 103 the red arrow is 3 away and the green 1, yet red wins by being tried first; at 105
    // red is 5 away and green 3. Arrows reach 3 pixels past both ends, here from 82 to 103. The
    // line is hit from y 0 to 400, whatever its own ends of 20 and 320.
    const Case cases[] = {
        {103, 100, "red"}, // within 3 of both arrows
        {105, 90, "green"}, {106, 90, "none"},  {100, 82, "red"},   {100, 81, "none"},
        {100, 103, "red"},  {100, 104, "none"}, {203, 400, "line"}, {197, 0, "line"},
        {200, 401, "none"}, {200, 450, "none"}, {204, 200, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        const viewer::AlignMarker* m = k.IsOverMarker(c.x, c.y);
        const char* hit = m == k.PriMarker.get()   ? "red"
                          : m == k.SecMarker.get() ? "green"
                          : m == k.YMarker.get()   ? "line"
                                                   : "none";
        EXPECT_STREQ(hit, c.hit);
    }
}

TEST_F(MarkersTest, AfterAPaintTheArrowsAndTheLineStandOnTheirDataPoints) {
    // Half the counts and a shift of 0.4 eV set the two arrows apart in both directions, so a
    // marker drawn on the wrong dataset would show.
    choosePair(
        peak, [](double be) { return peak(be) / 2; }, 0.4);
    constexpr LONG middle = (Points - 1) / 2;

    const auto drawn = paintOnCanvas();

    const chart::Rect& plot = graph().ChartRect;
    const std::string clip = "clip " + point(plot.Left, plot.Bottom);
    // The arrow runs down from 15 pixels above the data point to the point itself. Its colour is
    // the decimal colour value, 255 for red and 65280 for green.
    const auto arrowAt = [&](ISpectrumDataset* s, const char* colour) {
        const int32_t x = column(shiftedEnergy(s, middle));
        const int32_t y = row(shownCount(s, middle));
        return std::string("arrow ") + colour + " " + point(x, y - 15) + " " + point(x, y) +
               " 7 7 10";
    };
    // The line stands at the secondary's middle energy and spans the whole left axis.
    const int32_t lineX = column(shiftedEnergy(m_sec.get(), middle));
    const std::string line = "line 0 " +
                             point(lineX, row(graph().axisMaximum(chart::AxisKind::Left))) + " " +
                             point(lineX, row(graph().axisMinimum(chart::AxisKind::Left)));
    const std::vector<std::string> expected = {clip,
                                               arrowAt(m_pri.get(), "255"),
                                               "unclip",
                                               clip,
                                               arrowAt(m_sec.get(), "65280"),
                                               "unclip",
                                               clip,
                                               line,
                                               "unclip"};
    // The nine entries have to follow each other without a gap, which also proves that each marker
    // has its own clip and unclip. Other drawing may come before or after them.
    EXPECT_NE(std::search(drawn.begin(), drawn.end(), expected.begin(), expected.end()),
              drawn.end())
        << testing::PrintToString(drawn);
}

// Visible governs the drawing alone. Both datasets are alike and unshifted, so the two arrows
// share one place and the hidden red one still wins the hit over the visible green one.
TEST_F(MarkersTest, AHiddenMarkerIsNotDrawnButStillHit) {
    choosePair(peak, peak);
    paintOnCanvas();
    kit().PriMarker->Visible = false;
    const auto drawn = paintOnCanvas();
    EXPECT_TRUE(drawnWith(drawn, "arrow 255").empty());
    EXPECT_EQ(drawnWith(drawn, "arrow 65280").size(), 1u);
    const auto x = int16_t(kit().PriMarker->x0);
    const auto y = int16_t(kit().PriMarker->Y1);
    EXPECT_EQ(kit().IsOverMarker(x, y), kit().PriMarker.get());
}

} // namespace
} // namespace toolkittest
