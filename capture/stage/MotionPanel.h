// The rules of the motion control panel frmMotion ("MOTION Controles"): the capture program's hand
// control of the stage over the shared stage motor controller. It shows the installed axes'
// positions, moves to typed positions and to home, defines home, rotates R continuously, switches
// the drives and the joystick, stops everything (PANIC), handles the motor server's events, and
// sets the units of X, Y, Z and R, converting an open position table. The position table editor
// moves the stage through GotoPosition and is told when its move has ended. The window shows the
// looks kept here and forwards its clicks, its two 500 ms timers and its typing; every change
// fires Changed. One panel is loaded at a time. User-interface thread only.
#pragma once

#include "MotorControlIP/interfaces/VeltroMotorControlLib.h"
#include "capture/globals/GlobalModule.h"
#include "capture/stage/ControlLook.h"
#include "capture/stage/StageState.h"
#include "platform/com/ComPtr.h"
#include "platform/com/EventSink.h"
#include "platform/ui/Event.h"

#include <array>
#include <cstdint>
#include <string>

namespace capture::stage {

// Texts of the panel that other windows show too.
inline constexpr const char* MotorsOffNotice =
    "Select [Motors] on the Motion Control Panel\nto enable this function";
inline constexpr const char* NotCompletedAnswer = "Motors have not compleated previous motion.";
inline constexpr const char* ShutDownAnswer = "Motors are SHUT DOWN, Click the MOTOR enable button";
inline constexpr const char* MotionErrorAnswer =
    "An Error has occured in moton control.  Position change is aborted.";
inline constexpr const char* SteppingLabel = "Steping to next positions";
// The main window's menu tool that opens and closes the panel.
inline constexpr const char* MotionTool = "mnuMotionPnl";

class PositionTableEditor;

class MotionPanel {
public:
    static constexpr const char* FormName = "frmMotion";
    static constexpr const char* Caption = "MOTION Controles";

    using Look = ControlLook;

    MotionPanel();
    MotionPanel(const MotionPanel&) = delete;
    MotionPanel& operator=(const MotionPanel&) = delete;
    ~MotionPanel();

    // The loaded panel, null when none is.
    static MotionPanel* loaded();

    // --- the window
    // Opening: sets the panel up on the controller and switches the drives on; false when it
    // failed, re-initialised the indexers and unloaded the panel.
    bool Form_Load();
    // Asked before the window closes; true refuses (the position table editor is open).
    bool QueryUnload();
    bool unloaded() const { return m_unloaded; }

    // --- public members (Interfaces)
    std::string GotoPosition(std::string& x, std::string& y, std::string& z, std::string& r,
                             bool fromTable, int32_t row);
    void cmdGotoPos_Click();
    void UpdatePosBoxText(const std::string& axis, bool flag = false);
    void sethomeXYZ();
    void setHomeR();
    void EnableJoystk();
    void DisableJoystk();
    void EnableGeneral();
    void DisableGeneral();
    // Units (program side): set without converting the open position table.
    void InputMsr(const std::string& code);
    void InputMsxyz(const std::string& code);
    std::string TiltToMotor(const std::string& tilt, const std::string& mode) const;
    double MotorToTilt(double motor, const std::string& mode) const;

    // --- buttons
    void cmdEnableMotors_Click();
    void cmdEnableJoystick_Click();
    void cmdGotoHomeXYZ_Click();
    void cmdGotoHomeR_Click();
    void cmdSetHomeXYZ_Click() { sethomeXYZ(); }
    void cmdSetHomeR_Click() { setHomeR(); }
    void cmdRCont_Click();
    void cmdRStop_Click();
    void cmdMotionPanic_Click();
    void cmdJoystickFn_Click();
    void cmdConf_Click();
    void cmdAngleSetUp_Click();
    // The operator picks an entry of a unit list (0, 1, 2).
    void cboXYZUnits_Pick(int entry);
    void cboRUnits_Pick(int entry);
    // The operator's typing into a position box.
    void SetBoxText(int axis, const std::string& text);

    // --- timers and the motor server's events
    void Timer1_Timer(); // limit poll
    void Timer2_Timer(); // position readout
    void OnMotorMotionComplete(const std::string& motorName, int32_t eventId);
    void OnMotorLimitSwitchHit(const std::string& motorName, int32_t eventId);
    void OnJoystickButtonClicked(const std::string& motorName, int32_t eventId);
    void OnExtraButtonPress(int32_t button, int32_t timeStamp);
    // A motor error (a stalled or faulted drive) ends that axis's move without its completion.
    void OnMotorError(const std::string& motorName, int32_t eventId);

