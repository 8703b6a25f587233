// The launcher's side of the backup and compaction requests (analysis/dialogs/BackupRequest.h):
// after the program it started has ended, the launcher copies the database of a backup request
// and then compacts the database of a compaction request, telling the user how each went. Shared
// by MirlStartAnalysis and MirlStartCapture.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace launcher {

struct LauncherContext {
    // The launcher's own name: the source of a failure that names none.
    std::string programName;
    // Writes an entry of the application event log.
    std::function<void(const std::string& entry)> writeEventLog;
};

// Carries out the pending requests, the backup first.
void CarryOutRequests(const LauncherContext& context);

// What the launcher does once its program has ended: the requests carried out, and 0. When the
// program could not be started (startFailure holds why), the failure is shown and nothing else
// is done: the requests wait for a run of the program; the result is then 1.
int AfterProgram(const std::optional<std::string>& startFailure, const LauncherContext& context);

} // namespace launcher
