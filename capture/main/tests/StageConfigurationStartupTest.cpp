// The stage configuration at start-up: an interface that is not set or not recognised brings up
// the motor set-up dialog, modal over the window, and what it leaves is written back; the stage
// motor controller is not asked for on that path. A recognised interface in any letter case is
// taken as it stands.
#include "capture/main/tests/MainWindowFixture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QRadioButton>
#include <algorithm>
#include <array>

namespace mainwindowtest {
namespace {

using capture::stage::stage;

class StageConfigurationStartupTest : public MainWindowTest {};

TEST_F(StageConfigurationStartupTest,
       AnInterfaceNotSetOrNotRecognisedAsksForTheStageAndWritesTheChoice) {
    struct Case {
        const char* interfaceType; // null: missing
        const char* choice;        // the option stored, null: the dialog's close box
        // In the order X, Y, Z, R. The boxes start clear, so one click ticks each of these.
        std::array<bool, 4> ticked;
        const char* preselected;
        // The interface type in the configuration once the window has loaded. The row closed by
        // its close box ends with the empty text it began with, although "Not Set" stood there
        // while the dialog was up.
        const char* written;
        std::array<const char*, 4> axes;
        // False just for the row that stores "None"; closing the dialog without a choice still
        // leaves the motors on.
        bool motorsOn;
    };
    // In the first row the value is missing, the user ticks X and Z and picks opt6K4, so "6K4" and
    // the axes 1, 0, 1, 0 are written. In the second the ticks on X and Y are lost with the close
    // box, and all four axes are written as "0".
    const Case cases[] = {
        {nullptr,
         "opt6K4",
         {true, false, true, false},
         "optNone",
         "6K4",
         {"1", "0", "1", "0"},
         true},
        {"", nullptr, {true, true, false, false}, "optNone", "", {"0", "0", "0", "0"}, true},
        {"6K5",
         "optNone",
         {false, false, false, false},
         "optNone",
         "None",
         {"0", "0", "0", "0"},
         false},
        {"Not Set",
         "optHPIB",
         {false, true, false, true},
         "optNone",
         "HPIB",
         {"0", "1", "0", "1"},
         true},
    };
    const std::string key = GlobalDeclares::ConfigurationKey;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interfaceType ? std::string("\"") + c.interfaceType + "\"" : "(missing)");
        if (c.interfaceType)
            setConfigurationValue(key, capture::stage::InterfaceTypeValue, c.interfaceType);
        else
            deleteConfigurationValue(capture::stage::InterfaceTypeValue);
        // Axes left from an earlier configuration are not what the dialog starts from.
        for (const char* axis : capture::stage::AxisValues)
            setConfigurationValue(key, axis, "1");
        // The stage configuration outlives the window, so it is emptied here; otherwise the flags
        // of the row before could satisfy the checks of this one.
        stage() = {};
        m_created.clear();

        // Set by the handler. Without it a dialog that never came up would skip the checks inside
        // the handler and go unnoticed.
        bool shown = false;
        // The answer is registered before load(), because the dialog runs modally inside it. The
        // handler holds references to shown and c, which both live until the end of this pass.
        answerModal("frmSetUpMotors", [&](QWidget& dialog) {
            shown = true;
            formstest::grab(dialog, "capture_stage_setup");
            EXPECT_EQ(dialog.windowTitle().toStdString(), "Establish Motor Configuration");
            EXPECT_EQ(dialog.parentWidget(), m_window.get()) << "modal over the main window";
            // The pointer is tested before its first character. Missing and empty both become "Not
            // Set", while an unrecognised "6K5" is still in place at this point.
            EXPECT_EQ(configurationValue(capture::stage::InterfaceTypeValue),
                      c.interfaceType && *c.interfaceType ? c.interfaceType : "Not Set")
                << "a missing interface is marked before the dialog shows";
            EXPECT_TRUE(formstest::child<QRadioButton>(dialog, c.preselected).isChecked());
            for (const char* box : {"chkX", "chkY", "chkZ", "chkR"})
                EXPECT_FALSE(formstest::child<QCheckBox>(dialog, box).isChecked()) << box;
            const std::array<const char*, 4> boxes{"chkX", "chkY", "chkZ", "chkR"};
            for (std::size_t i = 0; i < boxes.size(); ++i)
                if (c.ticked[i])
                    formstest::child<QCheckBox>(dialog, boxes[i]).click();
            if (!c.choice) {
                dialog.close(); // what the boxes show is not stored
                return;
            }
            formstest::child<QRadioButton>(dialog, c.choice).click();
            formstest::child<QAbstractButton>(dialog, "cmbEnter").click();
        });
        ASSERT_TRUE(load());
        EXPECT_TRUE(shown);
        EXPECT_EQ(configurationValue(capture::stage::InterfaceTypeValue), c.written);
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(configurationValue(capture::stage::AxisValues[i]), c.axes[i])
                << capture::stage::AxisValues[i];
        // After a choice the stage holds the written name; after the close box it holds what was
        // read, here the empty text.
        EXPECT_EQ(stage().strInterfaceType,
                  c.choice ? c.written : (c.interfaceType ? c.interfaceType : ""));
        // Without a choice the flags stay false whatever was ticked, which matches the axes
        // written as "0".
        EXPECT_EQ(stage().flgXInstalled, c.choice && c.ticked[0]);
        EXPECT_EQ(stage().flgYInstalled, c.choice && c.ticked[1]);
        EXPECT_EQ(stage().flgZInstalled, c.choice && c.ticked[2]);
        EXPECT_EQ(stage().flgRInstalled, c.choice && c.ticked[3]);
        EXPECT_EQ(stage().flgMotorsOn, c.motorsOn);
        EXPECT_FALSE(model().executor().glb_Motors) << "no motor controller on this path";
        EXPECT_EQ(std::count(m_created.begin(), m_created.end(),
                             std::string(capture::MotorControllerProgId)),
                  0);
        // The motion panel's tool is disabled by "None" alone, so an empty interface type leaves
        // it enabled.
        EXPECT_EQ(m_window->ActiveBar1().findTool("mnuMotionPnl")->Enabled(),
                  !capture::run::support::same(stage().strInterfaceType, "None"));
        // The window goes first, then the controllers, so that the next row starts up from
        // nothing.
        m_window.reset();
        capture::ReleaseControllers();
    }
}

TEST_F(StageConfigurationStartupTest, ARecognisedInterfaceInAnyLetterCaseIsTakenWithoutTheDialog) {
    const std::string key = GlobalDeclares::ConfigurationKey;
    // The dialog would write "None"; the lower-case spelling shows both that the comparison
    // ignores case and that the stored text is left alone.
    setConfigurationValue(key, capture::stage::InterfaceTypeValue, "none");
    stage() = {};
    ASSERT_TRUE(load()) << "no dialog: an unanswered one would be reported";
    EXPECT_EQ(configurationValue(capture::stage::InterfaceTypeValue), "none") << "not rewritten";
    EXPECT_EQ(stage().strInterfaceType, "none");
    EXPECT_FALSE(stage().flgMotorsOn);
    EXPECT_FALSE(m_window->ActiveBar1().findTool("mnuMotionPnl")->Enabled());
    // The axes were not set in this test, so a value found here could only have been written by
    // the start-up.
    for (const char* axis : capture::stage::AxisValues)
        EXPECT_EQ(configurationValue(axis), std::nullopt) << "nothing read or written: " << axis;
}

} // namespace
} // namespace mainwindowtest
