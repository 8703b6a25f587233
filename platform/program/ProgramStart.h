// The start of a program with windows, as the suite's programs share it: the application object,
// the line of an error that ends the program and the main window on the whole screen. The command
// line's part is ProgramCommandLine.h.
#pragma once

#include "platform/forms/Application.h"

#include <filesystem>
#include <functional>

class QWidget;

namespace program {

// The application of a program with windows: a forms::Application under the program's name whose
// message boxes are Qt's (ui::QtMessageService).
class WindowedApplication : public forms::Application {
public:
    // argc must outlive the application, as QApplication asks.
    WindowedApplication(int& argc, char** argv, const char* name);
};

// Runs the program called name: with its WindowedApplication made, run() shows its windows and
// gives the exit code; an error that escapes it ends the program with code 1 and "<name>: <what>"
// on standard error.
int runWindowedApplication(int& argc, char** argv, const char* name,
                           const std::function<int()>& run);

// The program folder: the running executable's.
std::filesystem::path executableFolder();

// Shows a main window maximised, over the whole available screen also where no window manager
// maximises it.
void showOnWholeScreen(QWidget& window);

// Shows a main window as showOnWholeScreen does, and runs rest() once from the event loop after the
// window is on the screen: after its first exposure has been drawn, or after two seconds where
// no exposure comes (a window manager that keeps it hidden). For the part of a start-up that may
// run under the window the user already sees.
void showOnWholeScreenThen(QWidget& window, std::function<void()> rest);

} // namespace program
