/*
 * Drives the SubBkgrnd mode through its dispatch interface on the sample view, with a recorder in
 * place of the tool kit it asks for. The fixture replaces the viewer state's object maker first
 * and creates the mode afterwards, so a later request for "ToolKit" yields the recorder. The tests
 * enter the mode, send pointer and key input, and compare the properties put on the recorder and
 * the calls it logged. They also check the state the mode shares with the viewer: the loaded
 * element list, the shared link, and the chart's zoom and scroll settings.
 */
#include "Viewer/modes/SubBkgrndMode.h"

#include "Viewer/modes/LibraryForm.h"
#include "Viewer/modes/tests/MarkingModeFixture.h"
#include "Viewer/tests/FakeDispatch.h"
#include "platform/ui/KeyCodes.h"
#include "platform/uiqt/QtPopupMenu.h"

#include <QMenu>
#include <string>
#include <vector>

namespace {

using markingtest::get;
using markingtest::Object;
using markingtest::objectOf;
using viewertest::FakeDispatch;

// Compares COM identities, because two interface pointers to one object need not be equal as raw
// pointers.
bool sameDispatch(IDispatch* a, IDispatch* b) {
    return com::identity(a) == com::identity(b);
}

// The mode given the view, the chart, the document and the view's two-dataset menu, then entered;
// the tool kits it makes are recorders.
class SubBkgrndModeTest : public markingtest::MarkingModeTest {
protected:
    SubBkgrndModeTest() {
        auto& maker = viewer::viewerState().newGraphObject;
        // The capture copies the old maker before the assignment replaces it. Calling maker itself
        // for the other names would enter this lambda again without end.
        maker = [this, previous = maker](const std::string& name) -> com::ComPtr<IDispatch> {
            if (name != "ToolKit")
                return previous(name);
            // Counted before the recorder is looked at, so a request that yields a null tool kit
            // counts too.
            ++m_toolKitsMade;
            // m_toolKit is read at the time of the request, so a test can swap or clear it after
            // construction and before entering.
            return com::ComPtr<IDispatch>(m_toolKit.get());
        };
        // These methods belong to this recorder alone; one that a test creates in its place does
        // not have them.
        for (const char* member : {"Keydown", "CheckForDrag", "UpdateMarkers", "ResetMarkers"})
            m_toolKit->addMethod(member, [this, member](std::vector<com::Variant>& args) {
                // The name and arguments are joined with spaces: Keydown with 121 and 0 is logged
                // as "Keydown 121 0".
                std::string entry = member;
                for (const auto& arg : args)
                    entry += " " + arg.toString();
                m_toolKitCalls.push_back(entry);
                return com::Variant(false);
            });
        m_mode = viewer::NewGraphObject("SubBkgrndMode");
        com::putProperty(m_mode.get(), "PopDualMode", get(view(), "popSetSpecs"));
        com::putProperty(m_mode.get(), "ViewCtl", com::Variant(view()));
        com::putProperty(m_mode.get(), "ChartObj", get(view(), "miGSControl"));
        com::putProperty(m_mode.get(), "SpecDoc", com::Variant(doc().get()));
    }

    bool enterMode() { return com::callMethod(m_mode.get(), "SetSubBkgrnd").toBool(); }
    void leaveMode() { com::callMethod(m_mode.get(), "UnSetSubBkgrnd"); }
    void noCurrentDataset() {
        // The cast gives nullptr the type IDispatch*, so the Variant is built from a null object
        // pointer.
        com::putProperty(view(), "CSpectrum", com::Variant(static_cast<IDispatch*>(nullptr)));
    }
    Object currentPeak() { return objectOf(get(m_mode.get(), "CurrentPeak")); }
    QMenu& menu() { return dynamic_cast<QMenu&>(m_view->mnuSetSpecs()); }

    static bool listLoaded() { return viewer::IsFormLoaded("frmElementList"); }

