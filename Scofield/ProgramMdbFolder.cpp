#include "Scofield/ProgramMdbFolder.h"

#include "common/CaseInsensitivePath.h"
#include "platform/registry/Registry.h"

#include <cstddef>
#include <filesystem>
#include <optional>

namespace scofield {

namespace {

constexpr char Separator = std::filesystem::path::preferred_separator;

// The default value of a key of HKEY_CLASSES_ROOT, when it fits a buffer of that many bytes with
// its terminating zero.
std::optional<std::string> classesDefault(const std::string& key, std::size_t bufferSize) {
    reg::Key opened;
    if (opened.open(HKEY_CLASSES_ROOT, key, KEY_READ) != ERROR_SUCCESS)
        return std::nullopt;
    std::string value;
    if (reg::getString(opened.get(), "", &value) != ERROR_SUCCESS || value.size() >= bufferSize)
        return std::nullopt;
    return value;
}

// The folder part of a file's path: without its last separator, except at the root.
std::string folderOf(const std::string& path) {
    const std::size_t last = path.rfind(Separator);
    if (last == std::string::npos)
        return {};
    return path.substr(0, last == 0 ? 1 : last);
}

bool holdsProgramMdb(const std::string& folder) {
    return common::FindFileNoCase(folder + Separator + ProgramMdbName).has_value();
}

} // namespace

std::string FindViewerFolder() {
    const auto clsid = classesDefault("VoviZadive.ViewCtl\\Clsid", 64);
    if (!clsid)
        return {};
    const auto library = classesDefault("CLSID\\" + *clsid + "\\InprocServer32", 1024);
    return library ? folderOf(*library) : std::string();
}

std::string FindProgramMdbFolder() {
    const std::string folder = FindViewerFolder();
    if (folder.empty())
        return {};
    if (holdsProgramMdb(folder))
        return folder;
    const std::size_t last = folder.rfind(Separator);
    if (last != std::string::npos && last > 0 && holdsProgramMdb(folder.substr(0, last)))
        return folder.substr(0, last);
    return {};
}

} // namespace scofield
