#include "MotorControlIP/IpMotorControl.h"

#include "MotorControlIP/Monitors.h"
#include "MotorControlIP/SixkCommands.h"
#include "platform/thread/Clock.h"
#include "platform/trace/Trace.h"

#include <cmath>
#include <cstdio>
#include <exception>

namespace vmc {

TIpMotorControl* TIpMotorControl::glb_motor_control = nullptr;
int TIpMotorControl::glb_ref_count = 0;

namespace {

constexpr const char* AxisNames[] = {"X", "Y", "Z", "R"};

std::string withIndex(const char* operation, const char* text, int index) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, "%s%s", operation, text);
    std::string pattern = buffer;
    std::snprintf(buffer, sizeof buffer, pattern.c_str(), index);
    return buffer;
}

double reduced(double degrees) {
    double r = (degrees / 360 - std::trunc(degrees / 360)) * 360;
    if (r < 0)
        r += 360;
    return r;
}

bool bitOf(unsigned long word, unsigned long bit) {
    return bit < 32 && ((word >> bit) & 1u);
}

// Runs each step in a guard of its own and raises the first failure once all were tried.
class FirstFailure {
public:
    template <typename Step> void attempt(Step&& step) {
        try {
            step();
        } catch (const std::exception&) {
            if (!m_first)
                m_first = std::current_exception();
        }
    }
    void raise() const {
        if (m_first)
            std::rethrow_exception(m_first);
    }

private:
    std::exception_ptr m_first;
};

} // namespace

// ---- Lifetime
// -------------------------------------------------------------------------------------

TIpMotorControl* TIpMotorControl::acquire(const std::string& address,
                                          const std::vector<std::string>* initStrings) {
    if (!glb_motor_control) {
        glb_motor_control = new TIpMotorControl(address, initStrings);
        glb_ref_count = 0;
    }
    ++glb_ref_count;
    return glb_motor_control;
}

int TIpMotorControl::release() {
    if (glb_ref_count <= 0)
        return 0;
    if (--glb_ref_count == 0) {
        delete glb_motor_control;
        glb_motor_control = nullptr;
    }
    return glb_ref_count;
}

TIpMotorControl::TIpMotorControl(const std::string& address,
                                 const std::vector<std::string>* initStrings)
    : m_address(address) {
    m_joystickMonitor = std::make_unique<TJoyStickMonitor>(this);
    if (initStrings)
        m_initStrings = *initStrings;
    try {
        ReInitialize(false);
        m_inputMonitor = std::make_unique<TTriggerInputMonitor>(this, m_connection);
        m_inputMonitor->Resume();
    } catch (...) {
        m_window.revoke();
        for (int i = 0; i < 4; ++i)
            destroyAxis(i);
        m_joystickMonitor.reset();
        throw;
    }
}

void TIpMotorControl::destroyAxis(int index) {
    std::unique_ptr<TMotor> axis = std::move(m_axes[std::size_t(index)]);
    try {
        axis.reset(); // kills the axis's motion
    } catch (const std::exception& e) {
        OutputDebugString(std::string("TIpMotorControl: destroying axis failed: ") + e.what() +
                          "\n");
    }
}

TIpMotorControl::~TIpMotorControl() {
    m_window.revoke(); // queued notifications of a destroyed engine never run
    m_initStrings.reset();
    // Each axis in its own guard: one failing kill never skips the kills of the others.
    for (int i = 0; i < 4; ++i)
        destroyAxis(i);
    try {
        m_joystickMonitor.reset();
    } catch (const std::exception&) {
    }
    try {
        m_inputMonitor.reset();
    } catch (const std::exception&) {
    }
}

