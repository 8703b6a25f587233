/*
 * Turns a clicked tool's name into calls on the host window, the recipe script or the analysis
 * hand-over. Dispatch finds the name in the table and passes the table's own spelling to
 * runCommand, which branches on it and leaves the longer commands to the private helpers.
 * Exceptions that leave runCommand end in a message box in Dispatch, so helpers throw or let host
 * errors pass through. The dispatcher keeps no state between clicks: open project, selected tab,
 * loaded panels and scan list visibility are asked of the host each time.
 */
#include "capture/commands/CommandDispatcher.h"

#include "capture/globals/RunState.h"
#include "capture/recipe/VezoScript.h"
#include "capture/schema/CaptureDatabases.h"
#include "platform/com/CaseInsensitive.h"
#include "platform/com/Error.h"
#include "platform/dao/Database.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Error.h"

#include <array>
#include <exception>
#include <functional>

namespace capture::commands {

namespace {

// The command names in the order the dispatcher tests them.
constexpr std::array CommandNames{
    "mnuExport",  "mnuSignature", "mnuSetup",    "mnuScofield",  "mnuBackup",     "mnuPref",
    "mnuCompact", "mnuRegister",  "mnuScanList", "mnuNewDB",     "printsetup",    "printpreview",
    "MMExit",     "close",        "FMOpen",      "Mnu1",         "Mnu2",          "Mnu3",
    "Mnu4",       "Mnu5",         "mnuSViewer",  "Newrecipe",    "GetRemote",     "saveas",
    "save",       "toolsave",     "mnuAQuick",   "mnuMotionPnl", "mnuVezoCntPnl", "mnuBigDisp",
    "MnuRevNbr"};

bool same(const std::string& a, const char* b) {
    return com::equalsNoCase(a, b);
}

// The standard text of a failure: the run time's text for its number; a failure without a
// number keeps its own text.
std::string standardText(const std::exception& error) {
    // The typed errors are tested first because what() is only the fallback for exceptions that
    // carry no number.
    if (const auto* vbError = dynamic_cast<const vb::Error*>(&error))
        return vb::errorText(vbError->number());
    if (const auto* comError = dynamic_cast<const com::Error*>(&error))
        return vb::errorText(comError->number());
    return error.what();
}

} // namespace

CommandDispatcher::CommandDispatcher(CommandHost& host, AnalysisHandOver& analysis)
    : m_host(host), m_analysis(analysis) {}

bool CommandDispatcher::Dispatch(const Tool& tool) {
    for (const char* command : CommandNames) {
        if (!same(tool.name, command))
            continue;
        // This command stays outside the try block below, and the result of Run is not used:
        // whether a window was raised, a program started or neither, the click counts as handled.
        if (same(tool.name, "mnuSViewer")) { // failures ignored, not reported
            m_analysis.Run(m_host.CurrentProjectPath());
            return true;
        }
        try {
            // Passing the table entry rather than tool.name is what allows the exact comparisons
            // in runCommand: a tool named "MNUEXPORT" arrives there as "mnuExport".
            runCommand(command, tool);
        } catch (const std::exception& error) {
            MessageBox(CommandErrorStart + standardText(error) + CommandErrorEnd, "", MB_OK);
        }
        // True means that the name was recognised, also when the command was refused or failed.
        return true;
    }
    return false;
}

void CommandDispatcher::runCommand(const std::string& command, const Tool& tool) {
    const auto is = [&](const char* name) { return command == name; };
    if (is("mnuExport")) {
        m_host.ShowExportForm();
        m_host.ReinitializeSpectrometerSilently();
    } else if (is("mnuSignature")) {
        m_host.ShowSignatureForm();
    } else if (is("mnuSetup")) {
        m_host.RunSetupModule();
    } else if (is("mnuScofield")) {
        m_host.EditScofield();
    } else if (is("mnuBackup")) {
        m_host.RequestBackup();
    } else if (is("mnuPref")) {
        m_host.ShowConfigurationEditor();
    } else if (is("mnuCompact")) {
        m_host.RequestCompaction();
    } else if (is("mnuRegister")) {
        if (MessageBox(RegistryDefaultsQuestion, "", MB_YESNO | MB_ICONSTOP) == IDYES)
            m_host.WriteConfigurationDefaults();
    } else if (is("mnuScanList")) {
        toggleScanList(tool.name);
    } else if (is("mnuNewDB")) {
        m_host.NewProjectDatabase();
    } else if (is("printsetup")) {
        m_host.ShowPrinterSetup();
    } else if (is("printpreview")) {
        m_host.PrintRecipeGrid(m_host.Script().GetCurrentScriptName());
    } else if (is("MMExit")) {
        m_host.CloseMainWindow();
    } else if (is("close")) {
        m_host.CloseProjectDatabase();
    } else if (is("FMOpen")) {
        // Takes Mnu1 to Mnu5 in one branch: four characters starting with a capital "Mnu".
        // "MnuRevNbr" shares the start but has nine characters, so it goes on to its own branch.
        // The recent project is chosen by the tool's identifier, not by the digit in its name.
        m_host.OpenProjectDatabase();
    } else if (command.rfind("Mnu", 0) == 0 && command.size() == 4) {
        m_host.ReopenRecent(tool.identifier);
    } else if (is("Newrecipe")) {
        if (!m_host.ProjectTreeHasRowSet()) {
            MessageBox(NoProjectOpen, "", MB_OK);
            return;
        }
        m_host.AddNewRecipe();
    } else if (is("GetRemote")) {
        if (!m_host.ProjectTreeHasRowSet()) {
            MessageBox(NoProjectOpen, "", MB_OK);
            return;
        }
        // The inner try keeps these failures from reaching Dispatch, which would show the command
        // error message.
        try {
            m_host.ShowImportDialog();
        } catch (const std::exception&) { // errors while the dialog loads are ignored
        }
    } else if (is("saveas")) {
        saveAs();
    } else if (is("save") || is("toolsave")) {
        save();
    } else if (is("mnuAQuick")) {
        quickRecipe();
    } else if (is("mnuMotionPnl")) {
        togglePanel(tool.name, "frmMotion", false);
    } else if (is("mnuVezoCntPnl")) {
        togglePanel(tool.name, "frmVezoControlPnl", true);
    } else if (is("mnuBigDisp")) {
        togglePanel(tool.name, "BigDisplay", false);
    } else if (is("MnuRevNbr")) {
        m_host.ShowAboutBox();
    }
}

// Unlike save, this accepts the Quick kind, which is the way the refusal text there points the
// user to.
void CommandDispatcher::saveAs() {
    const std::string kind = recipe::KindOfTab(m_host.SelectedScriptTab());
    m_host.Script().SaveSciptTypeAs(kind);
    lastRunFollowUp(kind);
}

void CommandDispatcher::save() {
    const std::string kind = recipe::KindOfTab(m_host.SelectedScriptTab());
    if (kind == "Quick") {
        MessageBox(NoQuickSave, "", MB_OK);
        return;
    }
    m_host.Script().savelastScript(kind);
    lastRunFollowUp(kind);
}

// Saving the last run's recipe can change the same recipe shown as Normal. The Normal grid is
// refreshed only when database, project and name all agree, ignoring case; the fourth value each
// call fills in takes no part in the comparison. Other kinds return at once.
void CommandDispatcher::lastRunFollowUp(const std::string& kind) {
    if (kind != "Last Run")
        return;
    recipe::VezoScript& script = m_host.Script();
    std::string lastDb, lastProject, lastName, lastNormal;
    script.GetLastRunScripDetails(lastDb, lastProject, lastName, lastNormal);
    std::string db, project, name, normal;
    script.GetNormalScripDetails(db, project, name, normal);
    if (com::equalsNoCase(lastDb, db) && com::equalsNoCase(lastProject, project) &&
        com::equalsNoCase(lastName, name))
        script.RefreshType("Normal");
}

// Needs an open project: without one it throws before anything is loaded or closed, and Dispatch
// reports the error. Otherwise the quick recipe is loaded from the program folder's database and
// marked dirty, and only then is the current document closed and a new one made in the open
// project.
void CommandDispatcher::quickRecipe() {
    const std::shared_ptr<dao::Database> project = m_host.ProjectDb();
    if (!project)
        throw vb::Error(vb::errObjectNotSet);
    recipe::VezoScript& script = m_host.Script();
    script.LoadScript((m_host.ProgramFolder() / schema::QuickDatabaseName).string(),
                      schema::QuickCategory, "Quick spectrum", true, project->Name());
    script.MarkLastScriptDirty();
    m_host.CloseDocument();
    // Asked after CloseDocument, so this is whatever name the document control still holds then;
    // an empty one is replaced.
    std::string category = m_host.DocumentProjectName();
    if (category.empty())
        category = "A Quickie";
    m_host.NewDocument(m_host.CurrentProjectPath(), category, "A Temp", "Temporary Experiment");
}

void CommandDispatcher::togglePanel(const std::string& tool, const std::string& form,
                                    bool refuseWhileScanning) {
    // Read before the refusal, since it picks the wording as well as the direction of the toggle:
    // a loaded panel gets the close text, an unloaded one the open text. A refusal leaves both
    // panel and check mark as they were.
    const bool loaded = m_host.IsFormLoaded(form);
    if (refuseWhileScanning && runState().ScanningFlag) {
        MessageBox(loaded ? ControlPanelCloseRefusal : ControlPanelOpenRefusal, "", MB_OK);
        return;
    }
    if (!loaded) {
        // The check mark follows the panel call, so a panel that throws while loading does not
        // leave its tool checked.
        m_host.ShowPanel(form);
        m_host.SetToolChecked(tool, true);
    } else {
        m_host.UnloadPanel(form);
        m_host.SetToolChecked(tool, false);
    }
}

void CommandDispatcher::toggleScanList(const std::string& tool) {
    // The old state is read once, before it changes, so that list and check mark both get its
    // opposite: a visible list is hidden and its tool unchecked. The layout comes last because it
    // depends on the new visibility.
    const bool visible = m_host.ScanListVisible();
    m_host.SetScanListVisible(!visible);
    m_host.SetToolChecked(tool, !visible);
    m_host.RecomputeLayout();
}

} // namespace capture::commands
