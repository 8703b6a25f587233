// The launcher's side of the backup and compaction requests (analysis/dialogs/BackupRequest.h):
// after the program it started has ended, the launcher copies the database of a backup request
// and then compacts the database of a compaction request, telling the user how each went. It
// acts on a request only when it names a project database of the run it started (a request of
// another run stays for that run's launcher) and a backup only onto another file than its source.
// Shared by MirlStartAnalysis and MirlStartCapture.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace launcher {

struct LauncherContext {
    // The launcher's own name: the source of a failure that names none.
    std::string programName;
    // Writes an entry of the application event log.
    std::function<void(const std::string& entry)> writeEventLog;
    // The project databases of the run (RunDatabases.h); a request naming none of them is left
    // as it is. Unset: none.
    std::function<std::vector<std::string>()> runDatabases;
    // The launcher's progress value, kept up to date when given.
    double* progress = nullptr;
    // Renames a file, throwing std::filesystem::filesystem_error on failure (tests replace it).
    std::function<void(const std::filesystem::path& from, const std::filesystem::path& to)> rename;
};

inline constexpr const char* BackedUp = "The database was successfully Backed up.";
inline constexpr const char* Compacted =
    "The database was successfully compacted.  A copy of the database has been left in the same "
    "folder with an extension of .bak.";
inline constexpr const char* BackupFailed =
    "An error occured trying to back up the database.  The error was '";
inline constexpr const char* CompactionFailed =
    "The database was unable to be compacted.  The error was '";

// Carries out the pending requests, the backup first.
void CarryOutRequests(const LauncherContext& context);

// What the launcher does once its program has ended: the requests carried out, and 0. When the
// program could not be started (startFailure holds why), the failure is shown and nothing else
// is done: the requests wait for a run of the program; the result is then 1.
int AfterProgram(const std::optional<std::string>& startFailure, const LauncherContext& context);

} // namespace launcher
