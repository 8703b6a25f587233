// The main window's menu and tool commands: the menu bar's tools (as the command dispatcher names
// them) and the window's side of the dispatcher (CommandHost), which reaches the model, the
// project room's commands and the other rooms' windows.
#pragma once

#include "capture/commands/CommandHost.h"
#include "platform/ui/ToolBarLayout.h"

namespace capture::mainforms {

class frmMoldedMain;

// The menu bar ActiveBar1: its bands and tools.
ui::ToolBarLayout MoldedMainBarLayout();

class MoldedMainCommands : public capture::commands::CommandHost {
public:
    explicit MoldedMainCommands(frmMoldedMain& window) : m_window(window) {}

    std::string CurrentProjectPath() const override;
    std::shared_ptr<dao::Database> ProjectDb() const override;
    bool ProjectTreeHasRowSet() const override;
    recipe::VezoScript& Script() override;
    int32_t SelectedScriptTab() const override;
    std::filesystem::path ProgramFolder() const override;
    void SetToolChecked(const std::string& tool, bool checked) override;
    void ShowExportForm() override;
    void ReinitializeSpectrometerSilently() override;
    void ShowSignatureForm() override;
    void RunSetupModule() override;
    void EditScofield() override;
    void ShowConfigurationEditor() override;
    void WriteConfigurationDefaults() override;
    bool ScanListVisible() const override;
    void SetScanListVisible(bool visible) override;
    void RecomputeLayout() override {}
    void ShowPrinterSetup() override;
    void PrintRecipeGrid(const std::string& name) override;
    void CloseMainWindow() override;
    void ShowImportDialog() override;
    bool AddNewRecipe() override;
    void ShowAboutBox() override;
    std::string DocumentProjectName() const override;
    void CloseDocument() override;
    void NewDocument(const std::string& database, const std::string& project,
                     const std::string& experiment, const std::string& comment) override;
    bool IsFormLoaded(const std::string& form) const override;
    void ShowPanel(const std::string& form) override;
    void UnloadPanel(const std::string& form) override;
    void OpenProjectDatabase() override;
    void ReopenRecent(int32_t identifier) override;
    void CloseProjectDatabase() override;
    void NewProjectDatabase() override;
    void RequestBackup() override;
    void RequestCompaction() override;

private:
    frmMoldedMain& m_window;
};

} // namespace capture::mainforms