void TIpMotorControl::ReInitialize(bool resetConnection) {
    std::vector<std::string> messages;
    m_connection.reset();
    HRESULT hr = S_OK;
    bool reset = resetConnection;
    NetPtr connection =
        Get6KConnection(hr, reset, m_address, m_initStrings ? &*m_initStrings : nullptr, &messages);
    if (!connection || FAILED(hr)) {
        std::string text;
        for (const auto& line : messages)
            text += (text.empty() ? "" : "\n") + line;
        throw Exception("Failure connecting to 6K controller " + text);
    }
    m_connection = connection;
    // Every user of the link follows the new connection: the input monitor from its next cycle,
    // the axes as they are made again below.
    if (m_inputMonitor)
        m_inputMonitor->Follow(m_connection);
    m_address = QueryIpAddress(m_connection);
    for (int i = 0; i < 4; ++i)
        ReInitMotor(i);
}

void TIpMotorControl::ReInitMotor(int index) {
    if (index < 0 || index > 3)
        throw Exception("ReInitMotor: invalid motor index");
    if (TMotor* old = Axis(index); old && old->Connection() != m_connection) {
        // The axis being replaced holds a link that is gone: its kill goes out on the new one, so
        // that an axis it left moving does not run on under an axis that reports it idle.
        try {
            std::string reply;
            if (Send6KCommand(m_connection, "TMotor::KillMotion", KillCommand(index), reply))
                throw Exception(reply);
        } catch (const std::exception& e) {
            OutputDebugString("ReInitMotor: kill of axis " + std::to_string(index + 1) +
                              " failed: " + e.what() + "\n");
        }
    }
    auto axis = std::make_unique<TMotor>(true, index, m_connection);
    std::swap(axis, m_axes[std::size_t(index)]);
    if (axis) {
        std::unique_ptr<TMotor> previous = std::move(axis);
        previous.reset();
    }
    TMotor& motor = *m_axes[std::size_t(index)];
    motor.OnMotorEvent = [this](int a, int c) { HandleMotorEvent(a, c); };
    motor.OnJoystickRequest = [this](const NetPtr& c) { return HandleJoystickEnableRequest(c); };
    motor.Resume();
    motor.RequestJoystick(false);
    motor.StepsPerRevolution();
    if (index == 3) {
        motor.SetMeasurementSystem(MMS_DEG);
        motor.SetVelocity(0.5);
        motor.SetAcceleration(694.4444444444445);
    }
    motor.RequestJoystick(true);
}

bool TIpMotorControl::GetMotorAvailable(int index) {
    TMotor* axis = Axis(index);
    return axis && !axis->IsDriveInError();
}

void TIpMotorControl::SetMotorAvailable(int index, bool available) {
    if (index < 0 || index > 3)
        throw Exception("SetMotorAvailable: invalid motor index");
    if (available) {
        if (m_axes[std::size_t(index)] && m_axes[std::size_t(index)]->IsDriveInError())
            destroyAxis(index);
        if (!m_axes[std::size_t(index)])
            ReInitMotor(index);
    } else {
        destroyAxis(index);
    }
}

// ---- Axis operations
// ------------------------------------------------------------------------------

TMotor& TIpMotorControl::axisFor(int index, const char* operation, const char* invalidText) {
    if (index < 0 || index > 3)
        throw Exception(std::string(operation) +
                        (invalidText ? invalidText : ": invalid motor index"));
    TMotor* axis = Axis(index);
    if (!axis)
        throw Exception(withIndex(operation, ": Motor %d not available", index));
    return *axis;
}

void TIpMotorControl::IsMotorMoving(int index, bool& moving) {
    if (index < 0 || index > 3)
        throw Exception("IsMotorMoving:: invalid motor index");
    if (!Axis(index))
        throw Exception(withIndex("IsMotorMoving", " : Motor %d not available", index));
    moving = Axis(index)->IsMoving();
}

TxMotorState TIpMotorControl::GetMotorState(int index) {
    return axisFor(index, "GetMotorState").State();
}

double TIpMotorControl::GetMotorPosition(int index) {
    return axisFor(index, "GetMotorPosition").GetPosition();
}

