// The integrate, differentiate and smooth modes: entering and leaving with the "Tool Parameters"
// form, "&Do It", the keys and the pointer rules where they differ from the marking modes; on a
// stand-in tool kit. Then integrate mode through the dispatcher with the real tool kit.
#include "Viewer/modes/SingleToolModes.h"

#include "Viewer/modes/tests/ToolModeFixture.h"
#include "platform/ui/KeyCodes.h"

#include <array>
#include <string>
#include <vector>

namespace {

using namespace tooltest;

struct Tool {
    const char* className;
    const char* enter;
    const char* leave;
    const char* code;
    const char* enterTitle;
};
constexpr Tool Integrate{"IntegrateMode", "SetIntegrate", "UnSetIntegrate", "IS", "SetIntegrate()"};
constexpr Tool Differentiate{"DifferentiateMode", "SetDifferentiate", "UnSetDifferentiate", "DS",
                             "SetDifferentiate()"};
constexpr Tool Smooth{"SmoothMode", "SetSmooth", "UnSetSmooth", "S", "SetSmooth()"};
constexpr std::array<Tool, 3> SingleTools{Integrate, Differentiate, Smooth};

class SingleToolModesTest : public ToolModeTest {
protected:
    void make(const Tool& tool) {
        m_tool = tool;
        ToolModeTest::make(tool.className);
    }
    bool enterMode(int16_t shoFrm, bool newsetup = true) {
        return enter(m_tool.enter, shoFrm, newsetup);
    }
    void leaveMode() { com::callMethod(m_mode.get(), m_tool.leave); }
    static Object sharedLink() { return OmniraGlobals::SharedDlink(); }

