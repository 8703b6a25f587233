// The control panel's fields: the two mode switches, the CBE/LBE toggle, the checks run as the
// focus leaves a field, the scan-time estimate, the CBE slider of the averaging mode and the
// re-derivation of every value.
#include "capture/globals/TimeConvFunc.h"
#include "capture/panel/PanelNumbers.h"
#include "capture/panel/PanelSpectrometer.h"
#include "capture/panel/VezoControlPanel.h"
#include "platform/com/CallFault.h"
#include "platform/ui/MessageBox.h"

#include <cstdio>

namespace capture::panel {

namespace {

constexpr const char* CaptureCaption = "Cap &T";
constexpr const char* AveragingCaption = "Avg &T";
constexpr int32_t DetectorChannels = 128;

// A single as the run time writes it: up to 7 significant digits.
std::string singleText(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.7g", double(value));
    std::string result = text;
    if (const auto e = result.find('e'); e != std::string::npos)
        result[e] = 'E';
    return result;
}

// The number of a field, or a message naming the field and false.
bool fieldNumber(const Control& field, const char* what, double& value) {
    if (isNumber(field.Text())) {
        value = numberOf(field.Text());
        return true;
    }
    MsgBox(std::string(what) + " \"" + field.Text() +
           "\" is not a number.  Please correct it and try again.");
    return false;
}

bool fieldWhole(const Control& field, const char* what, int32_t& value) {
    double number = 0;
    if (!fieldNumber(field, what, number))
        return false;
    try {
        value = vb::CLng(number);
        return true;
    } catch (const std::exception&) {
        MsgBox(std::string(what) + " \"" + field.Text() + "\" is too large.");
        return false;
    }
}

bool nonZeroStep(double step) {
    if (step != 0)
        return true;
    MsgBox("The energy step must not be 0.  Please correct it and try again.");
    return false;
}

} // namespace

double frmVezoControlPnl::SliderStep(int32_t resIdx) {
    switch (resIdx) {
    case 0:
        return 0.05;
    case 1:
        return 0.125;
    case 2:
        return 0.25;
    case 3:
        return 0.5;
    case 4:
        return 0.025; // the finest
    default:
        return 0;
    }
}

std::string frmVezoControlPnl::EstimateScanTime(const std::string& scans, const std::string& window,
                                                const std::array<double, 5>& detWidths,
                                                int32_t resIdx, const std::string& step,
                                                const std::string& dwell) {
    const double detWidth = resIdx >= 0 && resIdx < 5 ? detWidths[std::size_t(resIdx)] : 0;
    // One scan sweeps the window plus a detector width, each step with 25 ms on its dwell.
    const double seconds = double(wholeOf(scans)) * 0.001 * (numberOf(dwell) + 25) *
                           (detWidth + numberOf(window)) / numberOf(step);
    return TimeConvFunc::SecondsToTime(vb::CLng(seconds));
}

std::string frmVezoControlPnl::scanTimeEstimate() const {
    try {
        return EstimateScanTime(txtScans.Text(), txtWW.Text(), m_dDetWthRes, m_iResIdx,
                                txtEvstp.Text(), cboAcqt.Text());
    } catch (const std::exception&) {
        return txtTime.Text(); // a field that is no number: the estimate stays as it was
    }
}

// Reads of a capture of that many seconds at the dwell of the list.
int32_t frmVezoControlPnl::readsOf(double seconds) const {
    return vb::CLng(seconds * 1000 / numberOf(cboAcqt.Text()));
}

void frmVezoControlPnl::showDetectorWidth() {
    if (m_iResIdx < 0 || m_iResIdx >= 5)
        return;
    m_sngDetWth = float(m_dDetWthRes[std::size_t(m_iResIdx)]);
    txtWW.SetText(singleText(m_sngDetWth));
    txtEvstp.SetText(singleText(m_sngDetWth / DetectorChannels));
}

// --- the mode switches ---------------------------------------------------------------------

void frmVezoControlPnl::ApplyScanMode(bool resetTime) {
    m_iScnMod = int16_t(chkScan.Value());
    const bool averagingShown = [&] {
        if (m_iScnMod == 1)
            return false;
        return cmdTime.Caption() == AveragingCaption;
    }();
    if (m_iScnMod == 1) {
        m_iTmeMod = 0;
        for (Control* field : {&txtScans, &txtWW, &txtEvstp}) {
            field->SetBackColor(vbWindowBackground);
            field->SetEnabled(true);
            field->SetForeColor(vbButtonText);
            field->SetLocked(false);
            field->SetTabStop(true);
        }
        cmdTime.SetVisible(false);
        cmdTime.SetEnabled(false);
        txtTime.SetTabStop(false);
        txtTime.SetLocked(true);
        txtTime.SetEnabled(true);
        lblScanTime.SetVisible(true);
        lblWW.SetCaption("Wnd Width");
        txtWW.SetText(vb::CStr(dScnWW));
        lblStep.SetCaption("Ev/Step");
        txtEvstp.SetText(vb::CStr(dEvstp));
        txtTime.SetBackColor(LightCyan);
        txtTime.SetToolTipText("Display only. Total time for Scan");
        txtTime.SetText(scanTimeEstimate());
        com::passOverFailure([&] { m_lngScans = wholeOf(txtScans.Text()); });
        cmdStrEnRef.SetEnabled(true);
        cmdStrEnRef.SetVisible(true);
        lblCBE.SetVisible(false);
        lblCBE.SetEnabled(false);
    } else {
        txtScans.SetBackColor(vbInactiveBorder);
        txtScans.SetForeColor(vbGrayText);
        for (Control* field : {&txtWW, &txtEvstp}) {
            field->SetBackColor(LightCyan);
            field->SetForeColor(vbButtonText);
        }
        for (Control* field : {&txtScans, &txtWW, &txtEvstp}) {
            field->SetEnabled(false);
            field->SetLocked(true);
            field->SetTabStop(false);
        }
        lblWW.SetCaption("Det Width");
        txtWW.SetText(singleText(m_sngDetWth));
        lblStep.SetCaption("Ev/Chnl");
        txtEvstp.SetText(singleText(m_sngDetWth / DetectorChannels));
        cmdTime.SetBackColor(vbButtonFace);
        cmdTime.SetEnabled(true);
        if (cmdTime.Caption() == CaptureCaption) {
            m_iTmeMod = 0;
            if (resetTime)
                txtTime.SetText("15");
        } else if (averagingShown) {
            m_iTmeMod = 1;
            txtTime.SetText("1");
        }
        for (Control* slider : {&lblevtic, &lblScale, &sldCBEadj})
            slider->SetVisible(averagingShown);
        cmdStrEnRef.SetEnabled(false);
        cmdStrEnRef.SetVisible(false);
        lblCBE.SetVisible(true);
        lblCBE.SetEnabled(true);
        cmdTime.SetVisible(true);
        txtTime.SetBackColor(vbWindowBackground);
        txtTime.SetToolTipText("Capture Time or Averaging Time in seconds");
        txtTime.SetLocked(false);
        txtTime.SetTabStop(true);
        txtTime.SetEnabled(true);
        lblScanTime.SetVisible(false);
        // A time of the form H:MM:SS is no whole number of seconds: the reads stay until the next
        // check of the time.
        com::passOverFailure([&] { m_lngScans = readsOf(double(wholeOf(txtTime.Text()))); });
        return;
    }
    for (Control* slider : {&lblevtic, &lblScale, &sldCBEadj})
        slider->SetVisible(false);
}

void frmVezoControlPnl::chkScan_Click() {
    ApplyScanMode(true);
}

void frmVezoControlPnl::TmModeSet(const std::string& slbl) {
    m_iTmeMod = slbl == AveragingCaption ? 1 : 0;
}

void frmVezoControlPnl::cmdTime_Click() {
    if (m_iTmeMod == 1) {
        m_iTmeMod = 0;
        cmdTime.SetCaption(CaptureCaption);
        txtTime.SetText("15");
        cboAcqt.SetEnabled(true);
        for (Control* slider : {&lblevtic, &lblScale, &sldCBEadj})
            slider->SetVisible(false);
        if (m_iScnMod == 0)
            com::passOverFailure([&] { m_lngScans = readsOf(15); });
    } else {
        m_iTmeMod = 1;
        cmdTime.SetCaption(AveragingCaption);
        txtTime.SetText("2");
        for (Control* slider : {&lblevtic, &lblScale, &sldCBEadj})
            slider->SetVisible(true);
        cboAcqt.SetEnabled(false); // averaging sets its own dwell
    }
    txtTime.SetFocus();
}

void frmVezoControlPnl::cmdStrEnRef_Click() {
    cmdStrEnRef.SetCaption(cmdStrEnRef.Caption() == "CBE" ? "LBE" : "CBE");
    txtCBE.SetFocus();
}

// --- the checks ----------------------------------------------------------------------------

void frmVezoControlPnl::cboSpot_LostFocus() {
    espot = cboSpot.ListIndex();
}

void frmVezoControlPnl::txtCBE_LostFocus() {
    const double width = m_iScnMod == 1 ? dScnWW : double(m_sngDetWth);
    double energy = 0;
    if (!fieldNumber(txtCBE, "The energy", energy))
        return;
    const double half = roundDecimals(width / 2, 3);
    if (cmdStrEnRef.Enabled()) {
        if (cmdStrEnRef.Caption() == "CBE") {
            m_dCtrBE = energy;
            m_dLowBE = m_dCtrBE - half;
        } else if (cmdStrEnRef.Caption() == "LBE") {
            m_dLowBE = energy;
            m_dCtrBE = energy + half;
        } else {
            m_dCtrBE = energy;
        }
    } else {
        m_dCtrBE = energy;
        m_dLowBE = m_dCtrBE - half;
    }
    // A running average is re-labelled at once; the next spectrum is taken at the new centre.
    if (m_iAvgRun && m_dsPanel)
        com::passOverFailure([&] {
            com::check(m_dsPanel->put_LowBe(m_dLowBE));
            labelChart(m_lngNpts);
        });
    txtCBE.Select(0, 8);
}

void frmVezoControlPnl::cboRes_LostFocus() {
    m_iResIdx = cboRes.ListIndex();
    if (m_iScnMod == 1)
        txtTime.SetText(scanTimeEstimate());
    else
        showDetectorWidth();
}

void frmVezoControlPnl::cboAcqt_LostFocus() {
    int32_t seconds = 0;
    try {
        seconds = TimeConvFunc::TimeToSeconds(txtTime.Text());
    } catch (const std::exception&) {
        MsgBox(TimeTextRefused);
        return;
    }
    if (m_iTmeMod == 0 && m_iScnMod == 0)
        com::passOverFailure([&] { m_lngScans = readsOf(seconds); });
    if (m_iScnMod == 1)
        txtTime.SetText(scanTimeEstimate());
}

void frmVezoControlPnl::txtTime_LostFocus() {
    const std::string text = txtTime.Text();
    float t = 0;
    double seconds = 0;
    std::string display;
    const bool number = isNumber(text);
    if (number) {
        t = float(roundDecimals(double(float(numberOf(text))), 1));
        try {
            display = TimeConvFunc::SecondsToTime(wholeOf(text));
        } catch (const std::exception&) {
            MsgBox(TimeTextRefused);
            return;
        }
    } else if (text.find(':') != std::string::npos) {
        try {
            seconds = TimeConvFunc::TimeToSeconds(text);
        } catch (const std::exception&) {
            MsgBox(TimeTextRefused);
            return;
        }
        display = text;
    } else {
        MsgBox(TimeTextRefused);
        return;
    }
    if (m_iTmeMod == 0) {
        txtTime.SetText(display);
        com::passOverFailure([&] { m_lngScans = readsOf(number ? double(t) : seconds); });
        if (number && t < 60)
            txtTime.SetText(singleText(t)); // under a minute the time stays in seconds
    } else {
        txtTime.SetText(singleText(t));
    }
    txtTime.Select(0, 8);
}

void frmVezoControlPnl::txtWW_LostFocus() {
    dScnWW = 20;
    if (m_iScnMod == 1) {
        double step = 0, window = 0;
        if (!fieldNumber(txtEvstp, "The energy step", step) || !nonZeroStep(step) ||
            !fieldNumber(txtWW, "The window width", window))
            return;
        dEvstp = step;
        dScnWW = window;
        m_lngNpts = vb::CLng(dScnWW / dEvstp + 1);
        txtTime.SetText(scanTimeEstimate());
    } else {
        showDetectorWidth(); // the remembered scanned window goes back to 20 eV
    }
    txtWW.Select(0, 8);
}

void frmVezoControlPnl::txtEvstp_LostFocus() {
    dEvstp = 1;
    if (m_iScnMod == 1) {
        double step = 0;
        if (!fieldNumber(txtEvstp, "The energy step", step) || !nonZeroStep(step))
            return;
        dEvstp = step;
        m_lngNpts = vb::CLng(dScnWW / dEvstp + 1);
        txtTime.SetText(scanTimeEstimate());
    }
    txtEvstp.Select(0, 8);
}

void frmVezoControlPnl::txtScans_LostFocus() {
    if (m_iScnMod != 1)
        return;
    int32_t scans = 0;
    if (!fieldWhole(txtScans, "The number of scans", scans))
        return;
    m_lngScans = scans;
    txtTime.SetText(scanTimeEstimate());
    txtScans.Select(0, 8);
}

// --- the CBE slider ------------------------------------------------------------------------

void frmVezoControlPnl::sldCBEadj_MouseDown() {
    if (isNumber(txtCBE.Text()))
        sngCBEshift = float(numberOf(txtCBE.Text()));
}

void frmVezoControlPnl::sldCBEadj_OnChange() {
    const double shift = sldCBEadj.Position() * SliderStep(m_iResIdx);
    txtCBE.SetText(vb::CStr(roundDecimals(double(sngCBEshift) + shift, 3)));
    lblScale.SetCaption(vb::CStr(roundDecimals(shift, 3)));
}

void frmVezoControlPnl::sldCBEadj_MouseUp() {
    sldCBEadj.SetPosition(0);
    lblScale.SetCaption("0");
    txtCBE_LostFocus();
}

// --- re-derivation ------------------------------------------------------------------------

void frmVezoControlPnl::recalculateForm() {
    // The order matters: the CBE check uses the window of the previous state, and the scans
    // check, last, replaces the read count that the time check leaves in scanned mode.
    cboSpot_LostFocus();
    txtCBE_LostFocus();
    cboRes_LostFocus();
    cboAcqt_LostFocus();
    txtTime_LostFocus();
    cboAperture_Click();
    txtWW_LostFocus();
    txtEvstp_LostFocus();
    txtScans_LostFocus();
    txtCBE.SetFocus();
}

} // namespace capture::panel
