// The "Tool Parameters" form model: the rules its controls keep, each tool's frame and
// preferences loaded by SetFormMode and saved on unload (through a registry store of the test's
// own), and what an unload does with the viewer it is bound to.
#include "Viewer/modes/ToolParameters.h"

#include "Viewer/ViewerState.h"
#include "Viewer/modes/LibraryForm.h"
#include "Viewer/modes/tests/ZoomToolViewer.h"
#include "platform/registry/Registry.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/MessageService.h"
#include "platform/ui/ScriptedMessageService.h"
#include "platform/vb/Error.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using viewer::ToolParameters;
using viewertest::FakeDispatch;

constexpr const char* Veltro = "SOFTWARE\\Norvane\\Veltro";
// Parent of the tools' own keys; stored and store append a name such as "SatSub" to it.
constexpr const char* Prefs = "SOFTWARE\\Norvane\\Veltro\\AnalyPrefs";

// Gives each test a fresh viewer state, its own registry store and a scripted message service. The
// form is the viewer's shared instance, so what a test leaves in it would reach the next one
// without the resets.
class ToolParametersTest : public ::testing::Test {
protected:
    ToolParametersTest() {
        viewer::ResetViewerState();
        reg::Key installed;
        // The members are built before this body runs, so the key is created in the test's own
        // registry. Saving preferences depends on it: once it is deleted, the save fails.
        EXPECT_EQ(installed.create(HKEY_LOCAL_MACHINE, Veltro), ERROR_SUCCESS);
    }
    // Runs before the members are destroyed, so the viewer state is reset while the registry store
    // and the message service are still in place.
    ~ToolParametersTest() override { viewer::ResetViewerState(); }

    // Fetched anew at each use, because an unload or a reset may have dropped the earlier
    // instance.
    static ToolParameters& form() { return viewer::toolParameters(); }

    // A key that cannot be opened gives empty text, the same answer as a stored empty string.
    static std::string stored(const std::string& key, const std::string& name) {
        reg::Key open;
        std::string text;
        if (open.open(HKEY_LOCAL_MACHINE, std::string(Prefs) + "\\" + key) == ERROR_SUCCESS)
            reg::getString(open.get(), name, &text);
        return text;
    }
    // A failed ASSERT here returns from this helper only; the calling test goes on.
    static void store(const std::string& key, const std::map<std::string, std::string>& values) {
        reg::Key open;
        ASSERT_EQ(open.create(HKEY_LOCAL_MACHINE, std::string(Prefs) + "\\" + key), ERROR_SUCCESS);
        for (const auto& [name, text] : values)
            ASSERT_EQ(reg::setString(open.get(), name, text), ERROR_SUCCESS);
    }

    // A viewer that logs the clicks of its zoom tool.
    com::ComPtr<FakeDispatch> viewer() { return m_viewer.make(); }

    // Joins caption and text with a bar, so a box without a caption starts with "|".
    std::vector<std::string> questions() const {
        std::vector<std::string> texts;
        for (const ui::Question& q : m_messages->questions())
            texts.push_back(q.caption + "|" + q.text);
        return texts;
    }

    testsupport::ScopedRegistry m_registry;
    viewertest::ZoomToolViewer m_viewer;
    // These references bind to members of m_viewer and so are declared after it.
    std::vector<std::string>& clicks = m_viewer.clicks;
    std::function<void()>& onZoom = m_viewer.onClick;
    std::shared_ptr<ui::ScriptedMessageService> m_messages =
        std::make_shared<ui::ScriptedMessageService>();
    // Declared last and so undone first, while m_messages still exists.
    ui::ScopedService m_messageScope{m_messages};
};

const std::string TransmissionMessage =
    "Message|Transmission must be greater than 0 and less than 1.";

