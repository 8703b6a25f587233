// A real X server of the test's own (Xvfb on a display number it picks), for the tests that need
// the display's windows or its loss, and the spawned child processes they run beside it. Each is
// ended with SIGKILL and reaped when its object goes, also when the test fails.
#pragma once

#include <csignal>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testsupport {

// A child process of the command (looked for on the path), with the file actions.
class SpawnedProcess {
public:
    SpawnedProcess(const std::vector<std::string>& command,
                   const posix_spawn_file_actions_t* actions) {
        std::vector<std::string> texts = command;
        std::vector<char*> argv;
        for (std::string& t : texts)
            argv.push_back(t.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&m_pid, argv[0], actions, nullptr, argv.data(), environ) != 0)
            m_pid = 0;
    }
    SpawnedProcess(const SpawnedProcess&) = delete;
    SpawnedProcess& operator=(const SpawnedProcess&) = delete;
    ~SpawnedProcess() { end(); }

    pid_t pid() const { return m_pid; }
    // Kills it now and reaps it.
    void end() {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = 0;
    }

private:
    pid_t m_pid = 0;
};

// Xvfb on a display number it picks, told through a pipe; its name is empty when none started.
class PrivateDisplay {
public:
    PrivateDisplay() {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        m_server = std::make_unique<SpawnedProcess>(
            std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten",
                                     "tcp", "-screen", "0", "1024x768x24"},
            &actions);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        std::string number;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (m_server->pid() > 0 && !number.empty())
            m_name = ":" + number;
    }

    // ":<number>", as DISPLAY names it.
    const std::string& name() const { return m_name; }
    // The server ends now: its clients lose their connection.
    void end() { m_server->end(); }

private:
    std::unique_ptr<SpawnedProcess> m_server;
    std::string m_name;
};

} // namespace testsupport
