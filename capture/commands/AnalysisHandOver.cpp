/*
 * Looks for a window that belongs to a running process of the given executable and asks the window
 * system to raise it, falling back to spawning the program. Run drives the path: ProcessesOf reads
 * /proc for matching pids, FindAnalysisWindow pairs them with the window list, and StartDetached
 * launches when that yields no raised window. Spawned pids go into one process-wide list, which
 * the next StartDetached call reaps first.
 */
#include "capture/commands/AnalysisHandOver.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

extern char** environ;

namespace capture::commands {

namespace fs = std::filesystem;

namespace {

// The children started without waiting, reaped when they have ended.
class Children {
public:
    void add(pid_t pid) {
        const std::lock_guard lock(m_mutex);
        m_pids.push_back(pid);
    }
    void reap() {
        const std::lock_guard lock(m_mutex);
        // With WNOHANG, waitpid returns 0 while the child still runs, so that pid stays listed.
        // The pid itself means it has ended and is now reaped; ECHILD means there is no such child
        // left to wait for, so keeping it would be pointless.
        std::erase_if(m_pids, [](pid_t pid) {
            int status = 0;
            const pid_t rc = ::waitpid(pid, &status, WNOHANG);
            return rc == pid || (rc < 0 && errno == ECHILD);
        });
    }

private:
    std::mutex m_mutex;
    std::vector<pid_t> m_pids;
};

Children& children() {
    static Children all;
    return all;
}

bool startsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

} // namespace

std::vector<pid_t> ProcessesOf(const fs::path& program) {
    std::vector<pid_t> found;
    std::error_code error;
    // The exe links in /proc hold resolved absolute paths, so the wanted path must be canonical
    // too, or a symlinked program folder would never match. A program file that does not exist
    // gives an empty list.
    const fs::path wanted = fs::canonical(program, error);
    if (error)
        return found;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit))
            continue;
        struct stat info {};
        // A process may end between the directory listing and this stat; it is then skipped like
        // another user's process.
        if (::stat(entry.path().c_str(), &info) != 0 || info.st_uid != ::getuid())
            continue;
        std::error_code ignored;
        const fs::path exe = fs::read_symlink(entry.path() / "exe", ignored);
        if (!ignored && exe == wanted)
            found.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return found;
}

std::optional<uint64_t> FindAnalysisWindow(const std::vector<TopWindow>& windows,
                                           const std::vector<pid_t>& processes) {
    const auto ours = [&](const TopWindow& w) {
        return w.pid > 0 && std::find(processes.begin(), processes.end(), w.pid) != processes.end();
    };
    // Two passes let an exact title win wherever it stands: with "Data Analysis - A" listed before
    // "Data Analysis", the second is returned.
    for (const TopWindow& w : windows)
        if (ours(w) && w.title == AnalysisWindowTitle)
            return w.id;
    for (const TopWindow& w : windows)
        if (ours(w) && startsWith(w.title, AnalysisWindowTitle))
            return w.id;
    return std::nullopt;
}

std::vector<std::string> AnalysisArguments(const std::string& currentProject) {
    if (currentProject.empty())
        return {};
    return {currentProject};
}

pid_t StartDetached(const fs::path& program, const std::vector<std::string>& arguments) {
    children().reap();
    std::vector<std::string> texts{program.string()};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    // The pointers refer into the strings of texts, so texts must be complete before this loop and
    // stay unchanged until the spawn.
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A session of its own: the analysis program outlives a capture program that is ended.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t child = 0;
    const int rc =
        posix_spawn(&child, texts.front().c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns the error number instead of setting errno.
    if (rc != 0)
        throw std::system_error(rc, std::generic_category(), "Starting " + texts.front());
    children().add(child);
    return child;
}

AnalysisHandOver::AnalysisHandOver(fs::path programFolder, std::shared_ptr<WindowSystem> windows)
    : m_program(std::move(programFolder) / AnalysisProgramName), m_windows(std::move(windows)) {}

bool AnalysisHandOver::Run(const std::string& currentProject) {
    try {
        if (m_windows) {
            const std::optional<uint64_t> window =
                FindAnalysisWindow(m_windows->TopLevelWindows(), ProcessesOf(m_program));
            if (window && m_windows->Activate(*window))
                return true;
        }
    } catch (const std::exception&) { // errors are ignored: the program is started instead
    }
    try {
        // When the start throws, m_started keeps the pid of the previous successful start.
        m_started = StartDetached(m_program, AnalysisArguments(currentProject));
    } catch (const std::exception&) { // a failed start is not reported
    }
    return false;
}

} // namespace capture::commands