    // The names the recorder accepts. A put to a name left out fails with DISP_E_UNKNOWNNAME,
    // which the failure test uses.
    com::ComPtr<FakeDispatch> m_toolKit = FakeDispatch::create(
        {"ChartObj", "ViewCtl", "PopDualMode", "SpecDoc", "Gmode", "Datalink"});
    int m_toolKitsMade = 0;
    std::vector<std::string> m_toolKitCalls;
};

TEST_F(SubBkgrndModeTest, WithoutCurrentDatasetEnteringIsFalseAndMakesNothing) {
    noCurrentDataset();

    EXPECT_FALSE(enterMode());

    EXPECT_EQ(m_toolKitsMade, 0);
    EXPECT_FALSE(listLoaded());
    EXPECT_TRUE(graph().ZoomEnable);
    // After a refused entry the mode must not pass keys on, so the log stays empty.
    key(ui::KeyF10, 0);
    EXPECT_TRUE(m_toolKitCalls.empty());
}

TEST_F(SubBkgrndModeTest, EnteringSetsUpTheToolKitOnTheModesLink) {
    ASSERT_TRUE(enterMode());

    EXPECT_EQ(m_toolKitsMade, 1);
    // The whole log is compared, so a changed order or an additional put fails here as well.
    EXPECT_EQ(m_toolKit->log(),
              (std::vector<std::string>{"put ChartObj", "put ViewCtl", "put PopDualMode",
                                        "put SpecDoc", "put Gmode", "put Datalink"}));
    EXPECT_EQ(m_toolKit->value("Gmode").toString(), "SB");
    EXPECT_TRUE(sameDispatch(m_toolKit->object("ChartObj").get(),
                             objectOf(get(view(), "miGSControl")).get()));
    EXPECT_TRUE(sameDispatch(m_toolKit->object("ViewCtl").get(), view()));
    EXPECT_TRUE(sameDispatch(m_toolKit->object("PopDualMode").get(),
                             objectOf(get(view(), "popSetSpecs")).get()));
    EXPECT_TRUE(sameDispatch(m_toolKit->object("SpecDoc").get(), doc().get()));
    EXPECT_TRUE(sameDispatch(m_toolKit->object("Datalink").get(), link().get()));
    EXPECT_TRUE(sameDispatch(link().get(), OmniraGlobals::SharedDlink().get()));
    EXPECT_FALSE(graph().ZoomEnable);
    for (const Object& dataset : spectra())
        EXPECT_FALSE(get(dataset.get(), "IsTemp").toBool());
}

TEST_F(SubBkgrndModeTest, TheListIsLoadedHiddenAndStaysHiddenWhenAPeakIsSelected) {
    ASSERT_TRUE(enterMode());
    EXPECT_TRUE(listLoaded());
    EXPECT_FALSE(list().Visible());
    EXPECT_TRUE(sameDispatch(list().LauchObj.get().get(), m_mode.get()));

    clickAbove(287.0);

    EXPECT_TRUE(sameDispatch(currentPeak().get(), firstPeak().get()));
    EXPECT_TRUE(sameDispatch(list().pk().get(), firstPeak().get()));
    EXPECT_FALSE(list().Visible());
    EXPECT_FALSE(viewer::viewerState().GDataMark); // no element line markers in this mode
    // One click makes exactly two hook calls, in this order.
    EXPECT_EQ(m_toolKitCalls, (std::vector<std::string>{"CheckForDrag 1", "ResetMarkers 1"}));
}

TEST_F(SubBkgrndModeTest, RightButtonOpensTheTwoDatasetMenuOnlyWithACurrentDataset) {
    ASSERT_TRUE(enterMode());
    // Holds the dataset, because the first case clears CSpectrum and the second has to put it
    // back.
    const Object shown = current();
    const int32_t x = px(287.0);
    const int32_t y = curveY(287.0);
    struct Case {
        bool current;
        bool opens;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.current);
        if (c.current)
            com::putProperty(view(), "CSpectrum", com::Variant(shown.get()));
        else
            noCurrentDataset();
        // Set again before each press, so a pmNone found afterwards can only come from that press.
        graph().ScrollEnable = chart::pmBoth;

        down(x, y, 2);

        EXPECT_EQ(menu().isVisible(), c.opens);
        EXPECT_EQ(graph().ScrollEnable, c.opens ? chart::pmNone : chart::pmBoth);
        EXPECT_FALSE(currentPeak());
        menu().hide();
    }
}

