// The project database side of the capture program's main window, in one include. The API:
//   ProjectWindowHost      what these classes ask of MoldedMain (caption, RemoteDB, DefaultDataDir,
//                          recent tools, "LoadNewScript"/"Init", put-away steps, backup form,
//                          close)
//   ProjectDatabase        LoadProject, CurrentProject, ProjectDb, CompactInPlace, RecentProjects,
//                          RefreshRecentMenu, DeleteSavedExperiment, CleanObsoleteRows, Close
//   ProjectTree            FillList, SetTreeProject, ClearProjectView, ChooseView, and the user's
//                          acts (NodeClick, AfterLabelEdit, KeyDown, MouseDown, DragOver, DragDrop)
//   ProjectCommands        Open, OpenRecent(id), Close, NewDatabase, RequestCompaction,
//   RequestBackup RecoveryRestore        RestoreInterruptedAcquisition(programFolder) at start-up,
//   before the window forms/ProjectTreeWidget the Qt view of a ProjectTree with the two view
//   options
// MoldedMain makes one ProjectDatabase (with its program database and folder), one ProjectTree on
// it and one ProjectCommands on both, and forwards its own members of the same names to them.
#pragma once

#include "capture/project/ProjectCommands.h"
#include "capture/project/ProjectDatabase.h"
#include "capture/project/ProjectHost.h"
#include "capture/project/ProjectTree.h"
#include "capture/project/RecoveryRestore.h"
