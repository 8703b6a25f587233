// The drag link: moving its ends and nib on a real dataset of the reduction server, and what it
// draws after a chart paint for each background type.
#include "Viewer/tests/GraphObjectFixture.h"
#include "platform/chart/tests/RecordingCanvas.h"
#include "platform/vb/Conversions.h"

#include <algorithm>

namespace {

using chart::testing::RecordingCanvas;

// Twenty channels on 10 ... 29 eV with a step of background between the ends.
const std::vector<LONG> linkCounts = {90, 90, 90, 90, 88, 86, 80, 70, 60, 50,
                                      40, 30, 25, 22, 20, 20, 20, 20, 20, 20};

class DlinkTest : public graphtest::GraphObjectTest {
protected:
    DlinkTest() {
        setCurrent(data.get());
        range(chart::AxisKind::Bottom, 0, 40);
        range(chart::AxisKind::Left, 0, 100);
        put("cdoc", com::Variant(viewer.get()));
        put("GSControl", com::Variant(chartDispatch()));
    }

    void put(const char* member, const com::Variant& value) {
        com::putProperty(link.get(), member, value);
    }
    com::Variant get(const char* member) const { return com::getProperty(link.get(), member); }
    double number(const char* member) const { return vb::CDbl(get(member)); }
    void newX(double be, double count) {
        call(link.get(), "NewX", {com::Variant(be), com::Variant(count)});
    }
    double beOf(LONG channel) const {
        double be = 0;
        com::check(data->TBEofIndex(channel, &be));
        return be;
    }
    RecordingCanvas paint() {
        RecordingCanvas canvas;
        const chart::Chart::CanvasScope scope(*model, canvas);
        model->OnAfterPaint.fire(canvas);
        return canvas;
    }
    // A visible link over channels 4 ... 14 with that background type.
    void mark(SHORT type) {
        put("bgtype", com::Variant(type));
        put("Visible", com::Variant(true));
        newX(beOf(14), 0);
        put("SelectEnd", com::Variant(true));
        newX(beOf(4), 0);
    }
    LONG groupCount() const {
        com::ComPtr<ICompositionGroupCollection> groups;
        com::check(data->get_CompositionGroups(groups.put()));
        LONG n = 0;
        com::check(groups->get_Count(&n));
        return n;
    }

