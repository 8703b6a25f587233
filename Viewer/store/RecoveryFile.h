// The recovery file "Vezo.save": the view control rewrites it with the current dataset before
// every batch of counts of an acquisition; the capture program reads it back at its next start to
// restore an acquisition that a crash interrupted, then deletes it. Free of any GUI toolkit.
//
// Text lines, each ended by CR LF, in the system's code page (UTF-8 here):
//   1      the project database path in double quotes; a double quote inside the path is written
//          twice (a"b gives "a""b"), an empty path gives ""
//   2      the dataset's row key (ID), 0 before its first in-place save
//   3      the channel count n
//   4..n+3 the counts of channels 0 .. n-1, one a line
//   n+4    the number of scans the counts hold (half scans of a scanned spectrum, reads of one
//          not scanned); files of earlier versions end before it, and a reader of the n counts
//          alone stops before it
// Numbers are 32-bit, decimal, with a minus sign when negative and no blanks or leading zeros.
// Nothing else: a file that stops early or holds more is refused.
//
// The file lives in the user's data folder (RecoveryFolder), never in the program folder: each
// user has their own, and a program folder the user cannot write does not stop an acquisition.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace viewer {

inline constexpr const char* RecoveryFileName = "Vezo.save";

struct RecoveryContent {
    std::string dbPath;
    int32_t id = 0;
    std::vector<int32_t> counts;
    // The scans the counts hold; none in a file of an earlier version.
    std::optional<int32_t> scans = std::nullopt;

    bool operator==(const RecoveryContent&) const = default;
};

// The recovery file of a folder: folder/Vezo.save.
std::filesystem::path RecoveryFilePath(const std::string& folder);

// The folder of the acquisition's recovery file: the user's data folder (not created here).
std::filesystem::path RecoveryFolder();

// The file's text. A path holding CR or LF cannot be written as one line, nor one holding a NUL
// byte: "Bad file name or number" (52).
std::string FormatRecoveryFile(const RecoveryContent& content);

// The content of a file's text. A text that stops before its last CR LF raises "Input past end of
// file" (62); any other departure from the layout raises "Type mismatch" (13). The description
// names the line.
RecoveryContent ParseRecoveryFile(std::string_view text);

// Replaces the file so that a crash at any moment leaves either the previous complete file or the
// new one: the text goes in one write to a temporary file of its own beside it ("Vezo.save."
// and six characters), is flushed to the disk and renamed over the file, and the folder is then
// flushed too. A failure raises the run time's file error (61, 70, 75 or 76) naming the path; the
// previous file then stays and no temporary file is left. A path holding a NUL byte is refused
// (52), and so is one without a folder (76): an unset program folder never means the working
// folder.
void WriteRecoveryFile(const std::filesystem::path& path, const RecoveryContent& content);

// The content of the file. A file that cannot be read raises the run time's file error ("File not
// found" (53), 70 or 75), a malformed one as ParseRecoveryFile; the description names the path.
RecoveryContent ReadRecoveryFile(const std::filesystem::path& path);

// Deletes the file; a missing file or a failure is ignored, and a path that WriteRecoveryFile
// refuses deletes nothing. True when it was deleted.
bool DeleteRecoveryFile(const std::filesystem::path& path) noexcept;

} // namespace viewer
