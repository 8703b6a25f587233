// MirlStartAnalysis: starts MirlAnalysis from its own folder with its own arguments, waits for it
// to end and then carries out the backup and compaction requests it left.
#include "launcher/PendingRequests.h"
#include "launcher/ProgramRun.h"
#include "platform/forms/Application.h"
#include "platform/uiqt/QtMessageService.h"

#include <QApplication>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <syslog.h>
#include <system_error>
#include <vector>

namespace {

const char* const launcherName = VELTRO_LAUNCHER_NAME;
const char* const targetName = VELTRO_LAUNCH_TARGET;

std::filesystem::path programFolder() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

void writeEventLog(const std::string& entry) {
    openlog(launcherName, LOG_PID, LOG_USER);
    syslog(LOG_ERR, "%s", entry.c_str());
    closelog();
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    std::optional<std::string> startFailure;
    try {
        launcher::RunProgram(programFolder() / targetName, arguments);
    } catch (const std::system_error& error) {
        startFailure = error.what();
    }
    forms::Application app(argc, argv);
    const ui::ScopedService messages(std::make_shared<ui::QtMessageService>());
    return launcher::AfterProgram(startFailure, {launcherName, writeEventLog});
}
