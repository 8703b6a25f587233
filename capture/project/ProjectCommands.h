// The File menu's project database commands: open from a file dialog (FMOpen), reopen a recent
// project (Mnu1 to Mnu5), close (close), a new database from the template "VezoTemplate.mdb" of
// the program folder (mnuNewDB), and the compaction and backup requests that end the program
// (mnuCompact, mnuBackup). Each refuses while the position table is open or a run holds the
// instrument, and puts the current work away (a changed recipe asked about, the document saved
// and closed) before another project takes the place of the open one. A dialog left with Cancel
// creates and opens nothing. The command dispatcher calls these; their failures other than the
// refusals reach it (it shows the command error message).
#pragma once

#include "capture/project/ProjectDatabase.h"
#include "capture/project/ProjectTree.h"

#include <cstdint>

namespace capture::project {

// The position table form whose open window the commands refuse.
inline constexpr const char* PositionTableForm = "TblPosM";

class ProjectCommands {
public:
    ProjectCommands(ProjectWindowHost& host, ProjectDatabase& project, ProjectTree& tree);

    // FMOpen ("&Open").
    void Open();
    // Mnu1 to Mnu5: the recent-project tool with that identifier ("nbrsort") was chosen.
    void OpenRecent(int32_t id);
    // close ("&Close").
    void Close();
    // mnuNewDB ("New DataBase/Protocal").
    void NewDatabase();
    // mnuCompact ("Compact &Database"): the obsolete rows deleted, the request "Compact" written
    // and the main window closed, after the questions.
    void RequestCompaction();
    // mnuBackup ("Backup Database"): the obsolete rows deleted and frmBackup shown, after the
    // questions; the main window closed when the form has closed.
    void RequestBackup();

private:
    bool refusedForPositionTable(const char* text) const;
    bool refusedForRun() const;
    // The shared put-away steps; false when the operator cancelled the recipe question.
    bool putWorkAway(bool whenRecipesOnly);
    bool askShutDown(const char* what);

    ProjectWindowHost& m_host;
    ProjectDatabase& m_project;
    ProjectTree& m_tree;
};

} // namespace capture::project
