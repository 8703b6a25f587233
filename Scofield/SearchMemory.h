// The table search's per-user memory under HKEY_CURRENT_USER "Software\Norvane\MirlCrossSections":
// "Mdb path", the database file last loaded through the "Locate Scofield Table" dialog, and
// "Hide prompt", which asks the next search to load that file without showing the dialog. Reads
// that fail give the empty text or false; the writers answer whether the value was set.
#pragma once

#include <string>

namespace scofield {

inline constexpr const char* SearchMemoryKey = "Software\\Norvane\\MirlCrossSections";

// The remembered path; empty when missing, of another type or longer than 1023 bytes.
std::string ReadMdbPath();
// Remembers the path (REG_SZ); an empty path is not written.
bool WriteMdbPath(const std::string& path);
// True when "Hide prompt" is a REG_DWORD other than 0.
bool ReadHidePrompt();
// Writes "Hide prompt" as 1 or 0.
bool WriteHidePrompt(bool hide);

} // namespace scofield
