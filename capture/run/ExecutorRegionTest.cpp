// The region test and the transfer to the recipe row: "Test Region" loads the selected region
// row of the recipe grid into the VEZO control panel and starts a test acquisition there (never
// while a recipe runs); "Update Region" writes the panel's settings back into the row, after it
// has compared every column's caption with the panel's, so that a difference writes nothing.
#include "capture/globals/GlobalModule.h"
#include "capture/globals/RunState.h"
#include "capture/panel/VezoControlPanel.h"
#include "capture/panel/XferECPtoRegPrm.h"
#include "capture/params/clsRegnParm.h"
#include "capture/recipe/VezoScript.h"
#include "capture/run/Executor.h"
#include "capture/run/ExecutorHost.h"
#include "capture/run/ExecutorSupport.h"
#include "platform/ui/MessageBox.h"

#include <array>

namespace capture::run {

using namespace support;

namespace {

// The value row of the group of three grid rows that holds a grid row.
int32_t valueRowOf(int32_t row) {
    return 3 * ((row + 2) / 3) - 1;
}

bool producesSpectrum(const std::string& type) {
    for (const char* kind : {"Survey", "Unscanned", "HiSen", "ResHi"})
        if (same(type, kind))
            return true;
    return false;
}

} // namespace

void Executor::TestRegn_Click() {
    ExecutorHost& host = executorHost();
    recipe::VezoScript* script = host.Script();
    if (!script)
        return;
    const int32_t row = valueRowOf(script->ActiveRow());
    int32_t col = script->ActiveCol();
    if (!producesSpectrum(script->TableValue(row, 1))) {
        MsgBox("Only spectrum producing entries can be tested, Please try again");
        return;
    }
    const RunState& state = runState();
    // The panel's test acquisition would cross the run's: refused while a recipe runs.
    if (state.ScanningFlag || state.RunInProgress) {
        MsgBox("Please wait to start Region Testing untill after Experiment is stopped.");
        return;
    }
    panel::frmVezoControlPnl& vezoPanel = panel::ControlPanel();
    if (!GlobalModule::IsFormLoaded(panel::frmVezoControlPnl::Name))
        host.RunTool("mnuVezoCntPnl"); // loads the panel and shows it, owned by the main window
    if (!vezoPanel.Loaded())
        return;
    if (vezoPanel.ScanIndicator.Visible()) {
        host.ShowTestInformation();
        return;
    }
    TestRegionOnPanel(row, col);
}

std::string Executor::TestRegionOnPanel(int32_t row, int32_t& col) {
    recipe::VezoScript* script = executorHost().Script();
    if (!script)
        return {};
    panel::frmVezoControlPnl& p = panel::ControlPanel();
    p.chkScan.SetValue(same(script->TableValue(row, 1), "UnScanned") ? 0 : 1);
    for (col = 2; col <= 8; ++col) {
        const std::string label = script->TableValue(row - 1, col);
        const std::string value = script->TableValue(row, col);
        switch (col) {
        case 2:
            p.cmdStrEnRef.SetCaption(label);
            p.txtCBE.SetText(value);
            break;
        case 3:
            p.lblWW.SetCaption(label);
            p.txtWW.SetText(value);
            break;
        case 4:
            p.lblSpot.SetCaption(label);
            p.cboSpot.SetListIndex(SpotListIndex(value));
            break;
        case 5:
            if (same(label, "Time")) {
                p.cmdTime.SetVisible(true);
                p.cmdTime.SetCaption("Cap &T");
                p.txtTime.SetText(value);
            } else if (same(label, "Scans")) {
                if (!isNumber(value)) {
                    MsgBox("Entry for Number of Scans is not Numeric.  Please change to Number of "
                           "Scans.");
                    return {};
                }
                p.txtScans.SetText(value);
            }
            break;
        case 6:
            p.lblRes.SetCaption(label);
            p.cboRes.SetText(value);
            break;
        case 7:
            p.lblStep.SetCaption(label);
            p.txtEvstp.SetText(value);
            break;
        default:
            p.lblAcqt.SetCaption(label);
            p.cboAcqt.SetText(value);
            break;
        }
    }
    p.recalculateForm();
    p.StartScan();
    return "OK";
}

void Executor::UpdateMRSRgn_Click() {
    if (!GlobalModule::IsFormLoaded(panel::frmVezoControlPnl::Name)) {
        MsgBox("The MRS region is uploaded from the VEZO Control Panel.  Please open Vezo Control "
               "Panel.");
        return;
    }
    UpdateMRS();
}

void Executor::UpdateMRS() {
    recipe::VezoScript* script = executorHost().Script();
    if (!script)
        return;
    const int32_t row = script->ActiveRow();
    if (XferECPtoRegPrm::TransferToMRS())
        TransferPanelToRow(row);
}

bool Executor::TransferPanelToRow(int32_t row) {
    recipe::VezoScript* script = executorHost().Script();
    const std::shared_ptr<clsRegnParm>& parameters = capture::glb_RegnParm();
    if (!script || !parameters)
        return true;
    const clsRegnParm& p = *parameters;
    const int32_t r = valueRowOf(row);
    const std::array<std::string, 8> labels{"Function",    p.ScanStartLbl(), p.WidthLbl(),
                                            p.SpotLbl(),   p.DurLbl(),       p.PassEnLbl(),
                                            p.EvStepLbl(), p.TmStepLbl()};
    const std::array<std::string, 8> values{p.FuncType(),
                                            p.ScanStartLbl() == "CBE" ? p.CStartEv() : p.LStartEv(),
                                            p.IsScanMode() ? p.WidthEv() : p.DetWidth(),
                                            p.SpotSize(),
                                            p.IsScanMode() ? p.NbrScans() : p.CaptTime(),
                                            p.ResNbr(),
                                            p.EvStep(),
                                            p.TmStep()};
    // Every caption compared first: a row that differs from the panel is left as it is.
    for (int32_t c = 1; c <= 8; ++c) {
        const std::string gridLabel = script->TableValue(r - 1, c);
        if (!same(gridLabel, labels[std::size_t(c - 1)])) {
            MsgBox("The transfer to MRS field:  " + gridLabel + " is different than ECP Lable");
            return true;
        }
    }
    for (int32_t c = 1; c <= 8; ++c)
        script->UpdateRgn(values[std::size_t(c - 1)], r, c);
    return true;
}

} // namespace capture::run