double TIpMotorControl::GetMotorSlew(int index) {
    return axisFor(index, "GetMotorSlew").GetSlew();
}

void TIpMotorControl::SetMotorSlew(int index, double slew) {
    axisFor(index, "SetMotorSlew").SetSlew(slew);
}

MotorMeasurementSystem TIpMotorControl::GetMotorMeasurementUnit(int index) {
    return axisFor(index, "GetMotorMeasurementUnit").MeasurementSystem();
}

void TIpMotorControl::SetMotorMeasurementUnit(int index, MotorMeasurementSystem system) {
    axisFor(index, "SetMotorMeasurementUnit").SetMeasurementSystem(system);
}

void TIpMotorControl::MoveMotor(int index, double target, unsigned long* estimatedMs) {
    axisFor(index, "MoveMotor").StartMove(target, estimatedMs);
}

void TIpMotorControl::HomeMotor(int index) {
    axisFor(index, "HomeMotor").SetHome();
}

void TIpMotorControl::StopMotor(int index) {
    axisFor(index, "StopMotor").Stop();
}

void TIpMotorControl::KillMotor(int index) {
    axisFor(index, "KillMotor").KillMotion();
}

void TIpMotorControl::QueryLimitSwitch(MTRINDEX index, bool& a, bool& b, bool& c, bool& d) {
    TMotor& axis = axisFor(int(index), "QueryLimitSwitch");
    a = b = false;
    axis.QueryLimitSwitch(c, d);
}

