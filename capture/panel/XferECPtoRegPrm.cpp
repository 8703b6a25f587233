#include "capture/panel/XferECPtoRegPrm.h"

#include "capture/globals/GlobalModule.h"
#include "capture/panel/VezoControlPanel.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Conversions.h"

namespace capture {

std::shared_ptr<clsRegnParm>& glb_RegnParm() {
    static std::shared_ptr<clsRegnParm> parameters;
    return parameters;
}

} // namespace capture

namespace XferECPtoRegPrm {

namespace {

// The whole number of a panel field (halves to even), or a message and none.
bool integerOf(const capture::panel::Control& field, const char* what, int16_t& value) {
    try {
        value = vb::CInt(com::Variant(field.Text()));
        return true;
    } catch (const std::exception&) {
        MsgBox(std::string("The ") + what + " \"" + field.Text() +
               "\" of the VEZO Control Panel is not a whole number.  The MRS table was not "
               "updated.");
        return false;
    }
}

} // namespace

bool TransferToMRS() {
    using capture::panel::frmVezoControlPnl;
    if (!GlobalModule::IsFormLoaded(frmVezoControlPnl::Name)) {
        MsgBox(PanelClosed);
        return false;
    }
    frmVezoControlPnl& panel = capture::panel::ControlPanel();
    const bool scanned = panel.chkScan.Value() == 1;
    std::string function = "UnScanned";
    if (scanned) {
        int16_t resolution = 0, width = 0;
        if (!integerOf(panel.cboRes, "resolution", resolution))
            return false;
        if (resolution <= 2) {
            function = "ResHi";
        } else {
            if (!integerOf(panel.txtWW, "window width", width))
                return false;
            function = width > 700 ? "Survey" : "HiSen";
        }
    }
    auto parameters = std::make_shared<clsRegnParm>();
    capture::glb_RegnParm() = parameters;
    parameters->SetTechnique("XPS");
    parameters->SetFuncType(function);
    parameters->ComputeScanStartLbl();
    if (scanned) {
        parameters->SetDurLbl("Scans");
    } else if (panel.cmdTime.Caption() == "Avg &T") {
        MsgBox(AveragingRefused);
        return false;
    } else if (panel.cmdTime.Caption() == "Cap &T") {
        parameters->SetDurLbl("Time");
    }
    parameters->SetWidthLbl(panel.lblWW.Caption());
    parameters->SetSpotLbl(panel.lblSpot.Caption());
    parameters->SetPassEnLbl(panel.lblRes.Caption());
    parameters->SetEvStepLbl(panel.lblStep.Caption());
    parameters->SetTmStepLbl(panel.lblAcqt.Caption());
    if (scanned) {
        parameters->SetWidthEv(panel.txtWW.Text());
        parameters->SetNbrScans(panel.txtScans.Text());
    } else {
        parameters->SetDetWidth(panel.txtWW.Text());
        parameters->SetCaptTime(panel.txtTime.Text());
    }
    parameters->InputStartEv(panel.txtCBE.Text(),
                             scanned ? panel.cmdStrEnRef.Caption() : panel.lblCBE.Caption(),
                             panel.txtWW.Text());
    parameters->SetResNbr(panel.cboRes.Text());
    parameters->SetSpotSize(panel.cboSpot.Text());
    parameters->SetEvStep(panel.txtEvstp.Text());
    parameters->SetTmStep(panel.cboAcqt.Text());
    return true;
}

} // namespace XferECPtoRegPrm
