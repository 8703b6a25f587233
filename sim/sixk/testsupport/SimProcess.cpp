#include "sim/sixk/testsupport/SimProcess.h"

#include "platform/sixk/ComSrvError.h"
#include "platform/sixk/Net.h"
#include "platform/testsupport/TestSupport.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace sim6k {

SimProcess::SimProcess(std::vector<std::string> arguments, double timeScale)
    : m_timeScale(timeScale) {
    setenv("VELTRO_LOOPBACK_ONLY", "1", 1);
    const std::string program = (testsupport::binDir() / "veltro-sim-6k").string();
    std::vector<std::string> args = {program,      "--port",       "0",
                                     "--no-stdin", "--time-scale", std::to_string(timeScale)};
    args.insert(args.end(), arguments.begin(), arguments.end());
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    m_pid = fork();
    if (m_pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM); // the simulator ends with the process that started it
        dup2(pipeFds[1], STDOUT_FILENO);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    ::close(pipeFds[1]);
    m_stdout = pipeFds[0];
    // The ready line, within a generous bound.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{m_stdout, POLLIN, 0};
        char c[256];
        ssize_t n = 0;
        if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0 ||
            (n = ::read(m_stdout, c, sizeof c)) <= 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
            throw std::runtime_error("veltro-sim-6k did not start: " + line);
        }
        line.append(c, std::size_t(n));
    }
    unsigned port = 0;
    char serial[256] = {};
    if (std::sscanf(line.c_str(), "veltro-sim-6k ready tcp=127.0.0.1:%u serial=%255s", &port,
                    serial) != 2)
        throw std::runtime_error("veltro-sim-6k: unexpected first line " + line);
    m_port = uint16_t(port);
    m_serial = serial == std::string("none") ? "" : serial;
}

SimProcess::~SimProcess() {
    m_control.reset();
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        for (int i = 0; i < 400; ++i) {
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    if (m_stdout >= 0)
        ::close(m_stdout);
}

std::unique_ptr<sixk::Net> SimProcess::connect() const {
    auto net = std::make_unique<sixk::Net>();
    net->setPort(m_port);
    if (net->Connect("127.0.0.1") != sixk::comSrv::Ok)
        throw std::runtime_error("cannot connect to veltro-sim-6k");
    return net;
}

std::string SimProcess::control(const std::string& line) {
    if (!m_control)
        m_control = connect();
    return m_control->Control(line);
}

} // namespace sim6k
