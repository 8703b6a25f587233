// TMotor: one axis of the 6K controller. The engine calls its operations on the owner thread
// (start a move, stop, kill, set home, turn continuously, read position, limits and speed); its
// own thread watches a started move through the fast-status record until the axis stops, makes
// the two backlash legs (80 steps up, then back down), and reports the outcome to the engine.
#pragma once

#include "MotorControlIP/CompumotorUtil.h"
#include "MotorControlIP/MotorTypes.h"
#include "platform/thread/Event.h"
#include "platform/thread/TThread.h"

#include <atomic>
#include <functional>
#include <mutex>

namespace vmc {

// The process-wide motor lock: serialises the axis operations that send commands and each cycle
// of an axis thread's watch, across all axes and threads; re-entrant.
std::recursive_mutex& MotorLock();
using CSHolder = std::lock_guard<std::recursive_mutex>;

class MotorException : public Exception {
public:
    MotorException(const std::string& message, int axis, int code)
        : Exception(message), m_axis(axis), m_code(code) {}
    int Axis() const { return m_axis; }
    int Code() const { return m_code; }

private:
    int m_axis;
    int m_code;
};

class MotorStopException : public MotorException {
public:
    MotorStopException(const std::string& message, int axis, int code)
        : MotorException(message, axis, code) {}
    MotorStopException(int axis, int code)
        : MotorException("Error detected while stopping motor", axis, code) {}
};

// Milliseconds of a trapezoidal move of d revolutions at v rev/s and a rev/s²; -1 for v or a 0.
int MoveTime(double d, double v, double a);

class TMotor : public TThread {
public:
    TMotor(bool createSuspended, int index, NetPtr connection);
    ~TMotor() override;

    void StartMove(double target, unsigned long* estimatedMs);
    void InitiateBacklash(bool positive);
    bool IsMoving();
    void InnerStop();
    void Stop();
    void KillMotion();
    void SetHome();
    void RotateContinuous();
    void StopRotation();
    int StepsPerRevolution();
    double GetPosition();
    void QueryLimitSwitch(bool& negativeLimit, bool& positiveLimit);
    void SetMeasurementSystem(int system);
    double GetSlew();
    void SetSlew(double value);
    int EstimateMoveTime(int distance) const;
    bool IsDriveInError();
    void RequestJoystick(bool permit);
    // One condition read from a fresh record (AxisCondition).
    int Condition();

    int Index() const { return m_index; }
    TxMotorState State() const { return m_state.load(); }
    void SetState(TxMotorState state) { m_state = state; }
    bool JoystickPermission() const { return m_joystickPermission.load(); }
    int LastCondition() const { return m_lastCondition.load(); }
    TxMotorMeasurementSystem MeasurementSystem() const { return m_system; }
    int StepsPerRev() const { return m_stepsPerRevolution; }
    double Velocity() const { return m_velocity; }
    void SetVelocity(double v) { m_velocity = v; }
    double Acceleration() const { return m_acceleration; }
    void SetAcceleration(double a) { m_acceleration = a; }
    thread::Event& DoneEvent() { return m_done; }
    const NetPtr& Connection() const { return m_connection; }

    // Set by the engine: its HandleMotorEvent and HandleJoystickEnableRequest.
    std::function<void(int axis, int condition)> OnMotorEvent;
    std::function<bool(const NetPtr&)> OnJoystickRequest;

protected:
    void Execute() override;

private:
    void Watch();
    void watchGuarded();
    void stopAfterFailure();
    void startFailed();
    void EndMotion(int condition);
    bool send(const std::string& label, const std::string& command, std::string& reply);
    int number() const { return m_index + 1; }
    long toSteps(double units) const;

    thread::Event m_request{false, false}; // auto-reset: a move was started
    thread::Event m_done{true, true};      // manual-reset: no move under way
    const int m_index;
    std::atomic<int> m_lastCondition{0};
    std::atomic<TxMotorState> m_state{MotorIdle};
    std::atomic<bool> m_joystickPermission{true};
    long m_target = 0;
    long m_distance = 0;
    double m_velocity = 2.5;
    double m_acceleration = 1000.0;
    double m_backlash = 80.0;
    double m_backlashVelocity = 0.5;
    double m_backlashAcceleration = 1.0;
    double m_stepsPerUnit = 1.0;
    TxMotorMeasurementSystem m_system = MMS_RAW;
    int m_stepsPerRevolution = 25000;
    std::mutex m_cacheMutex;
    FastStatusCache m_cache;
    NetPtr m_connection;
};

} // namespace vmc
