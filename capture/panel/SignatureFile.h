// The detector signature file: 128 correction factors, one a line, at the path stored as
// Signaturefilepath in the configuration key (the program folder's sig.txt when that is empty,
// the default stored back). Its history files are the path followed by ".1", ".2", ...; a save
// over an existing file moves that file to the lowest free number first. A path from the
// registry is checked before anything is renamed or written at it, and a save writes the whole
// new file beside the current one before the current one moves, so a failed write keeps the
// current signature.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace capture::panel::SignatureFile {

inline constexpr int Channels = 128;

// Why a path may not be written or renamed: empty when it may. A usable path is absolute, has no
// ".." part, names a file (not a folder, not a symbolic link) in an existing folder.
std::string PathRefusal(const std::filesystem::path& path);

// The default path: the program folder followed by sig.txt.
std::filesystem::path DefaultPath();
// The stored path; an empty (or unreadable) value gives the default path, which is stored.
// `stored` tells whether the value held a path.
std::filesystem::path CurrentPath(bool* stored = nullptr);

// The factors of a file, one per line until the end or the first line that is no finite number;
// none for anything but a plain file of at most 1 MiB (a FIFO at the path is never waited on).
std::vector<double> Read(const std::filesystem::path& path);

// A factor as the file holds it: invariant decimal text, up to 15 significant digits.
std::string NumberText(double value);

// Replaces the file with the flat signature (128 lines of 1); throws std::runtime_error when it
// cannot be written.
void CreateDefault(const std::filesystem::path& path);

// History file k of a path, and the history: 1, 2, ... up to the first number without a file.
std::filesystem::path HistoryPath(const std::filesystem::path& path, int k);
int HistoryCount(const std::filesystem::path& path);

// Saves the factors at the path: the new file is written completely first; then an existing file
// becomes history file k (the lowest free k) and the new one takes its place. Throws
// std::runtime_error (why) when the path is refused or a step fails; the current file then stays.
void Save(const std::filesystem::path& path, const std::vector<double>& factors);

} // namespace capture::panel::SignatureFile