TEST_F(ToolParametersTest, EachToolShowsItsFrameWithItsPreferences) {
    struct Case {
        const char* code;
        // A pointer to member lets a row name its frame without an instance; form().*frame applies
        // it to the current form.
        ToolParameters::Shown ToolParameters::*frame;
        bool secondary;
        const char* regName;
    };
    for (const Case& c : {Case{"ST", &ToolParameters::fmSatPrams, false, "SatSub"},
                          Case{"S", &ToolParameters::fmSmooth, false, "Smooth"},
                          Case{"DS", &ToolParameters::fmDiff, false, "Differentiate"},
                          Case{"IS", &ToolParameters::fmInt, false, "Integrate"},
                          Case{"SS", &ToolParameters::fmSubMode, true, "Sub"},
                          Case{"AS", &ToolParameters::fmAddMode, true, "Add"}}) {
        form().Load();
        form().SetFormMode(c.code);
        EXPECT_EQ(form().FormMode(), c.code);
        // Goes through all six frames, so the test also fails if a frame of another tool stays
        // visible.
        for (auto frame :
             {&ToolParameters::fmAddMode, &ToolParameters::fmSubMode, &ToolParameters::fmInt,
              &ToolParameters::fmDiff, &ToolParameters::fmSmooth, &ToolParameters::fmSatPrams})
            EXPECT_EQ((form().*frame).Visible, frame == c.frame) << c.code;
        EXPECT_TRUE((form().*c.frame).Enabled) << c.code;
        EXPECT_EQ(form().chkRemSecondaryShown.Visible, c.secondary) << c.code;
        // Nothing is stored yet for this tool, so this is the default name, equal to the name of
        // the tool's key.
        EXPECT_EQ(form().RegName(), c.regName);
        EXPECT_EQ(form().txtRegName.Text, c.regName);
        EXPECT_EQ(form().OptLocation, 0) << c.code << ": \"Create new Region Name\"";
        EXPECT_TRUE(form().txtRegName.Enabled) << c.code;
        // Set in each pass, because an unload clears the flag.
        form().setEnteringAnotherToolMode(true);
        form().Unload();
    }
    EXPECT_TRUE(questions().empty()) << "the defaults load without a message";
}

TEST_F(ToolParametersTest, TheSatelliteDefaultsUseTheCaptureValues) {
    form().SetFormMode("ST");
    EXPECT_EQ(form().UseCaptureValues(), 1);
    EXPECT_EQ(form().optSatValues, 1);
    // The two transmission boxes need both the tool's own values and the filter. With capture
    // values chosen, even the filter check box is disabled.
    EXPECT_FALSE(form().chkFilterOnEnabled);
    EXPECT_FALSE(form().txtNearPk.Enabled);
    EXPECT_FALSE(form().txtFarPk.Enabled);
    EXPECT_EQ(form().TrnNearPk(), 1.0);
    EXPECT_EQ(form().txtNearPk.Text, "1");
    EXPECT_EQ(form().txtFarPk.Text, "1");

    form().optToolValues_Click();
    EXPECT_EQ(form().UseCaptureValues(), 0);
    EXPECT_TRUE(form().chkFilterOnEnabled);
    EXPECT_FALSE(form().txtNearPk.Enabled) << "the filter is off";
    form().chkFilterOn_Click(1);
    EXPECT_EQ(form().FilterOn(), 1);
    EXPECT_TRUE(form().txtNearPk.Enabled);
    EXPECT_TRUE(form().txtFarPk.Enabled);
    // 2 is the greyed state of a check box; FilterOn keeps the 1 from the click before.
    form().chkFilterOn_Click(2);
    EXPECT_EQ(form().FilterOn(), 1) << "greyed changes nothing";
    EXPECT_TRUE(form().txtNearPk.Enabled);
    form().chkFilterOn_Click(0);
    EXPECT_EQ(form().FilterOn(), 0);
    EXPECT_FALSE(form().txtFarPk.Enabled);
}

