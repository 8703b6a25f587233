// The "Chart Preferences" dialog: the user's chart settings in a grid with Edit and Delete buttons
// and one check box per chart role, run by ChartPrefRoleMgr::RunChartPreferencesDialog through its
// hook. The window shows the rows of its SettingRoleGrid and forwards the clicks to it.
#pragma once

#include "Viewer/forms/SettingRoleGrid.h"
#include "Viewer/prefs/ChartPreferencesDialogHook.h"
#include "platform/forms/Form.h"

#include <QDialog>

class QTableWidget;

namespace viewerforms {

class ChartPreferencesDialog : public forms::Form<QDialog>, public viewer::ChartPreferencesDialog {
public:
    // Loads the setting list; the dialog stays hidden until ShowModal.
    explicit ChartPreferencesDialog(QWidget* parent = nullptr);
    // The unload: every setting of the list is saved.
    ~ChartPreferencesDialog() override;

    void SetSpecialSetting(const com::ComPtr<IUserChartSetting>& setting, int32_t role) override;
    void SetExampleChart(const com::ComPtr<ITChart>& chart) override;
    void ShowModal() override;
    com::ComPtr<IUserChartSetting> GetSpecialSetting(int32_t role) override;

private:
    void buildLayout();
    void showRows();
    void addButton(int row, int column, const char* caption);
    void addCheckBox(int row, int column, bool ticked);
    void forwardClick(int column, int row);
    void createNewSetting();

    SettingRoleGrid m_grid;
    QTableWidget* m_table = nullptr; // owned by the dialog
};

// Sets the factory of the hook to this dialog. libMirlViewer.so installs it when it is loaded.
void installChartPreferencesDialog();

} // namespace viewerforms
