#include "MotorControlIP/Motor.h"

#include "MotorControlIP/CFormat.h"
#include "MotorControlIP/SixkCommands.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/thread/Clock.h"
#include "platform/trace/Trace.h"

#include <cmath>
#include <cstdio>

namespace vmc {

namespace {

std::string format(const char* pattern, int axis) {
    char text[160];
    std::snprintf(text, sizeof text, pattern, axis);
    return text;
}

bool isErrorCondition(int c) {
    return c == ConditionStall || c == ConditionShutdown || c == ConditionFault;
}

} // namespace

std::recursive_mutex& MotorLock() {
    static std::recursive_mutex lock;
    return lock;
}

int MoveTime(double d, double v, double a) {
    if (v == 0 || a == 0)
        return -1;
    d = std::fabs(d);
    v = std::fabs(v);
    a = std::fabs(a);
    const double t = std::sqrt(d / a);
    if (t * a < v)
        return int(std::trunc(2000 * t));
    const double ta = v / a;
    const double ds = 0.5 * a * ta * ta;
    return int(std::trunc(2000 * (ta + (d / 2 - ds) / v)));
}

TMotor::TMotor(bool createSuspended, int index, NetPtr connection)
    : TThread(true), m_index(index), m_connection(std::move(connection)) {
    QueryIpAddress(m_connection); // the answer is not used by the axis
    const int condition = Condition();
    if (condition == ConditionShutdown || condition == ConditionFault)
        m_state = MotorInvalid;
    if (!createSuspended)
        Resume();
}

TMotor::~TMotor() {
    try {
        KillMotion(); // an axis is killed whenever its object goes
    } catch (const std::exception& e) {
        OutputDebugString(std::string("TMotor: kill of axis ") + std::to_string(number()) +
                          " failed: " + e.what() + "\n");
    }
    OnMotorEvent = nullptr;
    OnJoystickRequest = nullptr;
    Terminate();
    m_request.set();
    WaitFor();
}

int TMotor::Condition() {
    std::lock_guard guard(m_cacheMutex);
    return AxisCondition(m_index, m_connection, m_cache);
}

bool TMotor::send(const std::string& label, const std::string& command, std::string& reply) {
    return Send6KCommand(m_connection, label, command, reply);
}

long TMotor::toSteps(double units) const {
    return long(std::floor(m_stepsPerUnit * units + 0.5));
}

// ---- Thread body and watch
// ------------------------------------------------------------------------

void TMotor::Execute() {
    try {
        while (!Terminated()) {
            if (m_request.wait(thread::Duration(200)) && !Terminated())
                watchGuarded();
        }
    } catch (const std::exception& e) {
        OutputDebugString(std::string("TMotor axis thread ended: ") + e.what() + "\n");
        m_state = MotorInvalid;
        if (OnMotorEvent)
            OnMotorEvent(m_index, ConditionMoving);
    }
}

// A failed exchange during a watched motion (a lost link, a reply later than the command
// exchange waits, a short record) ends that motion, never the thread: the axis is stopped where
// the link still allows it, the move ends with an error event, and the next move is watched.
void TMotor::watchGuarded() {
    try {
        Watch();
    } catch (const std::exception& e) {
        OutputDebugString("TMotor: watch of axis " + std::to_string(number()) +
                          " failed: " + e.what() + "\n");
        const CSHolder lock(MotorLock());
        stopAfterFailure();
        EndMotion(ConditionExchangeFailed);
    }
}

void TMotor::stopAfterFailure() {
    try {
        InnerStop();
        return;
    } catch (const std::exception& e) {
        OutputDebugString("TMotor: stop of axis " + std::to_string(number()) +
                          " failed: " + e.what() + "\n");
    }
    try {
        std::string reply;
        send("TMotor::KillMotion", KillCommand(m_index), reply);
    } catch (const std::exception& e) {
        OutputDebugString("TMotor: kill of axis " + std::to_string(number()) +
                          " failed: " + e.what() + "\n");
    }
}

void TMotor::Watch() {
    for (;;) {
        if (Terminated())
            return;
        thread::sleep(250);
        if (Terminated())
            return;
        const CSHolder lock(MotorLock());
        const int condition = Condition();
        if (condition == ConditionMoving)
            continue;
        if (condition != ConditionStopped) {
            EndMotion(condition);
            return;
        }
        switch (m_state.load()) {
        case MotorInMotion:
            InitiateBacklash(true);
            break;
        case MotorInPosBacklash:
            InitiateBacklash(false);
            break;
        case MotorIdle:
            return; // a stop or kill has already ended the motion
        default:
            EndMotion(ConditionStopped);
            return;
        }
    }
}

void TMotor::EndMotion(int c) {
    m_state = c == ConditionStall || c == ConditionFault || c == ConditionExchangeFailed
                  ? MotorInErrorState
              : c == ConditionShutdown ? MotorInvalid
                                       : MotorIdle;
    m_done.set();
    m_request.reset();
    RequestJoystick(true);
    if (c != ConditionRequested) {
        m_lastCondition = c;
        if (OnMotorEvent)
            OnMotorEvent(m_index, c);
    }
}

// ---- Operations
// -----------------------------------------------------------------------------------

void TMotor::StartMove(double target, unsigned long* estimatedMs) {
    const CSHolder lock(MotorLock());
    if (IsDriveInError())
        throw Exception(format("TMotor::StartMove: motor(%d) is in error state", number()));
    {
        FastStatusCache scratch;
        const int condition = AxisCondition(m_index, m_connection, scratch);
        if (isErrorCondition(condition)) {
            EndMotion(condition);
            throw Exception(format("Move failed due to problem with axis %d", number()));
        }
    }
    // The axes are taken from the joystick before the axis is looked at, and the look, the stop
    // and the move are one exchange under the command lock: a joystick command can no longer slip
    // in between, so the two sides never drive one axis at once.
    RequestJoystick(false);
    const std::lock_guard exchange(CommandLock());
    bool statusMoving = false;
    {
        std::lock_guard guard(m_cacheMutex);
        statusMoving = FreshFastStatus(m_cache, m_connection).AxisStatus(m_index) & 1u;
    }
    const bool stateMoving = m_state != MotorIdle;
    if (stateMoving || statusMoving)
        InnerStop();
    const long distance = long(std::floor(m_stepsPerUnit * (target - GetPosition()) + 0.5));
    m_distance = distance;
    if (estimatedMs)
        *estimatedMs = (unsigned long)(EstimateMoveTime(int(distance)));
    if (distance == 0) {
        EndMotion(ConditionStopped);
        return;
    }
    m_target = toSteps(target);
    std::string reply;
    bool refused = false;
    try {
        refused = send("TMotor::StartMove",
                       PresetMoveCommand(m_index, m_velocity, m_acceleration, m_target), reply);
    } catch (const std::exception&) {
        startFailed();
        throw;
    }
    if (refused) {
        EndMotion(ConditionRequested);
        throw MotorException("TMotor::StartMove command of axis " + std::to_string(number()) +
                                 " failed: " + reply,
                             number(), 7);
    }
    m_state = MotorInMotion;
    m_done.reset();
    m_request.set();
    if (stateMoving)
        thread::sleep(250);
}

// The start's exchange failed (no reply in time, a write over a lost link): the controller may
// have started the move. It is stopped; when that fails too, it is watched until it stops (an
// error state takes no backlash legs) so that its end gives the joystick back and is reported.
void TMotor::startFailed() {
    try {
        InnerStop();
        EndMotion(ConditionRequested);
        return;
    } catch (const std::exception& e) {
        OutputDebugString("TMotor: stop after a failed start of axis " + std::to_string(number()) +
                          " failed: " + e.what() + "\n");
    }
    m_state = MotorInErrorState;
    m_done.reset();
    m_request.set();
}

void TMotor::InitiateBacklash(bool positive) {
    const CSHolder lock(MotorLock());
    if (IsDriveInError())
        throw Exception(format("TMotor::InitiateBacklash: motor(%d) is in error state", number()));
    const long position = long(std::floor(m_stepsPerUnit * GetPosition() + 0.5));
    const long d = position + long(positive ? m_backlash : -m_backlash);
    RequestJoystick(false);
    const char* name = positive ? "InitiatePositiveBacklash" : "InitiateNegativeBacklash";
    std::string reply;
    if (send(std::string("TMotor::") + name,
             PresetMoveCommand(m_index, m_velocity, m_acceleration, d), reply)) {
        m_state = MotorInErrorState;
        throw MotorException(std::string("TMotor::") + name + " command of axis " +
                                 std::to_string(number()) + " failed: " + reply,
                             number(), 7);
    }
    m_state = positive ? MotorInPosBacklash : MotorInNegBacklash;
}

bool TMotor::IsMoving() {
    const CSHolder lock(MotorLock());
    return m_state != MotorIdle;
}

void TMotor::InnerStop() {
    if (Condition() == ConditionStopped)
        return;
    const CSHolder lock(MotorLock());
    std::string reply;
    if (send("TMotor::InnerStop", StopCommand(m_index), reply))
        throw Exception("Error stopping motor " + std::to_string(number()) + ": " + reply);
    int condition = Condition();
    if (condition != ConditionMoving)
        return;
    for (int i = 0; i < 20; ++i) {
        condition = Condition();
        if (condition != ConditionMoving)
            break;
        thread::sleep(200);
    }
    if (condition == ConditionMoving) {
        m_state = MotorInErrorState;
        throw MotorStopException("Timed out waiting for motor to stop", number(), 7);
    }
    if (condition == ConditionStopped) {
        m_distance = 0;
        return;
    }
    m_state = MotorInErrorState;
    throw MotorStopException(number(), condition);
}

void TMotor::Stop() {
    // The watch must not find the stopped axis still "in motion" and start a backlash leg.
    const CSHolder lock(MotorLock());
    RequestJoystick(false);
    InnerStop();
    EndMotion(ConditionStopped);
    RequestJoystick(true);
}

void TMotor::KillMotion() {
    const CSHolder lock(MotorLock());
    RequestJoystick(false);
    std::string reply;
    if (send("TMotor::KillMotion", KillCommand(m_index), reply))
        throw MotorException("TMotor::KillMotion command of axis " + std::to_string(number()) +
                                 " failed: " + reply,
                             number(), 7);
    EndMotion(ConditionRequested);
}

void TMotor::SetHome() {
    const CSHolder lock(MotorLock());
    if (IsDriveInError())
        throw Exception(format("TMotor::SetHome: motor(%d) is in error state", number()));
    RequestJoystick(false);
    if (IsMoving())
        InnerStop();
    RequestJoystick(true);
    std::string reply;
    if (send("TMotor::SetHome", SetHomeCommand(m_index), reply))
        throw Exception("Error stopping motor " + std::to_string(number()) + ": " + reply);
}

void TMotor::RotateContinuous() {
    const CSHolder lock(MotorLock());
    if (IsDriveInError())
        throw Exception(format("TMotor::RotateContinuous: motor(%d) is in error state", number()));
    if (IsMoving())
        InnerStop();
    RequestJoystick(false);
    std::string reply;
    if (send("TMotor::RotateContinuous",
             ContinuousMoveCommand(m_index, m_velocity, m_acceleration, 1), reply))
        throw MotorException("TMotor::RotateContinuous command of axis " +
                                 std::to_string(number()) + " failed: " + reply,
                             number(), 7);
    m_state = MotorInContinuousRotation;
}

void TMotor::StopRotation() {
    const CSHolder lock(MotorLock());
    InnerStop();
    EndMotion(ConditionRequested);
}

int TMotor::StepsPerRevolution() {
    const CSHolder lock(MotorLock());
    std::string reply;
    if (send("TMotor::StepsPerRevolution", "!" + std::to_string(number()) + "DRES\n", reply))
        throw Exception("Error querying steps per revolution on motor " + std::to_string(number()) +
                        ": " + reply);
    int axis = 0;
    long resolution = 0;
    if (cscanf(reply.c_str(), "%dDRES%ld", &axis, &resolution) == 2 && resolution > 0)
        m_stepsPerRevolution = int(resolution); // an unreadable reply keeps the previous value
    return m_stepsPerRevolution;
}

double TMotor::GetPosition() {
    std::lock_guard guard(m_cacheMutex);
    const int32_t steps = CachedFastStatus(m_cache, m_connection).EncodedPosition(m_index);
    return double(steps) / m_stepsPerUnit;
}

void TMotor::QueryLimitSwitch(bool& negativeLimit, bool& positiveLimit) {
    std::lock_guard guard(m_cacheMutex);
    const uint32_t word = CachedFastStatus(m_cache, m_connection).AxisStatus(m_index);
    negativeLimit = word & 0x8000;
    positiveLimit = word & 0x4000;
}

void TMotor::SetMeasurementSystem(int system) {
    const double r = m_stepsPerRevolution;
    switch (system) {
    case MMS_RAW:
        m_stepsPerUnit = 1;
        break;
    case MMS_MM:
        m_stepsPerUnit = r * 10 / 25.4;
        break;
    case MMS_IN:
        m_stepsPerUnit = r * 10;
        break;
    case MMS_DEG:
        m_stepsPerUnit = r / 360;
        break;
    default:
        throw Exception("SetMeasurementSystem: invalid measurement system " +
                        std::to_string(system));
    }
    m_system = TxMotorMeasurementSystem(system);
}

namespace {
double unitsPerRevolution(TxMotorMeasurementSystem system, double stepsPerRevolution) {
    switch (system) {
    case MMS_MM:
        return 2.54;
    case MMS_IN:
        return 0.1;
    case MMS_DEG:
        return 360;
    default:
        return stepsPerRevolution;
    }
}
} // namespace

double TMotor::GetSlew() {
    return m_velocity * unitsPerRevolution(m_system, m_stepsPerRevolution);
}

void TMotor::SetSlew(double value) {
    const double perRevolution =
        m_system == MMS_RAW ? double(StepsPerRevolution()) : unitsPerRevolution(m_system, 0);
    double velocity = value / perRevolution;
    if (velocity < 0.0003333333333333333)
        velocity = 0.0003333333333333333;
    else if (velocity > 3.0)
        velocity = 3.0;
    m_velocity = velocity;
}

int TMotor::EstimateMoveTime(int distance) const {
    if (distance == 0)
        return 0;
    const double r = m_stepsPerRevolution;
    const int main = MoveTime(std::abs(distance) / r, m_velocity, m_acceleration);
    if (distance > 0)
        return main + 2 * MoveTime(m_backlash / r, m_backlashVelocity, m_backlashAcceleration);
    return main;
}

bool TMotor::IsDriveInError() {
    const int condition = Condition();
    return condition == ConditionShutdown || condition == ConditionFault;
}

void TMotor::RequestJoystick(bool permit) {
    if (!OnJoystickRequest)
        throw Exception("Motor doesn't have joystick enable callback");
    m_joystickPermission = permit;
    OnJoystickRequest(m_connection);
}

} // namespace vmc