TEST_F(ToolParametersTest, ATransmissionIsTakenFromZeroToOne) {
    struct Case {
        const char* text;
        double value; // after the text
        bool message;
    };
    // The rows run in order, each starting from the value the last one left. From 0.5, "1.5" is
    // refused and leaves 0.5; "1" and "0" are taken; "-0.1" is refused and leaves 0; after "0.25",
    // empty text keeps 0.25 without a message.
    form().setTrnNearPk(0.5);
    for (const Case& c :
         {Case{"1.5", 0.5, true}, Case{"1", 1, false}, Case{"0", 0, false}, Case{"-0.1", 0, true},
          Case{"abc", 0, false}, Case{"0.25", 0.25, false}, Case{"", 0.25, false}}) {
        // The service keeps the boxes of earlier rows, so only the difference belongs to this row.
        const std::size_t before = m_messages->questions().size();
        form().setTxtNearPk(c.text);
        EXPECT_EQ(form().TrnNearPk(), c.value) << c.text;
        EXPECT_EQ(form().txtNearPk.Text, c.text) << "the box keeps its text";
        EXPECT_EQ(m_messages->questions().size() - before, c.message ? 1U : 0U) << c.text;
    }
    EXPECT_EQ(questions().front(), TransmissionMessage);
    EXPECT_EQ(m_messages->questions().front().icon, ui::Icon::Exclamation);
    form().setTxtFarPk("0.75");
    EXPECT_EQ(form().TrnFarPk(), 0.75);
    EXPECT_EQ(form().TrnNearPk(), 0.25) << "each box has its own property";
}

TEST_F(ToolParametersTest, SmoothingPointsAreCheckedWhenTheBoxIsLeft) {
    struct Case {
        int16_t style;
        const char* text;
        int32_t points; // after leaving the box, from 20
        const char* message;
    };
    // A negative count is refused in both styles, and 6 only in style 1, where 8 is the smallest
    // accepted. Halves round to the even number, so 7.5 and 8.5 both give 8. Text that is no
    // number keeps the 20 without a message.
    for (const Case& c :
         {Case{0, "-2", 20, "Message|Smoothing points must positive"},
          Case{1, "-2", 20, "Message|Smoothing points must positive"},
          Case{1, "6", 20,
               "|When the Savitski-Golay method is selected then the number of points must be 8 "
               "or greater."},
          Case{0, "6", 6, nullptr}, Case{0, "7.5", 8, nullptr}, Case{0, "8.5", 8, nullptr},
          Case{1, "8", 8, nullptr}, Case{0, "0", 0, nullptr}, Case{0, "x", 20, nullptr}}) {
        form().setSmoothStyle(c.style);
        // Back to 20 for each row, so a refused text shows as 20 and not as the result of the row
        // before.
        form().setSmoothPoints(20);
        form().setTxtSmoothPts(c.text);
        EXPECT_EQ(form().SmoothPoints(), 20) << "taken only on leaving";
        const std::size_t before = m_messages->questions().size();
        form().txtSmoothPts_LostFocus();
        EXPECT_EQ(form().SmoothPoints(), c.points) << c.style << " " << c.text;
        // The text stays in the box even when its value was refused.
        EXPECT_EQ(form().txtSmoothPts.Text, c.text);
        const std::vector<std::string> asked = questions();
        if (c.message) {
            ASSERT_EQ(asked.size(), before + 1) << c.style << " " << c.text;
            EXPECT_EQ(asked.back(), c.message);
        } else {
            EXPECT_EQ(asked.size(), before) << c.style << " " << c.text;
        }
    }
}

TEST_F(ToolParametersTest, TheResultLocationFollowsOldName) {
    form().setRemoveOrig(1);
    // Setting the property moves the option and disables the name box, since the result's name
    // then comes from the source.
    form().setOldName(1);
    EXPECT_EQ(form().OptLocation, 1) << "\"Source Region Name +(code)\"";
    EXPECT_FALSE(form().txtRegName.Enabled);
    EXPECT_TRUE(form().chkRemSourceEnabled);
    EXPECT_EQ(form().RemoveOrig(), 1);
    // The property takes the 2, but the option keeps its last valid choice, so the two can differ.
    form().setOldName(2);
    EXPECT_EQ(form().OldName(), 2);
    EXPECT_EQ(form().OptLocation, 1) << "2 selects no option";
    // The other direction: a click on the option writes OldName and enables the name box again.
    form().OptLocation_Click(0);
    EXPECT_EQ(form().OldName(), 0);
    EXPECT_TRUE(form().txtRegName.Enabled);
    form().setTxtRegName("C 1s smooth");
    EXPECT_EQ(form().RegName(), "C 1s smooth");
    form().chkRemSecondary_Click(1);
    EXPECT_EQ(form().RemoveSec(), 1);
}

