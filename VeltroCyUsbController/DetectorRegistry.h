// The detector initialisation: loads the instrument constants record from the configuration
// block and the detector signature file, derives the coefficient table, chooses the recovery
// file's path, and reports what it could not find. Missing or malformed values never stop it;
// each keeps the value it had.
#pragma once

#include <clocale>
#include <string>

namespace veltro {

// Loads everything; unless silent, shows the configuration-missing dialog when values were
// missing or the signature did not load. The coefficient message boxes show either way.
void InitializeFromRegistry(bool Silent);
// Reads the five DetConstantsRes values into the coefficient table (or, with useDefaults or no
// detector key, falls back for all), a failed row getting 0, 0 and its detector width / 128.
void LoadDetectorCoefficients(bool useDefaults);
// Writes the coefficient table to the five DetConstantsRes values; raises ERegistryException
// when the registry refuses.
void WriteDetectorCoefficients();

// The recovery file where no usable RecoveryFilePath is configured: "_sp_rcv.dat" in the user's
// private data folder ($XDG_DATA_HOME/veltro, else ~/.local/share/veltro; made with mode 0700).
std::string DefaultRecoveryFilePath();
// The folder of the diagnostic files of the accumulations ("Det.txt", "merge.txt",
// "spectrum.txt"): the user's private data folder, made when missing.
std::string DiagnosticsFolder();
// Whether a configured recovery path can be used: an existing regular file (not a link), or a
// file that can be created new in its folder (made with its missing parents); the test file is
// removed at once.
bool RecoveryPathUsable(const std::string& path);

// Sets the calling thread's locale to the classic one (English number formats) for its
// lifetime and restores the previous one.
class TLocaleSwitch {
public:
    TLocaleSwitch();
    TLocaleSwitch(const TLocaleSwitch&) = delete;
    TLocaleSwitch& operator=(const TLocaleSwitch&) = delete;
    ~TLocaleSwitch();

private:
    locale_t m_classic;
    locale_t m_previous;
};

} // namespace veltro
