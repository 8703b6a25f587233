// MirlDosImport, the import of DOS-era data files (".MRS" multi-region files with their ".REG"
// region files, ".DPR" depth profiles) into project databases.
//   MirlDosImport [<folder>]
// The tree opens at the folder given, else at "Esc" in the home folder where there is one, else at
// the home folder. The reduction server, the serialization library and the viewer library must be
// registered (./run does it).
#include "dosimport/MainForm.h"
#include "platform/program/ProgramCommandLine.h"

#include <QApplication>
#include <QDir>
#include <tclap/CmdLine.h>

namespace {

QString startFolder(int argc, char** argv) {
    TCLAP::CmdLine cmd("Imports DOS-era data files (.MRS, .REG, .DPR) into project databases.", ' ',
                       "1.0");
    TCLAP::UnlabeledValueArg<std::string> folder("folder", "the folder the tree opens at", false,
                                                 "", "folder", cmd);
    cmd.parse(argc, argv);
    if (!folder.getValue().empty())
        return QString::fromStdString(folder.getValue());
    const QDir esc(QDir::home().filePath("Esc"));
    return esc.exists() ? esc.path() : QDir::homePath();
}

} // namespace

int main(int argc, char** argv) {
    QString folder;
    return program::runWindowed(
        argc, argv, "MirlDosImport", [&] { folder = startFolder(argc, argv); },
        [&] {
            dosimport::MainForm window(folder);
            window.show();
            return QApplication::exec();
        });
}