TEST_F(ToolParametersTest, AStoredValueNoControlCanShowFailsTheTool) {
    struct Case {
        const char* code;
        const char* key;
        const char* name;
        const char* text;
    };
    // Each value lies outside what its control can hold: 5 for an option, 3 and -1 for check
    // boxes. SetFormMode raises the error to its caller and does not show it in a box.
    for (const Case& c :
         {Case{"S", "Smooth", "SmoothMode", "5"}, Case{"IS", "Integrate", "RemoveP", "3"},
          Case{"AS", "Add", "RemoveS", "-1"}}) {
        // Has to be stored before SetFormMode, which is where the preferences are read.
        store(c.key, {{c.name, c.text}});
        form().Load();
        EXPECT_THROW(form().SetFormMode(c.code), vb::Error) << c.code;
        form().setEnteringAnotherToolMode(true);
        form().Unload();
        store(c.key, {{c.name, "0"}});
    }
}

TEST_F(ToolParametersTest, TheUnloadSavesTheToolsPreferences) {
    form().SetFormMode("ST");
    form().optToolValues_Click();
    form().chkFilterOn_Click(1);
    form().setTxtNearPk("0.3");
    form().setTxtFarPk("0.125");
    form().OptLocation_Click(1);
    form().chkRemSource_Click(1);
    form().setEnteringAnotherToolMode(true);
    form().Unload();
    EXPECT_FALSE(viewer::IsFormLoaded("frmToolParameters"));
    // Numbers and flags are stored as text. RegName was not touched above, so the default is
    // written out.
    const std::map<std::string, std::string> expected{
        {"UseCaptVal", "0"}, {"FilterOn", "1"}, {"TrnNear", "0.3"},   {"TrnFar", "0.125"},
        {"OldNameP", "1"},   {"RemoveP", "1"},  {"RegName", "SatSub"}};
    for (const auto& [name, text] : expected)
        EXPECT_EQ(stored("SatSub", name), text) << name;

    form().SetFormMode("S");
    form().optSmooth_Click(1);
    form().setTxtSmoothPts("12");
    // Without leaving the box, the typed 12 would not reach SmoothPoints, which is what the unload
    // saves.
    form().txtSmoothPts_LostFocus();
    // An empty name is saved as it is; the default replaces it only at the next load.
    form().setTxtRegName("");
    form().setEnteringAnotherToolMode(true);
    form().Unload();
    EXPECT_EQ(stored("Smooth", "SmoothMode"), "1");
    EXPECT_EQ(stored("Smooth", "NbrPoints"), "12");
    EXPECT_EQ(stored("Smooth", "RegName"), "");

    form().SetFormMode("S"); // loaded again as saved
    EXPECT_EQ(form().optSmooth, 1);
    EXPECT_EQ(form().txtSmoothPts.Text, "12");
    EXPECT_EQ(form().RegName(), "Smooth") << "the empty name reads as missing";
    form().setEnteringAnotherToolMode(true);
    form().Unload();
}

TEST_F(ToolParametersTest, AnotherCodeShowsNothingAndSavesNothing) {
    form().SetFormMode("ZZ");
    EXPECT_FALSE(form().fmSatPrams.Visible);
    EXPECT_FALSE(form().chkRemSecondaryShown.Visible);
    form().Unload();
    reg::Key prefs;
    // The fixture creates only the parent key, so a preferences key found here would have come
    // from the unload.
    EXPECT_NE(prefs.open(HKEY_LOCAL_MACHINE, Prefs), ERROR_SUCCESS) << "nothing was stored";
}

// A combination of the flag and a bound viewer, with the tool clicks the unload should make.
struct ToolUnloadCase {
    const char* name;
    bool entering;
    bool bound;
    std::vector<std::string> clicks;

    // GoogleTest calls this to print the parameter, so a failure shows the case's name.
    friend void PrintTo(const ToolUnloadCase& c, std::ostream* out) { *out << c.name; }
};

class ToolParametersUnloadTest : public ToolParametersTest,
                                 public ::testing::WithParamInterface<ToolUnloadCase> {};

