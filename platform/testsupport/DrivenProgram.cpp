#include "platform/testsupport/DrivenProgram.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

namespace fs = std::filesystem;

namespace {

// Where the driver's pipes are in the program.
constexpr int DriverIn = 3;
constexpr int DriverOut = 4;

} // namespace

DrivenProgram::DrivenProgram(const ReadOnlyInstallation& installation, const std::string& program,
                             const std::vector<std::string>& arguments)
    : m_shared(installation.shared()), m_log(m_shared / (program + ".log")) {
    ::signal(SIGPIPE, SIG_IGN); // a write to a program that has ended fails, not the test
    int commands[2], answers[2];
    if (::pipe2(commands, O_CLOEXEC) != 0 || ::pipe2(answers, O_CLOEXEC) != 0)
        throw std::runtime_error("pipes for the window driver");
    std::error_code ignored;
    fs::remove(m_log, ignored);
    m_pid = installation.start(
        installation.programFolder() / program, arguments,
        {"LD_PRELOAD=" + writeWatchLibrary().string() + " " + windowDriverLibrary().string(),
         "VELTRO_WINDOW_DRIVER=" + std::to_string(DriverIn) + "," + std::to_string(DriverOut)},
        {{commands[0], DriverIn}, {answers[1], DriverOut}}, m_log);
    ::close(commands[0]);
    ::close(answers[1]);
    m_commands = commands[1];
    m_answers = answers[0];
    // The driver answers once the program's event loop runs.
    const std::string line = "ping\n";
    if (::write(m_commands, line.data(), line.size()) != ssize_t(line.size()))
        throw std::runtime_error("the window driver takes no commands");
    try {
        answer(std::chrono::seconds(60));
    } catch (...) {
        kill();
        throw;
    }
}

DrivenProgram::~DrivenProgram() {
    kill();
    ::close(m_commands);
    ::close(m_answers);
}

std::string DrivenProgram::call(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words)
        line += (line.empty() ? "" : "\t") + word;
    const std::string sent = line + "\n";
    if (::write(m_commands, sent.data(), sent.size()) != ssize_t(sent.size()))
        throw std::runtime_error("the program takes no commands (" + line + ")\n" + output());
    const std::string reply = answer(std::chrono::seconds(30));
    if (reply.rfind("ok\t", 0) != 0)
        throw std::runtime_error(line + ": " + reply);
    return reply.substr(3);
}

std::string DrivenProgram::modal() {
    return call({"modal"});
}

std::string DrivenProgram::waitFor(const std::vector<std::string>& command, const std::string& text,
                                   std::chrono::seconds wait) {
    std::string answered;
    if (waitUntil([&] { return (answered = call(command)).find(text) != std::string::npos; }, wait))
        return answered;
    throw std::runtime_error("no \"" + text + "\" in the answer to " + command.front() + ": " +
                             answered + "; windows: " + call({"windows"}) + "; modal: " + modal() +
                             "\n" + output());
}

std::string DrivenProgram::waitForModal(const std::string& text, std::chrono::seconds wait) {
    return waitFor({"modal"}, text, wait);
}

bool DrivenProgram::waitUntil(const std::function<bool()>& condition, std::chrono::seconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

int DrivenProgram::waitForEnd(std::chrono::seconds wait) {
    if (m_pid <= 0)
        return -1;
    int status = 0;
    pid_t ended = 0;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while ((ended = ::waitpid(m_pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (ended != m_pid) {
        kill();
        return -1;
    }
    ::kill(-m_pid, SIGKILL); // what it left running in its group
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool DrivenProgram::running() {
    return m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == 0;
}

std::string DrivenProgram::output() const {
    std::ostringstream text;
    text << std::ifstream(m_log).rdbuf();
    return text.str();
}

void DrivenProgram::keepPicture(const std::string& name) {
    const char* folder = std::getenv("VELTRO_GRAB_DIR");
    if (!folder)
        return;
    // Written by the program, as its user, into the folder the test shares with it.
    const fs::path shot = m_shared / (name + ".png");
    call({"grab", shot.string()});
    fs::copy_file(shot, fs::path(folder) / shot.filename(), fs::copy_options::overwrite_existing);
}

std::string DrivenProgram::answer(std::chrono::seconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (const auto end = m_buffer.find('\n'); end != std::string::npos) {
            std::string line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{m_answers, POLLIN, 0};
        const int ready = left.count() > 0 ? ::poll(&p, 1, int(left.count())) : 0;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            throw std::runtime_error("no answer from the program\n" + output());
        char chunk[4096];
        const ssize_t n = ::read(m_answers, chunk, sizeof chunk);
        if (n <= 0)
            throw std::runtime_error("the program has ended\n" + output());
        m_buffer.append(chunk, std::size_t(n));
    }
}

void DrivenProgram::kill() {
    if (m_pid <= 0)
        return;
    ::kill(-m_pid, SIGKILL);
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

} // namespace testsupport
