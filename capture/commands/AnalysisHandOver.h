// The hand-over to the analysis program (the "Data Analysis" tool): the main window of a running
// MirlAnalysis of the program folder is brought forward; without one the program is started on
// the open project database. The window is found by the analysis program's own processes (their
// executable is the program folder's MirlAnalysis and they are the user's), never by a title
// alone; the program is started with its arguments as a list, never through a command line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace capture::commands {

inline constexpr const char* AnalysisProgramName = "MirlAnalysis";
inline constexpr const char* AnalysisWindowTitle = "Data Analysis";

// A top-level window of the display: its identifier, the process that made it (0: not told)
// and its title.
struct TopWindow {
    uint64_t id = 0;
    pid_t pid = 0;
    std::string title;
};

// The desktop's windows as far as the hand-over needs them (XcbWindows.h on X11).
class WindowSystem {
public:
    virtual ~WindowSystem() = default;
    virtual std::vector<TopWindow> TopLevelWindows() = 0;
    // Brings the window forward and gives it the focus; false when it could not.
    virtual bool Activate(uint64_t id) = 0;
};

// The running processes of the user whose executable is that program file.
std::vector<pid_t> ProcessesOf(const std::filesystem::path& program);

// The window of one of the processes titled exactly "Data Analysis", else the first of theirs
// whose title begins with it; none when they have no such window.
std::optional<uint64_t> FindAnalysisWindow(const std::vector<TopWindow>& windows,
                                           const std::vector<pid_t>& processes);

// The arguments the analysis program is started with: the project database, when one is open.
std::vector<std::string> AnalysisArguments(const std::string& currentProject);

// Starts the program with the arguments (argv as given) without waiting for it; its process.
// Throws std::system_error when it cannot be started. Programs started so are reaped here on
// later calls and when the process ends.
pid_t StartDetached(const std::filesystem::path& program,
                    const std::vector<std::string>& arguments);

class AnalysisHandOver {
public:
    // windows: the desktop's windows; null: none can be found (the program is started).
    AnalysisHandOver(std::filesystem::path programFolder, std::shared_ptr<WindowSystem> windows);

    // What the tool does; failures are not reported. True when a window was brought forward.
    bool Run(const std::string& currentProject);

    // The program started last (0: none yet).
    pid_t started() const { return m_started; }

private:
    std::filesystem::path m_program;
    std::shared_ptr<WindowSystem> m_windows;
    pid_t m_started = 0;
};

} // namespace capture::commands
