// What the capture program's libraries ask of its main window (MoldedMain): the current project
// database and its path, loading a project and refilling the project tree, the tree's selection
// and enabled state, the recipe view options, the run's public variables and the placement of
// the recipe grid. The main window implements it; until one is installed (SetMainWindowHost),
// and in tests that need none, the members do nothing and report no project. One host per
// process, used on the user-interface thread.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace dao {
class Database;
}

namespace capture {

class MainWindowHost {
public:
    virtual ~MainWindowHost() = default;

    // --- the current project (MoldedMain.LoadProject, CurrentProject, ProjectDb, FillList)
    // Makes the database at path the current project database; reports its own failures.
    virtual void LoadProject(const std::string& path) {}
    // The path of the open project database; empty when none is open.
    virtual std::string CurrentProject() const { return {}; }
    // The open project database (the administrative workspace's), null when none is open.
    virtual std::shared_ptr<dao::Database> ProjectDb() const { return nullptr; }
    // Rebuilds the project and recipe tree from the current project database.
    virtual void FillList() {}

    // --- the project tree (TreeView1) and the view options (RecipeView)
    // The "project name" of the project selected in the tree (an experiment's parent when an
    // experiment is selected); none when nothing is selected.
    virtual std::optional<std::string> SelectedProjectName() const { return std::nullopt; }
    virtual void SetTreeEnabled(bool enabled) {}
    virtual int32_t TreeNodeCount() const { return 0; }
    virtual void SelectFirstTreeNode() {}
    // Whether the tree shows experiments (RecipeView(1)) rather than recipes.
    virtual bool ExperimentViewChosen() const { return false; }
    // Chooses the recipe view (RecipeView(0)).
    virtual void ChooseRecipeView() {}

    // --- the run (public variables of the main window and its spectrum view pgraph1)
    virtual std::string ExperimentStyle() const { return {}; }
    virtual void SetTotalDwell(double seconds) {}
    virtual void SetNscans(const com::Variant& scans) {}
    virtual void SetNscansFncTis(bool fromTime) {}
    virtual void SetAdjEtchSec(double seconds) {}
    // pgraph1.ScriptLineNumber: the recipe line of the spectrum being acquired (Empty: none).
    virtual com::Variant ScriptLineNumber() const { return {}; }
    // pgraph1.IsScanned: whether that spectrum is scanned.
    virtual bool IsScanned() const { return false; }

    // --- windows around the recipe grid
    // avoidsetfocus: while true the main window leaves the keyboard focus where it is.
    virtual void SetAvoidSetFocus(bool avoid) {}
    // Opens (true) or closes the motion panel when it is not in that state already.
    virtual void ShowMotionControlPnl(bool show) {}
    // The main window's Left and Top and the recipe grid's within it, in twips.
    virtual int32_t Left() const { return 0; }
    virtual int32_t Top() const { return 0; }
    virtual int32_t GridLeft() const { return 0; }
    virtual int32_t GridTop() const { return 0; }

    // Closes the main window, which ends the program (the backup request).
    virtual void CloseMainWindow() {}

    // --- the menu bar (ActiveBar1): a tool found by its name gets or loses its check mark
    virtual void SetToolChecked(const std::string& tool, bool checked) {}
    // MoldedMain.spectrometer: the run's controller, null while none is held.
    virtual com::ComPtr<IDispatch> Spectrometer() const { return nullptr; }
};

// The process's host: the one installed last, else one that does nothing.
MainWindowHost& mainWindow();
// Installs a host (null: none) and returns the one it replaces; the caller keeps it alive while
// it is installed.
MainWindowHost* SetMainWindowHost(MainWindowHost* host);

} // namespace capture