TEST_F(SubBkgrndModeTest, F10ReachesTheToolKit) {
    ASSERT_TRUE(enterMode());

    key(ui::KeyF10, 0);

    EXPECT_EQ(m_toolKitCalls, (std::vector<std::string>{"Keydown 121 0"}));
}

TEST_F(SubBkgrndModeTest, LeavingUnloadsTheListWithoutZoomModeAndForgetsTheMarks) {
    ASSERT_TRUE(enterMode());
    clickAbove(287.0);
    ASSERT_TRUE(currentPeak());
    // A copy taken after the click, so the comparison below covers only what leaving adds.
    const std::vector<std::string> switches = m_logic->calls;

    leaveMode();

    EXPECT_FALSE(listLoaded());
    EXPECT_EQ(m_logic->calls, switches); // the view was not sent to zoom mode
    EXPECT_FALSE(list().EnteringAnotherToolMode());
    EXPECT_FALSE(currentPeak());
    EXPECT_FALSE(get(OmniraGlobals::SharedDlink().get(), "Visible").toBool());
    EXPECT_TRUE(graph().ZoomEnable);
    key(ui::KeyF10, 0);
    // Only the two entries from the earlier click remain; F10 after leaving adds none.
    EXPECT_EQ(m_toolKitCalls, (std::vector<std::string>{"CheckForDrag 1", "ResetMarkers 1"}));
}

TEST_F(SubBkgrndModeTest, WithoutAToolKitTheModeStillMarks) {
    m_toolKit = nullptr; // the library makes no tool kit

    ASSERT_TRUE(enterMode());
    clickAbove(287.0);
    key(ui::KeyF10, 0);

    // The mode asked once, got null, and entering still succeeded.
    EXPECT_EQ(m_toolKitsMade, 1);
    EXPECT_TRUE(sameDispatch(currentPeak().get(), firstPeak().get()));
    EXPECT_TRUE(get(link().get(), "Visible").toBool());
}

// A failure of entering or leaving: a box with its description, "= " and its number; the steps
// after it are not done.
TEST_F(SubBkgrndModeTest, FailuresOfEnteringAndLeavingAreShownAndEndTheOperation) {
    const std::string number = std::to_string(com::numberFromHresult(DISP_E_UNKNOWNNAME));
    // One answer is queued for each of the two boxes expected.
    m_boxes->push(ui::Answer::Ok);
    m_boxes->push(ui::Answer::Ok);

    // A tool kit without Gmode, a shared link without Reset.
    m_toolKit = FakeDispatch::create({"ChartObj", "ViewCtl", "PopDualMode", "SpecDoc"});
    // The put of Gmode fails, so entering ends before the list is loaded.
    EXPECT_FALSE(enterMode());
    EXPECT_FALSE(listLoaded());

    m_toolKit = FakeDispatch::create(
        {"ChartObj", "ViewCtl", "PopDualMode", "SpecDoc", "Gmode", "Datalink"});
    // Entering works with these names. Leaving fails for want of Reset, so the list stays loaded
    // and zoom stays off.
    viewer::viewerState().sharedDlink =
        FakeDispatch::create({"cdoc", "GSControl", "CSpectrum", "bgtype", "Visible"});
    ASSERT_TRUE(enterMode());
    leaveMode();
    EXPECT_TRUE(listLoaded());
    EXPECT_FALSE(graph().ZoomEnable);

    const auto boxes = m_boxes->questions();
    ASSERT_EQ(boxes.size(), 2U);
    const char* titles[] = {"SetSubBkgrnd()", "UnSetSubBkgrnd()"};
    // The boxes are in the order they were shown: entering first, then leaving.
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_EQ(boxes[i].caption, titles[i]);
        EXPECT_TRUE(boxes[i].text.ends_with("= " + number)) << boxes[i].text;
        EXPECT_EQ(boxes[i].icon, ui::Icon::Exclamation);
    }
}

} // namespace
