// The start of a program with windows, as the suite's programs share it: the application object,
// the line that a bad command line gives, the line of an error that ends the program, the project
// database a program's command line may name, and the main window on the whole screen.
#pragma once

#include "platform/forms/Application.h"

#include <filesystem>
#include <functional>
#include <string>

class QWidget;

namespace program {

// The application of a program with windows: a forms::Application under the program's name whose
// message boxes are Qt's (ui::QtMessageService).
class WindowedApplication : public forms::Application {
public:
    // argc must outlive the application, as QApplication asks.
    WindowedApplication(int& argc, char** argv, const char* name);
};

// Runs the program called name. read() reads the command line; a TCLAP::ArgException from it ends
// the program with code 2 and "<name>: <error> (<argument>); see --help" on standard error. Then,
// with the program's WindowedApplication made, run() shows its windows and gives the exit code;
// an error that escapes it ends the program with code 1 and "<name>: <what>".
int runWindowed(int& argc, char** argv, const char* name, const std::function<void()>& read,
                const std::function<int()>& run);

// The project database a command line names, optionally: its words joined by single blanks, so
// that a name with blanks may stand unquoted; the empty text for none. about is the --help text.
// Throws TCLAP::ArgException.
std::string projectArgument(int argc, char** argv, const std::string& about);

// The main of a program that opens a project database: gets the program folder (the
// executable's) and the database its command line names, gives the exit code.
using ProjectRun =
    std::function<int(const std::filesystem::path& folder, const std::string& project)>;

// runWindowed for a program that opens the project database its command line names
// (projectArgument).
int runProjectProgram(int& argc, char** argv, const char* name, const std::string& about,
                      const ProjectRun& run);

// Shows a main window maximised, over the whole available screen also where no window manager
// maximises it.
void showOnWholeScreen(QWidget& window);

} // namespace program
