// The enumerations of the stage motor server's type library, shared by its engine and objects.
#pragma once

#include <cstdint>

namespace vmc {

enum TxMotorState {
    MotorIdle = 0,
    MotorInMotion = 1,
    MotorInContinuousRotation = 2,
    MotorToHome = 3,
    MotorInPosBacklash = 4,
    MotorInNegBacklash = 5,
    MotorInErrorState = 6,
    MotorInvalid = 7,
};

enum TxMotorNotify {
    MTR_NOTIFY_HIT_LIMIT = 0,
    MTR_NOTIFY_HIT_JOYSTICK_BUTTON = 1,
    MTR_NOTIFY_MOTION_COMPLETE = 2,
    MTR_NOTIFY_MTR_ERROR = 3,
};

// A caller's value is the library's 32-bit integer, outside the four units too (and refused).
enum TxMotorMeasurementSystem : int32_t { MMS_RAW = 0, MMS_MM = 1, MMS_IN = 2, MMS_DEG = 3 };
using MotorMeasurementSystem = TxMotorMeasurementSystem;

enum TxMotorID {
    IDMotorX = 0,
    IDMotorY = 1,
    IDMotorZ = 2,
    IDMotorR = 3,
    IDMotorAxis4 = 4,
    IDMotorAxis5 = 5
};
using MTRINDEX = TxMotorID;

enum TxMotorDirection { DirPositive = 0, DirNegative = 1, DirShortest = 2 };
using MTR_DIR_OPTION = TxMotorDirection;

// The results of a wait (the operating system's).
inline constexpr unsigned long WAIT_OBJECT_0 = 0;
inline constexpr unsigned long WAIT_TIMEOUT = 258;
inline constexpr unsigned long WAIT_FAILED = 0xFFFFFFFF;

} // namespace vmc
