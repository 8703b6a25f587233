// The user's own folders of the suite and what lives there: the program database that the
// programs change (most-recent list, colours, the Scofield table as the user edits it), the
// user's copy of the one in the program folder, which stays as it was installed; and the user's
// copies of the settings files the program folder holds as installed defaults.
#pragma once

#include <filesystem>

namespace common {

// "$XDG_DATA_HOME/veltro" for an absolute XDG_DATA_HOME, else "$HOME/.local/share/veltro" (the
// folder of the registry store too). Not created here.
std::filesystem::path UserDataFolder();

// "$XDG_CONFIG_HOME/veltro" for an absolute XDG_CONFIG_HOME, else "$HOME/.config/veltro". Not
// created here.
std::filesystem::path UserConfigFolder();

// A settings file the program folder may hold as its installed default and the user changes:
// the user's copy in the user's configuration folder, where every change is written (the folder
// is made). The program folder's file is only ever read.
std::filesystem::path UserSettingsFile(const std::filesystem::path& name);
// The settings file of that name to read: the user's copy once there is one, else the program
// folder's (its name matched without regard to case).
std::filesystem::path SettingsFileToRead(const std::filesystem::path& programFolder,
                                         const std::filesystem::path& name);

// The folder a program's log goes into: preferred when the user may write there (it exists),
// else the user's data folder, created.
std::filesystem::path LogFolder(const std::filesystem::path& preferred);

// The user's program database of that name: in the user's data folder, copied there from the
// program folder on first use (whole or not at all, under a name of its own until it is
// complete). Throws std::filesystem::filesystem_error when neither the user's copy nor the
// program folder's database can be had.
std::filesystem::path UserProgramDatabase(const std::filesystem::path& programFolder,
                                          const std::filesystem::path& name);

} // namespace common
