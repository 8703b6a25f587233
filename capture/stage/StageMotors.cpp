/*
 * Turns an axis number into the matching per-axis member of the motor controller's COM interface
 * and calls it. Apart from QueryLimits, which hands the number straight to the server, the
 * functions pick from a constant table of member pointers through memberOf, and MoveMotor takes R
 * out of its table. Results go through com::check, and nothing is kept between calls.
 */
#include "capture/stage/StageMotors.h"

#include "capture/stage/StageState.h"
#include "platform/com/Error.h"

#include <array>

namespace capture::stage {

namespace {

using Motors = IVeltroMotorControl;

// The member of an axis from a table of the axes' members, in the order X, Y, Z, R.
template <typename Member, std::size_t N>
Member memberOf(const std::array<Member, N>& members, int axis) {
    // Refused before the server is called: an index past the table would call through a garbage
    // member pointer.
    if (axis < 0 || std::size_t(axis) >= N)
        throw com::Error(E_INVALIDARG, "invalid axis");
    return members[std::size_t(axis)];
}

} // namespace

bool MotorAvailable(IVeltroMotorControl& motors, int axis) {
    // The entries must stay in axis order, and all four must be present: a shorter list still
    // compiles and leaves a null member pointer at the end.
    static constexpr std::array<HRESULT (Motors::*)(VARIANT_BOOL*), AxisCount> members{
        &Motors::get_MotorXAvailable, &Motors::get_MotorYAvailable, &Motors::get_MotorZAvailable,
        &Motors::get_MotorRAvailable};
    VARIANT_BOOL available = VARIANT_FALSE;
    com::check((motors.*memberOf(members, axis))(&available));
    // VARIANT_TRUE is -1, not 1, so the test is against VARIANT_FALSE.
    return available != VARIANT_FALSE;
}

double MotorPosition(IVeltroMotorControl& motors, int axis) {
    static constexpr std::array<HRESULT (Motors::*)(double*), AxisCount> members{
        &Motors::get_X, &Motors::get_Y, &Motors::get_Z, &Motors::get_R};
    double position = 0;
    com::check((motors.*memberOf(members, axis))(&position));
    return position;
}

void SetMotorMS(IVeltroMotorControl& motors, int axis, LONG system) {
    static constexpr std::array<HRESULT (Motors::*)(LONG), AxisCount> members{
        &Motors::put_MotorXMS, &Motors::put_MotorYMS, &Motors::put_MotorZMS, &Motors::put_MotorRMS};
    com::check((motors.*memberOf(members, axis))(system));
}

void SetMotorSlew(IVeltroMotorControl& motors, int axis, double slew) {
    static constexpr std::array<HRESULT (Motors::*)(double), AxisCount> members{
        &Motors::put_MotorXSlew, &Motors::put_MotorYSlew, &Motors::put_MotorZSlew,
        &Motors::put_MotorRSlew};
    com::check((motors.*memberOf(members, axis))(slew));
}

void MoveMotor(IVeltroMotorControl& motors, int axis, double target) {
    // MoveR takes a direction as well, so its signature does not fit this table and R has its own
    // branch below. An axis of 4 or -1 goes to memberOf and raises.
    static constexpr std::array<HRESULT (Motors::*)(double, LONG*), AxisCount - 1> linear{
        &Motors::MoveX, &Motors::MoveY, &Motors::MoveZ};
    LONG estimate = 0;
    if (axis == AxisR)
        com::check(motors.MoveR(target, DirShortest, &estimate));
    else
        com::check((motors.*memberOf(linear, axis))(target, &estimate));
}

void HomeMotor(IVeltroMotorControl& motors, int axis) {
    static constexpr std::array<HRESULT (Motors::*)(), AxisCount> members{
        &Motors::HomeX, &Motors::HomeY, &Motors::HomeZ, &Motors::HomeR};
    com::check((motors.*memberOf(members, axis))());
}

void StopMotor(IVeltroMotorControl& motors, int axis) {
    static constexpr std::array<HRESULT (Motors::*)(), AxisCount> members{
        &Motors::StopX, &Motors::StopY, &Motors::StopZ, &Motors::StopR};
    com::check((motors.*memberOf(members, axis))());
}

LimitSwitches QueryLimits(IVeltroMotorControl& motors, int axis) {
    VARIANT_BOOL a = VARIANT_FALSE, b = VARIANT_FALSE, c = VARIANT_FALSE, d = VARIANT_FALSE;
    com::check(motors.QueryLimitSwitch(axis, &a, &b, &c, &d));
    // The order must follow the fields of LimitSwitches: last move cw, ccw, then current move cw,
    // ccw.
    return {a != VARIANT_FALSE, b != VARIANT_FALSE, c != VARIANT_FALSE, d != VARIANT_FALSE};
}

} // namespace capture::stage
