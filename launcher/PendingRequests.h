// The launcher's side of the backup and compaction requests (analysis/dialogs/BackupRequest.h):
// after the program it started has ended, the launcher copies the database of a backup request
// and then compacts the database of a compaction request, telling the user how each went. Shared
// by MirlStartAnalysis and MirlStartCapture.
#pragma once

#include <functional>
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

} // namespace launcher
