#include "capture/main/forms/MoldedMainCommands.h"

#include "VeltroCyUsbController/interfaces/VeltroController.h"
#include "analysis/dialogs/HelpInfoForm.h"
#include "analysis/export/frmExp.h"
#include "capture/globals/GGlobals.h"
#include "capture/globals/GlobalModule.h"
#include "capture/main/forms/frmMoldedMain.h"
#include "capture/maintenance/forms/MaintenanceForms.h"
#include "capture/panel/NoticeWindows.h"
#include "capture/panel/VezoControlPanel.h"
#include "capture/panel/forms/NoticeForms.h"
#include "capture/panel/forms/RegistryEditorForm.h"
#include "capture/panel/forms/SignatureForms.h"
#include "capture/panel/forms/VezoControlPanelForm.h"
#include "capture/recipe/RecipeDialogs.h"
#include "capture/recipe/forms/RecipePanel.h"
#include "capture/run/ExecutorSupport.h"
#include "capture/stage/forms/QtStageWindows.h"
#include "platform/com/Activation.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Error.h"
#include "platform/forms/ControlHost.h"
#include "platform/forms/Forms.h"
#include "platform/grid/qt/SpreadPrinter.h"

#include <QWidget>

namespace capture::mainforms {

using capture::run::support::same;

ui::ToolBarLayout MoldedMainBarLayout() {
    using namespace ui;
    const auto newChoices = [] {
        return dropDown("new", "&New", "Creates a new, blank file",
                        {button("Newrecipe", "New Recipe", "Create a new Recipe"),
                         button("mnuNewDb", "New DataBase/Protocal", "Create a new database.")});
    };
    std::vector<ToolLayout> file{
        newChoices(), button("FMOpen", "&Open", "Open an VEZO database"),
        button("mnuExport", "Export", "&Open Export dialog"),
        button("save", "&Save Recipe", "Saves current active file"),
        button("saveas", "Save &As - Recipe", "Saves current file with a new name"),
        button("GetRemote", "Get Categories/Recipies"),
        button("mnuCompact", "Compact &Database", "Compact and repair the database."),
        button("mnuBackup", "Backup Database", "Create a back up of the current Database"),
        button("printpreview", "Print Recipe", "Print preview current file"),
        // Three commands of the bar that stand on no band of their own: kept here, so that the
        // operator can reach them.
        button("printsetup", "Print Setup...", "Set up printer properties"),
        button("mnuAQuick", "A Quick", "Load the Aquick template"),
        button("MMExit", "E&xit", "Exit this application")};
    for (const char* name : {"Mnu1", "Mnu2", "Mnu3", "Mnu4", "Mnu5"}) {
        ToolLayout recent = button(name, "");
        recent.visible = false;
        file.push_back(recent);
    }
    return ToolBarLayout{{
        menuBand(
            "VezoMMenu", "VEZO Main",
            {dropDown("MMFile", "&File", "File Menu", file),
             dropDown(
                 "mnuView", "&View", "View",
                 {check("mnuBigDisp", "&Big Status Display",
                        "Show a Big display of count rate etc."),
                  button("mnuSViewer", "Data Analysis", "Goto Scan Analysis Application"),
                  check("mnuVezoCntPnl", "VEZO Control Pnl", "Use for quick capture of spectra."),
                  check("mnuMotionPnl", "&Motion Control Pnl"),
                  check("mnuLimitsMonitor", "Limits Monitor", "view states of Limits and Home"),
                  check("mnuScanList", "Scan List",
                        "Show the results of scans taken this session.")}),
             dropDown("mnuSettings", "Settings", "Controls certian system behaviors",
                      {button("mnuRegister", "Set System Registry Defaults",
                              "Set missing registry entries to their default values."),
                       button("mnuPref", "Capture &Settings", "Change the capture configuration."),
                       button("mnuScofield", "Edit Scofield Table", "Edit the scofield table."),
                       button("mnuSetup", "Set up VEZO"),
                       button("mnuSignature", "Create a new Signature file",
                              "Create new signature file.")}),
             dropDown("MmuHelp", "&Help", "",
                      {button("mnuRevNbr", "&About VEZO Mirl", "Information about the program ")}),
             button("MMExit", "E&xit", "Exit this application")}),
        band("ToolMain", "Tools",
             {newChoices(), button("FMOpen", "&Open", "Open an VEZO database"),
              button("close", "&Close", "Closes active file"),
              button("GetRemote", "Get Categories/Recipies"),
              button("toolsave", "&Save", "Save the currently displayed recipe."),
              button("mnuSViewer", "Data Analysis", "Goto Scan Analysis Application"),
              button("mnuVezoCntPnl", "VEZO Control Pnl", "Use for quick capture of spectra."),
              button("mnuBigDisp", "&Big Status Display", "Show a Big display of count rate etc."),
              button("mnuExport", "Export", "&Open Export dialog")}),
    }};
}

std::string MoldedMainCommands::CurrentProjectPath() const {
    return m_window.model().CurrentProject();
}

std::shared_ptr<dao::Database> MoldedMainCommands::ProjectDb() const {
    return m_window.model().ProjectDb();
}

bool MoldedMainCommands::ProjectTreeHasRowSet() const {
    const auto* project = m_window.model().projectDatabase();
    return project && project->IsOpen();
}

recipe::VezoScript& MoldedMainCommands::Script() {
    return m_window.model().ScriptObj();
}

int32_t MoldedMainCommands::SelectedScriptTab() const {
    const recipe::TabStrip* tab = m_window.model().ScriptObj().controls().ScriptTab;
    return tab ? tab->SelectedTab() : 1;
}

std::filesystem::path MoldedMainCommands::ProgramFolder() const {
    return m_window.model().ProgramFolder();
}

void MoldedMainCommands::SetToolChecked(const std::string& tool, bool checked) {
    m_window.SetToolChecked(tool, checked);
}

// The analysis program's export form, as that program runs it: the document panel's names and
// the view's document are read first, so that a failing control leaves no form behind.
void MoldedMainCommands::ShowExportForm() {
    const auto panel = m_window.DocumentControl();
    const std::string project = com::getProperty(panel.get(), "ProjectName").toString();
    const std::string experiment = com::getProperty(panel.get(), "Expname").toString();
    const std::string description = com::getProperty(panel.get(), "ExpDesc").toString();
    const auto doc =
        capture::run::support::objectOf(com::getProperty(m_window.ViewControl().get(), "cdoc"));
    const auto edoc = doc ? doc.query<IEDoc>() : com::ComPtr<IEDoc>();
    frmExp& form = forms::load<frmExp>();
    forms::showModeless(form);
    form.Parameters(edoc.get(), project, experiment, description);
}

void MoldedMainCommands::ReinitializeSpectrometerSilently() {
    if (const auto& controller = m_window.model().executor().spectrometer)
        com::check(controller->InitializeSpectrometer(VARIANT_TRUE));
}

void MoldedMainCommands::ShowSignatureForm() {
    capture::panelforms::ShowSignature(&m_window, m_window.ViewControl());
}

void MoldedMainCommands::RunSetupModule() {
    auto& executor = m_window.model().executor();
    if (!executor.spectrometer)
        executor.spectrometer =
            capture::CreateController(capture::SpectrometerProgId).query<ISpectrometerController>();
    const auto setup = com::createInstance<IDispatch>("VeltroSetup.SetupModule");
    com::callMethod(setup.get(), "Execute",
                    std::vector<com::Variant>{
                        com::Variant(static_cast<IUnknown*>(executor.spectrometer.get()))});
}

void MoldedMainCommands::EditScofield() {
    com::callMethod(m_window.ViewControl().get(), "EditScofield");
}

void MoldedMainCommands::ShowConfigurationEditor() {
    capture::panelforms::ShowRegistryEditor(&m_window);
}

void MoldedMainCommands::WriteConfigurationDefaults() {
    const auto configurator =
        com::createInstance<ISpectrometerConfigurator>("VeltroController.SpectrometerConfigurator");
    com::check(configurator->ReadFromRegistry());
    com::check(configurator->WriteToRegistry());
}

bool MoldedMainCommands::ScanListVisible() const {
    const QWidget* panel = m_window.controls().site("DocCtl1").widget();
    return panel && panel->isVisible();
}

void MoldedMainCommands::SetScanListVisible(bool visible) {
    if (QWidget* panel = m_window.controls().site("DocCtl1").widget())
        panel->setVisible(visible);
}

void MoldedMainCommands::ShowPrinterSetup() {
    m_window.ComDlg1().ShowSetup();
}

void MoldedMainCommands::PrintRecipeGrid(const std::string& name) {
    constexpr int recipeRowGridRows = 3; // a recipe row's captions, values and show flags
    m_window.ComDlg1().Preview(m_window.recipePanel().spread(), name, recipeRowGridRows);
}

void MoldedMainCommands::CloseMainWindow() {
    m_window.CloseWindow();
}

void MoldedMainCommands::ShowImportDialog() {
    auto& dialog = forms::load<capture::maintenanceforms::ImportDlg>();
    dialog.setParent(&m_window, dialog.windowFlags());
    if (dialog.FormLoad())
        forms::showModeless(dialog, &m_window);
}

bool MoldedMainCommands::AddNewRecipe() {
    capture::recipe::NewRecipeForm form;
    return capture::recipe::NewRecipe(form);
}

void MoldedMainCommands::ShowAboutBox() {
    // The analysis program's about box, filled with this program's version information.
    static const analysis::VersionInfo capture{"VEZO Capture 7",
                                               "Version 7.0.0, released 16 December 2026"};
    auto* form = dynamic_cast<analysisforms::frmHelpInfo*>(forms::Forms::find("frmHelpInfo"));
    if (!form)
        form = &forms::load<analysisforms::frmHelpInfo>();
    form->Fill(capture);
    forms::showModeless(*form, &m_window);
    form->raise();
}

std::string MoldedMainCommands::DocumentProjectName() const {
    return com::getProperty(m_window.DocumentControl().get(), "ProjectName").toString();
}

void MoldedMainCommands::CloseDocument() {
    com::callMethod(m_window.DocumentControl().get(), "CloseDoc");
}

void MoldedMainCommands::NewDocument(const std::string& database, const std::string& project,
                                     const std::string& experiment, const std::string& comment) {
    com::callMethod(m_window.DocumentControl().get(), "NewDoc",
                    std::vector<com::Variant>{com::Variant(database), com::Variant(project),
                                              com::Variant(experiment), com::Variant(comment)});
}

bool MoldedMainCommands::IsFormLoaded(const std::string& form) const {
    return GlobalModule::IsFormLoaded(form);
}

void MoldedMainCommands::ShowPanel(const std::string& form) {
    if (same(form, "frmMotion"))
        m_window.ShowMotionControlPnl(true);
    else if (same(form, "frmVezoControlPnl"))
        capture::panelforms::ShowControlPanel(&m_window);
    else if (same(form, "BigDisplay"))
        m_window.ShowBigDisplay();
}

void MoldedMainCommands::UnloadPanel(const std::string& form) {
    if (same(form, "frmMotion"))
        m_window.ShowMotionControlPnl(false);
    else if (same(form, "frmVezoControlPnl"))
        m_window.UnloadControlPanel();
    else if (same(form, "BigDisplay"))
        capture::panel::bigDisplay().Unload();
}

void MoldedMainCommands::OpenProjectDatabase() {
    if (auto* commands = m_window.model().projectCommands())
        commands->Open();
}

void MoldedMainCommands::ReopenRecent(int32_t identifier) {
    if (auto* commands = m_window.model().projectCommands())
        commands->OpenRecent(identifier);
}

void MoldedMainCommands::CloseProjectDatabase() {
    if (auto* commands = m_window.model().projectCommands())
        commands->Close();
}

void MoldedMainCommands::NewProjectDatabase() {
    if (auto* commands = m_window.model().projectCommands())
        commands->NewDatabase();
}

void MoldedMainCommands::RequestBackup() {
    if (auto* commands = m_window.model().projectCommands())
        commands->RequestBackup();
}

void MoldedMainCommands::RequestCompaction() {
    if (auto* commands = m_window.model().projectCommands())
        commands->RequestCompaction();
}

} // namespace capture::mainforms
