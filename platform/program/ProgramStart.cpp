#include "platform/program/ProgramStart.h"

#include "platform/uiqt/QtMessageService.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <exception>
#include <iostream>
#include <memory>

namespace program {

WindowedApplication::WindowedApplication(int& argc, char** argv, const char* name)
    : forms::Application(argc, argv) {
    setApplicationName(name);
    ui::setService(std::make_shared<ui::QtMessageService>());
}

int runWindowedApplication(int& argc, char** argv, const char* name,
                           const std::function<int()>& run) {
    const WindowedApplication app(argc, argv, name);
    try {
        return run();
    } catch (const std::exception& e) {
        std::cerr << name << ": " << e.what() << "\n";
        return 1;
    }
}

std::filesystem::path executableFolder() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

void showOnWholeScreen(QWidget& window) {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window.setGeometry(screen->availableGeometry());
    window.showMaximized();
}

} // namespace program
