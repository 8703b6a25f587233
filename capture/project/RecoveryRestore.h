// The restore of an interrupted acquisition at the capture program's start: the viewer's
// recovery file "vezo.save" (any letter case) in the user's data folder (or, left by an earlier
// version, in the program folder) holds the project database, the row of the spectrum, its counts
// and the scans they hold (Viewer/RecoveryFile.h). After the operator's Yes the counts are
// written into that row's "Data", packed as 32-bit counts, with their scan count; No erases the
// file. The file is trusted for nothing: the database must be a project database (its mark
// table, RawtblDoc and RawDataSets), the row must belong to an experiment of it (its DocID a
// RawtblDoc row, not obsolete) and must be the spectrum the interrupted run wrote (started before
// the file was last written, its Npts the file's count, or the 2-point placeholder a region saves
// before its counts stream, which takes the file's size). A row saved with more scans than the
// file holds has the file's counts already and is left as it is.
// Success is reported only once the row is written and the file is gone; a failure keeps the file
// for the next start and changes nothing in the database.
#pragma once

#include <filesystem>
#include <optional>

namespace capture::project {

enum class RestoreOutcome {
    NoFile,   // no recovery file: nothing was asked
    Erased,   // the operator answered No: the file is deleted, no database opened
    Restored, // the row holds the file's counts and the file is deleted
    Failed,   // the failure message was shown; the file stays (the row may hold the counts
              // already when only the deletion failed)
};

// The recovery file of a folder, its name compared without case; none when missing.
std::optional<std::filesystem::path> FindRecoveryFile(const std::filesystem::path& folder);

// The recovery file the start-up offers: the user's data folder's, else one an earlier version
// left in the program folder.
std::optional<std::filesystem::path>
FindInterruptedAcquisition(const std::filesystem::path& programFolder);

// The start-up step: when there is a recovery file, asks, then restores or
// erases it, with the messages of each outcome. Never raises.
RestoreOutcome RestoreInterruptedAcquisition(const std::filesystem::path& programFolder);

// The restore proper, without questions or messages: the file's counts into their row, then the
// file deleted. Raises vb::Error naming what was refused; the database is unchanged then.
void RestoreFromRecoveryFile(const std::filesystem::path& file,
                             const std::filesystem::path& programFolder);

} // namespace capture::project
