// What the acquisition executor asks of the capture program's main window (MoldedMain), beyond
// what every library asks through MainWindowHost: the spectrum view and the document control,
// the recipe object, the status bar, the operator's name, the state engine and the menu tools,
// the message loop and the clock, the motion panel's Motors button and the region test's notice.
// (The wait window, the readout, the interface and limit notices, the control panel and the stage
// state are the models of the windows' own rooms.) The main window implements it: every hook of
// the window is pure, so that a window lacking one does not build. Until a host is installed
// (SetExecutorHost) a host that does nothing answers and the controls are missing. One host per
// process, used on the user-interface thread.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/Types.h"
#include "platform/com/Unknown.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace capture::recipe {
class VezoScript;
}

namespace capture::run {

class ExecutorHost {
public:
    virtual ~ExecutorHost() = default;

    // --- controls of the main window
    // pgraph1 (VoviZadive.ViewCtl) and DocCtl1, called by member name; null when missing.
    virtual com::ComPtr<IDispatch> ViewControl() = 0;
    virtual com::ComPtr<IDispatch> DocumentControl() = 0;
    // ScriptObj, the recipe object bound to the main window's grid; null when missing.
    virtual recipe::VezoScript* Script() = 0;
    // StatusBar1's panels, from 1.
    virtual void SetStatusText(int panel, const std::string& text) = 0;
    virtual std::string StatusText(int panel) = 0;
    // The tag text of the spectrum view control pgraph1 (the control does not read it).
    virtual void SetViewTag(const std::string& text) = 0;
    // The operator box UserTxt and the recipe name box ExperimentName.
    virtual std::string OperatorName() = 0;
    virtual std::string ShownRecipeName() = 0;
    // The main window's state engine (StateEng) with an event such as "ScanComplete".
    virtual void StateEng(const std::string& event) = 0;
    // A tool command of the menu bar by name ("mnuMotionPnl").
    virtual void RunTool(const std::string& tool) = 0;

    // --- the message loop and the clock
    // Lets the user-interface thread process its pending messages once (DoEvents): timers,
    // buttons and the servers' events run inside.
    virtual void DoEvents() = 0;
    // The present date and time (Now).
    virtual DATE Now();
    // Waits without serving the user interface.
    virtual void WaitWithoutEvents(int32_t ms);

    // --- windows
    // The back colour of the motion panel's Motors button cmdEnableMotors, when it is loaded.
    virtual void SetMotorsButtonColor(int32_t color) = 0;
    // frmTestMRS, modeless, owned by the main window.
    virtual void ShowTestInformation() = 0;
};

// The process's host: the one installed last, else one that does nothing.
ExecutorHost& executorHost();
// Installs a host (null: none) and returns the one it replaces; the caller keeps it alive while
// it is installed.
ExecutorHost* SetExecutorHost(ExecutorHost* host);

} // namespace capture::run
