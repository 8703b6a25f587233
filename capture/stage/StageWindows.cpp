/*
 * Keeps one pointer to the windows in use and moves the motor dialog's choices to and from the
 * stage state. stageWindows falls back to a plain StageWindows whose methods do nothing, so
 * callers need no null test. Form_Load fills the dialog from the state, and cmbEnter_Click writes
 * back to that state in memory, not to the registry.
 */
#include "capture/stage/StageWindows.h"

#include "capture/stage/StageState.h"
#include "platform/com/CaseInsensitive.h"

namespace capture::stage {

namespace {

StageWindows*& installed() {
    static StageWindows* windows = nullptr;
    return windows;
}

} // namespace

StageWindows& stageWindows() {
    static StageWindows none;
    StageWindows* windows = installed();
    return windows ? *windows : none;
}

StageWindows* SetStageWindows(StageWindows* windows) {
    StageWindows* previous = installed();
    installed() = windows;
    // The caller can hand this back later to restore what was installed.
    return previous;
}

void SetUpMotorsForm::Form_Load(bool motionPanelOpen) {
    const StageState& s = stage();
    optNone = optHPIB = opt6K4 = false;
    if (com::equalsNoCase(s.strInterfaceType, InterfaceHPIB))
        optHPIB = true;
    else if (com::equalsNoCase(s.strInterfaceType, Interface6K4))
        opt6K4 = true;
    else
        optNone = true;
    // With the panel closed the boxes start clear whatever the flags say, and cmbEnter_Click
    // stores the boxes as they stand.
    chkX = motionPanelOpen && s.flgXInstalled;
    chkY = motionPanelOpen && s.flgYInstalled;
    chkZ = motionPanelOpen && s.flgZInstalled;
    chkR = motionPanelOpen && s.flgRInstalled;
}

void SetUpMotorsForm::cmbEnter_Click() {
    StageState& s = stage();
    s.strInterfaceType = optHPIB ? InterfaceHPIB : opt6K4 ? Interface6K4 : InterfaceNone;
    s.flgXInstalled = chkX;
    s.flgYInstalled = chkY;
    s.flgZInstalled = chkZ;
    s.flgRInstalled = chkR;
    m_visible = false;
}

} // namespace capture::stage
