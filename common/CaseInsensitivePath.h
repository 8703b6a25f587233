// File names that the DOS-era software wrote on a case-insensitive file system (".MRS", "1.REG")
// are found here whatever the letter case of the name asked for: the imports open them through
// these lookups. Names compare as com::equalsNoCase compares them (platform/com/CaseInsensitive.h).
#pragma once

#include <filesystem>
#include <optional>

namespace common {

// The existing entry at path: the path itself when it exists, else the one entry of its folder
// whose name equals the last component without regard to case (the first in name order when
// several do). The folder part is taken as given. None when there is no such entry.
std::optional<std::filesystem::path> FindPathNoCase(const std::filesystem::path& path);

// FindPathNoCase of the path, limited to an existing folder (links to folders count).
std::optional<std::filesystem::path> FindFolderNoCase(const std::filesystem::path& path);

// FindPathNoCase of the path, limited to an existing regular file (links to files count).
std::optional<std::filesystem::path> FindFileNoCase(const std::filesystem::path& path);

} // namespace common