    Tool m_tool = Integrate;
};

TEST_F(SingleToolModesTest, WithoutCurrentDatasetEnteringIsFalseAndMakesNothing) {
    for (const Tool& tool : SingleTools) {
        SCOPED_TRACE(tool.className);
        make(tool);
        noCurrentDataset();

        EXPECT_FALSE(enterMode(1));

        EXPECT_TRUE(kits.empty());
        EXPECT_FALSE(formLoaded());
        EXPECT_TRUE(graph().ZoomEnable);
        key(ui::KeyF10, 0);
        EXPECT_TRUE(calls.empty());
    }
}

// ShoFrm: 0 runs the tool with the form hidden, 1 shows the form at the view's document corner
// and waits, 2 keeps it hidden, 3 only prepares it.
TEST_F(SingleToolModesTest, ShoFrmRunsShowsOrHidesTheFormSetUpForTheTool) {
    com::putProperty(view(), "Doctop", com::Variant(SHORT(300)));
    com::putProperty(view(), "Docleft", com::Variant(SHORT(450)));
    struct Case {
        int16_t shoFrm;
        bool shown;
        int runs;
    };
    for (const Tool& tool : SingleTools) {
        for (const Case c :
             {Case{0, false, 1}, Case{1, true, 0}, Case{2, false, 0}, Case{3, false, 0}}) {
            SCOPED_TRACE(std::string(tool.className) + " " + std::to_string(c.shoFrm));
            make(tool);
            calls.clear();

            ASSERT_TRUE(enterMode(c.shoFrm));

            ASSERT_FALSE(kits.empty());
            const FakeDispatch& kit = *kits.back();
            EXPECT_EQ(kit.value("Gmode").toString(), tool.code);
            EXPECT_TRUE(
                same(kit.object("ChartObj").get(), objectOf(get(view(), "miGSControl")).get()));
            EXPECT_TRUE(same(kit.object("ViewCtl").get(), view()));
            EXPECT_TRUE(same(kit.object("SpecDoc").get(), doc().get()));
            EXPECT_FALSE(graph().ZoomEnable);
            EXPECT_TRUE(formLoaded());
            EXPECT_EQ(form().FormMode(), tool.code);
            EXPECT_TRUE(same(form().ViewerCtl().get(), view()));
            EXPECT_EQ(form().Visible(), c.shown);
            if (c.shown) {
                EXPECT_EQ(form().Top, 300);
                EXPECT_EQ(form().Left, 450);
            }
            EXPECT_EQ(executed(), c.runs);

            leaveMode();
        }
    }
}

TEST_F(SingleToolModesTest, EachDoItRunsTheToolOnceMore) {
    make(Integrate);
    ASSERT_TRUE(enterMode(1));

    form().cmdExecute.fire();
    form().cmdExecute.fire();

    EXPECT_EQ(executed(), 2);
    EXPECT_EQ(kits.size(), 1U);
}

TEST_F(SingleToolModesTest, WithoutNewsetupTheFormIsNotSetUpForTheTool) {
    make(Differentiate);

    ASSERT_TRUE(enterMode(0, false));

    EXPECT_EQ(executed(), 1);
    EXPECT_TRUE(form().FormMode().empty());
}

// Leaving unloads the form without sending the view to zoom mode and drops the instance, so the
// next use starts from a fresh form; the old "&Do It" runs nothing, F10 reaches no tool kit.
TEST_F(SingleToolModesTest, LeavingUnloadsTheFormWithoutZoomModeAndReleasesTheToolKit) {
    for (const Tool& tool : SingleTools) {
        SCOPED_TRACE(tool.className);
        make(tool);
        calls.clear();
        ASSERT_TRUE(enterMode(1));
        const std::vector<std::string> switches = m_logic->calls;

        leaveMode();

        EXPECT_FALSE(formLoaded());
        EXPECT_EQ(m_logic->calls, switches);
        EXPECT_TRUE(graph().ZoomEnable);
        EXPECT_FALSE(viewer::viewerState().toolParameters);
        form().cmdExecute.fire();
        key(ui::KeyF10, 0);
        EXPECT_TRUE(calls.empty());
    }
}

TEST_F(SingleToolModesTest, LeavingWithoutTheFormOnlySwitchesTheZoomOn) {
    make(Smooth);
    ASSERT_TRUE(enterMode(3, false));
    ASSERT_FALSE(formLoaded());

    leaveMode();

    EXPECT_TRUE(graph().ZoomEnable);
    EXPECT_FALSE(formLoaded());
    EXPECT_TRUE(m_boxes->questions().empty());
}

TEST_F(SingleToolModesTest, KeysReachTheToolKitUnchanged) {
    make(Smooth);
    ASSERT_TRUE(enterMode(2));

    key(ui::KeyF10, 0);
    key(ui::KeyLeft, 1);
    keyUp(ui::KeyF10, 0);

    EXPECT_EQ(calls, (std::vector<std::string>{"Keydown 121 0", "Keydown 37 1"}));
}

TEST_F(SingleToolModesTest, RightButtonOpensTheDatasetMenuExceptInSmoothMode) {
    struct Case {
        Tool tool;
        bool current;
        bool opens;
    };
    const Object shown = current();
    const int32_t x = px(287.0);
    const int32_t y = curveY(287.0);
    for (const Case c : {Case{Integrate, true, true}, Case{Differentiate, true, true},
                         Case{Integrate, false, false}, Case{Smooth, true, false}}) {
        SCOPED_TRACE(std::string(c.tool.className) + (c.current ? " current" : " none"));
        com::putProperty(view(), "CSpectrum", com::Variant(shown.get()));
        make(c.tool);
        ASSERT_TRUE(enterMode(2));
        if (!c.current)
            noCurrentDataset();
        graph().ScrollEnable = chart::pmBoth;

        down(x, y, 2);

        EXPECT_EQ(menu().isVisible(), c.opens);
        EXPECT_EQ(graph().ScrollEnable, c.opens ? chart::pmNone : chart::pmBoth);
        menu().hide();
        leaveMode();
    }
}

// A drag along the curve draws the shared link in integrate mode; smooth mode hands the press to
// the tool kit alone, and a tool kit that takes the press (it aligns) leaves the link undrawn.
TEST_F(SingleToolModesTest, APressOnTheCurveDrawsTheLinkUnlessSmoothOrTakenByTheToolKit) {
    struct Case {
        Tool tool;
        bool taken;
        bool drawn;
    };
    for (const Case c :
         {Case{Integrate, false, true}, Case{Smooth, false, false}, Case{Integrate, true, false}}) {
        SCOPED_TRACE(std::string(c.tool.className) + (c.taken ? " taken" : ""));
        com::callMethod(sharedLink().get(), "Reset");
        hooksAnswer = c.taken;
        make(c.tool);
        ASSERT_TRUE(enterMode(2));
        move(px(291.0), curveY(291.0)); // the hover takes the shared link
        calls.clear();

        dragAlongCurve(291.0, 283.0);

        EXPECT_EQ(get(sharedLink().get(), "Visible").toBool(), c.drawn);
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front(), "CheckForDrag 1");
        leaveMode();
    }
}

