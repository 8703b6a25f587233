#include "platform/testsupport/TestSupport.h"

#include "platform/registry/Registry.h"

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <unistd.h>

namespace testsupport {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "veltro-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

namespace {

std::optional<std::string> environment(const char* name) {
    if (const char* value = std::getenv(name))
        return value;
    return std::nullopt;
}

void restoreEnvironment(const char* name, const std::optional<std::string>& value) {
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

} // namespace

ScopedRegistry::ScopedRegistry()
    : m_previous(reg::storePath()), m_previousPreferences(environment("VELTRO_PREFERENCES")),
      m_previousData(environment("XDG_DATA_HOME")),
      m_previousConfig(environment("XDG_CONFIG_HOME")) {
    reg::setStorePath(path());
    setenv("VELTRO_REGISTRY", path().c_str(), 1); // for child processes
    setenv("VELTRO_PREFERENCES", (m_dir / "Preferences").c_str(), 1);
    setenv("XDG_DATA_HOME", dataHome().c_str(), 1);
    setenv("XDG_CONFIG_HOME", configHome().c_str(), 1);
}

ScopedRegistry::~ScopedRegistry() {
    reg::setStorePath(m_previous);
    setenv("VELTRO_REGISTRY", m_previous.c_str(), 1);
    restoreEnvironment("VELTRO_PREFERENCES", m_previousPreferences);
    restoreEnvironment("XDG_DATA_HOME", m_previousData);
    restoreEnvironment("XDG_CONFIG_HOME", m_previousConfig);
}

std::filesystem::path binDir() {
    if (const char* bin = std::getenv("VELTRO_BIN"))
        return bin;
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin";
}

} // namespace testsupport
