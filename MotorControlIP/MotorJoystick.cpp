#include "MotorControlIP/MotorJoystick.h"

#include "MotorControlIP/CFormat.h"
#include "MotorControlIP/SixkCommands.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/registry/TRegistry.h"
#include "platform/thread/Clock.h"
#include "platform/trace/Trace.h"
#include "platform/ui/MessageBox.h"

#include <cmath>
#include <cstdio>

namespace vmc {

namespace {

constexpr uint32_t ReconnectSpacingMs = 1000;
constexpr uint32_t ReconnectPauseMs = 10000;

std::string accelerationText(const std::array<double, 4>& a) {
    return cformat("%g,%g,%g,%g", a[0], a[1], a[2], a[3]);
}

} // namespace

TMotorJoystick::TMotorJoystick(bool perAxisAccelerations) : m_perAxis(perAxisAccelerations) {
    if (m_perAxis)
        ReadAccelerations();
    connect(false);
    QueryDriveResolutions();
}

void TMotorJoystick::connect(bool reset) {
    std::vector<std::string> log;
    HRESULT hr = S_OK;
    NetPtr connection = Get6KConnection(hr, reset, "", nullptr, &log);
    if (!connection || FAILED(hr)) {
        std::string text;
        for (const auto& line : log)
            text += (text.empty() ? "" : "\n") + line;
        throw Exception("Failure connecting to 6K controller " + text);
    }
    m_connection = std::move(connection);
}

const NetPtr& TMotorJoystick::Connection() {
    if (NetPtr current = SharedConnection(); current && current != m_connection)
        m_connection = std::move(current);
    return m_connection;
}

bool TMotorJoystick::LinkLost() {
    const NetPtr& link = Connection();
    return !link || link->ConnectionLost();
}

bool TMotorJoystick::Reconnect() {
    const uint32_t now = thread::tickCount();
    if (m_nextAttempt && int32_t(now - *m_nextAttempt) < 0)
        return false;
    // The layer's limit ends a series of attempts; the next series follows after a pause, so that
    // the joystick finds the controller again however long it was away.
    if (ConnectionAttemptsExhausted())
        RestartConnectionAttempts();
    m_nextAttempt = now + ReconnectSpacingMs;
    try {
        connect(true);
    } catch (...) {
        if (ConnectionAttemptsExhausted())
            m_nextAttempt = now + ReconnectPauseMs;
        throw;
    }
    StopDriven();
    m_nextAttempt.reset();
    return true;
}

TMotorJoystick::~TMotorJoystick() {
    for (int axis = 0; axis < 4; ++axis) {
        try {
            StopMotor(axis);
        } catch (const std::exception& e) {
            OutputDebugString(std::string("TMotorJoystick: ") + e.what() + "\n");
        }
    }
    try {
        StopDriven();
    } catch (const std::exception& e) {
        OutputDebugString(std::string("TMotorJoystick: ") + e.what() + "\n");
    }
}

bool TMotorJoystick::IsJoystickActive() {
    return m_contention.MayDrive();
}

int TMotorJoystick::GetJoystickState() {
    if (!m_contention.JoystickEnabled())
        return 2;
    return IsJoystickActive() ? 0 : 1;
}

void TMotorJoystick::SetJoystickEnabled(bool on) {
    m_contention.SetJoystickEnable(on);
    if (!on)
        StopDriven();
}

bool TMotorJoystick::QueryDriveResolutions() {
    std::string reply;
    if (Send6KCommand(Connection(), "TMotorJoystick::QueryDriveResolutions", "!@DRES\n", reply))
        return false;
    std::array<int32_t, 4> r = m_resolutions;
    const int read = cscanf(reply.c_str(), "DRES%d,%d,%d,%d", &r[0], &r[1], &r[2], &r[3]);
    for (int i = 0; i < std::max(read, 0); ++i)
        m_resolutions[std::size_t(i)] = r[std::size_t(i)];
    return read == 4;
}

const FastStatusStruct& TMotorJoystick::ReadFastStatus(bool refresh) {
    FetchFastStatus(Connection(), m_status, refresh);
    return m_status;
}

double TMotorJoystick::GetAxisVelocity(int axis, bool& moving, bool& flag) {
    const FastStatusStruct& s = ReadFastStatus(false);
    moving = s.AxisStatus(axis) & 1u;
    flag = (s.AxisStatus(axis) >> 23) & 1u;
    return double(s.Velocity(axis));
}

double TMotorJoystick::GetAxisVelocity(int axis) {
    bool moving = false;
    bool flag = false;
    return GetAxisVelocity(axis, moving, flag);
}

void TMotorJoystick::SetMotorVelocity(int axis, double velocity) {
    // The test of the contention and the command are one step under the command lock, so the
    // motor server cannot take the axes in between.
    const std::lock_guard exchange(CommandLock());
    if (!IsJoystickActive()) {
        StopDriven(); // control was withdrawn: what this driver started must not run on
        return;
    }
    const auto target = int32_t(velocity * m_resolutions[std::size_t(axis)]);
    const uint32_t s = ReadFastStatus(false).AxisStatus(axis);
    if (s & ((1u << 11) | (1u << 12) | (1u << 13)))
        return;
    int64_t current = m_status.Velocity(axis);
    if (s & 2u)
        current = -current;
    if (target == current)
        return;
    if ((target >= 0 && current < 0) || (target <= 0 && current > 0) || target == 0)
        StopMotor(axis);
    const std::string command = ContinuousMoveCommand(
        axis, std::fabs(velocity), m_accelerations[std::size_t(axis)], target > 0 ? 1 : -1);
    std::string reply;
    if (Send6KCommand(Connection(), "TMotorJoystick::SetMotorVelocity", command, reply))
        OutputDebugString(std::string("TMotorJoystick::SetMotorVelocity cmd '") + command +
                          "' generated error: " + reply + "\n");
    else
        m_driven[std::size_t(axis)] = target != 0;
}

bool TMotorJoystick::axisMoving(int axis) {
    const uint32_t s = ReadFastStatus(true).AxisStatus(axis);
    return (s & 1u) && !(s & 0xF800u); // moving, and none of bits 11 to 15
}

void TMotorJoystick::kill(int axis) {
    std::string reply;
    if (Send6KCommand(Connection(), "TMotorJoystick::StopMotor", KillCommand(axis), reply))
        OutputDebugString("TMotorJoystick::StopMotor error: " + reply + "\n");
}

void TMotorJoystick::killAndConfirm(int axis) {
    kill(axis);
    // The axis stays this driver's until it is seen at rest.
    for (int i = 0; i < 21; ++i) {
        if (!axisMoving(axis)) {
            m_driven[std::size_t(axis)] = false;
            return;
        }
        if (i > 0)
            thread::sleep(200);
    }
    throw Exception("Timed out waiting for motor " + std::to_string(axis + 1) + " to stop");
}

void TMotorJoystick::StopMotor(int axis) {
    if (!IsJoystickActive())
        return;
    killAndConfirm(axis);
}

void TMotorJoystick::StopDriven() {
    std::string failure;
    for (int axis = 0; axis < 4; ++axis) {
        if (!m_driven[std::size_t(axis)])
            continue;
        try {
            // Only a continuous move is this driver's: a preset move is the motor server's.
            const uint32_t s = ReadFastStatus(true).AxisStatus(axis);
            if ((s & 1u) && (s & (1u << 6)))
                killAndConfirm(axis);
            // An axis whose kill could not be sent stays marked: a reconnection kills it.
            m_driven[std::size_t(axis)] = false;
        } catch (const std::exception& e) {
            if (failure.empty())
                failure = e.what();
        }
    }
    if (!failure.empty())
        throw Exception(failure);
}

void TMotorJoystick::ReadAccelerations() {
    try {
        TRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        if (!registry.OpenKey(JoystickKey, true))
            throw Exception("cannot open the joystick settings");
        if (!registry.ValueExists("MotorAccelerations"))
            registry.WriteString("MotorAccelerations", accelerationText(m_accelerations));
        // Always with "." as the decimal separator, whatever the locale.
        const std::string text = registry.ReadString("MotorAccelerations");
        std::array<double, 4> values{};
        if (cscanf(text.c_str(), "%lf,%lf,%lf,%lf", &values[0], &values[1], &values[2],
                   &values[3]) < 4)
            throw Exception("failed to parse 4 acceleration values");
        for (std::size_t i = 0; i < 4; ++i) {
            if (!(values[i] > 0))
                throw Exception("acceleration must be positive");
            m_accelerations[i] = values[i];
        }
    } catch (const std::exception& e) {
        MessageBox(std::string("TMotorJoystick: error retrieving acceleration from registry: ") +
                       e.what(),
                   "", MB_OK | MB_ICONERROR);
    }
}

void TMotorJoystick::WriteAccelerations() {
    try {
        TRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        if (!registry.OpenKey(JoystickKey, true))
            throw Exception("cannot open the joystick settings");
        registry.WriteString("MotorAccelerations", accelerationText(m_accelerations));
    } catch (const std::exception& e) {
        MessageBox(std::string("TMotorJoystick: error writing acceleration to registry: ") +
                       e.what(),
                   "", MB_OK | MB_ICONERROR);
    }
}

} // namespace vmc
