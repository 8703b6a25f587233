// Run control: the three run buttons and the start of a run, the pause button, the stop at the
// end of the scan, the immediate abort, the merge of document states and the cursor read-out.
// Every run starts from clean run flags: a pause, a half-scan count or a failed abort of an
// earlier run never reaches the next one.
#include "capture/globals/GlobalModule.h"
#include "capture/globals/RunState.h"
#include "capture/main/MoldedMain.h"
#include "capture/panel/VezoControlPanel.h"
#include "capture/run/ExecutorSupport.h"
#include "capture/schema/CaptureQueries.h"
#include "capture/stage/MotionPanel.h"
#include "platform/com/Dispatch.h"
#include "platform/dao/Dao.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Conversions.h"

#include <cmath>

namespace capture::main {

using run::support::get;
using run::support::put;
using run::support::same;
using vb::Trim;

void MoldedMain::RunButton_Click(int16_t mode) {
    if (panel::ControlPanel().Loaded()) {
        m_view.SetToolChecked("mnuVezoCntPnl", false);
        m_view.UnloadControlPanel();
    }
    if (GlobalModule::IsFormLoaded("frmMotion")) {
        m_view.SetToolChecked("mnuMotionPnl", false);
        m_view.ShowMotionControlPnl(false);
    }
    StateEng("Run", com::Variant(LONG(mode)));
}

void MoldedMain::SetMotorsButtonColor(int32_t color) {
    if (stage::MotionPanel* panel = stage::MotionPanel::loaded())
        panel->SetMotorsColor(uint32_t(color));
}

void MoldedMain::StartRun(int16_t mode) {
    const com::ComPtr<IDispatch> doc = DocumentControl();
    const com::ComPtr<IDispatch> view = ViewControl();
    const std::string project = get(doc.get(), "ProjectName").toString();
    const std::string experiment = get(doc.get(), "Expname").toString();
    if (project.empty() || experiment.empty()) {
        MsgBox("You must enter both an Project name and an Experiment name before using this "
               "funciton.  Action aborted.");
        return;
    }
    RunState& state = runState();
    state.RunProjectName = Trim(project);
    state.RunExperimentName = Trim(experiment);
    state.RunRecipeName = ShownRecipeName();
    state.RunDescription = get(doc.get(), "ExpDesc").toString();
    m_script.RecordLastExp(state.RunProjectName, state.RunExperimentName, state.RunDescription);
    state.RunUser = m_view.UserText();
    put(view.get(), "noHeader", com::Variant(true));
    put(view.get(), "dbpath", com::Variant(CurrentProject()));
    put(view.get(), "docPrefix", com::Variant("RAW"));
    put(view.get(), "Project", com::Variant(state.RunProjectName));
    put(view.get(), "Experiment", com::Variant(state.RunExperimentName));
    put(view.get(), "user", com::Variant(state.RunUser));
    put(view.get(), "Recipe", com::Variant(state.RunRecipeName));
    // A clean start: nothing of an earlier run (a pause, a stop, a half-scan count, a failed
    // abort) holds this one.
    state.StopRequestFlag = false;
    state.StopAfterCycle = false;
    state.PauseRequested = false;
    state.ConnectionFailed = false;
    state.LastHalfScanCount = -1;
    m_pauseDown = false;
    m_view.SetPauseDown(false);

    const auto lastRun = schema::OpenQuery(*m_programDb, "qrygetlastrun");
    if (lastRun->Eof())
        return;
    const std::string category = lastRun->Fields()("project name")->Value().toString();
    const std::string recipe = lastRun->Fields()("experiment name")->Value().toString();
    lastRun->Close();
    recipe::DataControl* rows = m_script.controls().ExpListRS;
    int32_t first = 0;
    bool oneRow = false;
    switch (mode) {
    case 0:
        if (rows && rows->RecordCount() > 0)
            rows->MoveFirst();
        break;
    case 1:
    case 2:
        first = rows ? std::max(0, rows->AbsolutePosition()) : 0;
        oneRow = mode == 1;
        break;
    default:
        return;
    }
    m_executor.RunScan(m_programDb->Name(), category, recipe, first, false, oneRow);
}

void MoldedMain::PauseBtn_Click() {
    m_pauseDown = !m_pauseDown;
    m_view.SetPauseDown(m_pauseDown);
    SelectScriptTab(2);
    DoEvents();
    RunState& state = runState();
    const bool down = m_pauseDown;
    if (state.ScanningFlag && m_executor.spectrometer) {
        // A controller that refuses (it accumulates nothing at the moment) changes nothing.
        const HRESULT hr =
            m_executor.spectrometer->PauseDataAccumulation(down ? VARIANT_TRUE : VARIANT_FALSE);
        if (FAILED(hr))
            m_view.SetPanelText(2, down ? "The accumulation could not be paused."
                                        : "The accumulation could not be resumed.");
        if (down) {
            m_view.SetPanelText(1, "Paused");
            state.PauseRequested = true;
            m_pauseStart = double(Now());
        } else {
            m_view.SetPanelText(1, "Running");
            state.PauseRequested = false;
            m_executor.TimeEnd = double(m_executor.TimeEnd) + (double(Now()) - m_pauseStart);
            if (state.nscansFncTis) {
                // The scans were given as a time: that time as a number of scans, once.
                const com::ComPtr<IDispatch> view = ViewControl();
                const double step = get(view.get(), "EvStep").toDouble();
                const double width = get(view.get(), "WindowWidth").toDouble() +
                                     get(view.get(), "DetWidth").toDouble();
                const double dwell = get(view.get(), "DwellMs").toDouble();
                if (width > 0 && dwell > 0)
                    m_executor.nscans =
                        std::nearbyint(m_executor.nscans * step * 1000 / width / dwell);
                state.nscansFncTis = false;
            }
            return;
        }
    } else if (state.RunInProgress) {
        state.PauseRequested = down;
        m_view.SetPanelText(1, down ? "Paused" : "Running");
        if (!down)
            return;
    } else {
        return;
    }
    try {
        if (same(get(ViewControl().get(), "Method").toString(), "Depth Profile"))
            MsgBox("You may change etch time and/or number of cycles.  If an etch cycle is in "
                   "progress, \r\nthe Program will pause at the end of the current etch cycle.  "
                   "\r\nAny number of changes in etch time may be entered during the "
                   "experiment.\r\nNo other change can be made.  Click on OK, enter changes and "
                   "then click Pause to continue.");
    } catch (const std::exception&) {
    }
}

void MoldedMain::Rewind_Click() {
    RunState& state = runState();
    state.StopRequestFlag = true;
    state.StopAfterCycle = state.DepthProfileActive;
}

void MoldedMain::CancelScanRequest() {
    RunState& state = runState();
    state.StopRequestFlag = true;
    StateEng("ScanComplete");
    // The abort ends a pause as well: a later run does not start held.
    state.PauseRequested = false;
    m_pauseDown = false;
    m_view.SetPauseDown(false);
}

int32_t MoldedMain::MergeDocState(int32_t x, int32_t r) {
    if (r == 0)
        return x;
    if (r < 0)
        return -1;
    return x < 0 ? -1 : 1;
}

void MoldedMain::STrack(double kvev, double trackDataX, bool etype) {
    try {
        m_view.SetPanelText(2, std::string(etype ? "eV:" : "kV:") + vb::Format(kvev, "####.##") +
                                   " , Counts: " + vb::CStr(trackDataX));
        std::string lines;
        for (const ScofieldRow& row : m_scofield)
            if (row.lower <= kvev && row.upper >= kvev)
                lines += row.line + "  ";
        m_view.SetPanelText(4, lines);
    } catch (const std::exception&) {
    }
}

} // namespace capture::main
