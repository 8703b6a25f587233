// MirlCapture, the capture program: its main window on the instrument that this user's
// configuration names, on the project database its command line names (or on none).
//   MirlCapture [<project database>]
// The program folder (the executable's) holds the workgroup file, the program database and the
// templates; the servers it creates must be registered (the launcher and ./run capture do both).
#include "capture/globals/GGlobals.h"
#include "capture/globals/ProgramFolder.h"
#include "capture/main/forms/frmMoldedMain.h"
#include "platform/forms/Forms.h"
#include "platform/program/ProgramCommandLine.h"
#include "platform/thread/qt/QtEventLoop.h"

#include <QApplication>
#include <filesystem>
#include <string>

namespace {

int runCapture(const std::filesystem::path& folder, const std::string& project) {
    const thread::qt::EventLoopJoin join;
    capture::SetProgramFolder(folder);
    int status = 0;
    if (!capture::main::MoldedMain::CheckProgramDatabase(folder))
        return 1;
    {
        capture::mainforms::frmMoldedMain window({folder, project});
        // Shown as soon as nothing can refuse the start any more; the spectrometer is then made
        // idle under the window's eyes.
        if (!window.model().LoadUntilShown())
            return 1;
        program::showOnWholeScreen(window);
        window.model().LoadInstrument();
        status = QApplication::exec();
        forms::Forms::unloadAll(forms::UnloadMode::AppWindows);
    }
    capture::ReleaseControllers();
    return status;
}

} // namespace

int main(int argc, char** argv) {
    return program::runProjectProgram(
        argc, argv, "MirlCapture",
        "The capture program: recipes, runs and their spectra on the instrument.", runCapture);
}
