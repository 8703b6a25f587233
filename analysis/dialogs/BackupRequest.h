// The backup and compaction requests that MirlAnalysis (and MirlCapture) leave in the registry for
// their launcher, which carries them out once the program has ended and closed the database. Text
// values of HKEY_LOCAL_MACHINE "SOFTWARE\Norvane\Veltro\Configuration"; a new request replaces an
// older one of the same kind.
#pragma once

#include <string>

namespace analysis {

inline constexpr const char* RequestKey = "SOFTWARE\\Norvane\\Veltro\\Configuration";
inline constexpr const char* BackupValue = "Backup";         // the database to copy
inline constexpr const char* BackupDestValue = "BackupDest"; // the copy to write
inline constexpr const char* CompactValue = "Compact";       // the database to compact
inline constexpr const char* BackupLocValue = "BackupLoc";   // a proposed copy, preset only

// The writes of the programs; registry failures are ignored (the request may then be missing).
void RecordCompactRequest(const std::string& database);
void RecordBackupRequest(const std::string& database, const std::string& destination);

// The copy the backup form proposes: BackupLoc when it can be read and is not empty, else the
// database's path followed by ".bak".
std::string ProposedBackupPath(const std::string& database);

} // namespace analysis
