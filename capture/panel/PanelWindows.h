// How the control panel's room shows its other windows and lets window events run: the capture
// program's windows implement it (forms/QtPanelWindows.h); without them (and in tests that
// install none) a modal window returns at once with its defaults and DoEvents does nothing.
#pragma once

namespace capture::panel {

class frmConfSpot;
class frmUSBFailure;
class frmShowAllSig;

class PanelWindows {
public:
    virtual ~PanelWindows() = default;

    // Shows the spot-type dialog modally and returns when it has hidden itself.
    virtual void ShowModal(frmConfSpot& form) {}
    // Shows the interface-failure notice modally over the named owner window (the control panel
    // or the main window) and returns when it is unloaded.
    virtual void ShowModal(frmUSBFailure& form, const char* owner) {}
    // Shows the signature history window without blocking, owned by frmSignature.
    virtual void ShowModeless(frmShowAllSig& form) {}
    // Lets the pending window events run once.
    virtual void DoEvents() {}
};

PanelWindows& panelWindows();
// Installs the windows (null: none) and returns those it replaces.
PanelWindows* SetPanelWindows(PanelWindows* windows);

} // namespace capture::panel
