// The file a piece of loaded code came from, as the loader mapped it: what a server registers as
// its module and where a library finds the files installed beside it.
#pragma once

#include <filesystem>

namespace com {

// The absolute path of the loaded library or program that holds `code` (the address of one of
// its functions); empty when the loader knows no file for it.
std::filesystem::path moduleFileOf(const void* code);

} // namespace com
