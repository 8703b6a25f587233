// The rules behind the motor controller set-up wizard's pages: the interface type and axes in the
// registry, where Next leads, the link test, and the steps that start the joystick vendor's
// mapper, the joystick program and the older acquisition program. Questions and file dialogs go
// through the process's message service; programs are started without a command line. The
// log-on start (the Run key of the original) is an XDG autostart entry.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <string>

namespace motorsetup {

inline constexpr const char* ConfigurationKey = "\\SOFTWARE\\Norvane\\Veltro\\Configuration";
// One word "VeltroConfiguration": the wizard's own key, not the joystick program's settings key.
inline constexpr const char* WizardJoystickKey =
    "\\SOFTWARE\\Norvane\\VeltroConfiguration\\Joystick";

enum Page {
    PageOptions = 0,
    PageNotImplemented,
    PageStart,
    PageAddresses,
    PageIpTest,
    PageMapper,
    PageTarnix
};

// 0 None, 1 HPIB (or GPIB), 2 6K4; false when the value is empty.
bool ReadInterfaceType(int& type);
void WriteInterfaceType(int type);
// True only when all four values are non-empty; a flag is set when its text is exactly "1".
bool ReadAxesEnabled(std::array<bool, 4>& axes);
void WriteAxisEnabled(int axis, bool enabled);

// What page 0 shows when it is entered (writing "None", or the four axis values, when missing).
struct OptionsPage {
    int radioItem = 2; // 0 "6K 4 axis controller", 1 "HPIB 2100 controller", 2 "None"
    bool axesEnabled = false;
    std::array<bool, 4> axes{};
};
OptionsPage EnterOptionsPage();
// The page that Next leads to from page 0.
Page NextFromOptions();

// The link test of page 4: the line for the result area, or "" when the registry has no address.
std::string TestLink();

// The log-on start entries, XDG autostart files named after the Run key's values.
std::filesystem::path AutostartFolder();
// Writes the entry when the autostart folder exists; false otherwise or on failure.
bool WriteAutostartEntry(const std::string& runValueName, const std::filesystem::path& program);
// The Exec value of a desktop entry for a program path, quoted as the desktop entry rules say.
std::string DesktopExecQuote(const std::string& path);

class ProgramSteps {
public:
    // Lets the window run while the mapper is awaited (and between polls).
    std::function<void()> processMessages;

    void MappingStep(bool skipMapping);
    void JoystickStep();
    // Finish with "Start VEZO data acquisition program" checked.
    void StartAcquisitionProgram();

    // The program-files folder: $ProgramFiles, else /opt.
    static std::filesystem::path ProgramFilesFolder();
};

// Starts a program (no arguments), its process id; -1 with errno set when it cannot be started.
int StartProgram(const std::filesystem::path& program);
// Waits until the process has ended, running `pump` between looks.
void WaitForProgram(int pid, const std::function<void()>& pump);

} // namespace motorsetup
