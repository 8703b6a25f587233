#include "capture/stage/MotionPanel.h"

#include "capture/globals/GGlobals.h"
#include "capture/globals/MainWindowHost.h"
#include "capture/globals/WaitWindow.h"
#include "capture/stage/NotifyScope.h"
#include "capture/stage/PositionTableEditor.h"
#include "capture/stage/StageMotors.h"
#include "capture/stage/StageUnits.h"
#include "capture/stage/StageWindows.h"
#include "capture/stage/TiltSetupForm.h"
#include "platform/com/Bstr.h"
#include "platform/com/Error.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Conversions.h"

#include <cstdlib>
#include <stdexcept>

namespace capture::stage {

namespace {

MotionPanel*& loadedPanel() {
    static MotionPanel* panel = nullptr;
    return panel;
}

constexpr const char* LostConnection = "Application has lost connection with 6K4 controller.  Use "
                                       "6K4 setup to establish connection";
constexpr const char* IndexerFailed =
    "One of the indexers has failed to communicate.  All indexers have been reintialized.  Please "
    "try to open the Motion Control Panel again.";
constexpr const char* CloseTableFirst =
    "Please close the Position Table Form before closing the Motion Control Panel.";
constexpr const char* JoystickNeedsMotors =
    "Please turn motors on before trying to enable or disable joystick.";
constexpr const char* MeasurementNeedsMotors =
    "Motor Enable must be on to down load Measurement System to Controller";
constexpr const char* TiltNeedsInterface = "Tilt units need the stage interface HPIB or 6K4.";
constexpr const char* ConvertQuestion =
    "The Position Table will be converted to the new Measurement System.\nSelect [OK] if you "
    "want to change to the new measurement systems.\nSelect [Cancel] to keep old Measurement "
    "system.";

// "X axis Indexer not responding. Consider uninstalling the X axis." and its kin.
std::string axisMessage(const char* head, int axis, const char* tail) {
    return head + std::string(AxisNames[axis]) + tail;
}

std::string indexerNotResponding(int axis, bool capitalUninstall = false) {
    const std::string name = AxisNames[axis];
    return name + " axis Indexer not responding. Consider " +
           (capitalUninstall ? "Uninstalling" : "uninstalling") + " the " + name + " axis.";
}

std::string shownNumber(double value) {
    return NumberText(value);
}

} // namespace

MotionPanel::MotionPanel() {
    m_motors = {"Motors", ColorRed, ColorButtonText, "Off"};
    m_joystick = {"Joystick", ColorRed};
    m_joystickFn = {"Joystick buttons", ColorButtonFace, ColorButtonText, "False"};
    m_angleSetUp = {"     Angle           Setup", ColorButtonFace, ColorButtonText, {}, false};
    m_joystickMode = {"  Joystick home disabled.", ColorRed, ColorYellow};
    for (int axis = 0; axis < AxisCount; ++axis) {
        m_labels[axis] = {AxisNames[axis], ColorLightCyan};
        m_boxes[axis] = {{}, ColorWindow, ColorWindowText};
    }
    loadedPanel() = this;
    m_mark.loaded();
}

MotionPanel::~MotionPanel() {
    if (loadedPanel() == this)
        loadedPanel() = nullptr;
    m_mark.unloaded();
}

MotionPanel* MotionPanel::loaded() {
    return loadedPanel();
}

template <typename F> void MotionPanel::guarded(F&& body) {
    try {
        body();
    } catch (const std::exception& e) {
        report(e);
    }
}

void MotionPanel::report(const std::exception& e) {
    if (!linkLost())
        MsgBox(e.what());
}

bool MotionPanel::linkLost() {
    if (!m_motors_ || stage().strInterfaceType != Interface6K4)
        return false;
    VARIANT_BOOL connected = VARIANT_TRUE;
    if (FAILED(m_motors_->get_Connected(&connected)) || connected)
        return false;
    // Nothing the panel started is watched any more: it leaves its moving look and stops asking
    // for positions; reopening the panel connects again. (The controller is kept: this may run
    // inside one of its event calls.)
    m_timer1 = m_timer2 = false;
    m_inMotion = false;
    m_moving = {};
    stage().flgMotorsOn = false;
    setMotorsLook(ColorRed, "Off");
    m_joystickOn = false;
    m_joystick.backColor = ColorRed;
    capture::frmWaitRes().Unload();
    EnableGeneral();
    tell(LostConnection);
    return true;
}

void MotionPanel::tell(const std::string& text) {
    Changed.fire();
    MsgBox(text);
}

void MotionPanel::stopAndSwitchDrivesOff(IIPMotorController& c) {
    // The drives go off whatever the stop did: a drive that ignores its stop is halted only by
    // switching it off. The first failure is raised after both were tried.
    std::string failure;
    try {
        com::check(c.StopAllMotors());
    } catch (const std::exception& e) {
        failure = e.what();
    }
    try {
        com::check(c.SendDRIVE(VARIANT_FALSE));
    } catch (const std::exception& e) {
        if (failure.empty())
            failure = e.what();
    }
    if (!failure.empty())
        throw std::runtime_error(failure);
}

IIPMotorController& MotionPanel::motors() {
    if (!m_motors_) {
        m_motors_ = GGlobals::GetMotors();
        m_sink = com::EventSink::create(DI_IPMotorConrolEvents::info());
        const auto handle = [this](auto member) {
            return [this, member](com::EventArgs& args) { guarded([&] { member(args); }); };
        };
        m_sink->on("OnMotorMotionComplete", handle([this](com::EventArgs& a) {
                       OnMotorMotionComplete(a[0].toBstr().str(), a[1].toLong());
                   }));
        m_sink->on("OnMotorLimitSwitchHit", handle([this](com::EventArgs& a) {
                       OnMotorLimitSwitchHit(a[0].toBstr().str(), a[1].toLong());
                   }));
        m_sink->on("OnJoystickButtonClicked", handle([this](com::EventArgs& a) {
                       OnJoystickButtonClicked(a[0].toBstr().str(), a[1].toLong());
                   }));
        m_sink->on("OnMotorError", handle([this](com::EventArgs& a) {
                       OnMotorError(a[0].toBstr().str(), a[1].toLong());
                   }));
        m_sink->on("OnExtraButtonPress", handle([this](com::EventArgs& a) {
                       OnExtraButtonPress(a[0].toLong(), a[1].toLong());
                   }));
        m_connection = m_sink->advise(m_motors_.get());
    }
    return *m_motors_;
}

void MotionPanel::releaseMotors() {
    m_connection = {};
    m_sink = nullptr;
    m_motors_ = nullptr;
}

// --- opening and closing

bool MotionPanel::Form_Load() {
    NotifyScope notify(m_notifyDepth, Changed);
    StageState& s = stage();
    if (s.flgXInstalled || s.flgYInstalled || s.flgZInstalled)
        s.flgXYZInstalled = true;
    for (Look& box : m_boxes)
        box.text = "NA";
    s.dRStepsPerRev = 25000;
    s.strTiltMode = "TLT1";
    m_moving = {};
    m_rUnit.clear();
    m_xyzUnit.clear();
    m_failingAxis = -1;
    try {
        IIPMotorController& c = motors();
        if (s.strInterfaceType == Interface6K4) {
            VARIANT_BOOL connected = VARIANT_FALSE;
            com::check(c.get_Connected(&connected));
            if (!connected) {
                // The way back after a lost link: the engine connects again and makes its axes
                // anew (killing what the old ones left moving, over the new link).
                (void)c.Reinitialize(VARIANT_TRUE);
                com::check(c.get_Connected(&connected));
            }
            if (connected) {
                LONG resolution = 0;
                com::check(c.get_AxisResolution(AxisR, &resolution));
                s.dRStepsPerRev = resolution;
                m_velocity = GGlobals::GetVelocityController();
            } else {
                MsgBox(LostConnection);
            }
        }
        for (int axis = 0; axis < AxisCount; ++axis) {
            if (!installed(axis)) {
                m_labels[axis].text.clear();
                m_labels[axis].backColor = ColorInactiveTitleBar;
                m_boxes[axis] = {{}, ColorInactiveTitleBar, ColorWindowText, {}, false};
                continue;
            }
            m_failingAxis = axis;
            const bool linear = axis != AxisR;
            SetMotorMS(c, axis, linear ? MMS_MM : MMS_DEG);
            SetMotorSlew(c, axis, linear ? 5.0 : 90.0);
        }
        m_failingAxis = -1;
        s.flgMotorsOn = false;
        switchMotors();
        if (m_velocity) {
            VARIANT_BOOL enabled = VARIANT_FALSE;
            com::check(m_velocity->get_ControllerEnabled(&enabled));
            if (enabled)
                EnableJoystk();
            else
                DisableJoystk();
        } else {
            DisableJoystk(); // no velocity controller on this interface: no joystick control
        }
        return true;
    } catch (const std::exception&) {
        openingFailed();
        return false;
    }
}

void MotionPanel::openingFailed() {
    // Further errors are ignored: every indexer is created anew on the present connection.
    if (m_motors_)
        for (int axis = 0; axis < AxisCount; ++axis)
            (void)m_motors_->ReInitMotor(axis);
    releaseMotors();
    MsgBox(IndexerFailed);
    m_unloaded = true;
    capture::mainWindow().SetToolChecked(MotionTool, false);
    if (loadedPanel() == this)
        loadedPanel() = nullptr;
    m_mark.unloaded();
    if (m_failingAxis >= 0)
        MsgBox("Axis " + std::string(AxisNames[m_failingAxis]) +
               " in not working.  Use Configure Motors button to uninstall Axis.");
}

bool MotionPanel::QueryUnload() {
    NotifyScope notify(m_notifyDepth, Changed);
    if (PositionTableEditor::loaded()) {
        MsgBox(CloseTableFirst);
        return true;
    }
    // A motion the panel started does not run on unwatched; the drives stay as they are.
    if (m_inMotion && m_motors_) {
        guarded([&] { stopStartedMoves(); });
        m_inMotion = false;
        m_moving = {};
        capture::frmWaitRes().Unload();
    }
    capture::mainWindow().SetToolChecked(MotionTool, false);
    releaseMotors();
    m_unloaded = true;
    if (loadedPanel() == this)
        loadedPanel() = nullptr;
    m_mark.unloaded();
    return false;
}

// --- sequences

void MotionPanel::setMotorsLook(uint32_t color, const std::string& tag) {
    m_motors.backColor = color;
    if (!tag.empty())
        m_motors.tag = tag;
}

void MotionPanel::startSequence(bool withWait, const char* waitOwner) {
    setMotorsLook(ColorYellow);
    if (m_joystickOn)
        m_joystick.backColor = ColorYellow;
    DisableGeneral();
    if (withWait)
        showWait(waitOwner);
}

void MotionPanel::showWait(const char* owner) {
    capture::WaitWindow& wait = capture::frmWaitRes();
    wait.Load();
    wait.SetLabel(SteppingLabel);
    wait.Move(10000, 5350, 5200, 3400);
    wait.Show(owner);
}

void MotionPanel::returnToIdle() {
    m_inMotion = false;
    setMotorsLook(ColorGreen);
    if (m_joystickOn)
        m_joystick.backColor = ColorGreen;
    capture::frmWaitRes().Unload();
    EnableGeneral();
}

void MotionPanel::EnableGeneral() {
    NotifyScope notify(m_notifyDepth, Changed);
    m_generalEnabled = true;
    m_motors.enabled = m_joystick.enabled = m_joystickFn.enabled = true;
}

void MotionPanel::DisableGeneral() {
    NotifyScope notify(m_notifyDepth, Changed);
    m_generalEnabled = false;
    m_motors.enabled = m_joystick.enabled = m_joystickFn.enabled = false;
}

void MotionPanel::stopStartedMoves() {
    for (int axis = 0; axis < AxisCount; ++axis)
        if (m_moving[axis]) {
            try {
                StopMotor(*m_motors_, axis);
            } catch (const std::exception&) {
                com::check(m_motors_->StopAllMotors()); // stop what the axis call could not
            }
        }
}

// A sequence that failed part-way: nothing of it goes on moving, and the panel is ready for the
// next request.
void MotionPanel::abandonSequence() {
    try {
        stopStartedMoves();
    } catch (const std::exception&) {
        // The moves could not be stopped either; the next request or PANIC tries again.
    }
    m_moving = {};
    returnToIdle();
}

// --- drives and joystick

void MotionPanel::cmdEnableMotors_Click() {
    NotifyScope notify(m_notifyDepth, Changed);
    guarded([&] { switchMotors(); });
}

void MotionPanel::switchMotors() {
    StageState& s = stage();
    IIPMotorController& c = motors();
    if (!s.flgMotorsOn) {
        // The look follows what the controller did: green only once the drives are on.
        com::check(c.SendDRIVE(VARIANT_TRUE));
        s.flgMotorsOn = true;
        m_inMotion = false;
        setMotorsLook(ColorGreen, "On");
        EnableGeneral();
        m_timer2 = true;
        if (s.flgRInstalled) {
            bool available = false;
            for (int i = 0; i < 10 && !available; ++i)
                available = MotorAvailable(c, AxisR);
            if (available)
                InputMsr("DEG");
            else
                MsgBox("R axis Indexer not responding. Consider uninstalling the R axis.");
        }
        for (const int axis : {AxisX, AxisY, AxisZ}) {
            if (!installed(axis))
                continue;
            if (MotorAvailable(c, axis))
                InputMsxyz("MM");
            else
                MsgBox(indexerNotResponding(axis));
            break;
        }
    } else {
        s.flgMotorsOn = false;
        setMotorsLook(ColorRed, "Off");
        m_timer2 = false;
        stopAndSwitchDrivesOff(c);
        DisableJoystk();
    }
}

void MotionPanel::cmdEnableJoystick_Click() {
    NotifyScope notify(m_notifyDepth, Changed);
    if (!stage().flgMotorsOn) {
        MsgBox(JoystickNeedsMotors);
        return;
    }
    guarded([&] {
        VARIANT_BOOL enabled = VARIANT_FALSE;
        if (m_velocity)
            com::check(m_velocity->get_ControllerEnabled(&enabled));
        if (enabled)
            DisableJoystk();
        else
            EnableJoystk();
    });
}

void MotionPanel::EnableJoystk() {
    NotifyScope notify(m_notifyDepth, Changed);
    m_joystickOn = true;
    if (m_velocity)
        com::check(m_velocity->put_ControllerEnabled(VARIANT_TRUE));
    m_joystick.backColor = ColorGreen;
    com::check(motors().put_JoyStickMonitorEnabled(VARIANT_TRUE));
}

void MotionPanel::DisableJoystk() {
    NotifyScope notify(m_notifyDepth, Changed);
    m_joystickOn = false;
    if (m_velocity)
        com::check(m_velocity->put_ControllerEnabled(VARIANT_FALSE));
    m_joystick.backColor = ColorRed;
    com::check(motors().put_JoyStickMonitorEnabled(VARIANT_FALSE));
}

// --- goto

double MotionPanel::shownPosition(int axis) const {
    const std::string& label = m_labels[axis].text;
    const std::string number = label.size() > 2 ? label.substr(2) : std::string();
    return number.empty() ? 0.0 : std::strtod(number.c_str(), nullptr);
}

std::string MotionPanel::GotoPosition(std::string& x, std::string& y, std::string& z,
                                      std::string& r, bool fromTable, int32_t row) {
    NotifyScope notify(m_notifyDepth, Changed);
    if (m_inMotion)
        return NotCompletedAnswer; // the running sequence keeps its caller and row
    if (!stage().flgMotorsOn)
        return ShutDownAnswer;
    m_tableRow = row;
    m_fromTable = fromTable;
    // A move of the position table editor's is waited for over the editor.
    startSequence(true, fromTable ? PositionTableEditor::FormName : "");
    m_inMotion = true;
    stageWindows().DoEvents();
    m_moving = {};
    try {
        IIPMotorController& c = motors();
        std::string* targets[AxisCount] = {&x, &y, &z, &r};
        for (const int axis : {AxisX, AxisY, AxisZ}) {
            if (!installed(axis))
                continue;
            if (!MotorAvailable(c, axis)) {
                MsgBox(indexerNotResponding(axis, axis == AxisZ));
                continue;
            }
            const std::string& target = *targets[axis];
            if (target.empty())
                continue;
            const double value = vb::CDbl(com::Variant(target));
            if (vb::Round(value, m_xyzDecimals) != shownPosition(axis)) {
                MoveMotor(c, axis, value);
                m_moving[axis] = true;
            }
        }
        if (installed(AxisR)) {
            if (!MotorAvailable(c, AxisR)) {
                MsgBox(indexerNotResponding(AxisR, true));
            } else if (!r.empty()) {
                const StageState& s = stage();
                double shown = shownPosition(AxisR);
                if (fromTable && m_rTilt)
                    shown = vb::CDbl(com::Variant(TiltToMotor(NumberText(shown), s.strTiltMode)));
                const double value = vb::CDbl(com::Variant(r));
                if (vb::Round(value, m_rDecimals) != shown) {
                    if (!fromTable && m_rTilt)
                        r = TiltToMotor(r, s.strTiltMode);
                    MoveMotor(c, AxisR, vb::CDbl(com::Variant(r)));
                    m_moving[AxisR] = true;
                }
            }
        }
    } catch (const std::exception&) {
        abandonSequence();
        return MotionErrorAnswer;
    }
    for (const bool moving : m_moving)
        if (moving)
            return "OK";
    returnToIdle();
    return "NO";
}

void MotionPanel::cmdGotoPos_Click() {
    NotifyScope notify(m_notifyDepth, Changed);
    bool allEmpty = true;
    for (const Look& box : m_boxes)
        allEmpty = allEmpty && box.text.empty();
    if (allEmpty) {
        guarded([&] {
            for (int axis = 0; axis < AxisCount; ++axis)
                UpdatePosBoxText(AxisNames[axis]);
        });
        return;
    }
    std::string x = m_boxes[AxisX].text, y = m_boxes[AxisY].text, z = m_boxes[AxisZ].text,
                r = m_boxes[AxisR].text;
    const std::string answer = GotoPosition(x, y, z, r, false, 0);
    if (answer != "OK")
        MsgBox(answer);
}

void MotionPanel::SetBoxText(int axis, const std::string& text) {
    NotifyScope notify(m_notifyDepth, Changed);
    if (axis >= 0 && axis < AxisCount && m_boxes[axis].enabled)
        m_boxes[axis].text = text.substr(0, 6);
}

// --- home

void MotionPanel::cmdGotoHomeXYZ_Click() {
    NotifyScope notify(m_notifyDepth, Changed);
    const StageState& s = stage();
    if (!s.flgXYZInstalled)
        return;
    if (!s.flgMotorsOn) {
        MsgBox("Motors are SHUT DOWN");
        return;
    }
    startSequence(true);
    m_moving[AxisX] = m_moving[AxisY] = m_moving[AxisZ] = false;
    try {
        goHomeXyz();
    } catch (const std::exception& e) {
        abandonSequence();
        report(e);
        return;
    }
    if (m_moving[AxisX] || m_moving[AxisY] || m_moving[AxisZ])
        m_inMotion = true;
    else
        returnToIdle();
}

void MotionPanel::goHomeXyz() {
    IIPMotorController& c = motors();
    for (const int axis : {AxisX, AxisY, AxisZ}) {
        if (!installed(axis))
            continue;
        if (!MotorAvailable(c, axis)) {
            MsgBox(indexerNotResponding(axis));
            continue;
        }
        if (shownPosition(axis) != 0) {
            MoveMotor(c, axis, 0);
            m_moving[axis] = true;
        }
    }
}

void MotionPanel::cmdGotoHomeR_Click() {
    NotifyScope notify(m_notifyDepth, Changed);
    if (!installed(AxisR))
        return;
    if (!stage().flgMotorsOn) {
        MsgBox("Motors are SHUT DOWN  ");
        return;
    }
    startSequence(true);
    m_moving[AxisR] = false;
    try {
        goHomeR();
    } catch (const std::exception& e) {
        abandonSequence();
        report(e);
    }
}

void MotionPanel::goHomeR() {
    IIPMotorController& c = motors();
    if (!MotorAvailable(c, AxisR)) {
        MsgBox("R axis Indexer not responding. Consider uninstalling the R axis.");
        returnToIdle();
        return;
    }
    if (shownPosition(AxisR) == 0) {
        returnToIdle();
        return;
    }
    MoveMotor(c, AxisR, 0);
    m_moving[AxisR] = true;
    m_inMotion = true;
}

void MotionPanel::sethomeXYZ() {
    NotifyScope notify(m_notifyDepth, Changed);
    guarded([&] {
        IIPMotorController& c = motors();
        for (const int axis : {AxisX, AxisY, AxisZ}) {
            if (!installed(axis))
                continue;
            if (MotorAvailable(c, axis)) {
                HomeMotor(c, axis);
                UpdatePosBoxText(AxisNames[axis]);
            } else {
                MsgBox(axisMessage("", axis,
                                   " motor Indexer not responding. Consider using "
                                   "Configure Motors to uninstall the ") +
                       AxisNames[axis] + " axis.");
            }
        }
    });
}

void MotionPanel::setHomeR() {
    NotifyScope notify(m_notifyDepth, Changed);
    if (!installed(AxisR))
        return;
    guarded([&] {
        IIPMotorController& c = motors();
        if (MotorAvailable(c, AxisR)) {
            HomeMotor(c, AxisR);
            UpdatePosBoxText("R");
        } else {
            MsgBox("R motor Indexer not responding. Consider using Configure Motors to uninstall "
                   "the R axis.");
        }
    });
}

// --- continuous rotation and PANIC

void MotionPanel::cmdRCont_Click() {
    NotifyScope notify(m_notifyDepth, Changed);
    if (!installed(AxisR))
        return;
    guarded([&] {
        IIPMotorController& c = motors();
        if (!MotorAvailable(c, AxisR)) {
            MsgBox("R axis Indexer not responding. Consider using Configure Motors to uninstall "
                   "the R axis.");
            return;
        }
        if (!stage().flgMotorsOn) {
            MsgBox("Motors are SHUT DOWN");
            return;
        }
        startSequence(false);
        try {
            com::check(c.RotateContinuous());
        } catch (const std::exception&) {
            returnToIdle();
            throw;
        }
        m_moving[AxisR] = true;
        m_inMotion = true;
    });
}

void MotionPanel::cmdRStop_Click() {
    NotifyScope notify(m_notifyDepth, Changed);
    guarded([&] {
        IIPMotorController& c = motors();
        LONG state = 0;
        com::check(c.get_MotorRState(&state));
        if (state != MotorInContinuousRotation)
            return;
        if (stage().flgMotorsOn) {
            com::check(c.StopRotation());
            UpdatePosBoxText("R");
        } else {
            MsgBox("Motors are SHUT DOWN");
        }
        if (m_joystickOn && stage().flgMotorsOn)
            m_joystick.backColor = ColorGreen;
    });
}

void MotionPanel::cmdMotionPanic_Click() {
    NotifyScope notify(m_notifyDepth, Changed);
    StageState& s = stage();
    std::string failure;
    try {
        // The drives go off as the button shows them, whatever the stop did.
        stopAndSwitchDrivesOff(motors());
    } catch (const std::exception& e) {
        failure = e.what();
    }
    s.flgMotorsOn = false;
    setMotorsLook(ColorRed, "Off");
    m_inMotion = false;
    m_moving = {};
    capture::frmWaitRes().Unload();
    EnableGeneral();
    try {
        DisableJoystk();
    } catch (const std::exception& e) {
        if (failure.empty())
            failure = e.what();
    }
    m_timer2 = false;
    m_motors.enabled = m_joystick.enabled = true;
    releaseMotors();
    if (!failure.empty())
        MsgBox(failure);
}

// --- readout

void MotionPanel::showPosition(int axis) {
    StageState& s = stage();
    IIPMotorController& c = motors();
    double value = 0;
    if (axis == AxisR) {
        value = vb::Round(MotorPosition(c, AxisR), m_rDecimals);
        if (m_rTilt)
            value = MotorToTilt(value, s.strTiltMode);
    } else {
        value = vb::Round(MotorPosition(c, axis), m_xyzDecimals);
    }
    positionOf(s, axis) = value;
    m_labels[axis].text = std::string(AxisNames[axis]) + ":" + shownNumber(value);
}

void MotionPanel::Timer2_Timer() {
    NotifyScope notify(m_notifyDepth, Changed);
    if (!m_timer2)
        return;
    guarded([&] {
        for (const int axis : {AxisR, AxisX, AxisY, AxisZ})
            if (installed(axis))
                showPosition(axis);
    });
}

void MotionPanel::UpdatePosBoxText(const std::string& axisName, bool) {
    NotifyScope notify(m_notifyDepth, Changed);
    const int axis = AxisOfName(axisName);
    if (axis >= 0) {
        if (installed(axis) && MotorAvailable(motors(), axis)) {
            showPosition(axis);
            m_boxes[axis].text.clear();
        }
        m_moving[axis] = false;
    }
    for (const bool moving : m_moving)
        if (moving)
            return;
    if (!m_inMotion)
        return;
    returnToIdle();
    if (m_fromTable)
        if (PositionTableEditor* table = PositionTableEditor::loaded())
            table->EndMotionCleanup(m_tableRow);
}

// --- events

void MotionPanel::OnMotorMotionComplete(const std::string& motorName, int32_t) {
    UpdatePosBoxText(motorName);
}

void MotionPanel::OnMotorError(const std::string& motorName, int32_t) {
    NotifyScope notify(m_notifyDepth, Changed);
    const int axis = AxisOfName(motorName);
    if (axis < 0 || !m_moving[axis])
        return;
    if (linkLost())
        return;
    // No completion follows: the move ends here, so that the panel does not wait for it; the box
    // says so over the panel's idle look.
    UpdatePosBoxText(motorName);
    tell("The " + motorName + " motor reported an error.  Its move has ended.");
}

void MotionPanel::OnMotorLimitSwitchHit(const std::string& motorName, int32_t) {
    NotifyScope notify(m_notifyDepth, Changed);
    const int axis = AxisOfName(motorName);
    std::string failure;
    if (axis >= 0) {
        try {
            StopMotor(motors(), axis);
        } catch (const std::exception& e) {
            failure = e.what(); // the notice still goes up and the poll still starts
        }
    }
    m_limitAxis = motorName;
    stageWindows().ShowLimit("The '" + motorName +
                                 "' motor has reached a limit.  Please us the Joystick to clear "
                                 "the limit condition.The dialoge will automatically clear when "
                                 "the limit is cleared.",
                             false, WindowOwner::MotionPanel);
    setMotorsLook(ColorGreen);
    capture::frmWaitRes().Unload();
    m_timer1 = true;
    if (!failure.empty())
        MsgBox(failure);
}

void MotionPanel::Timer1_Timer() {
    NotifyScope notify(m_notifyDepth, Changed);
    if (!m_timer1)
        return;
    const int axis = AxisOfName(m_limitAxis);
    if (axis >= 0) {
        try {
            if (QueryLimits(motors(), axis).any())
                return;
        } catch (const std::exception&) {
            MsgBox("error reading limit status");
            return;
        }
    }
    m_timer1 = false;
    stageWindows().UnloadLimit();
    guarded([&] { UpdatePosBoxText(m_limitAxis); });
}

void MotionPanel::OnJoystickButtonClicked(const std::string&, int32_t eventId) {
    NotifyScope notify(m_notifyDepth, Changed);
    if (eventId != 1) {
        MsgBox(MotorsOffNotice);
        return;
    }
    StageState& s = stage();
    m_moving = {true, true, true, true};
    for (int axis = 0; axis < AxisCount; ++axis) {
        if (installed(axis)) {
            UpdatePosBoxText(AxisNames[axis]);
        } else {
            positionOf(s, axis) = 0;
            m_moving[axis] = false;
        }
    }
    if (PositionTableEditor* table = PositionTableEditor::loaded())
        table->ProcessPositionInfo(s.dPosX, s.dPosY, s.dPosZ, s.dPosR);
}

void MotionPanel::OnExtraButtonPress(int32_t button, int32_t) {
    NotifyScope notify(m_notifyDepth, Changed);
    if (m_joystickFn.tag != "False") {
        if (button == 2)
            sethomeXYZ();
        else if (button == 3)
            setHomeR();
        return;
    }
    if (PositionTableEditor* table = PositionTableEditor::loaded()) {
        if (button == 2)
            table->StepPosUpDown(true);
        else if (button == 3)
            table->StepPosUpDown(false);
    }
}

void MotionPanel::cmdJoystickFn_Click() {
    NotifyScope notify(m_notifyDepth, Changed);
    PositionTableEditor* table = PositionTableEditor::loaded();
    if (m_joystickFn.tag == "True") {
        m_joystickMode = {"  Joystk home disabled", ColorRed, ColorYellow};
        m_joystickFn.tag = "False";
        if (table)
            table->SetStepModeLabel(true);
    } else {
        m_joystickMode = {"  Joystk home enabled", ColorButtonFace, ColorDarkGreen};
        m_joystickFn.tag = "True";
        if (table)
            table->SetStepModeLabel(false);
    }
}

// --- dialogs

void MotionPanel::cmdConf_Click() {
    NotifyScope notify(m_notifyDepth, Changed);
    SetUpMotorsForm form;
    form.Form_Load(true);
    form.shown();
    stageWindows().ShowModal(form);
    try {
        WriteStageConfiguration();
    } catch (const std::exception& e) {
        MsgBox("The motor configuration could not be stored: " + std::string(e.what()));
    }
}

void MotionPanel::cmdAngleSetUp_Click() {
    NotifyScope notify(m_notifyDepth, Changed);
    TiltSetupForm& form = TiltSetupForm::load();
    stageWindows().ShowModeless(form);
}

void MotionPanel::SetMotorsColor(uint32_t color) {
    NotifyScope notify(m_notifyDepth, Changed);
    setMotorsLook(color);
}

void MotionPanel::SetAngleSetUpEnabled(bool enabled) {
    NotifyScope notify(m_notifyDepth, Changed);
    m_angleSetUp.enabled = enabled;
}

// --- units

std::string MotionPanel::cboRUnitsText() const {
    return m_rEntry >= 0 ? RUnits[m_rEntry].entry : "";
}

void MotionPanel::notAvailable(const std::string& message) {
    MsgBox(message);
}

bool MotionPanel::confirmTableConversion() {
    return MessageBox(ConvertQuestion, "", MB_OKCANCEL) == IDOK;
}

void MotionPanel::selectXyzEntry(int entry) {
    if (entry == m_xyzEntry)
        return;
    m_xyzEntry = entry;
    xyzUnitChanged();
}

void MotionPanel::selectREntry(int entry) {
    if (entry == m_rEntry)
        return;
    m_rEntry = entry;
    rUnitChanged();
}

void MotionPanel::putXyzListBack() {
    const int entry = XyzUnitIndex(m_xyzUnit);
    if (entry >= 0)
        m_xyzDecimals = XyzUnits[entry].decimals;
    const int shown = entry >= 0 ? entry : 0;
    if (shown != m_xyzEntry) {
        m_skipXyzClick = true;
        selectXyzEntry(shown);
    }
}

void MotionPanel::putRListBack() {
    const int entry = RUnitIndex(m_rUnit);
    if (entry >= 0)
        m_rDecimals = RUnits[entry].decimals;
    const int shown = entry >= 0 ? entry : 0;
    if (shown != m_rEntry) {
        m_skipRClick = true;
        selectREntry(shown);
    }
}

void MotionPanel::cboXYZUnits_Pick(int entry) {
    NotifyScope notify(m_notifyDepth, Changed);
    if (entry < 0 || entry >= int(XyzUnits.size()))
        return;
    guarded([&] { selectXyzEntry(entry); });
}

void MotionPanel::cboRUnits_Pick(int entry) {
    NotifyScope notify(m_notifyDepth, Changed);
    if (entry < 0 || entry >= int(RUnits.size()))
        return;
    guarded([&] { selectREntry(entry); });
}

void MotionPanel::xyzUnitChanged() {
    if (m_skipXyzClick) {
        m_skipXyzClick = false;
        return;
    }
    const UnitEntry& unit = XyzUnits[m_xyzEntry];
    if (!stage().flgXYZInstalled) {
        putXyzListBack();
        return;
    }
    IIPMotorController& c = motors();
    if (!stage().flgMotorsOn) {
        MsgBox(MeasurementNeedsMotors);
        putXyzListBack(); // the list shows the unit in force
        return;
    }
    PositionTableEditor* table = PositionTableEditor::loaded();
    if (m_xyzConvert && table) {
        if (!confirmTableConversion()) {
            putXyzListBack();
            return;
        }
        table->ConvertXYZMS(m_xyzUnit, unit.code);
    }
    for (const int axis : {AxisX, AxisY, AxisZ}) {
        if (!installed(axis))
            continue;
        if (MotorAvailable(c, axis)) {
            SetMotorMS(c, axis, unit.system);
            m_xyzDecimals = unit.decimals;
            m_xyzUnit = unit.code;
            UpdatePosBoxText(AxisNames[axis]);
        } else if (axis == AxisX) {
            notAvailable("X  axis Indexer not responding. Consider using Motor Setup to uninstall "
                         "the X axis");
        } else if (axis == AxisY) {
            notAvailable("Y axis Indexer not responding. Consider using the Motors Setup to "
                         "uninstall the Y axis.");
        } else {
            notAvailable("Z axis Indexer not responding. Consider using Motors Setup to "
                         "uninstall the Z axis.");
        }
    }
    if (m_xyzUnit != unit.code)
        putXyzListBack(); // no axis took the unit
}

void MotionPanel::rUnitChanged() {
    if (m_skipRClick) {
        m_skipRClick = false;
        return;
    }
    const UnitEntry& unit = RUnits[m_rEntry];
    if (!installed(AxisR)) {
        putRListBack();
        return;
    }
    IIPMotorController& c = motors();
    LONG state = 0;
    com::check(c.get_MotorRState(&state));
    if (state == MotorInContinuousRotation) {
        com::check(c.StopRotation());
        MsgBox("Try changing scale after motion stops");
        putRListBack();
        return;
    }
    if (!stage().flgMotorsOn) {
        MsgBox(MeasurementNeedsMotors);
        putRListBack();
        return;
    }
    if (!MotorAvailable(c, AxisR)) {
        MsgBox("R axis Indexer not responding. Consider uninstalling the R axis.");
        putRListBack();
        return;
    }
    if (unit.tilt && TiltStepsPerDegree(stage().strInterfaceType) == 0) {
        MsgBox(TiltNeedsInterface);
        putRListBack();
        return;
    }
    PositionTableEditor* table = PositionTableEditor::loaded();
    if (m_rConvert && table) {
        if (!confirmTableConversion()) {
            putRListBack();
            return;
        }
        table->ConvertRMS(m_rUnit, unit.code);
    }
    SetMotorMS(c, AxisR, unit.system);
    m_rDecimals = unit.decimals;
    m_rTilt = unit.tilt;
    m_rUnit = unit.code;
    UpdatePosBoxText("R");
}

void MotionPanel::InputMsr(const std::string& code) {
    NotifyScope notify(m_notifyDepth, Changed);
    if (code == m_rUnit)
        return;
    m_skipRClick = false;
    m_rConvert = false;
    if (const auto decimals = RDecimals(code); decimals && !IsTiltMode(code))
        m_rDecimals = *decimals;
    const int entry = RUnitIndex(code);
    try {
        selectREntry(entry >= 0 ? entry : 0);
    } catch (...) {
        m_rConvert = true;
        throw;
    }
    m_rConvert = true;
}

void MotionPanel::InputMsxyz(const std::string& code) {
    NotifyScope notify(m_notifyDepth, Changed);
    if (code == m_xyzUnit)
        return;
    m_skipXyzClick = false;
    m_xyzConvert = false;
    if (const auto decimals = XyzDecimals(code))
        m_xyzDecimals = *decimals;
    const int entry = XyzUnitIndex(code);
    try {
        selectXyzEntry(entry >= 0 ? entry : 0);
    } catch (...) {
        m_xyzConvert = true;
        throw;
    }
    m_xyzConvert = true;
}

std::string MotionPanel::TiltToMotor(const std::string& tilt, const std::string& mode) const {
    const double k = TiltStepsPerDegree(stage().strInterfaceType);
    return NumberText(TiltToMotorSteps(vb::CDbl(com::Variant(tilt)), mode, k));
}

double MotionPanel::MotorToTilt(double motor, const std::string& mode) const {
    return MotorStepsToTilt(motor, mode, TiltStepsPerDegree(stage().strInterfaceType));
}

} // namespace capture::stage
