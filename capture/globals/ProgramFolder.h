// The capture program's folder (where the default signature file lives): the folder of the
// running executable unless a program or a test sets another.
#pragma once

#include <filesystem>

namespace capture {

std::filesystem::path ProgramFolder();
// Sets the folder (empty: the executable's again).
void SetProgramFolder(const std::filesystem::path& folder);

} // namespace capture
