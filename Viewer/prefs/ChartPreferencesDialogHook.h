// The Chart Preferences dialog as ChartPrefRoleMgr::RunChartPreferencesDialog meets it: a dialog
// made hidden for one run, handed the three role settings and an example chart, shown modally,
// and asked for the role settings chosen. The role manager links no GUI toolkit; the dialog's
// library installs the factory. Without one the run fails with "The Chart Preferences dialog is
// not available".
#pragma once

#include "PrintHook/interfaces/MirlChartPrefs.h"
#include "platform/com/ComPtr.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace viewer {

class ChartPreferencesDialog {
public:
    virtual ~ChartPreferencesDialog() = default;
    // Marks the setting as the one serving the role (1 to 3); an empty setting marks none.
    virtual void SetSpecialSetting(const com::ComPtr<IUserChartSetting>& setting, int32_t role) = 0;
    // The chart the dialog's editor shows the settings on; an empty one keeps the dialog's own.
    virtual void SetExampleChart(const com::ComPtr<ITChart>& chart) = 0;
    // Shows the dialog and returns when the user has closed it.
    virtual void ShowModal() = 0;
    // The setting serving the role after the run; empty for a role without one.
    virtual com::ComPtr<IUserChartSetting> GetSpecialSetting(int32_t role) = 0;
};

using ChartPreferencesDialogFactory = std::function<std::unique_ptr<ChartPreferencesDialog>()>;

// Replaces the factory; an empty one leaves the role manager without the dialog.
void setChartPreferencesDialogFactory(ChartPreferencesDialogFactory factory);
const ChartPreferencesDialogFactory& chartPreferencesDialogFactory();

} // namespace viewer
