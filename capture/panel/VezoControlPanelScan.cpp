// The control panel's acquisition: START, the poll of Timer1, the controller's events, the
// averaging mode, the live chart with its markers, and Abort.
#include "capture/globals/RunState.h"
#include "capture/globals/TimeConvFunc.h"
#include "capture/panel/NoticeWindows.h"
#include "capture/panel/PanelNumbers.h"
#include "capture/panel/PanelSpectrometer.h"
#include "capture/panel/PanelWindows.h"
#include "capture/panel/VezoControlPanel.h"
#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/com/CallFault.h"
#include "platform/com/OleDate.h"
#include "platform/com/SafeArray.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Conversions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace capture::panel {

namespace {

constexpr const char* ReductionEngineProgId = "MirlReduce.DataReductionEngine";
constexpr float AveragingDecayExponent = -0.2f;
constexpr int32_t AveragingDwellMs = 200;      // a read of an averaged spectrum, t >= 1 s
constexpr int32_t ShortAveragingDwellMs = 100; // the one read of a spectrum when t < 1 s
constexpr float CpsFactor = 5.255f;            // counts per second of reads of 200 ms
constexpr float ShortCpsFactor = 10.51f;       // of one read of 100 ms

// The spectrum of the panel from the controller's geometry, as the acquisition has it.
com::ComPtr<ISpectrumDataset> panelSpectrum(ISpectrometerController& c, int32_t points) {
    double low = 0, step = 0;
    LONG scans = 0, dwell = 0, res = 0;
    com::check(c.get_Lowbe(&low));
    com::check(c.get_Stepsize(&step));
    com::check(c.get_NumScans(&scans));
    com::check(c.get_DetectorDwell(&dwell));
    com::check(c.get_AnalyzerResolution(&res));
    com::SafeArray counts(VT_I4, 0, ULONG(points));
    SAFEARRAY* data = counts.get();
    const auto engine =
        com::createInstance<IDataReductionEngine>(std::string(ReductionEngineProgId));
    com::ComPtr<ISpectrumDataset> spectrum;
    com::check(engine->CreateSpectrumDataset(low, step, points, scans, dwell, res,
                                             com::Bstr("Raw").get(), &data, spectrum.put()));
    const bool scanned = acquisitionMode(c) == AcqModeScanned;
    com::check(spectrum->put_IsScanned(scanned ? VARIANT_TRUE : VARIANT_FALSE));
    com::check(spectrum->put_StartTime(com::now()));
    com::check(spectrum->put_ExperimentName(com::Bstr(frmVezoControlPnl::ExperimentName).get()));
    return spectrum;
}

LONG pointsOf(ISpectrumDataset& spectrum) {
    LONG n = 0;
    com::check(spectrum.get_Npts(&n));
    return n;
}

LONG scansOf(ISpectrumDataset& spectrum) {
    LONG n = 0;
    com::check(spectrum.get_NScans(&n));
    return n;
}

} // namespace

// --- START --------------------------------------------------------------------------------

bool frmVezoControlPnl::interfaceFailed(bool succeeded) {
    if (succeeded)
        return false;
    m_iIfaceFail = true;
    EndInterfaceFail();
    return true;
}

