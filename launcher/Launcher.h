// The launchers MirlStartAnalysis and MirlStartCapture, one sequence for both: on the first start
// of a workstation (no instrument configuration in the registry) the default configuration is
// written through the spectrometer server's configurator and the user is told to start again;
// otherwise the target program of the launcher's folder is run with the launcher's arguments and
// waited for, and then the backup and compaction requests it left are carried out
// (PendingRequests.h). A failure ends in the error report: an entry of the event log and a box,
// both with the progress value of the step that failed.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace launcher {

inline constexpr const char* ConfigurationKey = "SOFTWARE\\Norvane\\Veltro\\Configuration";
inline constexpr const char* DetectorKey = "SOFTWARE\\Norvane\\Veltro\\Configuration\\Detector";
inline constexpr const char* FirstStartDone =
    "Your initial registry settings have been established.";
inline constexpr const char* StartAgain =
    "This program will exit now.  Please start it again to continue.";

struct LauncherSpec {
    std::string launcherName;           // "MirlStartCapture"
    std::string targetName;             // "MirlCapture": the program file in the folder
    std::filesystem::path folder;       // the launcher's own folder
    std::vector<std::string> arguments; // handed to the program as they are
    // The user's program database, whose most-recent list tells which project databases the
    // program opened during its run (common::UserDataFolder() / "programdb.mdb").
    std::filesystem::path programDatabase;
    // Writes an entry of the application event log.
    std::function<void(const std::string& entry)> writeEventLog;
};

// The launcher's whole run; its exit status (0, or 1 when the program could not be started or
// the run ended in the error report).
int RunLauncher(const LauncherSpec& spec);

// The progress value as the error report shows it: "3", "14.5".
std::string ProgressText(double progress);

// The standard text of a failure: the run time's or the system's text for its number; a
// failure without a number keeps its own text.
std::string StandardErrorText(const std::exception& error);

} // namespace launcher
