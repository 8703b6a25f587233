// veltro-sim-spectrometer as a child process, for tests and benchmarks: started from the
// program folder on a socket in a folder of the caller's, ready once it says it listens, and
// ended (SIGTERM, then SIGKILL) when the object goes, also when a test fails. The child dies
// with its parent.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace simspec {

class SimulatorProcess {
public:
    // Starts a child process running the words (the program first) with the two descriptors as
    // its standard input and output; its process id. The default forks and executes it as the
    // caller's user.
    using Launch =
        std::function<pid_t(const std::vector<std::string>& words, int input, int output)>;

    // Starts the simulator with --socket <folder>/spectrometer.sock, a time scale of 1000 unless
    // the arguments give one, and the arguments; through launch when it is given (a simulator
    // run as another user, say). Throws std::runtime_error when it does not come up listening
    // within 10 seconds.
    SimulatorProcess(const std::filesystem::path& folder, std::vector<std::string> arguments = {},
                     const Launch& launch = {});
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;
    ~SimulatorProcess();

    // The configuration value that points the host at it ("sim:<socket>").
    std::string deviceAddress() const { return "sim:" + m_socket.string(); }
    const std::filesystem::path& socketPath() const { return m_socket; }
    pid_t pid() const { return m_pid; }

    // Writes a command line to its standard input ("fault stalled-response@3", "plug", ...) and
    // waits for the answer line.
    std::string command(const std::string& line);
    // The number of detector reads it has answered so far.
    uint64_t reads();
    // The next line it prints that starts with prefix, within 10 seconds; throws otherwise.
    std::string waitForLine(const std::string& prefix);
    // Ends it: SIGTERM, then SIGKILL when it has not gone within 5 seconds. Its exit status.
    int stop();

private:
    bool readLine(std::string& line, int timeoutMs);

    std::filesystem::path m_socket;
    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_stdout = -1;
    std::string m_buffered;
    int m_status = -1;
};

// The program's data files, as installed in the program folder.
std::filesystem::path simulatorDataFolder();

} // namespace simspec
