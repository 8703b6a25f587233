#include "capture/stage/StageMotors.h"

#include "capture/stage/StageState.h"
#include "platform/com/Error.h"

namespace capture::stage {

namespace {

[[noreturn]] void badAxis() {
    throw com::Error(E_INVALIDARG, "invalid axis");
}

} // namespace

bool MotorAvailable(IVeltroMotorControl& motors, int axis) {
    VARIANT_BOOL available = VARIANT_FALSE;
    switch (axis) {
    case AxisX:
        com::check(motors.get_MotorXAvailable(&available));
        break;
    case AxisY:
        com::check(motors.get_MotorYAvailable(&available));
        break;
    case AxisZ:
        com::check(motors.get_MotorZAvailable(&available));
        break;
    case AxisR:
        com::check(motors.get_MotorRAvailable(&available));
        break;
    default:
        badAxis();
    }
    return available != VARIANT_FALSE;
}

double MotorPosition(IVeltroMotorControl& motors, int axis) {
    double position = 0;
    switch (axis) {
    case AxisX:
        com::check(motors.get_X(&position));
        break;
    case AxisY:
        com::check(motors.get_Y(&position));
        break;
    case AxisZ:
        com::check(motors.get_Z(&position));
        break;
    case AxisR:
        com::check(motors.get_R(&position));
        break;
    default:
        badAxis();
    }
    return position;
}

void SetMotorMS(IVeltroMotorControl& motors, int axis, LONG system) {
    switch (axis) {
    case AxisX:
        com::check(motors.put_MotorXMS(system));
        break;
    case AxisY:
        com::check(motors.put_MotorYMS(system));
        break;
    case AxisZ:
        com::check(motors.put_MotorZMS(system));
        break;
    case AxisR:
        com::check(motors.put_MotorRMS(system));
        break;
    default:
        badAxis();
    }
}

void SetMotorSlew(IVeltroMotorControl& motors, int axis, double slew) {
    switch (axis) {
    case AxisX:
        com::check(motors.put_MotorXSlew(slew));
        break;
    case AxisY:
        com::check(motors.put_MotorYSlew(slew));
        break;
    case AxisZ:
        com::check(motors.put_MotorZSlew(slew));
        break;
    case AxisR:
        com::check(motors.put_MotorRSlew(slew));
        break;
    default:
        badAxis();
    }
}

void MoveMotor(IVeltroMotorControl& motors, int axis, double target) {
    LONG estimate = 0;
    switch (axis) {
    case AxisX:
        com::check(motors.MoveX(target, &estimate));
        break;
    case AxisY:
        com::check(motors.MoveY(target, &estimate));
        break;
    case AxisZ:
        com::check(motors.MoveZ(target, &estimate));
        break;
    case AxisR:
        com::check(motors.MoveR(target, DirShortest, &estimate));
        break;
    default:
        badAxis();
    }
}

void HomeMotor(IVeltroMotorControl& motors, int axis) {
    switch (axis) {
    case AxisX:
        com::check(motors.HomeX());
        break;
    case AxisY:
        com::check(motors.HomeY());
        break;
    case AxisZ:
        com::check(motors.HomeZ());
        break;
    case AxisR:
        com::check(motors.HomeR());
        break;
    default:
        badAxis();
    }
}

void StopMotor(IVeltroMotorControl& motors, int axis) {
    switch (axis) {
    case AxisX:
        com::check(motors.StopX());
        break;
    case AxisY:
        com::check(motors.StopY());
        break;
    case AxisZ:
        com::check(motors.StopZ());
        break;
    case AxisR:
        com::check(motors.StopR());
        break;
    default:
        badAxis();
    }
}

LimitSwitches QueryLimits(IVeltroMotorControl& motors, int axis) {
    VARIANT_BOOL a = VARIANT_FALSE, b = VARIANT_FALSE, c = VARIANT_FALSE, d = VARIANT_FALSE;
    com::check(motors.QueryLimitSwitch(axis, &a, &b, &c, &d));
    return {a != VARIANT_FALSE, b != VARIANT_FALSE, c != VARIANT_FALSE, d != VARIANT_FALSE};
}

} // namespace capture::stage
