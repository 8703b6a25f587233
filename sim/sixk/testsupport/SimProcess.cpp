#include "sim/sixk/testsupport/SimProcess.h"

#include "platform/sixk/ComSrvError.h"
#include "platform/sixk/Net.h"
#include "platform/testsupport/TestSupport.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/socket.h>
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
    unsigned port = 0, controlPort = 0;
    char serial[256] = {};
    if (std::sscanf(line.c_str(),
                    "veltro-sim-6k ready tcp=127.0.0.1:%u control=127.0.0.1:%u serial=%255s", &port,
                    &controlPort, serial) != 3)
        throw std::runtime_error("veltro-sim-6k: unexpected first line " + line);
    m_port = uint16_t(port);
    m_controlPort = uint16_t(controlPort);
    m_serial = serial == std::string("none") ? "" : serial;
}

SimProcess::~SimProcess() {
    if (m_control >= 0)
        ::close(m_control);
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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    if (m_control < 0) {
        m_control = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(m_controlPort);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_control < 0 ||
            ::connect(m_control, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            if (m_control >= 0)
                ::close(m_control);
            m_control = -1;
            throw std::runtime_error("cannot reach veltro-sim-6k's control port");
        }
    }
    const std::string out = line + "\n";
    if (::send(m_control, out.data(), out.size(), MSG_NOSIGNAL) != ssize_t(out.size()))
        throw std::runtime_error("veltro-sim-6k's control port is closed");
    // The answer's lines, then a line holding only "." (a line that begins with "." has one more).
    std::string answer;
    bool first = true;
    for (;;) {
        const auto end = m_controlIn.find('\n');
        if (end != std::string::npos) {
            std::string got = m_controlIn.substr(0, end);
            m_controlIn.erase(0, end + 1);
            if (got == ".")
                break;
            if (!got.empty() && got[0] == '.')
                got.erase(0, 1);
            answer += (first ? "" : "\n") + got;
            first = false;
            continue;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{m_control, POLLIN, 0};
        char buffer[4096];
        ssize_t n = 0;
        if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0 ||
            (n = ::recv(m_control, buffer, sizeof buffer, 0)) <= 0)
            throw std::runtime_error("veltro-sim-6k did not answer the control line " + line);
        m_controlIn.append(buffer, std::size_t(n));
    }
    return answer;
}

} // namespace sim6k
