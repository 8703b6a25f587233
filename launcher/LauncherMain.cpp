/*
 * Fills a LauncherSpec from the command line and the running executable's location, sets up the Qt
 * application and message service, then returns what RunLauncher makes of the spec.
 */
#include "launcher/LauncherMain.h"

#include "common/UserDataFolder.h"
#include "launcher/Launcher.h"
#include "platform/uiqt/QtMessageService.h"

#include <QApplication>
#include <filesystem>
#include <memory>
#include <string>
#include <syslog.h>
#include <vector>

namespace launcher {

int LauncherMain(int argc, char** argv, const char* launcherName, const char* targetName) {
    LauncherSpec spec;
    spec.launcherName = launcherName;
    spec.targetName = targetName;
    // /proc/self/exe links to the running executable, so the folder is right whatever the working
    // directory or argv[0] says.
    spec.folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    spec.arguments.assign(argv + 1, argv + argc);
    spec.programDatabase = common::UserDataFolder() / "programdb.mdb";
    spec.writeEventLog = [launcherName](const std::string& entry) {
        openlog(launcherName, LOG_PID, LOG_USER);
        syslog(LOG_INFO, "%s", entry.c_str());
        closelog();
    };
    // The boxes need the application object; the launcher shows no window of its own.
    QApplication app(argc, argv);
    const ui::ScopedService messages(std::make_shared<ui::QtMessageService>());
    return RunLauncher(spec);
}

} // namespace launcher
