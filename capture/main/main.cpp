// MirlCapture, the capture program: its main window on the instrument that this user's
// configuration names, on the project database its command line names (or on none).
//   MirlCapture [<project database>]
// The program folder (the executable's) holds the workgroup file, the program database and the
// templates; the servers it creates must be registered (the launcher and ./run capture do both).
#include "capture/globals/GGlobals.h"
#include "capture/globals/ProgramFolder.h"
#include "capture/main/forms/frmMoldedMain.h"
#include "platform/forms/Application.h"
#include "platform/forms/Forms.h"
#include "platform/thread/qt/QtEventLoop.h"
#include "platform/uiqt/QtMessageService.h"

#include <QApplication>
#include <QScreen>
#include <filesystem>
#include <iostream>
#include <tclap/CmdLine.h>

namespace {

std::filesystem::path programFolder() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

std::string projectArgument(int argc, char** argv) {
    TCLAP::CmdLine cmd("The capture program: recipes, runs and their spectra on the instrument.",
                       ' ', "1.0");
    TCLAP::UnlabeledMultiArg<std::string> words(
        "project", "the project database to open; its words are taken whole", false, "file", cmd);
    cmd.parse(argc, argv);
    std::string project;
    for (const std::string& word : words.getValue())
        project += (project.empty() ? "" : " ") + word;
    return project;
}

} // namespace

int main(int argc, char** argv) {
    std::string project;
    try {
        project = projectArgument(argc, argv);
    } catch (const TCLAP::ArgException& e) {
        std::cerr << "MirlCapture: " << e.error() << " (" << e.argId() << "); see --help\n";
        return 2;
    }
    forms::Application app(argc, argv);
    QApplication::setApplicationName("MirlCapture");
    ui::setService(std::make_shared<ui::QtMessageService>());
    thread::qt::EventLoopJoin join;
    try {
        const std::filesystem::path folder = programFolder();
        capture::SetProgramFolder(folder);
        int status = 0;
        {
            capture::mainforms::frmMoldedMain window({folder, project});
            if (!window.model().Form_Load())
                return 1;
            if (const QScreen* screen = QGuiApplication::primaryScreen())
                window.setGeometry(screen->availableGeometry());
            window.showMaximized();
            status = QApplication::exec();
            forms::Forms::unloadAll(forms::UnloadMode::AppWindows);
        }
        capture::ReleaseControllers();
        return status;
    } catch (const std::exception& e) {
        std::cerr << "MirlCapture: " << e.what() << "\n";
        return 1;
    }
}
