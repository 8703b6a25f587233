// For the stage tests: stage_actor (tests/actor) as a child process of the test, with its standard
// input and output through pipes; killed with SIGKILL when the object goes.
#pragma once

#include "platform/testsupport/TestSupport.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

class Actor {
public:
    Actor(const std::vector<std::string>& arguments, double timeScale) {
        int in[2], out[2];
        EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
        const std::string program = (testsupport::binDir() / "../tests/stage_actor").string();
        m_pid = fork();
        if (m_pid == 0) {
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            setenv("VELTRO_TIME_SCALE", std::to_string(timeScale).c_str(), 1);
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const auto& a : arguments)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        m_in = in[1];
        m_out = out[0];
    }
    ~Actor() {
        kill();
        ::close(m_in);
        ::close(m_out);
    }
    // The next line it writes, within a generous bound ("" when none came).
    std::string line() {
        std::string text;
        char c;
        pollfd p{m_out, POLLIN, 0};
        while (poll(&p, 1, 60000) == 1 && read(m_out, &c, 1) == 1 && c != '\n')
            text += c;
        return text;
    }
    void say(const std::string& text) { (void)!write(m_in, (text + "\n").data(), text.size() + 1); }
    int wait() {
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void kill() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
};

} // namespace