// A click inside a peak's range selects nothing in these modes: it shows the peak's element
// lines; the list stays closed and CurrentPeak stays nothing.
TEST_F(SingleToolModesTest, AClickInsideAPeaksRangeShowsItsLinesWithoutSelecting) {
    viewer::viewerState().GShowMarkers = true;
    make(Integrate);
    ASSERT_TRUE(enterMode(2));

    clickAbove(287.0);

    EXPECT_FALSE(objectOf(get(m_mode.get(), "CurrentPeak")));
    EXPECT_FALSE(viewer::IsFormLoaded("frmElementList"));
    const Object markers = viewer::viewerState().GDataMark;
    ASSERT_TRUE(markers);
    EXPECT_TRUE(same(objectOf(get(markers.get(), "spec")).get(), current().get()));
}

// A failure while entering: a box with its description, "= " and its number under the mode's
// title, and False.
TEST_F(SingleToolModesTest, AFailureOfEnteringIsShownUnderTheModesTitle) {
    const std::string number = std::to_string(com::numberFromHresult(DISP_E_UNKNOWNNAME));
    auto& maker = viewer::viewerState().newGraphObject;
    maker = [previous = maker](const std::string& name) -> com::ComPtr<IDispatch> {
        if (name != "ToolKit")
            return previous(name);
        return com::ComPtr<IDispatch>(FakeDispatch::create({"ChartObj", "ViewCtl"}).get());
    };
    for (const Tool& tool : SingleTools) {
        SCOPED_TRACE(tool.className);
        m_boxes->push(ui::Answer::Ok);
        make(tool);

        EXPECT_FALSE(enterMode(1));

        const auto boxes = m_boxes->questions();
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back().caption, tool.enterTitle);
        EXPECT_TRUE(boxes.back().text.ends_with("= " + number)) << boxes.back().text;
        EXPECT_EQ(boxes.back().icon, ui::Icon::Exclamation);
        EXPECT_FALSE(formLoaded());
    }
}

// ---- through the dispatcher, with the real tool kit ----

TEST_F(ToolDispatcherTest, IntegrateToolAndDoItAddTheIntegralAsTheCurrentDataset) {
    const Object source = current();
    const std::size_t before = spectra().size();

    pickAndDoIt("mnuIntegrate");

    EXPECT_EQ(spectra().size(), before + 1);
    ASSERT_TRUE(current());
    EXPECT_FALSE(same(current().get(), source.get()));
    EXPECT_TRUE(same(current().get(), spectra().back().get()));
}

// The user's close box leaves the mode through the view's zoom tool, inside the form's unload.
TEST_F(ToolDispatcherTest, ClosingTheFormReturnsTheViewToZoomMode) {
    pick("mnuSmooth");
    ASSERT_TRUE(form().Visible());
    ASSERT_TRUE(checked("mnuSmooth"));

    form().closeBox();

    EXPECT_FALSE(formLoaded());
    EXPECT_FALSE(checked("mnuSmooth"));
    EXPECT_TRUE(checked("mnuZoom"));
}

} // namespace
