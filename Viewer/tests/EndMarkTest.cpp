#include "Viewer/modes/EndMark.h"

#include "Viewer/ViewLateBound.h"
#include "Viewer/tests/GraphObjectFixture.h"
#include "platform/chart/tests/RecordingCanvas.h"
#include "platform/ui/ScriptedMessageService.h"

namespace {

using chart::AxisKind;
using viewertest::FakeDispatch;

class EndMarkTest : public graphtest::GraphObjectTest {
protected:
    EndMarkTest() {
        for (const AxisKind axis : {AxisKind::Left, AxisKind::Bottom}) {
            chart::Axis& a = model->axis(axis);
            a.Automatic = a.AutomaticMinimum = a.AutomaticMaximum = false;
            a.Minimum = 0.0;
            a.Maximum = 100.0;
        }
        host->addProperty("miGSControl", com::Variant(chartDispatch()));
        put(marks.get(), "GSControl", com::Variant(chartDispatch()));
        put(marks.get(), "cdoc", com::Variant(static_cast<IDispatch*>(host.get())));
        put(marks.get(), "MarkLink", com::Variant(static_cast<IDispatch*>(link.get())));
    }

    // A spectrum with its series on the chart.
    com::ComPtr<ISpectrumDataset> drawnSpectrum() {
        auto d = dataset({5, 6, 7});
        call(bind(*d).get(), "DataUpdate");
        return d;
    }
    void makeCurrent(ISpectrumDataset* d) {
        host->addProperty("CSpectrum", com::Variant(static_cast<IDispatch*>(d)));
    }
    void placeLink(double be1, double count1, double be2, double count2) {
        link->addProperty("DataX", com::Variant(be1));
        link->addProperty("datay", com::Variant(count1));
        link->addProperty("DataDX", com::Variant(be2));
        link->addProperty("DataDy", com::Variant(count2));
    }
    com::Variant addMarks(LONG color, bool measured) {
        return call(marks.get(), "Add", {com::Variant(color), com::Variant(measured)});
    }
    void remove(bool measured) { call(marks.get(), "Remove", {com::Variant(measured)}); }
    const std::vector<viewer::EndmarkdefPtr>& held() const {
        return static_cast<viewer::EndMark*>(
                   static_cast<com::ComObject<viewer::EndMark>*>(markObject.get()))
            ->marks();
    }
    chart::testing::RecordingCanvas paint() {
        chart::testing::RecordingCanvas canvas;
        const chart::Chart::CanvasScope scope(*model, canvas);
        model->OnAfterPaint.fire(canvas);
        return canvas;
    }
    // The line of a mark as the canvas records it.
    std::string markLine(LONG color, double be, double count) const {
        const int32_t x = model->CalcPosValue(AxisKind::Bottom, be);
        return "line " + std::to_string(color) + " " + std::to_string(x) + "," +
               std::to_string(model->CalcPosValue(AxisKind::Left, 0.0)) + " " + std::to_string(x) +
               "," + std::to_string(model->CalcPosValue(AxisKind::Left, count));
    }