void frmVezoControlPnl::StartScan() {
    // 1.
    if (runState().ScanningFlag) {
        MsgBox(RecipeRunningStart);
        return;
    }
    // 2. A running acquisition is restarted.
    if (interfaceFailed(com::passOverFailure([&] {
            bindSpectrometer();
            com::check(m_spectrometer->AbortAccumulation());
        })))
        return;
    stopLocalRun();
    // 3.
    recalculateForm();
    // 4. to 9.: a failing call ends START through the notice; what was disabled stays so.
    ISpectrometerController& c = *m_spectrometer;
    if (interfaceFailed(com::passOverFailure([&] {
            readBool([&](VARIANT_BOOL* v) { return c.get_ChargeCompensatorGunOn(v); });
            chkFloodG.SetEnabled(false);
        })))
        return;
    if (interfaceFailed(com::passOverFailure(
            [&] { com::check(detectorOf(c)->put_DwellTime(wholeOf(cboAcqt.Text()))); })))
        return;
    if (interfaceFailed(com::passOverFailure(
            [&] { com::check(xraySource(c)->put_SpotSize(EnumSpotSize(espot))); })))
        return;
    if (interfaceFailed(com::passOverFailure([&] {
            EnumAperture setting{};
            com::check(aperture(c)->get_Aperture(&setting));
            cboAperture.SetEnabled(false);
        })))
        return;
    if (interfaceFailed(com::passOverFailure([&] {
            readBool([&](VARIANT_BOOL* v) { return c.get_IonGunEtching(v); });
            chkXrayOperate.SetEnabled(false);
            chkIonG.SetEnabled(false);
        })))
        return;
    // 10. and 11.
    if (interfaceFailed(com::passOverFailure([&] {
            com::check(c.AbortAccumulation());
            startAccumulation();
        })))
        return;
    if (m_iScnMod == 0 && m_iTmeMod == 1) {
        m_sngAvgCount = 0;
        m_iAvgRun = true;
        StartAveraging();
        return;
    }
    // 12. to 14.
    com::passOverFailure([&] { makePanelSpectrum(); });
    Timer1.SetEnabled(true);
    com::passOverFailure([&] {
        LONG rate = 0;
        com::check(c.get_CountRate(&rate));
        lblCountRate.SetCaption(std::to_string(rate));
    });
    ScanIndicator.SetCaption("0/" + std::to_string(m_lngScans));
    ScanIndicator.SetVisible(true);
    lblCountRate.SetVisible(true);
}

bool frmVezoControlPnl::startAccumulation() {
    ISpectrometerController& c = *m_spectrometer;
    if (m_iScnMod == 1) {
        m_iCorrFlags = int16_t(flgHlin);
        com::check(c.BeginScannedAccumulation(m_iCorrFlags, m_lngScans, m_lngNpts, m_dLowBE,
                                              dScnWW + dEvstp, m_iResIdx));
        return true;
    }
    if (m_iTmeMod == 0) {
        m_iCorrFlags = int16_t(flgHlin + flgSig + flgDither);
        double step = 0;
        LONG points = 0;
        com::check(c.BeginUnscannedAccumulation(m_iCorrFlags, m_iResIdx, m_lngScans, m_dCtrBE,
                                                &step, &m_dLowBE, &points));
        return true;
    }
    return false; // averaging starts in StartAveraging
}

void frmVezoControlPnl::makePanelSpectrum() {
    LONG n = 0;
    com::check(m_spectrometer->get_PointsInSpectrum(&n));
    m_lngBuffer.assign(std::size_t(std::max<LONG>(n, 0)), 0);
    m_dsPanel = panelSpectrum(*m_spectrometer, n);
    labelChart(n);
}

// Series 0 gets one point of count 0 per channel, in ascending binding energy; the chart is
// drawn with its title naming the selected point of the new labels.
void frmVezoControlPnl::labelChart(int32_t points) {
    chart::Series& series = m_chart->SeriesList.at(0);
    series.Clear();
    for (int32_t i = 0; i < points; ++i) {
        double be = 0;
        com::check(m_dsPanel->BEofIndex(i, &be));
        series.AddXY(be, 0);
    }
    std::reverse(series.XValues.begin(), series.XValues.end());
    redraw();
}

// The chart point of channel i of an n-point spectrum is n - 1 - i.
void frmVezoControlPnl::setChannel(int32_t channel, double y) {
    chart::Series& series = m_chart->SeriesList.at(0);
    const int32_t point = series.Count() - 1 - channel;
    if (point >= 0 && point < series.Count())
        series.YValues[std::size_t(point)] = y;
}

void frmVezoControlPnl::redraw() {
    showSelectedPoint();
    m_chart->changed();
}

