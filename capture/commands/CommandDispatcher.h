// The command dispatcher of the capture program's menu and tool bar: the clicked tool's name,
// compared without regard to case, picks the command; each command runs under one error trap
// that shows the command error message. The window is reached through CommandHost.
#pragma once

#include "capture/commands/AnalysisHandOver.h"
#include "capture/commands/CommandHost.h"

#include <cstdint>
#include <string>

namespace capture::commands {

// A clicked tool: its name and, for Mnu1 to Mnu5, its identifier.
struct Tool {
    std::string name;
    int32_t identifier = 0;
};

// The start and end of the command error message; the error's standard text stands between.
inline constexpr const char* CommandErrorStart =
    "There was an error while trying to process this command.  The error was '";
inline constexpr const char* CommandErrorEnd =
    ".  Please attempt to correct the problem and try again.";
inline constexpr const char* NoQuickSave =
    "You may not save a quick recipe.  Use Save AS function to save this script.";
inline constexpr const char* NoProjectOpen =
    "You must open a project database before using this function.";
inline constexpr const char* RegistryDefaultsQuestion =
    "This action will change system calibration.  It will update system parameters if the "
    "devices have been modified are a registry error has occured. Consult manuanl or contact "
    "service support.  Do you want to contine?";
inline constexpr const char* ControlPanelOpenRefusal =
    "Please wait to open Vezo Control Pnl untill after all scans are complete.";
inline constexpr const char* ControlPanelCloseRefusal =
    "Please wait to close Vezo Control Pnl untill after all scans are complete.";

class CommandDispatcher {
public:
    CommandDispatcher(CommandHost& host, AnalysisHandOver& analysis);

    // Runs the tool's command; a tool that names none (a band's opener) does nothing. False when
    // the name matched no command.
    bool Dispatch(const Tool& tool);

private:
    void runCommand(const std::string& command, const Tool& tool);
    void saveAs();
    void save();
    void lastRunFollowUp(const std::string& kind);
    void quickRecipe();
    void togglePanel(const std::string& tool, const std::string& form, bool refuseWhileScanning);
    void toggleScanList(const std::string& tool);

    CommandHost& m_host;
    AnalysisHandOver& m_analysis;
};

} // namespace capture::commands