    com::ComPtr<com::ComObject<viewer::EndMark>> markObject =
        com::ComObject<viewer::EndMark>::create();
    com::ComPtr<IDispatch> marks = markObject;
    // The viewer as the end marks reach it (CSpectrum, miGSControl), held weakly as the real one.
    com::ComPtr<FakeDispatch> host = FakeDispatch::create({"CSpectrum", "miGSControl"});
    com::ComPtr<FakeDispatch> link = FakeDispatch::create();
    std::shared_ptr<ui::ScriptedMessageService> messages =
        std::make_shared<ui::ScriptedMessageService>();
    ui::ScopedService messageScope{messages};
};

TEST_F(EndMarkTest, AddCopiesBothLinkEndsAndSkipsOnlyMeasuredDuplicates) {
    const auto d = drawnSpectrum();
    makeCurrent(d.get());
    placeLink(12.0, 7.0, 10.0, 5.0);
    struct Case {
        bool measured;
        std::size_t afterTwoAdds;
    };
    for (const Case c : {Case{true, 2}, Case{false, 4}}) {
        const auto fresh = viewer::NewGraphObject("EndMark");
        put(fresh.get(), "cdoc", com::Variant(static_cast<IDispatch*>(host.get())));
        put(fresh.get(), "MarkLink", com::Variant(static_cast<IDispatch*>(link.get())));
        for (int i = 0; i < 2; ++i) {
            const com::Variant done =
                call(fresh.get(), "Add", {com::Variant(LONG{0xFFFF}), com::Variant(c.measured)});
            EXPECT_TRUE(done.toBool());
        }
        const auto& list = static_cast<viewer::EndMark*>(
                               static_cast<com::ComObject<viewer::EndMark>*>(fresh.get()))
                               ->marks();
        ASSERT_EQ(list.size(), c.afterTwoAdds) << c.measured;
        EXPECT_EQ(list[0]->Be, 12.0);
        EXPECT_EQ(list[0]->idx, 7.0);
        EXPECT_EQ(list[1]->Be, 10.0);
        EXPECT_EQ(list[1]->idx, 5.0);
        EXPECT_EQ(list[1]->Color, 0xFFFF);
        EXPECT_EQ(list[1]->Measured, c.measured);
        EXPECT_TRUE(list[1]->Visible);
        EXPECT_EQ(list[1]->spec.get().get(), d.get());
    }
    EXPECT_TRUE(messages->questions().empty());
}

TEST_F(EndMarkTest, RemoveTakesOneMarkPerCurrentEndWithTheFlag) {
    makeCurrent(drawnSpectrum().get());
    placeLink(12.0, 7.0, 10.0, 5.0);
    addMarks(0, false);
    addMarks(0, false);
    addMarks(0xFFFF, true);
    placeLink(20.0, 1.0, 18.0, 2.0);
    addMarks(0, false);

    remove(true); // nothing measured at these ends
    EXPECT_EQ(held().size(), 8u);
    remove(false);
    ASSERT_EQ(held().size(), 6u);
    placeLink(12.0, 7.0, 10.0, 5.0);
    remove(false);
    ASSERT_EQ(held().size(), 4u);
    EXPECT_FALSE(held()[0]->Measured); // one of the two unmeasured pairs stays
    remove(true);
    ASSERT_EQ(held().size(), 2u);
    for (const auto& mark : held())
        EXPECT_FALSE(mark->Measured);
    EXPECT_TRUE(messages->questions().empty());
}

TEST_F(EndMarkTest, PaintsTheCurrentSpectrumsMarksClippedAndLeavesThePenBlack) {
    const auto first = drawnSpectrum();
    const auto second = drawnSpectrum();
    makeCurrent(first.get());
    placeLink(12.0, 7.0, 10.0, 5.0);
    addMarks(0xFFFF, true);
    makeCurrent(second.get());
    placeLink(30.0, 40.0, 20.0, 50.0);
    addMarks(0, false);

    const std::string clip = "clip " + std::to_string(model->axisPosition(AxisKind::Left)) + "," +
                             std::to_string(model->axisPosition(AxisKind::Bottom));
    auto canvas = paint();
    EXPECT_EQ(canvas.drawn, (std::vector<std::string>{clip, markLine(0, 30.0, 40.0),
                                                      markLine(0, 20.0, 50.0), "unclip"}));
    EXPECT_FALSE(held()[0]->Visible);
    EXPECT_TRUE(held()[2]->Visible);
    EXPECT_EQ(model->CanvasPen.Color, chart::clBlack);

    makeCurrent(first.get());
    canvas = paint();
    EXPECT_EQ(canvas.drawn, (std::vector<std::string>{clip, markLine(0xFFFF, 12.0, 7.0),
                                                      markLine(0xFFFF, 10.0, 5.0), "unclip"}));
    EXPECT_TRUE(held()[0]->Visible);
    EXPECT_FALSE(held()[2]->Visible);
    EXPECT_EQ(model->CanvasPen.Color, chart::clBlack);
}

TEST_F(EndMarkTest, SkipsAMarkWhoseSpectrumHasNoSeries) {
    const auto bare = dataset({5, 6, 7}); // no graph object
    makeCurrent(bare.get());
    placeLink(12.0, 7.0, 10.0, 5.0);
    addMarks(0, false);
    const auto drawn = drawnSpectrum();
    makeCurrent(drawn.get());
    placeLink(30.0, 40.0, 20.0, 50.0);
    addMarks(0, false);
    makeCurrent(bare.get());
    EXPECT_EQ(paint().drawn.size(), 2u); // the clip and unclip only
    EXPECT_TRUE(held()[0]->Visible);

    makeCurrent(drawn.get());
    EXPECT_EQ(com::callMethod(marks.get(), "gscontrol_OnAfterDraw", {}).vt, VT_EMPTY);
    EXPECT_EQ(paint().drawn.size(), 4u);
}

TEST_F(EndMarkTest, AnErrorIsReportedUnderTheMembersName) {
    put(marks.get(), "MarkLink", com::Variant(static_cast<IDispatch*>(nullptr)));
    EXPECT_FALSE(addMarks(0, false).toBool());
    remove(false); // nothing held: returns before it needs the link
    ASSERT_EQ(messages->questions().size(), 1u);
    EXPECT_EQ(messages->questions()[0].caption, "Add()");
    EXPECT_EQ(messages->questions()[0].icon, ui::Icon::Exclamation);
    EXPECT_TRUE(held().empty());
}

TEST_F(EndMarkTest, TheViewerIsHeldWeakly) {
    EXPECT_EQ(viewctl::member(marks.get(), "cdoc").get(), static_cast<IDispatch*>(host.get()));
    host.reset();
    EXPECT_TRUE(isNothing(get(marks.get(), "cdoc")));
    EXPECT_EQ(paint().drawn.size(), 2u); // no marks: nothing needs the viewer
}

} // namespace
