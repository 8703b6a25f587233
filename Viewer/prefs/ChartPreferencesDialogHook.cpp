#include "Viewer/prefs/ChartPreferencesDialogHook.h"

#include <utility>

namespace viewer {

namespace {

ChartPreferencesDialogFactory& installedFactory() {
    static ChartPreferencesDialogFactory factory;
    return factory;
}

} // namespace

void setChartPreferencesDialogFactory(ChartPreferencesDialogFactory factory) {
    installedFactory() = std::move(factory);
}

const ChartPreferencesDialogFactory& chartPreferencesDialogFactory() {
    return installedFactory();
}

} // namespace viewer
