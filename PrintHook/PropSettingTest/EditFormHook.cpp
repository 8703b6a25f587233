#include "PrintHook/PropSettingTest/EditFormHook.h"

#include <utility>

namespace PH_PropSettings {

namespace {

ChartEditFormRunner& installedRunner() {
    static ChartEditFormRunner runner;
    return runner;
}

} // namespace

void setChartEditFormRunner(ChartEditFormRunner runner) {
    installedRunner() = std::move(runner);
}

const ChartEditFormRunner& chartEditFormRunner() {
    return installedRunner();
}

} // namespace PH_PropSettings
