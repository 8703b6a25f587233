#include "common/CaseInsensitivePath.h"

#include "platform/com/CaseInsensitive.h"

namespace common {

namespace fs = std::filesystem;

std::optional<fs::path> FindPathNoCase(const fs::path& path) {
    return com::findEntryNoCase(path, com::EntryKind::Any);
}

std::optional<fs::path> FindFolderNoCase(const fs::path& path) {
    return com::findEntryNoCase(path, com::EntryKind::Folder);
}

std::optional<fs::path> FindFileNoCase(const fs::path& path) {
    return com::findEntryNoCase(path, com::EntryKind::File);
}

} // namespace common
