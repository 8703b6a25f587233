// The capture program's administrative workspace "Priv": logged on to the workgroup file
// "vozorura.mdw" of the program folder with the installation's administrative account (the
// settings of WorkgroupSettings.h, shared with the project database model). Made by whichever
// needs it first, the upgrade of a project database or the main window's start-up, and shared
// for the rest of the program.
#pragma once

#include <filesystem>
#include <memory>

namespace dao {
class Workspace;
}

namespace capture {

inline constexpr const char* WorkgroupFileName = "vozorura.mdw";
inline constexpr const char* PrivateWorkspaceName = "Priv";

// The workspace, made on the first call from the program folder's workgroup file; failures of
// that first making raise to the caller (the next call tries again).
std::shared_ptr<dao::Workspace> PrivateWorkspace(const std::filesystem::path& programFolder);

} // namespace capture
