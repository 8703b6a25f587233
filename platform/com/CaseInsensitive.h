// Names compared as the file systems and databases the suite was written for compare them:
// without regard to the case of ASCII letters, every other byte standing for itself. The servers
// find the files the DOS-era software wrote through these lookups (common/CaseInsensitivePath.h)
// and the database engine its files and the names of its tables, fields and indexes.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace com {

// Whether two names are equal when ASCII letters are folded to one case.
bool equalsNoCase(std::string_view a, std::string_view b);

// What a lookup accepts: any entry, a folder, or a regular file (links count as what they
// point to).
enum class EntryKind { Any, Folder, File };

// The existing entry at path: the path itself when it exists, else the one entry of its folder
// whose name equals the last component without regard to case (the first in name order when
// several do). The folder part is taken as given. None when there is no such entry of the kind;
// a path that exists as another kind is not looked for in other cases.
std::optional<std::filesystem::path> findEntryNoCase(const std::filesystem::path& path,
                                                     EntryKind kind);

} // namespace com
