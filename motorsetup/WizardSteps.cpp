#include "motorsetup/WizardSteps.h"

#include "MotorControlIP/CompumotorRegistry.h"
#include "platform/iphlp/Ping.h"
#include "platform/registry/TRegistry.h"
#include "platform/ui/MessageBox.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace motorsetup {

namespace fs = std::filesystem;

namespace {

constexpr const char* AxisValues[] = {"AxisX", "AxisY", "AxisZ", "AxisR"};

bool isFile(const fs::path& path) {
    std::error_code ignored;
    return !path.empty() && fs::is_regular_file(path, ignored);
}

// "Unable to find ... Would you like to try to find this file yourself?" and the file dialog.
fs::path askForFile(const std::string& text, const std::string& title,
                    const std::string& dialogTitle, const std::string& proposed,
                    const std::string& filter) {
    if (MessageBox(text, title, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return {};
    ui::FileQuestion question;
    question.caption = dialogTitle;
    question.fileName = proposed;
    question.filter = filter;
    question.flags = ui::OFN_FILEMUSTEXIST;
    const auto choice = ui::service()->chooseFile(question);
    return choice ? fs::path(choice->path) : fs::path();
}

fs::path absolutePath(const fs::path& path) {
    std::error_code ignored;
    const fs::path full = fs::absolute(path, ignored);
    return full.empty() ? path : full;
}

} // namespace

bool ReadInterfaceType(int& type) {
    std::string text;
    if (!vmc::ReadRegistryString("InterfaceType", text, HKEY_LOCAL_MACHINE, ConfigurationKey))
        return false;
    if (strcasecmp(text.c_str(), "HPIB") == 0 || strcasecmp(text.c_str(), "GPIB") == 0)
        type = 1;
    else if (strcasecmp(text.c_str(), "6K4") == 0)
        type = 2;
    else
        type = 0; // "None" and any other text
    return true;
}

void WriteInterfaceType(int type) {
    static constexpr const char* names[] = {"None", "HPIB", "6K4"};
    if (type < 0 || type > 2)
        return;
    vmc::WriteRegistryString("InterfaceType", names[type], HKEY_LOCAL_MACHINE, ConfigurationKey);
}

bool ReadAxesEnabled(std::array<bool, 4>& axes) {
    bool all = true;
    for (int i = 0; i < 4; ++i) {
        std::string text;
        all = vmc::ReadRegistryString(AxisValues[i], text, HKEY_LOCAL_MACHINE, ConfigurationKey) &&
              all;
        axes[std::size_t(i)] = text == "1";
    }
    return all;
}

void WriteAxisEnabled(int axis, bool enabled) {
    if (axis < 0 || axis > 3)
        return;
    vmc::WriteRegistryString(AxisValues[axis], enabled ? "1" : "0", HKEY_LOCAL_MACHINE,
                             ConfigurationKey);
}

OptionsPage EnterOptionsPage() {
    OptionsPage page;
    int type = 0;
    if (!ReadInterfaceType(type)) {
        type = 0;
        WriteInterfaceType(0);
    }
    page.radioItem = 2 - type;
    if (type == 0)
        return page;
    page.axesEnabled = true;
    if (!ReadAxesEnabled(page.axes))
        for (int i = 0; i < 4; ++i)
            WriteAxisEnabled(i, page.axes[std::size_t(i)]);
    return page;
}

Page NextFromOptions() {
    int type = 0;
    ReadInterfaceType(type);
    return type == 2 ? PageStart : PageNotImplemented;
}

std::string TestLink() {
    std::string address;
    if (!vmc::ReadIpAddress(address))
        return {};
    try {
        vmc::EnsureArpEntry(address);
    } catch (const std::exception& e) {
        return "Ping to " + address + " failed: " + e.what();
    }
    const iphlp::PingResult result = iphlp::ping(address);
    if (result.ok)
        return "Ping test successful";
    return "Ping to " + address + " failed: " + result.message;
}

fs::path AutostartFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && *config == '/')
        return fs::path(config) / "autostart";
    const char* home = std::getenv("HOME");
    return home ? fs::path(home) / ".config" / "autostart" : fs::path();
}