TEST_P(ToolParametersUnloadTest, ReturnsABoundViewerToZoomUnlessAnotherModeIsEntered) {
    const ToolUnloadCase& c = GetParam();
    const auto view = viewer();
    form().SetFormMode("DS");
    if (c.bound)
        form().setViewerCtl(view.get());
    form().setEnteringAnotherToolMode(c.entering);
    viewer::UnloadForm("frmToolParameters");
    // Unloading by the form's name has to follow the same rules as calling Unload on the form.
    EXPECT_FALSE(viewer::IsFormLoaded("frmToolParameters"));
    EXPECT_EQ(clicks, c.clicks);
    // The flag holds for one unload only; left set, it would keep the next one from returning to
    // zoom.
    EXPECT_FALSE(form().EnteringAnotherToolMode()) << "the flag is cleared";
    EXPECT_EQ(stored("Differentiate", "RegName"), "Differentiate") << "saved in every case";
}

// Only a bound viewer with the flag off gets the click on "mnuZoom"; either of the other
// conditions suppresses it.
INSTANTIATE_TEST_SUITE_P(Flags, ToolParametersUnloadTest,
                         ::testing::Values(ToolUnloadCase{"EnteringAnotherMode", true, true, {}},
                                           ToolUnloadCase{"NoViewer", false, false, {}},
                                           ToolUnloadCase{"BackToZoom", false, true, {"mnuZoom"}}),
                         [](const ::testing::TestParamInfo<ToolUnloadCase>& p) {
                             // GoogleTest builds the test's name from this text, so case names
                             // must be unique and free of spaces and punctuation.
                             return std::string(p.param.name);
                         });

// The zoom return makes the tool mode leave: it unloads the form again and drops the instance
// while the close box's unload still runs.
TEST_F(ToolParametersTest, TheCloseBoxsNestedUnloadIsHarmless) {
    const auto view = viewer();
    // Runs inside the outer unload, when that clicks the zoom tool.
    onZoom = [] {
        ToolParameters& again = viewer::toolParameters();
        // With the flag set the nested unload does not click zoom again, which would call this
        // function once more. That is why one click is expected below.
        again.setEnteringAnotherToolMode(true);
        again.Unload();
        // Drops the viewer state's hold on the form while the outer unload of the same form is
        // still on the stack.
        viewer::viewerState().toolParameters.reset();
    };
    form().SetFormMode("IS");
    form().setViewerCtl(view.get());
    form().setRegName("Integrated");
    form().closeBox();
    EXPECT_EQ(clicks, std::vector<std::string>{"mnuZoom"});
    EXPECT_TRUE(questions().empty());
    EXPECT_FALSE(viewer::IsFormLoaded("frmToolParameters"));
    EXPECT_EQ(stored("Integrate", "RegName"), "Integrated");
    // The later steps use the form again and must not run the nested unload.
    onZoom = nullptr;
    // The earlier instance is gone, so the name found below can only come from the registry.
    form().SetFormMode("IS"); // a fresh instance
    EXPECT_EQ(form().RegName(), "Integrated");
    EXPECT_TRUE(form().fmInt.Visible);
}

TEST_F(ToolParametersTest, AFailingSaveIsShownByTheCloseBoxAndRaisedToAToolMode) {
    const auto view = viewer();
    form().SetFormMode("AS");
    form().setViewerCtl(view.get());
    // Removes the key with everything under it, so the next save has no place to write to.
    RegDeleteTree(HKEY_LOCAL_MACHINE, Veltro); // the installation's key has gone

    form().setEnteringAnotherToolMode(true);
    // With the flag set, the error goes to the caller and no box is shown, which is why only one
    // box is counted at the end.
    EXPECT_ANY_THROW(form().Unload()) << "a tool mode shows it";
    EXPECT_TRUE(viewer::IsFormLoaded("frmToolParameters")) << "the form stays";

    // The close box stands for the user closing the form, so the flag is off and the viewer must
    // return to zoom even though the save fails again.
    form().setEnteringAnotherToolMode(false);
    form().closeBox();
    ASSERT_EQ(m_messages->questions().size(), 1U);
    EXPECT_EQ(m_messages->questions()[0].caption, "Form_Unload()");
    EXPECT_EQ(m_messages->questions()[0].icon, ui::Icon::Exclamation);
    EXPECT_FALSE(viewer::IsFormLoaded("frmToolParameters")) << "the close box still closes";
    EXPECT_EQ(clicks, std::vector<std::string>{"mnuZoom"});
}

} // namespace
