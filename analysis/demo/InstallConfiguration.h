// The installation step that the analysis program needs before it starts: the instrument
// configuration key SOFTWARE\Norvane\Veltro\Configuration\Detector of HKEY_LOCAL_MACHINE.
#pragma once

#include <string>

namespace analysis::demo {

inline constexpr const char* ConfigurationKey = "SOFTWARE\\Norvane\\Veltro\\Configuration";
inline constexpr const char* DetectorKey = "SOFTWARE\\Norvane\\Veltro\\Configuration\\Detector";

// Creates the detector key when it is missing; an existing key and its values stay as they are.
// True when the key had to be created; throws std::runtime_error when the registry refuses.
bool InstallConfiguration();

} // namespace analysis::demo
