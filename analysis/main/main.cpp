// MirlAnalysis, the analysis program: its main window on the project database its command line
// names (or on none).
//   MirlAnalysis [<project database>]
// The program folder (the executable's) holds the workgroup file, the program database and the
// templates; the servers it creates must be registered (./run does both).
#include "analysis/main/frmOmnira.h"
#include "platform/forms/Application.h"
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
    TCLAP::CmdLine cmd("The analysis program: the project tree, the spectrum view, the document "
                       "panel and the composition table on a project database.",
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
        std::cerr << "MirlAnalysis: " << e.error() << " (" << e.argId() << "); see --help\n";
        return 2;
    }
    forms::Application app(argc, argv);
    QApplication::setApplicationName("MirlAnalysis");
    ui::setService(std::make_shared<ui::QtMessageService>());
    try {
        const auto window = frmOmnira::Open({programFolder(), project});
        if (!window)
            return 1;
        // The whole screen also where no window manager maximises it.
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            window->setGeometry(screen->availableGeometry());
        window->showMaximized();
        return QApplication::exec();
    } catch (const std::exception& e) {
        std::cerr << "MirlAnalysis: " << e.what() << "\n";
        return 1;
    }
}
