// The chart preferences editor form as the server's UserChartSetting::Edit meets it: a function
// that shows the form modally on a chart file and answers whether the user left with "Done" and,
// if so, the form's chart. The server library itself links no GUI toolkit; the form's library
// installs its runner (libMirlChartPrefs.so does so when it is loaded).
#pragma once

#include "platform/chart/control/ChartControl.h"

#include <functional>
#include <string>

namespace PH_PropSettings {

struct ChartEditFormResult {
    bool ok = false;            // closed with "Done" (mrOk)
    com::ComPtr<ITChart> chart; // the form's chart when ok
};

using ChartEditFormRunner = std::function<ChartEditFormResult(const std::string& chartFile)>;

// Replaces the runner; an empty one leaves Edit without a form (it then fails with a message).
void setChartEditFormRunner(ChartEditFormRunner runner);
const ChartEditFormRunner& chartEditFormRunner();

} // namespace PH_PropSettings
