#include "Viewer/forms/DepthViewForm.h"
#include "Viewer/modes/tests/MarkingModeFixture.h"
#include "platform/forms/Forms.h"

#include <vector>

namespace {

using markingtest::get;
using markingtest::Object;
using markingtest::objectOf;

class AreaModeTest : public markingtest::MarkingModeTest {
protected:
    AreaModeTest() { enter("AreaMode", "SetArea"); }
};

TEST_F(AreaModeTest, NewMarkDraggedOverTheLineSetsTheLinkEndsOnChannels) {
    dragAlongCurve(291.0, 283.0);

    const double first = linkValue("DataX");
    const double second = linkValue("DataDX");
    EXPECT_NEAR(first, 291.0, 0.1);
    EXPECT_NEAR(second, 283.0, 0.1);
    EXPECT_DOUBLE_EQ(first, beOf(channelOf(first)));
    EXPECT_DOUBLE_EQ(second, beOf(channelOf(second)));
    EXPECT_EQ(linkValue("datay"), countOf(channelOf(first)));
    EXPECT_EQ(linkValue("DataDy"), countOf(channelOf(second)));
    EXPECT_TRUE(get(link().get(), "Visible").toBool());
    EXPECT_FALSE(marking().pointer().Dragging);
}

TEST_F(AreaModeTest, ClickInsideAnAreaSelectsItAndPutsTheLinkOnItsEnds) {
    clickAbove(287.0);

    const Object peak = firstPeak();
    const Object group = firstGroup();
    EXPECT_EQ(com::identity(objectOf(get(m_mode.get(), "CurrentPeak")).get()),
              com::identity(peak.get()));
    EXPECT_DOUBLE_EQ(linkValue("DataX"), beOf(get(group.get(), "HighBEIndex").toLong()));
    EXPECT_DOUBLE_EQ(linkValue("DataDX"), beOf(get(group.get(), "LowBEIndex").toLong()));
    EXPECT_EQ(linkValue("bgtype"), get(group.get(), "BackgroundType").toLong());
    EXPECT_TRUE(get(link().get(), "Visible").toBool());

    EXPECT_EQ(com::identity(list().pk().get()), com::identity(peak.get()));
    EXPECT_EQ(com::identity(list().LauchObj.get().get()), com::identity(m_mode.get()));
    const Object note = viewctltest::itemsOf(peak.get(), "Annotations").front();
    EXPECT_EQ(list().Caption, get(note.get(), "Caption").toString());
    const Object markers = viewer::viewerState().GDataMark;
    ASSERT_TRUE(markers);
    EXPECT_EQ(com::identity(objectOf(get(markers.get(), "spec")).get()),
              com::identity(current().get()));
}

TEST_F(AreaModeTest, ClickOutsideEveryAreaClearsTheSelectionAndItsUnmeasuredEndMarks) {
    clickAbove(287.0);
    viewer::EndMark& marks = unmeasuredEndMarks();
    ASSERT_EQ(marks.marks().size(), 2u);

    clickAbove(295.8); // channel 2, before the group's range

    EXPECT_TRUE(marks.marks().empty());
    EXPECT_FALSE(list().pk());
    EXPECT_EQ(list().Caption, "Element List");
    EXPECT_FALSE(viewer::viewerState().GDataMark);
    EXPECT_EQ(linkValue("DataX"), 0.0);
    EXPECT_FALSE(get(link().get(), "Visible").toBool());
}

TEST_F(AreaModeTest, ShiftArrowsStepTheLinkFromTheTracker) {
    key(27, 0);
    const Object tracker = objectOf(get(view(), "STracker"));
    com::putProperty(tracker.get(), "hidx", com::Variant(SHORT(80)));

    key(39, 1); // no mark: one tracker step wide
    EXPECT_DOUBLE_EQ(linkValue("DataX"), beOf(80));
    EXPECT_DOUBLE_EQ(linkValue("datay"), countOf(80, "TDPoint"));
    EXPECT_DOUBLE_EQ(linkValue("DataDX"), beOf(81));
    key(39, 1);
    EXPECT_DOUBLE_EQ(linkValue("DataDX"), beOf(82));
    key(37, 1);
    EXPECT_DOUBLE_EQ(linkValue("DataDX"), beOf(81));
    EXPECT_TRUE(marking().pointer().Dragging);

    keyUp(16, 0);
    EXPECT_FALSE(marking().pointer().Dragging);
    key(39, 1); // a mark and no selection: the first end goes to the tracker
    EXPECT_DOUBLE_EQ(linkValue("DataX"), beOf(81));
    EXPECT_DOUBLE_EQ(linkValue("DataDX"), beOf(81));
}

TEST_F(AreaModeTest, LeavingLeavesNoMarks) {
    clickAbove(287.0);
    viewer::EndMark& marks = unmeasuredEndMarks();
    const std::vector<Object> peaks = viewctltest::itemsOf(firstGroup().get(), "Peaks");
    const Object held = viewer::NewGraphObject("DataMark");
    com::putProperty(held.get(), "GSControl", get(view(), "miGSControl"));
    const Object properties = objectOf(get(peaks[0].get(), "Properties"));
    const std::array<com::Variant, 2> item{com::Variant("AtomMarkers"), com::Variant(held.get())};
    com::callMethod(properties.get(), "Add", item);

    com::callMethod(m_mode.get(), "UnSetArea");

    EXPECT_EQ(linkValue("DataX"), 0.0);
    EXPECT_EQ(linkValue("DataDX"), 0.0);
    EXPECT_FALSE(get(link().get(), "Visible").toBool());
    EXPECT_TRUE(marks.marks().empty());
    EXPECT_FALSE(objectOf(get(held.get(), "GSControl")));
    EXPECT_FALSE(viewer::viewerState().GDataMark);
    for (const Object& peak : peaks) { // every peak holds the property now
        const Object list = objectOf(get(peak.get(), "Properties"));
        const std::array<com::Variant, 1> name{com::Variant("AtomMarkers")};
        EXPECT_NO_THROW(com::getProperty(list.get(), "Item", name));
    }
}

TEST_F(AreaModeTest, ListsSpectrumChangeReachesTheViewUntilLeaving) {
    const auto spectrum = current().query<ISpectrumDataset>();
    m_events.clear();

    list().spectrumChange.fire(spectrum.get());
    EXPECT_EQ(m_events, std::vector<std::string>{"SpectrumChanged(C 1s,C 1s)"});

    com::callMethod(m_mode.get(), "UnSetArea");
    m_events.clear();
    list().spectrumChange.fire(spectrum.get());
    EXPECT_TRUE(m_events.empty());
}

class AreaModeDepthViewTest : public markingtest::MarkingModeTest {
protected:
    AreaModeDepthViewTest() {
        viewerforms::installDepthView();
        enter("AreaMode", "SetArea");
    }
    ~AreaModeDepthViewTest() override { delete depthView(); }

