// What the acquisition executor asks of the capture program's main window (MoldedMain) and its
// small windows, beyond what every library asks through MainWindowHost: the spectrum view and
// the document control, the recipe object, the status bar, the operator's name, the state
// engine, the message loop and the clock, the wait, limit and interface-failure windows, the
// large readout, the motion panel's Motors button and the control panel of the region test. The
// main window implements it; until one is installed (SetExecutorHost) the members do nothing and
// the controls are missing. One host per process, used on the user-interface thread.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/Types.h"
#include "platform/com/Unknown.h"

#include <cstdint>
#include <string>
#include <string_view>

class clsRegnParm;

namespace capture::recipe {
class VezoScript;
}

namespace capture::run {

// Where the wait window frmWaitRes ("Waiting...") stands and what its label says; the default
// is the runners' own placement ("Waiting for settle time.").
struct WaitWindow {
    std::string label = "Waiting for settle time.";
    // Twips; 0 leaves the window's own size and place.
    int32_t height = 0, left = 0, top = 0, width = 0;
};

// The VEZO control panel as the region test drives it (frmVezoControlPnl).
class RegionTestPanel {
public:
    virtual ~RegionTestPanel() = default;
    // chkScan: ticked is scanned mode.
    virtual void SetScanChecked(bool scanned) = 0;
    // The CBE/LBE toggle cmdStrEnRef and txtCBE.
    virtual void SetStartEnergy(const std::string& label, const std::string& value) = 0;
    // lblWW and txtWW.
    virtual void SetWidth(const std::string& label, const std::string& value) = 0;
    // lblSpot and the list index of cboSpot.
    virtual void SetSpot(const std::string& label, int16_t listIndex) = 0;
    // cmdTime made visible with the caption "Cap &T" and txtTime.
    virtual void SetCaptureTime(const std::string& value) = 0;
    // txtScans.
    virtual void SetScans(const std::string& value) = 0;
    // lblRes and cboRes; lblStep and txtEvstp; lblAcqt and cboAcqt.
    virtual void SetResolution(const std::string& label, const std::string& value) = 0;
    virtual void SetStep(const std::string& label, const std::string& value) = 0;
    virtual void SetDwell(const std::string& label, const std::string& value) = 0;
    // ScanIndicator is visible: the panel is acquiring.
    virtual bool Scanning() const = 0;
    virtual void recalculateForm() = 0;
    virtual void StartScan() = 0;
};

class ExecutorHost {
public:
    virtual ~ExecutorHost() = default;

    // --- controls of the main window
    // pgraph1 (VoviZadive.ViewCtl) and DocCtl1, called by member name; null when missing.
    virtual com::ComPtr<IDispatch> ViewControl() { return nullptr; }
    virtual com::ComPtr<IDispatch> DocumentControl() { return nullptr; }
    // ScriptObj, the recipe object bound to the main window's grid; null when missing.
    virtual recipe::VezoScript* Script() { return nullptr; }
    // StatusBar1's panels, from 1.
    virtual void SetStatusText(int panel, const std::string& text) {}
    virtual std::string StatusText(int panel) { return {}; }
    // The tag text of the spectrum view control pgraph1 (the control does not read it).
    virtual void SetViewTag(const std::string& text) {}
    // The operator box UserTxt and the recipe name box ExperimentName.
    virtual std::string OperatorName() { return {}; }
    virtual std::string ShownRecipeName() { return {}; }
    // The main window's state engine (StateEng) with an event such as "ScanComplete".
    virtual void StateEng(const std::string& event) {}
    // A tool command of the menu bar by name ("mnuMotionPnl").
    virtual void RunTool(const std::string& tool) {}

    // --- the message loop and the clock
    // Lets the user-interface thread process its pending messages once (DoEvents): timers,
    // buttons and the servers' events run inside.
    virtual void DoEvents() {}
    // The present date and time (Now).
    virtual DATE Now();
    // Waits without serving the user interface.
    virtual void WaitWithoutEvents(int32_t ms);

    // --- windows
    // GlobalModule.IsFormLoaded: a loaded window of that name, compared without regard to case.
    virtual bool IsFormLoaded(std::string_view name) { return false; }
    // frmWaitRes: loaded and shown modeless, owned by the main window; and unloaded.
    virtual void ShowWaitWindow(const WaitWindow& window) {}
    virtual void UnloadWaitWindow() {}
    // frmUSBFailure, modal over the main window; returns when the operator closed it.
    virtual void ShowInterfaceFailure() {}
    // The text box stat1 of the large readout BigDisplay, when it is loaded.
    virtual void SetBigDisplayText(const std::string& text) {}
    // frmMotorLimit: "Remove Message" shown and enabled, the label's text, modeless.
    virtual void ShowMotorLimit(const std::string& label) {}
    // The back colour of the motion panel's Motors button cmdEnableMotors, when it is loaded.
    virtual void SetMotorsButtonColor(int32_t color) {}
    // frmTestMRS, modeless, owned by the main window.
    virtual void ShowTestInformation() {}
    // frmVezoControlPnl when it is loaded (load: loaded and shown, owned by the main window, when
    // it is not); null when it is not there.
    virtual RegionTestPanel* ControlPanel(bool load) { return nullptr; }
    // XferECPtoRegPrm.TransferToMRS: the control panel's settings put into the shared region
    // parameter object; false when the transfer refused (it said why).
    virtual bool TransferToMRS() { return false; }
    // That object (glb_RegnParm); null when there is none.
    virtual const clsRegnParm* RegionParameters() { return nullptr; }
};

// The process's host: the one installed last, else one that does nothing.
ExecutorHost& executorHost();
// Installs a host (null: none) and returns the one it replaces; the caller keeps it alive while
// it is installed.
ExecutorHost* SetExecutorHost(ExecutorHost* host);

} // namespace capture::run
