#include "platform/testsupport/ReadOnlyInstallation.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

namespace fs = std::filesystem;

namespace {

constexpr uid_t Nobody = 65534;

void withoutWrite(const fs::path& path) {
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove | fs::perm_options::nofollow);
}

// Every folder below the folder, deepest first, and the folder itself last.
std::vector<fs::path> foldersBelow(const fs::path& folder) {
    std::vector<fs::path> folders;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_directory() && !entry.is_symlink())
            folders.push_back(entry.path());
    std::sort(folders.begin(), folders.end(), std::greater<>());
    folders.push_back(folder);
    return folders;
}

std::string variable(const char* name, const std::string& value) {
    return std::string(name) + "=" + value;
}

std::string environmentOr(const char* name, const std::string& otherwise) {
    const char* value = std::getenv(name);
    return value ? value : otherwise;
}

std::string fileText(const fs::path& file) {
    std::ostringstream text;
    text << std::ifstream(file).rdbuf();
    return text.str();
}

} // namespace

fs::path writeWatchLibrary() {
    return binDir().parent_path() / "tests" / "libveltro_write_watch.so";
}

fs::path windowDriverLibrary() {
    return binDir().parent_path() / "tests" / "libveltro_window_driver.so";
}

namespace {

// A database engine's log, shared index or journal beside a database of the build: another test
// that has the database open makes them there for a while. An installation has none.
bool companionFile(const fs::path& path) {
    const std::string name = path.filename().string();
    return std::ranges::any_of(std::array{"-wal", "-shm", "-journal"},
                               [&](const char* suffix) { return name.ends_with(suffix); });
}

// The build's program folder as installed: its files, folders and links, without the companion
// files that other tests leave there for the time they have a database open (one that goes while
// it is copied is passed over).
void copyInstalled(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    for (auto entry = fs::recursive_directory_iterator(from); entry != fs::end(entry); ++entry) {
        const fs::path target = to / fs::relative(entry->path(), from);
        if (entry->is_symlink()) {
            fs::copy_symlink(entry->path(), target);
            entry.disable_recursion_pending();
        } else if (entry->is_directory()) {
            fs::create_directories(target);
        } else if (!companionFile(entry->path())) {
            std::error_code gone;
            fs::copy_file(entry->path(), target, gone);
            if (gone && fs::exists(entry->path()))
                throw fs::filesystem_error("cannot copy the program folder", entry->path(), target,
                                           gone);
        }
    }
}

} // namespace

ReadOnlyInstallation::ReadOnlyInstallation()
    : m_installation(m_root.path() / "installation"), m_programFolder(m_installation / "bin"),
      m_home(m_root.path() / "home"), m_shared(m_root.path() / "shared"),
      m_uid(::geteuid() == 0 ? Nobody : ::geteuid()),
      m_gid(::geteuid() == 0 ? Nobody : ::getegid()) {
    fs::permissions(m_root.path(), fs::perms::owner_all | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
    fs::create_directories(m_installation);
    copyInstalled(binDir(), m_programFolder);
    for (const auto& entry : fs::directory_iterator(binDir().parent_path()))
        if (entry.path().extension() == ".mdw" && entry.is_regular_file() &&
            !companionFile(entry.path()))
            fs::copy_file(entry.path(), m_installation / entry.path().filename());
    for (const auto& entry : fs::recursive_directory_iterator(m_installation))
        if (!entry.is_directory() || entry.is_symlink())
            withoutWrite(entry.path());
    for (const fs::path& folder : foldersBelow(m_installation))
        withoutWrite(folder);
    for (const char* folder : {".local/share/veltro", ".config", ".cache", "runtime"})
        fs::create_directories(m_home / folder);
    fs::permissions(m_home / "runtime", fs::perms::owner_all);
    giveToUser(m_home);
    fs::create_directories(m_shared);
    fs::permissions(m_shared, fs::perms::all | fs::perms::sticky_bit);
    std::ofstream{watchLog()};
    fs::permissions(watchLog(), fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec |
                                                   fs::perms::others_exec));
}

ReadOnlyInstallation::~ReadOnlyInstallation() {
    // The folders writable again, so that the temporary folder can be removed.
    std::error_code ignored;
    for (const fs::path& folder : foldersBelow(m_installation))
        fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add, ignored);
}

fs::path ReadOnlyInstallation::userDataFolder() const {
    return m_home / ".local/share/veltro";
}

bool ReadOnlyInstallation::unprivileged() const {
    return m_uid != ::geteuid();
}

