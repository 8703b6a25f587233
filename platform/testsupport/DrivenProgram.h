// A shipped program run as a child process of a test on a ReadOnlyInstallation, its windows
// driven through the window driver preloaded into it (driver/WindowDriver.h): each command a
// line, answered once the program's event loop has carried it out. The program leads a process
// group of its own, which is killed when the object goes, also when the test fails.
#pragma once

#include "platform/testsupport/ReadOnlyInstallation.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

class DrivenProgram {
public:
    // Starts the program of the installation's program folder with the arguments; throws when
    // its window driver does not answer within a minute.
    DrivenProgram(const ReadOnlyInstallation& installation, const std::string& program,
                  const std::vector<std::string>& arguments);
    DrivenProgram(const DrivenProgram&) = delete;
    DrivenProgram& operator=(const DrivenProgram&) = delete;
    ~DrivenProgram();

    // Sends a command (its words separated by tabs) and returns what follows "ok" in the answer;
    // throws with the answer when it is an error, or when no answer comes within 30 s.
    std::string call(const std::vector<std::string>& words);
    // The modal window up: "none", or its class, object name, title and text (a message box's,
    // an input box's prompt), separated by tabs.
    std::string modal();
    // Waits until the answer to the command holds the text, and returns it; throws naming the
    // last answer, the windows shown and the program's output when none does within the time.
    std::string waitFor(const std::vector<std::string>& command, const std::string& text,
                        std::chrono::seconds wait = std::chrono::seconds(60));
    // waitFor the modal window whose description holds the text.
    std::string waitForModal(const std::string& text,
                             std::chrono::seconds wait = std::chrono::seconds(60));
    // Waits until the condition holds, calling it every 100 ms; false after the time.
    bool waitUntil(const std::function<bool()>& condition, std::chrono::seconds wait);

    // Waits for the program to end by itself: its exit code, or -1 when it did not end within
    // the time (it is then killed) or did not exit normally.
    int waitForEnd(std::chrono::seconds wait = std::chrono::seconds(60));
    bool running();
    // What the program wrote to its standard output and error.
    std::string output() const;
    // A picture of the program's screen as "<name>.png" in $VELTRO_GRAB_DIR, when it is set.
    void keepPicture(const std::string& name);

private:
    std::string answer(std::chrono::seconds wait);
    void kill();

    std::filesystem::path m_shared;
    std::filesystem::path m_log;
    pid_t m_pid = -1;
    int m_commands = -1;
    int m_answers = -1;
    std::string m_buffer;
};

} // namespace testsupport
