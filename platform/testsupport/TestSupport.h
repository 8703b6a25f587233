// Helpers for tests: private temporary folders and a registry store of their own.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with its contents at destruction.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// Points the process's registry at an empty store in a temporary folder for its lifetime, the
// chart settings' ini files ($VELTRO_PREFERENCES) at a folder beside it, since their names come
// from that registry, the user's data folder ($XDG_DATA_HOME) at another and the user's
// configuration folder ($XDG_CONFIG_HOME) at a third.
class ScopedRegistry {
public:
    ScopedRegistry();
    ScopedRegistry(const ScopedRegistry&) = delete;
    ScopedRegistry& operator=(const ScopedRegistry&) = delete;
    ~ScopedRegistry();
    std::string path() const { return (m_dir / "registry.db").string(); }
    // The user's data folder while the scope lasts (XDG_DATA_HOME): where the user's program
    // database is made.
    std::filesystem::path dataHome() const { return m_dir / "data"; }
    // The user's configuration folder while the scope lasts (XDG_CONFIG_HOME): where the user's
    // copies of settings files are written.
    std::filesystem::path configHome() const { return m_dir / "config"; }

private:
    TempDir m_dir;
    std::string m_previous;
    std::optional<std::string> m_previousPreferences;
    std::optional<std::string> m_previousData;
    std::optional<std::string> m_previousConfig;
};

// The program folder of the build (where servers and programs land).
std::filesystem::path binDir();

} // namespace testsupport
