// How the stage's rules show their windows: the limit notice frmMotorLimit, the motor
// configuration dialog, the tilt set-up dialog and the position table's name dialog and move
// warning (the wait window frmWaitRes is the process's, capture/globals/WaitWindow.h). The
// capture program's windows implement it (forms/QtStageWindows.h); without them, and in tests
// that install none, nothing is shown and the dialogs answer at once with what they hold.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

namespace capture::stage {

class SetUpMotorsForm;
class TiltSetupForm;
class TableNameForm;
class MoveWarningForm;

// Who owns a window shown modeless.
enum class WindowOwner { MainWindow, MotionPanel, PositionTable };

class StageWindows {
public:
    virtual ~StageWindows() = default;

    // frmMotorLimit (caption "Motor Limit Hit!") shown modeless with the text in Label1 and its
    // "Remove Message" button (cmdCont) shown or hidden; the button unloads the window.
    virtual void ShowLimit(const std::string& text, bool removeButton, WindowOwner owner) {}
    virtual void UnloadLimit() {}
    virtual bool LimitLoaded() { return false; }

    // Modal dialogs, returning when the form has hidden itself.
    virtual void ShowModal(SetUpMotorsForm& form) {}
    virtual void ShowModal(TableNameForm& form) {}
    virtual void ShowModal(MoveWarningForm& form) {}
    // frmTiltSetup, modeless, owned by the motion panel.
    virtual void ShowModeless(TiltSetupForm& form) {}

    // Lets the pending window events run once (DoEvents).
    virtual void DoEvents() {}
    // The application's event log.
    virtual void LogEvent(const std::string& text) {}
};

StageWindows& stageWindows();
// Installs the windows (null: none) and returns those it replaces; the caller keeps them alive
// while installed.
StageWindows* SetStageWindows(StageWindows* windows);

// frmSetUpMotors: the motion-control interface and the installed axes.
class SetUpMotorsForm {
public:
    static constexpr const char* Caption = "Establish Motor Configuration";

    bool optNone = true, optHPIB = false, opt6K4 = false;
    bool chkX = false, chkY = false, chkZ = false, chkR = false;

    // The option of strInterfaceType (compared without case); the installed axes ticked only
    // when the motion panel is open.
    void Form_Load(bool motionPanelOpen);
    // "Store Selection and Exit": the stage state takes the choice; the dialog goes.
    void cmbEnter_Click();
    // The close box: nothing changes.
    void closeBox() { m_visible = false; }

    bool visible() const { return m_visible; }
    void shown() { m_visible = true; }

private:
    bool m_visible = false;
};

// frmTableName: the name of a new position table, at most 20 characters.
class TableNameForm {
public:
    static constexpr const char* Caption = "Name New Table";
    static constexpr int MaxLength = 20;
    std::string text;   // the box
    std::string answer; // the box's text after OK, "Abort" after Cancel

    void OK_Click() { answer = text.substr(0, MaxLength), m_visible = false; }
    void Cancel_Click() { answer = "Abort", m_visible = false; }
    bool visible() const { return m_visible; }
    void shown() { m_visible = true; }

private:
    bool m_visible = false;
};

// frmAvoidTruble1: the warning before a click on a row number moves the stage.
class MoveWarningForm {
public:
    static constexpr const char* Caption = "Warning";
    static constexpr const char* Text =
        "You selected the row number (first column).  This will cause the motors to move to the "
        "coordinates defined by this row.  If you wish to make this the active row choose any "
        "cell except the the row number cell.  If you wish to move to this location select OK.";
    static constexpr const char* CheckCaption = "Don't show this message again.";

    bool dontShowAgain = false;
    std::string answer = "Abort"; // "Move" after OK; what it holds when no window answers

    void OK_Click() { answer = "Move", m_visible = false; }
    void Cancel_Click() { answer = "Abort", m_visible = false; }
    bool visible() const { return m_visible; }
    void shown() { m_visible = true; }

private:
    bool m_visible = false;
};

} // namespace capture::stage
