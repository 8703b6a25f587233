// MirlAnalysis, the analysis program: its main window on the project database its command line
// names (or on none).
//   MirlAnalysis [<project database>]
// The program folder (the executable's) holds the workgroup file, the program database and the
// templates; the servers it creates must be registered (./run does both).
#include "analysis/main/frmOmnira.h"
#include "platform/program/ProgramCommandLine.h"

#include <QApplication>
#include <filesystem>
#include <string>

namespace {

int runAnalysis(const std::filesystem::path& folder, const std::string& project) {
    const auto window = frmOmnira::Open({folder, project});
    if (!window)
        return 1;
    // Shown once nothing but its hosted controls can refuse the start; they and the project come
    // under the window the user already sees.
    program::showOnWholeScreenThen(*window, [&window] {
        if (!window->LoadShown())
            QApplication::exit(1);
    });
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    return program::runProjectProgram(argc, argv, "MirlAnalysis",
                                      "The analysis program: the project tree, the spectrum view, "
                                      "the document panel and the composition table on a project "
                                      "database.",
                                      runAnalysis);
}
