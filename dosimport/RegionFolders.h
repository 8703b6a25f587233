// Which DOS-era files and folders the panes show: the file list's patterns, and the region
// folders (the folder of a multi-region file's ".REG" files) that the folder tree can hide.
#pragma once

#include <filesystem>
#include <string>

namespace dosimport {

// The file list's pattern: the multi-region, region and depth-profile files, or without the
// region files. Patterns are separated by ";" and matched without regard to letter case.
std::string FilePattern(bool hideIndividualRegions);

// A folder without subfolders whose every file has the extension "reg" in any letter case; an
// empty folder is one too. A folder that cannot be read is not.
bool IsRegionFolder(const std::filesystem::path& folder);

} // namespace dosimport