std::string DesktopExecQuote(const std::string& path) {
    // Inside the quotes ", `, $ and \ take a backslash; the value as a whole doubles every
    // backslash, and % is written twice.
    std::string quoted = "\"";
    for (const char c : path) {
        if (c == '"' || c == '`' || c == '$')
            quoted += "\\\\";
        else if (c == '\\')
            quoted += "\\\\\\";
        else if (c == '%')
            quoted += '%';
        quoted += c;
    }
    return quoted + "\"";
}

bool WriteAutostartEntry(const std::string& runValueName, const fs::path& program) {
    const fs::path folder = AutostartFolder();
    std::error_code ignored;
    if (folder.empty() || !fs::is_directory(folder, ignored))
        return false;
    std::string file;
    for (const char c : runValueName)
        file += std::isalnum(static_cast<unsigned char>(c)) ? char(std::tolower(c)) : '-';
    const fs::path entry = folder / ("veltro-" + file + ".desktop");
    const fs::path temporary = entry.string() + ".new";
    {
        std::ofstream out(temporary);
        out << "[Desktop Entry]\nType=Application\nName=" << runValueName
            << "\nExec=" << DesktopExecQuote(program.string())
            << "\nX-GNOME-Autostart-enabled=true\n";
        if (!out.flush())
            return false;
    }
    fs::rename(temporary, entry, ignored);
    return !ignored;
}

int StartProgram(const fs::path& program) {
    pid_t pid = -1;
    const std::string path = program.string();
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    const int rc = posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ);
    if (rc != 0) {
        errno = rc;
        return -1;
    }
    return pid;
}

void WaitForProgram(int pid, const std::function<void()>& pump) {
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR))
            return;
        if (pump)
            pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

fs::path ProgramSteps::ProgramFilesFolder() {
    const char* folder = std::getenv("ProgramFiles");
    return folder && *folder ? fs::path(folder) : fs::path("/opt");
}

void ProgramSteps::MappingStep(bool skipMapping) {
    const std::string name = skipMapping ? "CMStart.exe" : "CHMapper.exe";
    fs::path path = ProgramFilesFolder() / "CH Products" / "OEM Mapper" / name;
    if (!isFile(path)) {
        const fs::path chosen = askForFile(
            "Unable to find the CH mapper executable (" + name +
                "). Would you like to try to find this file yourself?",
            "Run Mapper", "Find mapper executable", name, "executable file (*.exe)|*.exe");
        if (!chosen.empty())
            path = chosen;
    }
    const int pid = StartProgram(path);
    if (pid < 0)
        return;
    path = absolutePath(path);
    if (!skipMapping)
        path = path.parent_path() / "CMStart.exe";
    if (isFile(path))
        WriteAutostartEntry("CH Product Remapper", path); // failures are ignored
    WaitForProgram(pid, processMessages);
}

void ProgramSteps::JoystickStep() {
    std::string text;
    fs::path path;
    if (vmc::ReadRegistryString("Executable", text, HKEY_LOCAL_MACHINE, WizardJoystickKey))
        path = text;
    if (!isFile(path)) {
        const fs::path chosen =
            askForFile("Unable to find the joystick executable (" + (text.empty() ? "?" : text) +
                           "). Would you like to try to find this file yourself?",
                       "Run Joystick Executable", "Find joystic executable", "",
                       "executable file (*.exe)|*.exe");
        if (!chosen.empty())
            path = chosen;
    }
    if (StartProgram(path) < 0)
        return; // the wizard does not wait for it
    path = absolutePath(path);
    if (!isFile(path))
        return;
    WriteAutostartEntry("Joystick Control", path);
    vmc::WriteRegistryString("Executable", path.string(), HKEY_LOCAL_MACHINE, WizardJoystickKey);
}

void ProgramSteps::StartAcquisitionProgram() {
    fs::path path = ProgramFilesFolder() / "Tarnix" / "Tarnix.exe";
    if (!isFile(path)) {
        const fs::path chosen =
            askForFile("Unable to find the Vezo data acquisition program (" + path.string() +
                           "). Would you like to try to find this file yourself?",
                       "Run Vezo program", "Find Vezo data acquisition executable", "",
                       "executable file (*.exe)|*.exe");
        if (!chosen.empty())
            path = chosen;
    }
    if (StartProgram(path) < 0)
        MessageBox("An error occurred while launching the VEZO executable (" + path.string() +
                       "): " + std::strerror(errno),
                   "", MB_OK | MB_ICONERROR);
}

} // namespace motorsetup
