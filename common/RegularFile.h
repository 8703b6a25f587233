// Reading a small file named by outside data (a registry value, a setting): only a plain file is
// read, and opening it never blocks, so a FIFO, a device or a folder at the path is refused
// instead of holding the caller for ever.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace common {

// The bytes of the regular file at path when it holds at most `limit` of them; nothing for a
// missing or unreadable file, anything but a regular file, or a larger one.
std::optional<std::string> RegularFileText(const std::filesystem::path& path, std::size_t limit);

} // namespace common
