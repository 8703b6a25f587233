// The report options dialog ("Chart Options Dialog") as the generator and its window use it: the
// boxes filled from the user's settings (application "MirlProfileReport", section "Parameters"),
// the etch rate validated and the four settings saved when "Continue" closes it. The window
// itself is a host's (ReportWindows.h); the dialog has no way to cancel the report.
#pragma once

#include <string>

namespace profilereport {

// Horizontal axis of the charts.
enum DpHorizAxisPref { DpDepth = 0, DpEtchTime = 1, DpCycle = 2 };

// The per-user settings store of the report: registry values under
// HKEY_CURRENT_USER\Software\VB and VBA Program Settings\<application>\<section>.
std::string GetSetting(const std::string& section, const std::string& key,
                       const std::string& defaultValue);
void SaveSetting(const std::string& section, const std::string& key, const std::string& value);

class ChartOptionsForm {
public:
    static constexpr const char* Caption = "Chart Options Dialog";

    // Fills the boxes from the settings: "EtchRate" ("0.0"), "ChartTitle", "ChartFooter" (hidden,
    // saved back unchanged) and "ChartHorizAxisParam" (anything but 1 or 2 selects "Depth").
    ChartOptionsForm();

    // The boxes and option buttons, as the user leaves them.
    std::string etchRateText;
    std::string titleText;
    std::string footerText;
    DpHorizAxisPref axis = DpDepth;

    // "Continue" or the frame's close: false (a box "Invalid etch rate" told the user, the dialog
    // stays open) when the rate is empty, no number or below 0; otherwise the settings are saved
    // and the dialog may close.
    bool QueryClose();

    // What the generator reads after the dialog has closed.
    double EtchRate() const; // 0 when the box holds no number
    const std::string& ChartTitle() const { return titleText; }
    DpHorizAxisPref ChartAxisPref() const { return axis; }

    void SetAxisOption(int value);
    bool ValidEtchRate() const;
};

} // namespace profilereport
