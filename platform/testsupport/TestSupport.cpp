#include "platform/testsupport/TestSupport.h"

#include "platform/registry/Registry.h"

#include <cstdlib>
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

ScopedRegistry::ScopedRegistry() : m_previous(reg::storePath()) {
    reg::setStorePath(path());
    setenv("VELTRO_REGISTRY", path().c_str(), 1); // for child processes
}

ScopedRegistry::~ScopedRegistry() {
    reg::setStorePath(m_previous);
    setenv("VELTRO_REGISTRY", m_previous.c_str(), 1);
}

std::filesystem::path binDir() {
    if (const char* bin = std::getenv("VELTRO_BIN"))
        return bin;
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin";
}

} // namespace testsupport