    static viewerforms::frmDepthView* depthView() {
        return dynamic_cast<viewerforms::frmDepthView*>(forms::Forms::find("frmDepthView"));
    }
};

TEST_F(AreaModeDepthViewTest, EnteringBindsTheDepthProfileViewerWithoutShowingIt) {
    const viewerforms::frmDepthView* window = depthView();
    ASSERT_TRUE(window);
    EXPECT_TRUE(forms::IsFormLoaded("frmDepthView"));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(com::identity(window->depth().LauchObj.get().get()), com::identity(m_mode.get()));
    EXPECT_EQ(com::identity(window->depth().ViewerCtl.get().get()), com::identity(view()));
}

struct HoverCase {
    int dx;
    int dy;
    bool hot;
};

class AreaModeHoverTest : public AreaModeTest, public testing::WithParamInterface<HoverCase> {};

TEST_P(AreaModeHoverTest, LinkEndIsHotOnlyWithinEightPixels) {
    dragAlongCurve(291.0, 283.0);
    paint();
    const int32_t x = get(link().get(), "X1").toShort();
    const int32_t y = get(link().get(), "Y1").toShort();

    move(x + GetParam().dx, y + GetParam().dy);

    EXPECT_EQ(marking().pointer().OverLinkEnd, GetParam().hot);
    EXPECT_EQ(graph().Cursor, GetParam().hot ? chart::crHandPoint : chart::crDefault);
    if (GetParam().hot) {
        EXPECT_TRUE(get(link().get(), "SelectEnd").toBool());
    }
}

INSTANTIATE_TEST_SUITE_P(Distances, AreaModeHoverTest,
                         testing::Values(HoverCase{0, 0, true}, HoverCase{7, -7, true},
                                         HoverCase{8, 0, false}, HoverCase{0, -8, false}));

} // namespace
