#include "platform/program/ProgramStart.h"

#include "platform/uiqt/QtMessageService.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <exception>
#include <iostream>
#include <memory>
#include <tclap/CmdLine.h>

namespace program {

namespace {

std::filesystem::path executableFolder() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

} // namespace

WindowedApplication::WindowedApplication(int& argc, char** argv, const char* name)
    : forms::Application(argc, argv) {
    setApplicationName(name);
    ui::setService(std::make_shared<ui::QtMessageService>());
}

int runWindowed(int& argc, char** argv, const char* name, const std::function<void()>& read,
                const std::function<int()>& run) {
    try {
        read();
    } catch (const TCLAP::ArgException& e) {
        std::cerr << name << ": " << e.error() << " (" << e.argId() << "); see --help\n";
        return 2;
    }
    const WindowedApplication app(argc, argv, name);
    try {
        return run();
    } catch (const std::exception& e) {
        std::cerr << name << ": " << e.what() << "\n";
        return 1;
    }
}

std::string projectArgument(int argc, char** argv, const std::string& about) {
    TCLAP::CmdLine cmd(about, ' ', "1.0");
    TCLAP::UnlabeledMultiArg<std::string> words(
        "project", "the project database to open; its words are taken whole", false, "file", cmd);
    cmd.parse(argc, argv);
    std::string project;
    for (const std::string& word : words.getValue())
        project += (project.empty() ? "" : " ") + word;
    return project;
}

int runProjectProgram(int& argc, char** argv, const char* name, const std::string& about,
                      const ProjectRun& run) {
    std::string project;
    return runWindowed(
        argc, argv, name, [&] { project = projectArgument(argc, argv, about); },
        [&] { return run(executableFolder(), project); });
}

void showOnWholeScreen(QWidget& window) {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window.setGeometry(screen->availableGeometry());
    window.showMaximized();
}

} // namespace program
