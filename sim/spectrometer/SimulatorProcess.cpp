#include "sim/spectrometer/SimulatorProcess.h"

#include "platform/testsupport/TestSupport.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace simspec {

namespace {

std::filesystem::path program() {
    return testsupport::binDir() / "veltro-sim-spectrometer";
}

} // namespace

std::filesystem::path simulatorDataFolder() {
    return testsupport::binDir() / "sim-spectrometer";
}

SimulatorProcess::SimulatorProcess(const std::filesystem::path& folder,
                                   std::vector<std::string> arguments, const Launch& launch)
    : m_socket(folder / "spectrometer.sock") {
    bool scaled = false;
    for (const std::string& argument : arguments)
        scaled = scaled || argument == "--time-scale" || argument.starts_with("--time-scale=");
    std::vector<std::string> words{program().string(), "--socket", m_socket.string()};
    if (!scaled)
        words.insert(words.end(), {"--time-scale", "1000"});
    words.insert(words.end(), arguments.begin(), arguments.end());

    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipes for the simulator");
    if (launch) {
        m_pid = launch(words, in[0], out[1]);
    } else {
        const pid_t parent = ::getpid();
        m_pid = ::fork();
        if (m_pid < 0)
            throw std::runtime_error("fork of the simulator");
        if (m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(127);
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            std::vector<char*> argv;
            for (std::string& word : words)
                argv.push_back(word.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ::close(in[0]);
    ::close(out[1]);
    m_stdin = in[1];
    m_stdout = out[0];
    try {
        waitForLine("veltro-sim-spectrometer listening on ");
    } catch (...) {
        stop();
        ::close(m_stdin);
        ::close(m_stdout);
        throw;
    }
}

SimulatorProcess::~SimulatorProcess() {
    stop();
    ::close(m_stdin);
    ::close(m_stdout);
}

bool SimulatorProcess::readLine(std::string& line, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (const auto end = m_buffered.find('\n'); end != std::string::npos) {
            line = m_buffered.substr(0, end);
            m_buffered.erase(0, end + 1);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd fd{m_stdout, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&fd, 1, int(left.count())) <= 0)
            return false;
        char buffer[512];
        const ssize_t got = ::read(m_stdout, buffer, sizeof buffer);
        if (got <= 0)
            return false;
        m_buffered.append(buffer, std::size_t(got));
    }
}

std::string SimulatorProcess::waitForLine(const std::string& prefix) {
    std::string line;
    while (readLine(line, 10000))
        if (line.starts_with(prefix))
            return line;
    throw std::runtime_error("veltro-sim-spectrometer did not say '" + prefix + "'");
}

std::string SimulatorProcess::command(const std::string& line) {
    const std::string text = line + "\n";
    if (::write(m_stdin, text.data(), text.size()) != ssize_t(text.size()))
        throw std::runtime_error("the simulator does not take commands");
    std::string answer;
    if (!readLine(answer, 10000))
        throw std::runtime_error("the simulator did not answer '" + line + "'");
    return answer;
}

uint64_t SimulatorProcess::reads() {
    const std::string answer = command("reads");
    if (!answer.starts_with("reads "))
        throw std::runtime_error("the simulator answered '" + answer + "' to 'reads'");
    return std::stoull(answer.substr(6));
}

int SimulatorProcess::stop() {
    if (m_pid <= 0)
        return m_status;
    ::kill(m_pid, SIGTERM);
    // It closes its output as it ends.
    std::string line;
    while (readLine(line, 5000)) {
    }
    if (::waitpid(m_pid, &m_status, WNOHANG) != m_pid) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &m_status, 0);
    }
    m_pid = -1;
    return m_status;
}

} // namespace simspec
