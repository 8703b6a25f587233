// TIpMotorControl: the one object per process that drives the stage. It owns the link to the 6K
// controller, the four axes (TMotor), the joystick-button and controller-input monitors and the
// position side of the joystick contention. The automation objects call its operations on the
// thread that made it; motion reaches them through five hooks that the engine calls on that
// thread when it processes its messages: worker threads only post to the engine's owner queue.
#pragma once

#include "MotorControlIP/CompumotorUtil.h"
#include "MotorControlIP/Motor.h"
#include "MotorControlIP/MotorContention.h"
#include "MotorControlIP/MotorTypes.h"
#include "platform/thread/OwnerQueue.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vmc {

class TJoyStickMonitor;
class TTriggerInputMonitor;

// The window messages of the engine (WM_APP + 0x80 ..).
inline constexpr unsigned WM_MOTOR_EVENT = 0x8080;
inline constexpr unsigned WM_MOTOR_JOYSTICK_EVENT = 0x8081;
inline constexpr unsigned WM_MOTOR_TRIGGER_EVENT = 0x8082;

class TIpMotorControl {
public:
    using AxisHook = std::function<void(const std::string& axis, int notify)>;

    static TIpMotorControl* acquire(const std::string& address,
                                    const std::vector<std::string>* initStrings);
    static int release();
    static TIpMotorControl* instance() { return glb_motor_control; }

    TIpMotorControl(const std::string& address, const std::vector<std::string>* initStrings);
    ~TIpMotorControl();
    TIpMotorControl(const TIpMotorControl&) = delete;
    TIpMotorControl& operator=(const TIpMotorControl&) = delete;

    void ReInitialize(bool resetConnection);
    void ReInitMotor(int index);
    bool GetMotorAvailable(int index);
    void SetMotorAvailable(int index, bool available);

    void IsMotorMoving(int index, bool& moving);
    TxMotorState GetMotorState(int index);
    double GetMotorPosition(int index);
    double GetMotorSlew(int index);
    void SetMotorSlew(int index, double slew);
    MotorMeasurementSystem GetMotorMeasurementUnit(int index);
    void SetMotorMeasurementUnit(int index, MotorMeasurementSystem system);
    void MoveMotor(int index, double target, unsigned long* estimatedMs);
    void HomeMotor(int index);
    void StopMotor(int index);
    void KillMotor(int index);
    void QueryLimitSwitch(MTRINDEX index, bool& a, bool& b, bool& c, bool& d);
    unsigned long WaitForMotor(int index, unsigned long timeoutMs);

    double GetMotorPositionR();
    void MoveMotorR(MTR_DIR_OPTION direction, double target, unsigned long* estimatedMs);
    void RotateContinuous();
    void StopRotation();

    void StopAllMotors();
    void KillAllMotors(const NetPtr& connection, bool killAxes);
    void PanicKill(bool disableDrives);
    void RelayDRIVECommand(bool enable);
    unsigned long WaitForAllMotors(unsigned long timeoutMs);
    int GetAxisResolution(int index);
    void GetFastStatus(FastStatusStruct& status, bool fresh);
    unsigned long GetSystemStatus();
    unsigned long GetErrorStatus();
    bool GetSystemStatusBit(unsigned long bit);
    bool GetErrorStatusBit(unsigned long bit);
    bool GetConnectionOK();
    // Every pass-through command is written to the trace.
    std::string PassThroughCommand(const std::string& command, bool& isError);
    std::string TCMDER();
    void Run6KProgram(const std::string& path, bool runOn6K);

    bool GetMonitorStatus();
    void SetMonitorStatus(bool enabled);
    bool EnableJoystick(bool enable);
    bool HandleJoystickEnableRequest(const NetPtr& connection);

    // From any thread: each posts to the engine's owner thread.
    void HandleMotorEvent(int axis, int condition);
    void HandleJoystickPress(int button, unsigned long tick);
    void HandleMotorTriggerEvent(unsigned long inputs, unsigned long tick);

    // The hooks (empty: skipped).
    AxisHook OnAxisLimitHit;
    AxisHook OnAxisError;
    AxisHook OnAxisMotionComplete;
    std::function<void(int button, unsigned long tick)> OnJoystickButton;
    std::function<void(unsigned long tick, unsigned long inputs)> OnInputsActivated;
    // The object whose hooks these are (the most recent automation object to install them).
    const void* HookOwner = nullptr;
    void ClearHooks() {
        OnAxisLimitHit = OnAxisError = OnAxisMotionComplete = nullptr;
        OnJoystickButton = nullptr;
        OnInputsActivated = nullptr;
        HookOwner = nullptr;
    }

    TMotor* Axis(int index) const {
        return index >= 0 && index < 4 ? m_axes[index].get() : nullptr;
    }
    TPositionModeContention& Contention() { return m_contention; }
    const NetPtr& Connection() const { return m_connection; }
    const std::string& Address() const { return m_address; }

private:
    struct TWMMotorEvent {
        unsigned Msg;
        int32_t WParam;
        int32_t LParam;
        int32_t Result;
    };
    void Dispatch(TWMMotorEvent message);
    void MotorMessageHandler(const TWMMotorEvent& message);
    void TriggerMessageHandler(const TWMMotorEvent& message);
    TMotor& axisFor(int index, const char* operation, const char* invalidText = nullptr);
    void destroyAxis(int index);

    static TIpMotorControl* glb_motor_control;
    static int glb_ref_count;

    TPositionModeContention m_contention;
    std::array<std::unique_ptr<TMotor>, 4> m_axes;
    NetPtr m_connection;
    std::string m_address;
    std::unique_ptr<TJoyStickMonitor> m_joystickMonitor;
    std::unique_ptr<TTriggerInputMonitor> m_inputMonitor;
    std::optional<std::vector<std::string>> m_initStrings;
    thread::LiveMark m_window{"TIpMotorControl"};
};

} // namespace vmc