    // --- what the window shows
    const Look& cmdEnableMotors() const { return m_motors; }
    const Look& cmdEnableJoystick() const { return m_joystick; }
    const Look& cmdJoystickFn() const { return m_joystickFn; }
    const Look& cmdAngleSetUp() const { return m_angleSetUp; }
    const Look& lblJoystkMode() const { return m_joystickMode; }
    const Look& lblPos(int axis) const { return m_labels[axis]; }
    const Look& txtPos(int axis) const { return m_boxes[axis]; }
    // The twelve motion controls (cmdGotoPos, cmdRCont, the home buttons, the unit lists,
    // cmdConf, cmdJoystickFn); the motors and joystick buttons have their own looks.
    bool generalEnabled() const { return m_generalEnabled; }
    int cboXYZUnits() const { return m_xyzEntry; }
    int cboRUnits() const { return m_rEntry; }
    std::string cboRUnitsText() const;
    bool Timer1Enabled() const { return m_timer1; }
    bool Timer2Enabled() const { return m_timer2; }
    void SetAngleSetUpEnabled(bool enabled);
    // The Motors button's colour as the recipe run sets it (yellow while it moves the stage,
    // green when done).
    void SetMotorsColor(uint32_t color);

    // --- state (for the position table editor and tests)
    bool flgInMotion() const { return m_inMotion; }
    bool flgJoystickOn() const { return m_joystickOn; }
    bool moving(int axis) const { return m_moving[axis]; }
    const std::string& strXYZUnit() const { return m_xyzUnit; }
    const std::string& strRUnit() const { return m_rUnit; }
    int nXYZDecimals() const { return m_xyzDecimals; }
    int nRDecimals() const { return m_rDecimals; }
    bool flgRTilt() const { return m_rTilt; }
    bool holdsController() const { return bool(m_motors_); }

    ui::Event<> Changed;

private:
    // The controller, obtained (and its events advised) when the panel holds none.
    IIPMotorController& motors();
    void releaseMotors();

    void setMotorsLook(uint32_t color, const std::string& tag = {});
    // waitOwner: the form that owns the wait window; empty for the main window.
    void startSequence(bool showWait, const char* waitOwner = "");
    void returnToIdle();
    void showWait(const char* owner);
    void switchMotors();
    void stopStartedMoves();
    void abandonSequence();
    // Rounds and shows one axis's position in its label (and dPosX to dPosR).
    void showPosition(int axis);
    double shownPosition(int axis) const;
    bool installed(int axis) const { return capture::stage::installed(stage(), axis); }
    void notAvailable(const std::string& message);
    void openingFailed();
    void goHomeXyz();
    void goHomeR();

    // Units.
    void xyzUnitChanged();
    void rUnitChanged();
    void putXyzListBack();
    void putRListBack();
    void selectXyzEntry(int entry);
    void selectREntry(int entry);
    bool confirmTableConversion();

    // Reports a failure of a server call outside the opening, GotoPosition and the limit poll.
    void report(const std::exception& e);
    // When the controller has lost its link: ends what the panel watched, shows it, true.
    bool linkLost();
    // A box about what just happened to the stage: the window shows the panel as it now stands
    // first (a box raised inside a change would otherwise sit over the look from before it).
    void tell(const std::string& text);
    void stopAndSwitchDrivesOff(IIPMotorController& c);
    template <typename F> void guarded(F&& body);

    com::ComPtr<IIPMotorController> m_motors_;
    com::ComPtr<IMotorVelocityController> m_velocity;
    com::ComPtr<com::EventSink> m_sink;
    com::Connection m_connection;

    bool m_joystickOn = false;
    std::array<bool, AxisCount> m_moving{};
    bool m_inMotion = false;
    std::string m_limitAxis;
    bool m_fromTable = false;
    int32_t m_tableRow = 0;
    bool m_unloaded = false;
    int m_failingAxis = -1;

    // Units.
    bool m_rTilt = false;
    std::string m_xyzUnit, m_rUnit;
    int m_xyzDecimals = 0, m_rDecimals = 0;
    bool m_skipXyzClick = false, m_skipRClick = false;
    bool m_xyzConvert = true, m_rConvert = true;

    // Looks.
    Look m_motors, m_joystick, m_joystickFn, m_angleSetUp, m_joystickMode;
    std::array<Look, AxisCount> m_labels, m_boxes;
    bool m_generalEnabled = true;
    int m_xyzEntry = -1, m_rEntry = -1;
    bool m_timer1 = false, m_timer2 = false;
    int m_notifyDepth = 0;
    capture::FormLoadedMark m_mark{FormName}; // GlobalModule.IsFormLoaded("frmMotion")
};

} // namespace capture::stage
