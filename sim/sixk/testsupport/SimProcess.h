// For tests: veltro-sim-6k started as a child process on a free set of loopback ports (with its
// pseudo-terminal), at a fast time scale, ended (and waited for) when the object goes, also when
// a test fails. Starting one sets VELTRO_LOOPBACK_ONLY for the test process and its children.
// Control lines go to the simulator's control port, never over the controller's own ports.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace sixk {
class Net;
}

namespace sim6k {

class SimProcess {
public:
    // The default time scale runs the simulated stage 50 times faster than real time.
    static constexpr double DefaultTimeScale = 50;

    explicit SimProcess(std::vector<std::string> arguments = {},
                        double timeScale = DefaultTimeScale);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // The controller's command port (the variable port is the one below, the status and the
    // watchdog ports the two above).
    uint16_t port() const { return m_port; }
    uint16_t controlPort() const { return m_controlPort; }
    const std::string& serialDevice() const { return m_serial; }
    double timeScale() const { return m_timeScale; }
    pid_t pid() const { return m_pid; }

    // A control line on the control port; its answer (lines joined by '\n'). Throws when the
    // simulator does not answer.
    std::string control(const std::string& line);
    // A connected link of the test's own.
    std::unique_ptr<sixk::Net> connect() const;

private:
    pid_t m_pid = -1;
    int m_stdout = -1;
    uint16_t m_port = 0;
    uint16_t m_controlPort = 0;
    std::string m_serial;
    double m_timeScale;
    int m_control = -1;
    std::string m_controlIn;
};

} // namespace sim6k
