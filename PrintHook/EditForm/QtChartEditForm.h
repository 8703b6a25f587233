// The chart preferences editor form behind the server's hook: UserChartSetting::Edit then shows
// TChartEditForm modally on its chart file. libMirlChartPrefs.so installs it when it is loaded.
#pragma once

namespace PH_PropSettings {

// Sets the runner of the hook (PropSettingTest/EditFormHook.h) to the Qt form.
void installQtChartEditForm();

} // namespace PH_PropSettings
