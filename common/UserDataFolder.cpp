#include "common/UserDataFolder.h"

#include "common/CaseInsensitivePath.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace common {

namespace fs = std::filesystem;

namespace {

fs::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir)
        return found->pw_dir;
    return fs::temp_directory_path();
}

// The program folder's file, its name matched without regard to case.
fs::path installedFile(const fs::path& programFolder, const fs::path& name) {
    const fs::path path = programFolder / name;
    if (const auto found = FindFileNoCase(path))
        return *found;
    return path;
}

} // namespace

fs::path UserDataFolder() {
    // A relative XDG_DATA_HOME is invalid and ignored.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        return fs::path(data) / "veltro";
    return homeFolder() / ".local" / "share" / "veltro";
}

fs::path UserConfigFolder() {
    // A relative XDG_CONFIG_HOME is invalid and ignored.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        return fs::path(config) / "veltro";
    return homeFolder() / ".config" / "veltro";
}

fs::path UserSettingsFile(const fs::path& name) {
    const fs::path folder = UserConfigFolder();
    std::error_code ignored; // a folder that cannot be made fails the write that needs it
    fs::create_directories(folder, ignored);
    return folder / name;
}

fs::path SettingsFileToRead(const fs::path& programFolder, const fs::path& name) {
    const fs::path own = UserConfigFolder() / name;
    std::error_code ec;
    if (fs::is_regular_file(own, ec))
        return own;
    return installedFile(programFolder, name);
}

fs::path LogFolder(const fs::path& preferred) {
    if (!preferred.empty() && ::access(preferred.c_str(), W_OK) == 0)
        return preferred;
    const fs::path data = UserDataFolder();
    std::error_code ec;
    fs::create_directories(data, ec);
    return data;
}

fs::path UserProgramDatabase(const fs::path& programFolder, const fs::path& name) {
    const fs::path folder = UserDataFolder();
    const fs::path own = folder / name;
    std::error_code ec;
    if (fs::is_regular_file(own, ec))
        return own;
    fs::create_directories(folder);
    // Copied under a name of its own, then moved into place: another program starting at the
    // same moment finds the whole file or none.
    const fs::path partial =
        folder / (name.string() + ".part" + std::to_string(static_cast<long>(getpid())));
    fs::copy_file(installedFile(programFolder, name), partial,
                  fs::copy_options::overwrite_existing);
    fs::permissions(partial, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
    if (::link(partial.c_str(), own.c_str()) != 0 && errno != EEXIST) {
        const std::error_code failure(errno, std::generic_category());
        fs::remove(partial, ec);
        throw fs::filesystem_error("cannot make the user's program database", own, failure);
    }
    fs::remove(partial, ec);
    return own;
}

} // namespace common
