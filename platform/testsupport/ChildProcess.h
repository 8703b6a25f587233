// Child processes of tests, driven line by line through their standard input and output and
// killed at destruction, also when a test fails, or run to their end; and a private folder for the
// named objects, so that tests and processes running at the same time never meet.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

// In a child after fork: becomes the program with the arguments, or ends with 127.
[[noreturn]] inline void execChild(const std::string& program,
                                   const std::vector<std::string>& arguments) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

class ChildProcess {
public:
    // Starts the program (fork and exec) with the arguments.
    explicit ChildProcess(const std::string& program,
                          const std::vector<std::string>& arguments = {}) {
        ::signal(SIGPIPE, SIG_IGN); // a write to a child that has ended fails, not the test
        int toChild[2], fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        m_pid = ::fork();
        if (m_pid < 0)
            throw std::runtime_error("fork");
        if (m_pid == 0) {
            ::dup2(toChild[0], STDIN_FILENO);
            ::dup2(fromChild[1], STDOUT_FILENO);
            execChild(program, arguments);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        m_in = toChild[1];
        m_out = fromChild[0];
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() {
        if (m_pid > 0)
            kill();
        ::close(m_in);
        ::close(m_out);
    }

    // Sends a command and returns its answer.
    std::string call(const std::string& command) {
        post(command);
        return answer();
    }
    // Sends a command whose answer is read later.
    void post(const std::string& command) {
        const std::string line = command + "\n";
        if (::write(m_in, line.data(), line.size()) != ssize_t(line.size()))
            throw std::runtime_error("write to the child");
    }
    // The next answer that starts with the prefix, the lines before it dropped; waits at most
    // 30 s for each line.
    std::string answerStartingWith(const std::string& prefix) {
        for (;;)
            if (std::string line = answer(); line.rfind(prefix, 0) == 0)
                return line;
    }
    // The next answer; waits at most 30 s.
    std::string answer() {
        std::string line;
        for (;;) {
            if (const auto end = m_buffer.find('\n'); end != std::string::npos) {
                line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return line;
            }
            pollfd p{m_out, POLLIN, 0};
            if (::poll(&p, 1, 30000) <= 0)
                throw std::runtime_error("no answer from the child");
            char chunk[256];
            const ssize_t n = ::read(m_out, chunk, sizeof chunk);
            if (n <= 0)
                throw std::runtime_error("the child ended");
            m_buffer.append(chunk, std::size_t(n));
        }
    }
    // Kills the child with SIGKILL and reaps it.
    void kill() {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_buffer;
};

// How a child process run to its end ended: its exit code (-1 when it did not exit) and what it
// wrote to its standard output and error.
struct ChildEnd {
    int code = -1;
    std::string output;
};

// Runs the program with the arguments and waits for its end, its standard output and error going
// to the file, which is read and removed afterwards. The program gets this process's environment
// without the test runner's sharding, so that a test program started again runs every case its
// arguments name. Everything the child needs is made before the fork.
inline ChildEnd runToEnd(const std::string& program, const std::vector<std::string>& arguments,
                         const std::filesystem::path& output) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** variable = environ; *variable; ++variable)
        if (std::strncmp(*variable, "GTEST_SHARD_INDEX=", 18) != 0 &&
            std::strncmp(*variable, "GTEST_TOTAL_SHARDS=", 19) != 0 &&
            std::strncmp(*variable, "GTEST_SHARD_STATUS_FILE=", 24) != 0)
            envp.push_back(*variable);
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int file = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, STDOUT_FILENO);
        ::dup2(file, STDERR_FILENO);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ChildEnd end;
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        end.code = WEXITSTATUS(status);
    std::ostringstream text;
    text << std::ifstream(output).rdbuf();
    end.output = text.str();
    std::error_code ignored;
    std::filesystem::remove(output, ignored);
    return end;
}

// Points the named objects at a private folder of the test for its lifetime, so that tests and
// processes running at the same time never meet.
class ScopedIpcFolder {
public:
    ScopedIpcFolder() {
        char pattern[] = "/tmp/veltro-ipc-test-XXXXXX";
        if (!::mkdtemp(pattern))
            throw std::runtime_error("mkdtemp");
        m_path = pattern;
        if (const char* previous = std::getenv("VELTRO_IPC_DIR"))
            m_previous = previous;
        ::setenv("VELTRO_IPC_DIR", m_path.c_str(), 1);
    }
    ScopedIpcFolder(const ScopedIpcFolder&) = delete;
    ScopedIpcFolder& operator=(const ScopedIpcFolder&) = delete;
    ~ScopedIpcFolder() {
        if (m_previous.empty())
            ::unsetenv("VELTRO_IPC_DIR");
        else
            ::setenv("VELTRO_IPC_DIR", m_previous.c_str(), 1);
        std::error_code ignored; // a leftover folder in /tmp is no failure of the test
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    std::string m_previous;
};

} // namespace testsupport
