// The controller's set-up around a 6K program run: the modes, limits, resolutions, scaling,
// velocities and accelerations the engine relies on are read before the run (TQueryController,
// one query each) and written back after it, and the joystick contention is put back as it was.
#pragma once

#include "MotorControlIP/CompumotorUtil.h"
#include "MotorControlIP/SixkCommands.h"

#include <array>
#include <memory>
#include <string>

namespace vmc {

class TIpMotorControl;

class TQueryController {
public:
    TQueryController(NetPtr connection, std::string format, std::string command);
    // Sends the query and parses four values; raises the texts of a failed capture.
    void ExecuteInts(std::array<int, 4>& values);
    void ExecuteDoubles(std::array<double, 4>& values);

private:
    std::string query();
    NetPtr m_connection;
    std::string m_format;
    std::string m_command;
};

class TCaptureRestoreState {
public:
    // Captures; raises when a query fails (nothing is restored then).
    TCaptureRestoreState(TIpMotorControl& engine, bool& ok, std::string& message);
    // Restores, sets the flag and the message; raises nothing.
    ~TCaptureRestoreState();
    TCaptureRestoreState(const TCaptureRestoreState&) = delete;
    TCaptureRestoreState& operator=(const TCaptureRestoreState&) = delete;

private:
    TIpMotorControl& m_engine;
    std::unique_ptr<TCapturedSettings> m_captured;
    bool& m_ok;
    std::string& m_message;
};

} // namespace vmc
