// The stage motor controller's members by axis (0 X, 1 Y, 2 Z, 3 R): what the motion panel, the
// position tables and the recipe run ask of the controller, each call checked, a failure raised
// as com::Error with the server's text.
#pragma once

#include "MotorControlIP/interfaces/VeltroMotorControlLib.h"

#include <cstdint>

namespace capture::stage {

// Measurement systems and directions of the motor server (TxMotorMeasurementSystem,
// TxMotorDirection).
inline constexpr LONG MMS_RAW = 0;
inline constexpr LONG MMS_MM = 1;
inline constexpr LONG MMS_IN = 2;
inline constexpr LONG MMS_DEG = 3;
inline constexpr LONG DirShortest = 2;
// MotorRState while R rotates continuously (MotorInContinuousRotation).
inline constexpr LONG MotorInContinuousRotation = 2;
// WaitForAllMotors' result when it timed out.
inline constexpr LONG WaitTimedOut = 258;

// The four answers of QueryLimitSwitch.
struct LimitSwitches {
    bool cwLastMove = false;
    bool ccwLastMove = false;
    bool cwCurrentMove = false;
    bool ccwCurrentMove = false;
    bool any() const { return cwLastMove || ccwLastMove || cwCurrentMove || ccwCurrentMove; }
};

bool MotorAvailable(IVeltroMotorControl& motors, int axis);
// The position in the measurement system in force for that axis.
double MotorPosition(IVeltroMotorControl& motors, int axis);
void SetMotorMS(IVeltroMotorControl& motors, int axis, LONG system);
void SetMotorSlew(IVeltroMotorControl& motors, int axis, double slew);
// Starts a move to the absolute target (R by the shortest way); the estimate is not used.
void MoveMotor(IVeltroMotorControl& motors, int axis, double target);
// The present position becomes the axis's zero.
void HomeMotor(IVeltroMotorControl& motors, int axis);
void StopMotor(IVeltroMotorControl& motors, int axis);
LimitSwitches QueryLimits(IVeltroMotorControl& motors, int axis);

} // namespace capture::stage