// The title names the point under the mouse before the chart draws it, so that every draw shows
// the point it marks: every change of the chart is drawn through redraw().
void frmVezoControlPnl::showSelectedPoint() {
    chart::Chart& c = *m_chart;
    const chart::Series& series = c.SeriesList.at(0);
    if (m_vSelPoint < 0 || m_vSelPoint >= series.Count())
        return;
    const std::string title = vb::Format(series.XValues[std::size_t(m_vSelPoint)], "0.00") + ", " +
                              vb::Format(series.YValues[std::size_t(m_vSelPoint)], "0.");
    if (c.Header.Text.empty())
        c.Header.Text.push_back(title);
    else
        c.Header.Text[0] = title;
}

void frmVezoControlPnl::hideProgress() {
    ScanIndicator.SetVisible(false);
    lblCountRate.SetVisible(false);
}

void frmVezoControlPnl::enableInstrumentControls() {
    for (Control* control : {&chkXrayOperate, &cboAperture, &chkFloodG, &chkIonG})
        control->SetEnabled(true);
}

// --- the poll ------------------------------------------------------------------------------

void frmVezoControlPnl::Timer1_Timer() {
    if (!m_spectrometer) {
        Timer1.SetEnabled(false);
        return;
    }
    ISpectrometerController& c = *m_spectrometer;
    // 1. The controller is idle (or cannot be asked): the acquisition is over.
    EnumAcquisitionMode mode = AcqModeNone;
    com::passOverFailure([&] { mode = acquisitionMode(c); });
    if (mode == AcqModeNone) {
        redraw();
        Timer1.SetEnabled(false);
        hideProgress();
        enableInstrumentControls();
        return;
    }
    // 2. The points changed since the last call.
    com::passOverFailure([&] {
        if (m_lngBuffer.size() < 2 || !m_dsPanel)
            return;
        com::SafeArray array(VT_I4, 0, ULONG(m_lngBuffer.size()));
        SAFEARRAY* buffer = array.get();
        LONG count = 0, begin = 0;
        com::check(c.AdviseNewData(LONG(m_lngBuffer.size()), &buffer, &count, &begin));
        if (buffer != array.get())
            array.reset(buffer);
        const std::vector<int32_t> changed = countsOf(buffer);
        for (LONG k = 0; k < count && std::size_t(k) < changed.size(); ++k) {
            com::check(m_dsPanel->put_DPoint(begin + k, changed[std::size_t(k)]));
            setChannel(begin + k, changed[std::size_t(k)]);
        }
        if (count > 0)
            redraw();
    });
    // 3. The window's edges for the markers; a failed read keeps the old ones.
    com::passOverFailure([&] {
        double low = 0, high = 0;
        com::check(c.GetDetectorWindow(&low, &high));
        m_dWinLowBE = low;
        m_dWinHighBE = high;
    });
    // 4.
    if (mode == AcqModeUnscanned)
        com::passOverFailure([&] {
            LONG done = 0;
            com::check(c.get_ScanCount(&done));
            ScanIndicator.SetCaption(std::to_string(done) + "/" +
                                     std::to_string(m_dsPanel ? scansOf(*m_dsPanel) : 0));
        });
    // 5.
    com::passOverFailure([&] {
        LONG rate = 0;
        com::check(c.get_CountRate(&rate));
        const std::string field = CountRateField(rate);
        lblCountRate.SetCaption(field);
        ShowOnBigDisplay("Count Rate: " + field);
    });
}

std::string frmVezoControlPnl::CountRateField(int32_t rate) {
    char text[32];
    std::snprintf(text, sizeof text, "%6d", rate);
    return std::string(text).substr(0, 6);
}

// --- the controller's events ----------------------------------------------------------------

void frmVezoControlPnl::spectrometer_OnHalfScanComplete(int32_t halfScanCount,
                                                        const std::vector<int32_t>& buffer) {
    if (!Timer1.Enabled() || !m_dsPanel)
        return;
    const LONG scans = scansOf(*m_dsPanel);
    ScanIndicator.SetCaption(std::to_string(halfScanCount) + "/" + std::to_string(scans) +
                             " scans");
    if (halfScanCount != scans)
        return;
    com::passOverFailure([&] { com::check(m_spectrometer->AbortAccumulation()); });
    Timer1.SetEnabled(false);
    hideProgress();
    enableInstrumentControls();
    ShowFinalSpectrum(buffer);
}

