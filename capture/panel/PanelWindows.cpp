#include "capture/panel/PanelWindows.h"

#include <utility>

namespace capture::panel {

namespace {

PanelWindows*& installedPanelWindows() {
    static PanelWindows* windows = nullptr;
    return windows;
}

} // namespace

PanelWindows& panelWindows() {
    static PanelWindows none;
    PanelWindows* windows = installedPanelWindows();
    return windows ? *windows : none;
}

PanelWindows* SetPanelWindows(PanelWindows* windows) {
    return std::exchange(installedPanelWindows(), windows);
}

} // namespace capture::panel
