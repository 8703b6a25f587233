// The control panel's two stored states in SOFTWARE\Norvane\Veltro\ECPdefault: the fields turned
// into one text (eight lines "caption, value", the eighth "caption, state, scans"), saved under
// "StateDefault" or "StateLast", the flag "Default" telling which one the panel opens with, and a
// stored text put back into the fields (captions included, so the panel comes back in the same
// start-energy, time and scan modes).
#pragma once

#include <string>

namespace ESCStateStore {

inline constexpr const char* ParentKey = "SOFTWARE\\Norvane\\Veltro";
inline constexpr const char* StateKey = "SOFTWARE\\Norvane\\Veltro\\ECPdefault";

// The state text of the panel's fields.
std::string StateText();
// Writes the state text under the value name when the panel is loaded; nothing otherwise.
void SaveECPState(const std::string& valueName);
// "Default" = "True" or "False".
void SetECPDefaultFlag(bool useDefault);
// Puts the stored text back into the panel's fields, line by line; the first line that cannot
// be applied ends the restore with std::runtime_error, what was applied before staying.
void LoadECPState(const std::string& valueName);

} // namespace ESCStateStore
