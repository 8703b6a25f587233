#include "capture/globals/ProgramFolder.h"

#include <system_error>

namespace capture {

namespace {

std::filesystem::path& setFolder() {
    static std::filesystem::path folder;
    return folder;
}

} // namespace

std::filesystem::path ProgramFolder() {
    if (!setFolder().empty())
        return setFolder();
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path() : executable.parent_path();
}

void SetProgramFolder(const std::filesystem::path& folder) {
    setFolder() = folder;
}

} // namespace capture
