// The files the engine opens: full paths, found without regard to the letter case of their
// names (the suite's files were written on a case-insensitive system), with the engine's errors
// for a folder or file that is not there.
#pragma once

#include <string>

namespace dao::detail {

// The full path of an existing file; "'<folder>' is not a valid path." when a folder on the way
// is missing, "Could not find file '<path>'." when the file is.
std::string existingFile(const std::string& path);
// The full path of a file to be made in an existing folder; refused when the folder is missing.
std::string newFile(const std::string& path);
bool fileExists(const std::string& path);

} // namespace dao::detail
