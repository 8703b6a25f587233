// What the project database side of the capture program asks of its main window: the caption,
// the recipe object's and the document control's hold on the project, the File menu's recent
// projects, the state engine's events, the recipe editor's put-away steps and the windows of the
// backup request. The main window implements it; every hook of the window is pure, so that a
// window lacking one does not build (only RunActive reads the program's run state by default).
// User-interface thread only.
#pragma once

#include "platform/com/Variant.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dao {
class Database;
}

namespace capture::project {

// One entry of the most-recent list: its number ("nbrsort", the tool's identifier; larger for a
// newer entry) and the project database's path ("ProjectName", the tool's caption).
struct RecentProject {
    int32_t id = 0;
    std::string path;
    bool operator==(const RecentProject&) const = default;
};

class ProjectWindowHost {
public:
    virtual ~ProjectWindowHost() = default;

    // --- what follows the open project
    // The window caption ("Vezo Capture (<path>)", or "Vezo Capture" when none is open).
    virtual void SetCaption(const std::string& caption) = 0;
    // VezoScript.RemoteDB: the recipe object's project database; null when none is open.
    virtual void SetRecipeDatabase(const std::shared_ptr<dao::Database>& db) = 0;
    // DocCtl1.DefaultDataDir: the document control's project path; empty when none is open.
    virtual void SetDocumentDataDir(const std::string& path) = 0;
    // The File menu's recent-project tools "Mnu1", "Mnu2", ... in this order (newest first,
    // the first set apart), replacing those shown before.
    virtual void SetRecentProjects(const std::vector<RecentProject>& entries) = 0;

    // --- the state engine (MoldedMain's engine; Parts of the main window)
    // "LoadNewScript" with the project database's path, the category (or project) and the recipe
    // (or saved experiment; Null for a category without recipes) and whether the Experiment view
    // is shown.
    virtual void LoadNewScript(const std::string& dbPath, const com::Variant& category,
                               const com::Variant& recipe, bool experimentView) = 0;
    // "Init" with no arguments.
    virtual void StateInit() = 0;

    // --- putting the current work away before another project is opened or this one closed
    // VezoScript.SavedirtyScript("Normal"): false when the operator cancelled or saving failed.
    virtual bool SaveDirtyNormalRecipe() = 0;
    // VezoScript.ScriptCnt.
    virtual int32_t RecipeCount() = 0;
    // VezoScript.clearLocalScripts.
    virtual void DiscardLocalRecipes() = 0;
    // pgraph1.SaveCDocINPlace, then DocCtl1.CloseDoc.
    virtual void SaveDocumentInPlace() = 0;
    virtual void CloseDocument() = 0;
    // Whether a run (RunInProgress), an etch or an accumulation holds the instrument; the
    // project commands refuse meanwhile. The default reads the program's run state.
    virtual bool RunActive() const;

    // --- the recipe editor beside the tree
    // Empties ExperimentName, ExperimentDesc, TopToBotTm and CurToEndTm.
    virtual void ClearRecipeFields() = 0;
    // A recipe of the open project database was renamed in the tree; the editor follows when it
    // shows that recipe.
    virtual void RecipeRenamed(const std::string& dbPath, const std::string& category,
                               const std::string& oldName, const std::string& newName) = 0;
    // A category of the open project database was renamed in the tree.
    virtual void CategoryRenamed(const std::string& dbPath, const std::string& oldCategory,
                                 const std::string& newCategory) = 0;
    // Gives the tree the keyboard focus.
    virtual void FocusTree() = 0;

    // --- the end of the program after a compaction or backup request
    // frmBackup ("Backup the current database."), modal, owned by the main window.
    virtual void ShowBackupForm(const std::string& currentProject) = 0;
    // Unloads the main window (its close checks may refuse).
    virtual void CloseMainWindow() = 0;
};

} // namespace capture::project
