// TMotorJoystick: drives the four axes of the 6K in continuous velocity mode for a joystick. A
// velocity in revolutions per second becomes a 6K velocity command, sent only when it changes what
// the axis does; an axis stops by a kill and a wait until it rests. Nothing is sent while the
// joystick is disabled or the motor server holds the axes (joystick contention). Every axis this
// driver set moving is killed again whenever it loses control: disabled, withdrawn, on failure and
// at its end.
//
// The joystick program keeps one acceleration per axis in the registry; the motor server's
// velocity controller (perAxisAccelerations false) has one acceleration for all four.
#pragma once

#include "MotorControlIP/CompumotorRegistry.h"
#include "MotorControlIP/CompumotorUtil.h"
#include "MotorControlIP/MotorContention.h"

#include <array>
#include <cstdint>
#include <optional>

namespace vmc {

class TMotorJoystick {
public:
    // Raises "Failure connecting to 6K controller %s".
    explicit TMotorJoystick(bool perAxisAccelerations = true);
    ~TMotorJoystick();
    TMotorJoystick(const TMotorJoystick&) = delete;
    TMotorJoystick& operator=(const TMotorJoystick&) = delete;

    bool IsJoystickActive();
    int GetJoystickState();
    // Disabling also kills what this driver set moving.
    void SetJoystickEnabled(bool on);
    void SetMotorVelocity(int axis, double velocity);
    // Raises when the axis still moves after the 20 checks ("Timed out waiting for motor %d to
    // stop").
    void StopMotor(int axis);
    // Kills every axis this driver set moving that still runs in continuous mode, whatever the
    // contention says, and waits until each rests; the first failure (a stop that timed out, say)
    // is raised after all were tried.
    void StopDriven();
    // True when the link to the controller is gone.
    bool LinkLost();
    // Connects again (a new link) and kills what this driver set moving over the old one, when an
    // attempt is due: at once after a loss, then one a second; once the connection layer's limit
    // of failed attempts in a row is reached, a new series after ten seconds (never none). False
    // when no attempt was due; raises when the attempt failed.
    bool Reconnect();
    bool QueryDriveResolutions();
    const FastStatusStruct& ReadFastStatus(bool refresh);
    double GetAxisVelocity(int axis, bool& moving, bool& flag);
    double GetAxisVelocity(int axis);

    std::array<double, 4> GetAccelerations() const { return m_accelerations; }
    void SetAccelerations(const std::array<double, 4>& accelerations) {
        m_accelerations = accelerations;
    }
    // The motor server's single acceleration.
    void SetAcceleration(double a) { m_accelerations.fill(a); }
    void ReadAccelerations();
    void WriteAccelerations();

    const std::array<int32_t, 4>& Resolutions() const { return m_resolutions; }
    // The process's link as it stands: when another user of it connected anew (the motor
    // server's engine reinitialising), the driver follows.
    const NetPtr& Connection();
    bool Driven(int axis) const { return m_driven[std::size_t(axis)]; }

private:
    // Raises "Failure connecting to 6K controller %s".
    void connect(bool reset);
    bool axisMoving(int axis);
    void kill(int axis);
    // The kill and up to 20 checks 200 ms apart; raises when the axis still moves.
    void killAndConfirm(int axis);

    TJoystickMotorContention m_contention;
    NetPtr m_connection;
    std::optional<uint32_t> m_nextAttempt; // tick count of the next reconnection attempt
    bool m_perAxis;
    std::array<double, 4> m_accelerations{1000.0, 1000.0, 1000.0, 1000.0};
    std::array<int32_t, 4> m_resolutions{25000, 25000, 25000, 25000};
    std::array<bool, 4> m_driven{};
    FastStatusStruct m_status;
};

} // namespace vmc