void frmVezoControlPnl::spectrometer_OnSpectrumComplete() {
    if (!m_spectrometer)
        return;
    if (Timer1.Enabled()) {
        m_lngBuffer = spectrumData(*m_spectrometer);
        ShowFinalSpectrum(m_lngBuffer);
        return;
    }
    if (acquisitionMode(*m_spectrometer) == AcqModeNone || !m_iAvgRun)
        return;
    m_lngBuffer = spectrumData(*m_spectrometer);
    // A click on Abort or a slider move is handled here, between the fetch and the average.
    panelWindows().DoEvents();
    if (m_iAvgRun)
        UpdateAverage();
}

void frmVezoControlPnl::spectrometer_OnReturnToIdle() {
    if (m_iTmeMod != 1 || !m_iAvgRun || !m_spectrometer)
        return;
    double step = 0;
    LONG points = 0;
    com::check(m_spectrometer->BeginUnscannedAccumulation(m_iCorrFlags, m_iResIdx, m_lngAvgReads,
                                                          m_dCtrBE, &step, &m_dLowBE, &points));
}

void frmVezoControlPnl::ShowFinalSpectrum(const std::vector<int32_t>& counts) {
    if (m_dsPanel) {
        const LONG n = std::min<LONG>(pointsOf(*m_dsPanel), LONG(counts.size()));
        for (LONG i = 0; i < n; ++i) {
            com::check(m_dsPanel->put_DPoint(i, counts[std::size_t(i)]));
            setChannel(i, counts[std::size_t(i)]);
        }
        com::check(m_dsPanel->put_EndTime(com::now()));
    }
    hideProgress();
    redraw();
}

// --- averaging ----------------------------------------------------------------------------

void frmVezoControlPnl::StartAveraging() {
    if (!m_iAvgRun)
        return;
    for (Control* progress : {&lblCountRate, &ScanIndicator}) {
        progress->SetEnabled(true);
        progress->SetVisible(true);
    }
    // 2. The averaging time.
    double t = 0;
    const std::string time = txtTime.Text();
    if (isNumber(time)) {
        t = numberOf(time);
    } else if (time.find(':') != std::string::npos) {
        com::passOverFailure([&] { t = TimeConvFunc::TimeToSeconds(time); });
    } else {
        MsgBox(AveragingTimeRefused);
    }
    // 3. to 9.: a failing call ends the start at that step, without a message.
    com::passOverFailure([&] {
        ISpectrometerController& c = *m_spectrometer;
        if (t >= 1) {
            com::check(detectorOf(c)->put_DwellTime(AveragingDwellMs));
            m_lngAvgReads = vb::CLng(t);
            m_sngCpsFactor = CpsFactor / float(m_lngAvgReads);
        } else {
            com::check(detectorOf(c)->put_DwellTime(ShortAveragingDwellMs));
            m_lngAvgReads = 1;
            m_sngCpsFactor = ShortCpsFactor;
        }
        m_sngDecay = std::exp(AveragingDecayExponent);
        LONG channels = 0;
        com::check(detectorOf(c)->get_BufferSize(&channels));
        m_iChannels = int16_t(channels);
        m_iCorrFlags = int16_t(flgHlin + flgSig + flgDither);
        m_lngBuffer.assign(std::size_t(std::max<int16_t>(m_iChannels, 0)), 0);
        m_lngAvgAcc.assign(m_lngBuffer.size(), 0);
        m_lngAvgNew.assign(m_lngBuffer.size(), 0);
        double step = 0;
        LONG points = 0;
        com::check(c.BeginUnscannedAccumulation(m_iCorrFlags, m_iResIdx, m_lngAvgReads, m_dCtrBE,
                                                &step, &m_dLowBE, &points));
        m_lngNpts = points;
        makePanelSpectrum();
    });
}