unsigned long TIpMotorControl::WaitForMotor(int index, unsigned long timeoutMs) {
    TMotor& axis = axisFor(index, "WaitForMotor");
    return axis.DoneEvent().wait(thread::Duration(timeoutMs)) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

// ---- Rotation axis
// --------------------------------------------------------------------------------

double TIpMotorControl::GetMotorPositionR() {
    TMotor* axis = Axis(3);
    if (!axis)
        throw Exception("GetMotorPositionR: Rotation Motor not initialized");
    const double p = axis->GetPosition();
    return axis->MeasurementSystem() == MMS_DEG ? reduced(p) : p;
}

void TIpMotorControl::MoveMotorR(MTR_DIR_OPTION direction, double target,
                                 unsigned long* estimatedMs) {
    TMotor* axis = Axis(3);
    if (!axis)
        throw Exception("MoveMotorR: Rotation motor not available");
    if (axis->MeasurementSystem() != MMS_DEG) {
        axis->StartMove(target, estimatedMs);
        return;
    }
    const double p = axis->GetPosition();
    const double t = reduced(target);
    const double c = reduced(p);
    double positive = 0;
    double negative = 0;
    if (c >= t) {
        positive = 360 + t - c;
        negative = t - c;
    } else {
        positive = t - c;
        negative = t - c - 360;
    }
    double step = 0;
    if (direction == DirPositive)
        step = positive;
    else if (direction == DirNegative)
        step = negative;
    else
        step = std::fabs(negative) >= positive ? positive : negative;
    axis->StartMove(p + step, estimatedMs);
}

void TIpMotorControl::RotateContinuous() {
    TMotor* axis = Axis(3);
    if (!axis)
        throw Exception("RotateContinuous: Rotation motor not available");
    axis->RotateContinuous();
}

void TIpMotorControl::StopRotation() {
    TMotor* axis = Axis(3);
    if (!axis)
        throw Exception("StopRotation: Motor not available");
    axis->StopRotation();
}

// ---- All axes and the controller
// ------------------------------------------------------------------

void TIpMotorControl::StopAllMotors() {
    // Under the motor lock throughout: no watch finds an axis stopped by "!@S" while its Stop is
    // still to come and starts a backlash leg. Every installed axis is stopped, each in its own
    // guard; the first failure is raised once all were tried.
    const CSHolder lock(MotorLock());
    FirstFailure failures;
    failures.attempt([&] {
        std::string reply;
        if (Send6KCommand(m_connection, "TIpMotorControl::StopAllMotors", "!@S\n", reply))
            throw Exception("Error commanding motors to stop: " + reply);
    });
    for (auto& axis : m_axes)
        if (axis)
            failures.attempt([&] { axis->Stop(); });
    failures.raise();
}

void TIpMotorControl::KillAllMotors(const NetPtr& connection, bool killAxes) {
    std::string reply;
    if (Send6KCommand(connection, "TIpMotorControl::KillAllMotors", "!@K\n", reply))
        throw Exception("Error commanding motors to stop: " + reply);
    if (killAxes)
        for (auto& axis : m_axes)
            if (axis)
                axis->KillMotion();
}

void TIpMotorControl::PanicKill(bool disableDrives) {
    // The drives go off when asked whatever the kill did: a drive that ignores its kill stops
    // only without power. The first failure is raised after both were tried.
    FirstFailure failures;
    failures.attempt([&] {
        std::string reply;
        if (Send6KCommand(m_connection, "TIpMotorControl::PanicKill", "!@K\n", reply))
            throw Exception("Error commanding motors to stop: " + reply);
    });
    if (disableDrives)
        failures.attempt([&] {
            std::string reply;
            if (Send6KCommand(m_connection, "TIpMotorControl::PanicKill", "!@DRIVE0", reply))
                throw Exception("Error disabling drives: " + reply);
        });
    failures.raise();
}

void TIpMotorControl::RelayDRIVECommand(bool enable) {
    std::string reply;
    const char* label = "TIpMotorControl::DRIVE command";
    if (enable) {
        if (Send6KCommand(m_connection, label, "!@DRIVE1\n", reply))
            throw Exception("Error sending DRIVE command: " + reply);
        return;
    }
    if (Send6KCommand(m_connection, label, "!@S\n", reply) ||
        Send6KCommand(m_connection, label, "!@DRIVE0\n", reply))
        throw Exception("Error sending DRIVE command: " + reply);
}

unsigned long TIpMotorControl::WaitForAllMotors(unsigned long timeoutMs) {
    std::vector<TMotor*> waited;
    for (int i = 0; i < 4; ++i)
        if (GetMotorAvailable(i))
            waited.push_back(Axis(i));
    if (waited.empty())
        return WAIT_FAILED;
    const auto clock = thread::clock();
    const auto deadline = clock->now() + thread::Duration(timeoutMs);
    for (TMotor* axis : waited) {
        const auto left =
            std::max(thread::Duration(0),
                     std::chrono::duration_cast<thread::Duration>(deadline - clock->now()));
        if (!axis->DoneEvent().wait(left))
            return WAIT_TIMEOUT;
    }
    return WAIT_OBJECT_0;
}

int TIpMotorControl::GetAxisResolution(int index) {
    TMotor* axis = Axis(index);
    if (!axis)
        throw Exception("GetAxisResolution: Invalid motor");
    return axis->StepsPerRev();
}

void TIpMotorControl::GetFastStatus(FastStatusStruct& status, bool fresh) {
    FetchFastStatus(m_connection, status, fresh);
}

unsigned long TIpMotorControl::GetSystemStatus() {
    FastStatusStruct status;
    FetchFastStatus(m_connection, status, true);
    return status.SystemStatus();
}

unsigned long TIpMotorControl::GetErrorStatus() {
    FastStatusStruct status;
    FetchFastStatus(m_connection, status, true);
    return status.ErrorStatus();
}

bool TIpMotorControl::GetSystemStatusBit(unsigned long bit) {
    return bitOf(GetSystemStatus(), bit);
}

bool TIpMotorControl::GetErrorStatusBit(unsigned long bit) {
    return bitOf(GetErrorStatus(), bit);
}

bool TIpMotorControl::GetConnectionOK() {
    return m_connection && !m_connection->ConnectionLost();
}

std::string TIpMotorControl::PassThroughCommand(const std::string& command, bool& isError) {
    OutputDebugString("PassThroughClientCommand: " + command + "\n");
    std::string reply;
    isError = Send6KCommand(m_connection, "PassThroughClientCommand", command, reply);
    return reply;
}

std::string TIpMotorControl::TCMDER() {
    std::string reply;
    if (Send6KCommand(m_connection, "TIpMotorControl::TCMDER command", "!TCMDER\n", reply))
        throw Exception("Error sending TCMDER command: " + reply);
    return reply;
}

// ---- Joystick
// -------------------------------------------------------------------------------------

bool TIpMotorControl::GetMonitorStatus() {
    return m_joystickMonitor && !m_joystickMonitor->Suspended();
}

void TIpMotorControl::SetMonitorStatus(bool enabled) {
    const CSHolder lock(MotorLock());
    if (!m_joystickMonitor)
        return;
    if (enabled && m_joystickMonitor->Suspended()) {
        m_joystickMonitor->DiscardWaiting();
        m_joystickMonitor->Resume();
    } else if (!enabled) {
        m_joystickMonitor->Suspend();
    }
}

bool TIpMotorControl::EnableJoystick(bool enable) {
    return m_contention.YieldToJoystick(enable);
}

bool TIpMotorControl::HandleJoystickEnableRequest(const NetPtr&) {
    bool all = true;
    for (const auto& axis : m_axes)
        if (axis && !axis->JoystickPermission())
            all = false;
    return EnableJoystick(all);
}

// ---- Notifications
// --------------------------------------------------------------------------------

void TIpMotorControl::HandleMotorEvent(int axis, int condition) {
    m_window.ref().post([this, axis, condition] {
        Dispatch({WM_MOTOR_EVENT, axis, condition, 0});
    });
}

void TIpMotorControl::HandleJoystickPress(int button, unsigned long tick) {
    m_window.ref().post([this, button, tick] {
        Dispatch({WM_MOTOR_JOYSTICK_EVENT, button, int32_t(tick), 0});
    });
}

void TIpMotorControl::HandleMotorTriggerEvent(unsigned long inputs, unsigned long tick) {
    m_window.ref().post([this, inputs, tick] {
        Dispatch({WM_MOTOR_TRIGGER_EVENT, int32_t(inputs), int32_t(tick), 0});
    });
}

void TIpMotorControl::Dispatch(TWMMotorEvent message) {
    if (message.Msg == WM_MOTOR_TRIGGER_EVENT)
        TriggerMessageHandler(message);
    else
        MotorMessageHandler(message);
}

void TIpMotorControl::MotorMessageHandler(const TWMMotorEvent& message) {
    if (message.Msg == WM_MOTOR_JOYSTICK_EVENT) {
        if (OnJoystickButton)
            OnJoystickButton(message.WParam, static_cast<unsigned long>(uint32_t(message.LParam)));
        return;
    }
    if (message.WParam < 0 || message.WParam > 3)
        return;
    const std::string name = AxisNames[message.WParam];
    switch (message.LParam) {
    case 0:
    case 1:
    case 2:
        if (OnAxisMotionComplete)
            OnAxisMotionComplete(name, MTR_NOTIFY_MOTION_COMPLETE);
        break;
    case 3:
    case 5:
    case 6:
    case ConditionExchangeFailed:
        if (OnAxisError)
            OnAxisError(name, MTR_NOTIFY_MTR_ERROR);
        break;
    case 4:
        if (OnAxisLimitHit)
            OnAxisLimitHit(name, MTR_NOTIFY_HIT_LIMIT);
        break;
    default:
        break; // 7 and the rest: no hook
    }
}

void TIpMotorControl::TriggerMessageHandler(const TWMMotorEvent& message) {
    if (OnInputsActivated)
        OnInputsActivated(static_cast<unsigned long>(uint32_t(message.LParam)),
                          static_cast<unsigned long>(uint32_t(message.WParam)));
}

} // namespace vmc