std::vector<std::string> ReadOnlyInstallation::listing() const {
    std::vector<std::string> lines;
    for (const auto& entry : fs::recursive_directory_iterator(m_installation)) {
        struct stat status {};
        if (::lstat(entry.path().c_str(), &status) != 0)
            continue;
        std::ostringstream line;
        line << fs::relative(entry.path(), m_installation).string() << " "
             << (S_ISDIR(status.st_mode)   ? "folder"
                 : S_ISLNK(status.st_mode) ? "link"
                                           : "file")
             << " " << status.st_size << " " << std::oct << (status.st_mode & 07777) << std::dec
             << " " << status.st_mtim.tv_sec << "." << status.st_mtim.tv_nsec;
        lines.push_back(line.str());
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

fs::path ReadOnlyInstallation::watchLog() const {
    return m_shared / "changes-attempted.txt";
}

std::vector<std::string> ReadOnlyInstallation::changesAttempted() const {
    std::vector<std::string> lines;
    std::ifstream in(watchLog());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> ReadOnlyInstallation::environment() const {
    const std::string home = m_home.string();
    std::vector<std::string> variables{
        variable("HOME", home),
        variable("USER", unprivileged() ? "nobody" : environmentOr("USER", "")),
        variable("PATH", "/usr/local/bin:/usr/bin:/bin"),
        variable("XDG_DATA_HOME", home + "/.local/share"),
        variable("XDG_CONFIG_HOME", home + "/.config"),
        variable("XDG_CACHE_HOME", home + "/.cache"),
        variable("XDG_RUNTIME_DIR", home + "/runtime"),
        variable("VELTRO_LOOPBACK_ONLY", "1"),
        variable("QT_QPA_PLATFORM", environmentOr("QT_QPA_PLATFORM", "offscreen")),
        variable("LD_PRELOAD", writeWatchLibrary().string()),
        variable("VELTRO_WATCHED_FOLDER", m_installation.string()),
        variable("VELTRO_WATCH_LOG", watchLog().string())};
    for (const char* passed : {"DISPLAY", "XAUTHORITY", "LANG", "LC_ALL", "TZ", "UBSAN_OPTIONS"})
        if (const char* value = std::getenv(passed))
            variables.push_back(variable(passed, value));
    // The window driver is preloaded into sanitized programs after the sanitizer's runtime is in
    // place; leaks at the end of a child are not what these tests look for.
    const std::string sanitizer = environmentOr("ASAN_OPTIONS", "");
    variables.push_back(variable("ASAN_OPTIONS", sanitizer + (sanitizer.empty() ? "" : ":") +
                                                     "verify_asan_link_order=0:detect_leaks=0"));
    return variables;
}

pid_t ReadOnlyInstallation::start(const fs::path& program,
                                  const std::vector<std::string>& arguments,
                                  const std::vector<std::string>& variables,
                                  const std::vector<std::pair<int, int>>& descriptors,
                                  const fs::path& output) const {
    // Everything the child needs is made before the fork.
    std::vector<std::string> words{program.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<std::string> settings = environment();
    for (const std::string& extra : variables) {
        const std::string name = extra.substr(0, extra.find('=') + 1);
        const auto same = std::find_if(settings.begin(), settings.end(),
                                       [&](const std::string& s) { return s.rfind(name, 0) == 0; });
        if (same != settings.end())
            *same = extra;
        else
            settings.push_back(extra);
    }
    std::vector<char*> argv, envp;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    for (std::string& setting : settings)
        envp.push_back(setting.data());
    envp.push_back(nullptr);
    const std::string log = output.string();
    const std::string folder = m_home.string();
    const bool switchUser = unprivileged();
    const pid_t parent = ::getpid();
    std::vector<std::pair<int, int>> moved;
    moved.reserve(descriptors.size()); // nothing is allocated after the fork

    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork");
    if (pid == 0) {
        ::setpgid(0, 0);
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        if (out < 0)
            ::_exit(126);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        // First out of the way of the numbers they are handed over at, then in place.
        for (const auto& [mine, theirs] : descriptors)
            moved.emplace_back(::fcntl(mine, F_DUPFD_CLOEXEC, 100), theirs);
        for (const auto& [mine, theirs] : moved)
            if (mine < 0 || ::dup2(mine, theirs) < 0)
                ::_exit(126);
        if (switchUser &&
            (::setgroups(0, nullptr) != 0 || ::setgid(m_gid) != 0 || ::setuid(m_uid) != 0))
            ::_exit(125);
        // Set after the change of user, which clears it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent || ::chdir(folder.c_str()) != 0)
            ::_exit(127);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::setpgid(pid, pid);
    return pid;
}

ReadOnlyInstallation::End ReadOnlyInstallation::run(const fs::path& program,
                                                    const std::vector<std::string>& arguments,
                                                    int seconds) const {
    const fs::path output = m_root.path() / ("run-" + std::to_string(::getpid()) + ".txt");
    std::error_code ignored;
    fs::remove(output, ignored);
    const pid_t pid = start(program, arguments, {}, {}, output);
    End end;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    pid_t ended = 0;
    while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (ended == 0) {
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    } else if (WIFEXITED(status)) {
        end.code = WEXITSTATUS(status);
    }
    ::kill(-pid, SIGKILL); // whatever it left running in its group
    end.output = fileText(output);
    fs::remove(output, ignored);
    return end;
}

void ReadOnlyInstallation::registerServers() const {
    std::vector<fs::path> modules;
    for (const auto& entry : fs::directory_iterator(m_programFolder)) {
        const std::string name = entry.path().filename().string();
        if ((name.starts_with("libMirl") || name.starts_with("libVeltro")) &&
            name.ends_with(".so") && entry.is_regular_file())
            modules.push_back(entry.path());
    }
    std::sort(modules.begin(), modules.end());
    for (const fs::path& module : modules) {
        const End end = run(m_programFolder / "regsvr", {"-s", module.string()});
        if (end.code != 0)
            throw std::runtime_error("regsvr -s " + module.string() + ": " + end.output);
    }
}

void ReadOnlyInstallation::giveToUser(const fs::path& path) const {
    if (!unprivileged())
        return;
    const auto give = [this](const fs::path& p) {
        if (::lchown(p.c_str(), m_uid, m_gid) != 0)
            throw std::runtime_error("chown " + p.string());
    };
    give(path);
    if (fs::is_directory(path) && !fs::is_symlink(path))
        for (const auto& entry : fs::recursive_directory_iterator(path))
            give(entry.path());
}

} // namespace testsupport