void frmVezoControlPnl::UpdateAverage() {
    m_sngAvgCount += 1;
    const float k = m_sngAvgCount;
    const double w = (1.0 - m_sngDecay) * m_sngCpsFactor / (1.0 - std::exp(0.2 * -k));
    double sum = 0;
    const std::size_t n =
        std::min({std::size_t(std::max(m_lngNpts, 0)), m_lngBuffer.size(), m_lngAvgAcc.size()});
    for (std::size_t i = 0; i < n; ++i) {
        m_lngAvgNew[i] = vb::CLng(double(m_sngDecay) * m_lngAvgAcc[i] + m_lngBuffer[i]);
        m_lngAvgAcc[i] = m_lngAvgNew[i];
        setChannel(int32_t(i), w * m_lngAvgAcc[i]);
        sum += m_lngAvgAcc[i];
    }
    const int32_t rate = vb::CLng(w * sum);
    lblCountRate.SetCaption(std::to_string(rate));
    ShowOnBigDisplay("Count Rate: " + std::to_string(rate));
    ScanIndicator.SetCaption(vb::CStr(double(k)));
    redraw();
}

// --- the chart's markers -------------------------------------------------------------------

void frmVezoControlPnl::TChart1_MouseMove(int32_t, int32_t x, int32_t y) {
    if (!m_dsPanel || x < 0 || x >= m_chartWidth || y < 0 || y >= m_chartHeight)
        return;
    com::passOverFailure([&] {
        const double be = m_chart->CalcPosPoint(chart::AxisKind::Bottom, x);
        LONG channel = 0;
        com::check(m_dsPanel->IndexofBE(be, &channel));
        m_vSelPoint = pointsOf(*m_dsPanel) - channel - 1;
        redraw();
    });
}

void frmVezoControlPnl::TChart1_AfterDraw() {
    chart::Chart& c = *m_chart;
    const chart::Series& series = c.SeriesList.at(0);
    const int32_t left = c.axisStartPosition(chart::AxisKind::Bottom);
    const int32_t right = c.axisEndPosition(chart::AxisKind::Bottom);
    const int32_t top = c.axisStartPosition(chart::AxisKind::Left);
    const int32_t bottom = c.axisEndPosition(chart::AxisKind::Left);
    // 1. The point under the mouse (the title names it already): a tick through it.
    if (m_vSelPoint >= 0 && m_vSelPoint < series.Count()) {
        const double x = series.XValues[std::size_t(m_vSelPoint)];
        const double y = series.YValues[std::size_t(m_vSelPoint)];
        c.CanvasPen.Color = chart::clBlack;
        const int32_t px = c.CalcPosValue(chart::AxisKind::Bottom, x);
        const int32_t py = c.CalcPosValue(chart::AxisKind::Left, y);
        if (px >= std::min(left, right) && px < std::max(left, right) && py >= top && py < bottom)
            c.Line(px, py - 10, px, py + 10);
    }
    // 2. The edges of the window being accumulated, as two small yellow squares.
    EnumAcquisitionMode mode = AcqModeNone;
    if (m_spectrometer)
        com::passOverFailure([&] { mode = acquisitionMode(*m_spectrometer); });
    if (mode == AcqModeNone)
        return;
    c.CanvasPen.Color = chart::Color(RGB(255, 255, 0));
    const int32_t h = top + 8;
    for (const double energy : {m_dWinLowBE, m_dWinHighBE}) {
        const int32_t x = c.CalcPosValue(chart::AxisKind::Bottom, energy);
        if (x < std::min(left, right) || x >= std::max(left, right))
            continue;
        c.Line(x - 4, h - 4, x + 4, h - 4);
        c.Line(x + 4, h - 4, x + 4, h + 4);
        c.Line(x + 4, h + 4, x - 4, h + 4);
        c.Line(x - 4, h + 4, x - 4, h - 4);
    }
}

// --- Abort --------------------------------------------------------------------------------

void frmVezoControlPnl::cmdStop_Click() {
    if (runState().ScanningFlag) {
        MsgBox(RecipeRunningAbort);
        return;
    }
    com::passOverFailure([&] {
        bindSpectrometer();
        com::check(m_spectrometer->AbortAccumulation());
    });
    stopLocalRun();
    hideProgress();
    redraw();
    enableInstrumentControls();
    cboAcqt.SetEnabled(true);
}

} // namespace capture::panel
