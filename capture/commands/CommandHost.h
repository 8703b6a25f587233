// What the menu and tool commands (CommandDispatcher.h) ask of the capture program's main window.
//
// For the main window (MoldedMain): implement every member below and hand the host to a
// capture::commands::CommandDispatcher; call its Dispatch(tool) from the bar's click handler
// (ActiveBar1) with the clicked tool's name and, for the tools Mnu1 to Mnu5, its identifier (the
// nbrsort of its most-recent row), and from ShowMotionControlPnl with {"mnuMotionPnl"}. The
// dispatcher compares the names without regard to case, runs the command's rules (refusals,
// recipe kinds, the Last Run follow-up, the panel toggles, the hand-over to the analysis program,
// the command error message) and reaches the window only through these members. Project-database
// commands of their own room (open, reopen, close, new, backup, compaction) are passed on as they
// are: implement them with the project room's code. A member may raise: the dispatcher shows the
// command error message (or ignores the failure where the command says so). Everything runs on
// the user-interface thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace dao {
class Database;
}

namespace capture::recipe {
class VezoScript;
}

namespace capture::commands {

class CommandHost {
public:
    virtual ~CommandHost() = default;

    // --- state of the window
    // CurrentProjectPath: the open project database, empty when none is open.
    virtual std::string CurrentProjectPath() const = 0;
    // ProjectDb: the open project database, null when none is open.
    virtual std::shared_ptr<dao::Database> ProjectDb() const = 0;
    // Whether the tree's data control (ProjectsDB) holds a row set (a project database is open).
    virtual bool ProjectTreeHasRowSet() const = 0;
    // ScriptObj, the recipe object bound to the window's grid.
    virtual recipe::VezoScript& Script() = 0;
    // The index of ScriptTab's selected tab, from 1 (1 Normal, 2 Last Run, 3 Quick).
    virtual int32_t SelectedScriptTab() const = 0;
    // The program's own folder (aquick.mdb, MirlAnalysis).
    virtual std::filesystem::path ProgramFolder() const = 0;
    // Sets or clears the check mark of a tool of the bar, found by its name.
    virtual void SetToolChecked(const std::string& tool, bool checked) = 0;

    // --- commands that open forms of other rooms
    // mnuExport: frmExp, modeless and without owner, given the viewer's current document
    // (pgraph1.cdoc) and the document control's ProjectName, Expname and ExpDesc.
    virtual void ShowExportForm() = 0;
    // After the export: ISpectrometerController.InitializeSpectrometer(Silent True) on the
    // window's spectrometer variable when it holds a controller; nothing otherwise.
    virtual void ReinitializeSpectrometerSilently() = 0;
    // mnuSignature: frmSignature modeless, owned by the window, its gsc set to pgraph1.
    virtual void ShowSignatureForm() = 0;
    // mnuSetup: a SpectrometerController into the window's spectrometer variable when it is
    // empty (its events wired to the window), then ISetupModule.Execute with it (modal).
    virtual void RunSetupModule() = 0;
    // mnuScofield: pgraph1.EditScofield.
    virtual void EditScofield() = 0;
    // mnuPref: the configuration editor frmRegistry, modeless, owned by the window.
    virtual void ShowConfigurationEditor() = 0;
    // mnuRegister after Yes: a SpectrometerConfigurator's ReadFromRegistry then WriteToRegistry.
    virtual void WriteConfigurationDefaults() = 0;
    // mnuScanList: the document control DocCtl1 shown or hidden; the layout is recomputed after.
    virtual bool ScanListVisible() const = 0;
    virtual void SetScanListVisible(bool visible) = 0;
    virtual void RecomputeLayout() = 0;
    // printsetup: ComDlg1's printer set-up dialog.
    virtual void ShowPrinterSetup() = 0;
    // printpreview: prints the recipe grid Xscript under that name.
    virtual void PrintRecipeGrid(const std::string& name) = 0;
    // MMExit: unloads the main window (its close checks decide).
    virtual void CloseMainWindow() = 0;
    // GetRemote: ImportDlg, modeless, owned by the window.
    virtual void ShowImportDialog() = 0;
    // Newrecipe: the recipe room's NewRecipe (capture/recipe/RecipeDialogs.h) with the window's
    // frmNewRecipe; true when a recipe was added.
    virtual bool AddNewRecipe() = 0;
    // MnuRevNbr: the about box frmHelpInfo, modeless, owned by the window.
    virtual void ShowAboutBox() = 0;

    // --- the document control (mnuAQuick)
    virtual std::string DocumentProjectName() const = 0; // DocCtl1.ProjectName
    virtual void CloseDocument() = 0;                    // DocCtl1.CloseDoc
    virtual void NewDocument(const std::string& database, const std::string& project,
                             const std::string& experiment, const std::string& comment) = 0;

    // --- the three panels: "frmMotion", "frmVezoControlPnl", "BigDisplay"
    virtual bool IsFormLoaded(const std::string& form) const = 0;
    // Loads the form and shows it modeless, owned by the window.
    virtual void ShowPanel(const std::string& form) = 0;
    // Hides and unloads the form.
    virtual void UnloadPanel(const std::string& form) = 0;

    // --- the project-database commands of the project room, passed on as they are
    virtual void OpenProjectDatabase() = 0;            // FMOpen
    virtual void ReopenRecent(int32_t identifier) = 0; // Mnu1 to Mnu5: the tool's nbrsort
    virtual void CloseProjectDatabase() = 0;           // close
    virtual void NewProjectDatabase() = 0;             // mnuNewDB
    virtual void RequestBackup() = 0;                  // mnuBackup
    virtual void RequestCompaction() = 0;              // mnuCompact
};

} // namespace capture::commands