    com::ComPtr<ISpectrumDataset> data = dataset(linkCounts);
    void range(chart::AxisKind kind, double minimum, double maximum) {
        chart::Axis& axis = model->axis(kind);
        axis.Automatic = axis.AutomaticMinimum = axis.AutomaticMaximum = false;
        axis.Minimum = minimum;
        axis.Maximum = maximum;
    }
    // The view's current spectrum, as the link reads it when an end moves.
    void setCurrent(ISpectrumDataset* spectrum) {
        com::putProperty(viewer.get(), "CSpectrum",
                         com::Variant(static_cast<IDispatch*>(spectrum)));
    }
    // Stands in for the view (held weakly, as the view is): the link reads only its CSpectrum,
    // which another link answers alike.
    com::ComPtr<IDispatch> viewer = viewer::NewGraphObject("Dlink");
    com::ComPtr<IDispatch> link = viewer::NewGraphObject("Dlink");
};

TEST_F(DlinkTest, NewLinkIsUnsetAndResetChoosesShirley) {
    EXPECT_EQ(number("DataX"), 0);
    EXPECT_EQ(number("bgtype"), 0);
    EXPECT_FALSE(vb::CBool(get("Visible")));
    mark(1);
    put("NibVisible", com::Variant(true));
    call(link.get(), "Reset");
    EXPECT_EQ(number("DataX"), 0);
    EXPECT_EQ(number("DataDy"), 0);
    EXPECT_EQ(number("bgtype"), BckShirley);
    EXPECT_FALSE(vb::CBool(get("Visible")));
    EXPECT_FALSE(vb::CBool(get("NibVisible")));
    EXPECT_FALSE(vb::CBool(get("SelectEnd")));
}

TEST_F(DlinkTest, FirstPointSetsBothEndsThenHigherEnergyExchangesThem) {
    com::check(data->put_YOffset(5));
    com::check(data->put_YScale(2));
    newX(beOf(10) + 0.2, 999);
    EXPECT_EQ(number("DataX"), beOf(10));
    EXPECT_EQ(number("DataDX"), beOf(10));
    EXPECT_EQ(number("datay"), linkCounts[10]) << "the stored count, not the displayed one";
    EXPECT_EQ(number("DataDy"), linkCounts[10]);
    EXPECT_FALSE(vb::CBool(get("SelectEnd")));

    newX(beOf(3), 0); // end 2 dragged past end 1
    EXPECT_EQ(number("DataX"), beOf(3));
    EXPECT_EQ(number("datay"), linkCounts[3]);
    EXPECT_EQ(number("DataDX"), beOf(10));
    EXPECT_TRUE(vb::CBool(get("SelectEnd"))) << "the dragged end stays selected";
    EXPECT_EQ(get("CSpectrum").pdispVal, static_cast<IDispatch*>(data.get()));
}

TEST_F(DlinkTest, UnsetEndIsNeverExchanged) {
    put("DataX", com::Variant(5.0));
    put("SelectEnd", com::Variant(true));
    setCurrent(nullptr); // no current spectrum: nothing is snapped
    newX(-3.0, 1);
    EXPECT_EQ(number("DataX"), -3.0);
    EXPECT_EQ(number("DataDX"), 0);
    EXPECT_EQ(get("CSpectrum").vt, VT_DISPATCH);
    EXPECT_EQ(get("CSpectrum").pdispVal, nullptr);
}

TEST_F(DlinkTest, LinearDrawsOneLineBetweenTheEnds) {
    mark(1);
    const RecordingCanvas canvas = paint();
    ASSERT_EQ(canvas.drawn.size(), 1u);
    const auto x = [&](double v) { return model->CalcPosValue(chart::AxisKind::Bottom, v); };
    const auto y = [&](double v) { return model->CalcPosValue(chart::AxisKind::Left, v); };
    EXPECT_EQ(number("X1"), x(beOf(4)));
    EXPECT_EQ(number("Y1"), y(linkCounts[4]));
    EXPECT_EQ(number("X2"), x(beOf(14)));
    EXPECT_EQ(number("Y2"), y(linkCounts[14]));
    EXPECT_NE(
        canvas.drawn[0].find(std::to_string(x(beOf(4))) + "," + std::to_string(y(linkCounts[4]))),
        std::string::npos);
    EXPECT_EQ(groupCount(), 0);
}

TEST_F(DlinkTest, CurvePreviewDrawsTheBackgroundAndATwentyPixelNib) {
    for (const SHORT type : {SHORT(BckShirley), SHORT(BckNone)}) {
        SCOPED_TRACE(type);
        mark(type);
        paint(); // the nib is placed on the curve of the paint before
        const RecordingCanvas canvas = paint();
        EXPECT_EQ(groupCount(), 0) << "the preview never stays in the dataset";
        // channels 4 ... 14: ten segments of the curve, then the nib
        ASSERT_EQ(canvas.drawn.size(), 11u);
        const int32_t nibX = model->CalcPosValue(chart::AxisKind::Bottom, number("NibX"));
        const int32_t nibY = model->CalcPosValue(chart::AxisKind::Left, number("NibY"));
        EXPECT_NE(canvas.drawn.back().find(std::to_string(nibX) + "," + std::to_string(nibY - 10) +
                                           " " + std::to_string(nibX) + "," +
                                           std::to_string(nibY + 10)),
                  std::string::npos)
            << canvas.drawn.back();
        const auto at = [&](const char* x, const char* y) {
            return std::to_string(vb::CInt(get(x))) + "," + std::to_string(vb::CInt(get(y)));
        };
        EXPECT_NE(canvas.drawn.front().find(" " + at("X1", "Y1") + " "), std::string::npos)
            << "the ends are the curve's first and last points";
        EXPECT_TRUE(canvas.drawn[9].ends_with(" " + at("X2", "Y2"))) << canvas.drawn[9];
        EXPECT_GT(number("NibX"), beOf(14));
        EXPECT_LT(number("NibX"), beOf(4));
    }
}

TEST_F(DlinkTest, NoBackgroundLeavesTheRegionToTheEndMarks) {
    auto marks = viewertest::FakeDispatch::create();
    marks->addMethod("gscontrol_OnAfterDraw");
    viewer::viewerState().SharedEndMarks = marks;
    mark(BckNone);
    EXPECT_TRUE(paint().drawn.empty());
    EXPECT_EQ(marks->log(), std::vector<std::string>{"call gscontrol_OnAfterDraw"});
}

TEST_F(DlinkTest, HiddenLinkDrawsNothing) {
    mark(BckShirley);
    put("Visible", com::Variant(false));
    EXPECT_TRUE(paint().drawn.empty());
}

TEST_F(DlinkTest, NibFollowsTheMidpointUnlessPinned) {
    mark(BckShirley);
    paint(); // the preview group the nib is read from
    paint();
    const double free = number("NibX");
    put("NibVisible", com::Variant(true));
    put("SelectEnd", com::Variant(false));
    newX(beOf(18), 0);
    EXPECT_EQ(number("NibX"), free) << "a pinned nib keeps its energy";
    put("NibVisible", com::Variant(false));
    newX(beOf(18), 0);
    EXPECT_LT(number("NibX"), free) << "the nib moves to the new midpoint";
}

TEST_F(DlinkTest, NibOutsideThePreviewStaysPut) {
    mark(BckShirley);
    paint();
    const double nib = number("NibX");
    const double nibY = number("NibY");
    for (const double be : {beOf(4), beOf(19), beOf(0)}) {
        call(link.get(), "NewNibx", {com::Variant(be), com::Variant(0.0)});
        EXPECT_EQ(number("NibX"), nib) << be;
        EXPECT_EQ(number("NibY"), nibY) << be;
    }
}

} // namespace
