// The set-up form's acquisition: scanned and unscanned accumulations started from the control
// panel (and by the calibrations), their poll and display, the single detector read.
#include "VtSetup/ControlForm.h"
#include "VtSetup/ErrorReporting.h"
#include "common/Exception.h"
#include "common/HrCheck.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace vtsetup {

namespace {

// Process-wide, as the single reads and the polls share them: zero at load, never reset.
uint32_t lastPollTicks = 0;
// Holds the counts of the latest single read, at most 128 of them. After a shorter read, the
// entries past its length keep their older values.
int32_t rawCounts[128] = {};
// Running sums that CompleteSingleRead carries from one read to the next: each new value is built
// on the one stored here, so this is filter state and not just a display copy.
int32_t filteredCounts[128] = {};

// Rows 1 to 3 hold headings and status values, so data index d is shown in row d + 4.
constexpr int FirstDataRow = 4;

// Creates the series on first use, so callers need no earlier set-up. Every acquisition display
// shares the front series.
chart::Series& acquisitionSeries(chart::Chart& chart) {
    if (chart.SeriesList.empty())
        chart.AddSeries(chart::scFastLine);
    return chart.SeriesList.front();
}

// A VT_I4 vector of n elements from 0, or none when it cannot be made.
com::SafeArray countArray(int32_t n) {
    // The cast to ULONG would turn a negative n into a huge size, so callers check that n is at
    // least 1 first.
    return com::SafeArray(SafeArrayCreateVector(VT_I4, 0, ULONG(n)));
}

} // namespace

// Milliseconds from an arbitrary origin, so a reading means something only as a difference. The
// 32-bit value wraps after about 49.7 days, but unsigned subtraction still works: a start of
// 4294967000 and a now of 200 give 496 ms. A supplied TickCount replaces the clock.
uint32_t TSpControllerForm::Ticks() const {
    if (TickCount)
        return TickCount();
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void TSpControllerForm::buildAcquisitionDisplay() {
    chart::Chart& chart = *Chart1;
    chart.Header.Text = {"Data"};
    chart.Header.Alignment = chart::taRightJustify;
    chart.Legend.Visible = false;
    chart.Aspect.View3D = false;
    // Higher energies are drawn to the left, matching the sheet, whose first scan row holds the
    // highest energy.
    chart.BottomAxis.Inverted = true;
    chart.BackWall.Brush.Color = chart::clWhite;
    chart.BackWall.Brush.Style = chart::bsClear;
    chart::Series& series = acquisitionSeries(chart);
    series.Name = "Series1";
    series.Color = chart::clRed;
    series.ShowInLegend = false;
    m_chartMouse = chart.OnMouseMove.subscribe(
        [this](int32_t /*shift*/, int32_t x, int32_t /*y*/) { Chart1MouseMove(x); });

    // These headings fill row 1, and their values go in row 2 of the same column. The polls and
    // the single read write there by fixed column number, so the order here must match theirs.
    const char* headings[] = {"CountRate", "ReadID", "Scans", "Secs/read", "Secs"};
    for (int col = 1; col <= 5; ++col)
        DataSheet.SetTextRC(1, col, headings[col - 1]);
    DataSheet.SetTextRC(3, 1, "BindingEnergy");
    DataSheet.SetTextRC(3, 2, "Filtered Counts");
    DataSheet.SetTextRC(3, 3, "New Counts");
    DataSheet.SetColWidth(1, 3600);
    DataSheet.SetColWidth(2, 3600);
    DataSheet.SetColWidth(3, 3000);
    // SetNumberFormat acts on the current selection, so each range is selected first: the energies
    // in column 1 from row 4 down, then the two times in row 2.
    DataSheet.SetSelection(4, 1, DataSheet.MaxRow(), 1);
    DataSheet.SetNumberFormat("0.000");
    DataSheet.SetSelection(2, 4, 2, 5);
    DataSheet.SetNumberFormat("0.000");
    DataSheet.SetActiveCell(1, 1);
}

// Puts the form in its scanning state once BeginScan has succeeded: poll timer, detector events,
// panel handlers and stop action. StopAccumulation undoes these, so anything added here needs its
// counterpart there.
void TSpControllerForm::StartAccumulation() {
    BeginScan(); // an exception leaves the form idle
    spState = ST_ACCUMULATING;
    Timer1.setOnTimer([this] { PollNewData(); });
    Timer1.setEnabled(true);
    SheetControlPanel.SetObjText(panel::BT_Accumulate, "Stop");
    DetectorEvents.OnSpectrumComplete = [this] { RunHandler([this] { FinishPanelScan(); }); };
    DetectorEvents.OnScanDetectorFailure = [this] {
        RunHandler([this] { HandleScanDetectorFailure(); });
    };
    sheet::F1Book& book = SheetControlPanel;
    book.SetOnStartEdit([this](std::string&, bool& cancel) {
        // Set before the handler runs, so the edit is refused whatever the handler does.
        cancel = true;
        RunHandler([this] { ScanPanelStartEdit(); });
    });
    book.SetOnObjClick(
        [this](const std::string&, int id) { RunHandler([&] { ScanPanelObjClick(id); }); });
    book.SetOnObjValueChanged(
        [this](const std::string&, int id) { RunHandler([&] { ScanPanelObjValueChanged(id); }); });
    // Edits are refused at their start during a scan, so no end-of-edit handler is needed.
    book.SetOnEndEdit({});
    // HandleScanDetectorFailure ends the running operation through this callback, without knowing
    // which operation it is.
    stopOperation = [this] { StopAccumulation(); };
}

void TSpControllerForm::BeginScan() {
    if (!Spectrometer)
        throw Exception("Spectrometer not connected");
    sheet::F1Book& book = SheetControlPanel;
    // Works on a copy. ScanRecord takes the new parameters only after the spectrometer has
    // accepted the scan, so a rejected request leaves the previous record intact.
    TScanParams request = ScanRecord.params();
    request.cbe = book.NumberRC(3, 2);
    request.ww = book.NumberRC(4, 2);
    // Fractions are dropped, not rounded: an entry of 100.9 gives 100 points.
    request.npts = static_cast<int32_t>(std::trunc(book.NumberRC(5, 2)));
    request.nscans = static_cast<int32_t>(std::trunc(book.NumberRC(6, 2)));
    request.scanned = PanelObjectValue(panel::CB_Scanned) != 0;
    request.dither = PanelObjectValue(panel::CB_Dither) != 0;
    request.horizLin = PanelObjectValue(panel::CB_HL) != 0;
    request.signature = PanelObjectValue(panel::CB_Sig) != 0;
    request.resolution = PanelObjectValue(panel::LB_Res);

    // Nothing starts that the form could not follow: points, scans and width come first.
    const int maxPoints = DataSheet.MaxRow() - FirstDataRow + 1;
    // The upper limit on points is what the sheet has rows for: with 1027 rows and data from row
    // 4, that is 1024. In an unscanned accumulation the spectrometer chooses the points, so they
    // are checked after it starts.
    if (request.nscans < 1)
        throw Exception("Invalid number of scans or reads: " + std::to_string(request.nscans));
    if (request.scanned && (request.npts < 1 || request.npts > maxPoints))
        throw Exception("Invalid number of points: " + std::to_string(request.npts) + " (1 to " +
                        std::to_string(maxPoints) + ")");
    // Written as a negated comparison so that a NaN width is refused too; isfinite adds the
    // infinite case.
    if (request.scanned && !(request.ww > 0 && std::isfinite(request.ww))) {
        char text[80];
        std::snprintf(text, sizeof(text), "Invalid window width: %g", request.ww);
        throw Exception(text);
    }

    // Unticked before it is shown, so a tick left from an earlier scan does not appear on the new
    // one.
    SetPanelObjectValue(panel::CB_Pause, 0);
    book.SetObjVisible(panel::CB_Pause, true);
    const LONG flags = (request.dither ? CF_DITHER : 0) +
                       (request.horizLin ? CF_HORIZONTAL_LINEARIZATION : 0) +
                       (request.signature ? CF_SIGNATURE_CORRECT : 0);
    // Taken before the hardware call, so the elapsed time includes the time needed to begin.
    scanStartTicks = Ticks();

    com::SafeArray data, buffer;
    // In a scanned accumulation the size is known beforehand, so both arrays and the display are
    // made before the hardware starts, and an allocation failure leaves nothing running.
    if (request.scanned) {
        // The window is centred on cbe. With cbe 285, ww 10 and 100 points, lowbe is 280 and step
        // 0.1; the last point is at 289.9, one step short of the upper edge.
        request.lowbe = request.cbe - request.ww * 0.5;
        request.step = request.ww / request.npts;
        data = countArray(request.npts);
        buffer = countArray(request.npts);
        if (!data.get() || !buffer.get())
            throw Exception("Memory failure allocating safearray for acquisition");
        PrepareScanDisplay(request.lowbe, request.step, request.npts);
        const HRESULT hr = Spectrometer->BeginScannedAccumulation(
            flags, request.nscans, request.npts, request.lowbe, request.ww, request.resolution);
        CheckHardwareResult(hr, Spectrometer.get(), ISpectrometerController::uuid,
                            "Unable to begin scan");
    } else {
        // The spectrometer returns the step, lowest energy and point count here, so the arrays can
        // be sized only once the accumulation is running. That is why the failures below have to
        // abort it.
        double step = 0, lowbe = 0;
        LONG npts = 0;
        const HRESULT hr = Spectrometer->BeginUnscannedAccumulation(
            flags, request.resolution, request.nscans, request.cbe, &step, &lowbe, &npts);
        CheckHardwareResult(hr, Spectrometer.get(), ISpectrometerController::uuid,
                            "Unable to begin scan");
        request.step = step;
        request.lowbe = lowbe;
        request.npts = npts;
        if (npts >= 1) {
            data = countArray(npts);
            buffer = countArray(npts);
        }
        if (npts < 1 || npts > maxPoints || !data.get() || !buffer.get()) {
            // The form cannot follow this accumulation: it is not left running.
            common::ignoreFailure(Spectrometer->AbortAccumulation());
            throw Exception(npts < 1 || npts > maxPoints
                                ? "Invalid number of points from the spectrometer: " +
                                      std::to_string(npts)
                                : "Memory failure allocating safearray for acquisition");
        }
        PrepareScanDisplay(lowbe, step, npts);
        // Writes the actual geometry back to the panel: 128 points with a step of 0.1 show as a
        // width of 12.8.
        book.SetNumberRC(5, 2, npts);
        book.SetNumberRC(4, 2, npts * step);
    }
    // Commits the parameters and arrays together, so PollNewData sees a point count that matches
    // its buffers.
    static_cast<TScanParams&>(ScanRecord) = request;
    ScanRecord.sfaData = std::move(data);
    ScanRecord.sfaAdviseBuffer = std::move(buffer);
    ScanRecord.spectrumDone = false;
    // StopAccumulation shows this same list of controls again; a control added to one list must be
    // added to the other.
    for (int id : {panel::LB_Res, panel::LB_Res2, panel::LB_Aperture, panel::LB_Xray,
                   panel::CB_XrayOperate, panel::BT_ReadOnce, panel::CB_Collect})
        book.SetObjVisible(id, false);
}

void TSpControllerForm::PrepareScanDisplay(double lowbe, double step, int npts) {
    chart::Series& series = acquisitionSeries(*Chart1);
    series.Clear();
    // The series holds its points in ascending energy, so point j is data point npts - 1 - j.
    for (int k = 0; k < npts; ++k)
        series.AddXY(lowbe + step * k, 0);
    // Rows run downward in energy, opposite to the series. With lowbe 280, step 1 and 3 points,
    // rows 4, 5 and 6 show 282, 281 and 280, while series points 0, 1 and 2 hold 280, 281 and 282.
    int row = FirstDataRow;
    for (int k = npts - 1; k >= 0; --k, ++row) {
        DataSheet.SetNumberRC(row, 1, lowbe + step * k);
        DataSheet.SetNumberRC(row, 2, 0);
        DataSheet.SetTextRC(row, 3, "");
    }
    Chart1->changed();
}

void TSpControllerForm::PrepareScanRecord(TScanRecord& record, const TScanParams& request) {
    // The request may be the record's own parameter part, in which case there is nothing to copy.
    if (&request != &static_cast<const TScanParams&>(record))
        static_cast<TScanParams&>(record) = request;
    record.sfaData.reset();
    record.sfaAdviseBuffer.reset();
    record.spectrumDone = false;
    // With no points both arrays stay empty, and PollNewData returns at once for such a record.
    if (record.npts < 1)
        return;
    record.sfaData = countArray(record.npts);
    record.sfaAdviseBuffer = countArray(record.npts);
    if (!record.sfaData.get() || !record.sfaAdviseBuffer.get())
        throw Exception("Memory failure allocating safearray for acquisition");
}

// Fetches the newly arrived points and copies them to the series, the data array and the sheet.
// The timer calls it during a scan, and FinishPanelScan calls it once more at the end.
void TSpControllerForm::PollNewData() {
    if (!Spectrometer || !ScanRecord.sfaAdviseBuffer.get() || !ScanRecord.sfaData.get())
        return;
    const uint32_t now = Ticks();
    LONG count = 0, istart = 0;
    SAFEARRAY* buffer = ScanRecord.sfaAdviseBuffer.get();
    SETUP_HRCHECK_TEXT(Spectrometer->AdviseNewData(ScanRecord.npts, &buffer, &count, &istart),
                       "Spectrometer->AdviseNewData( ScanRecord.npts, &ScanRecord.sfaAdviseBuffer, "
                       "&count, &istart )");
    if (buffer != ScanRecord.sfaAdviseBuffer.get()) // the server never replaces it; keep both
        ScanRecord.sfaAdviseBuffer.reset(buffer);
    // Returning here leaves lastPollTicks alone, so the next Secs/read value also covers the polls
    // that brought nothing.
    if (count <= 0)
        return;
    const int32_t npts = ScanRecord.npts;
    const LONG size = static_cast<LONG>(ScanRecord.sfaAdviseBuffer.get()->rgsabound[0].cElements);
    // Limits the reported count to the buffer's real length, so the loop cannot read past its end.
    count = std::min(count, size);
    const auto* values = static_cast<const int32_t*>(ScanRecord.sfaAdviseBuffer.get()->pvData);
    auto* data = static_cast<int32_t*>(ScanRecord.sfaData.get()->pvData);
    chart::Series& series = acquisitionSeries(*Chart1);
    for (LONG i = 0; i < count; ++i) {
        const LONG d = istart + i;
        // Points outside the scan are skipped one by one and the rest kept. With npts 100, istart
        // 98 and count 4, d runs from 98 to 101: 98 and 99 go to series points 1 and 0, and the
        // other two are dropped.
        if (d < 0 || d >= npts)
            continue;
        const int32_t v = values[i];
        const std::size_t point = std::size_t(npts - d - 1);
        if (point < series.YValues.size())
            series.YValues[point] = v;
        data[d] = v;
        DataSheet.SetNumberRC(int(d) + FirstDataRow, 2, v);
    }
    LONG rate = 0, scans = 0;
    SETUP_HRCHECK(Spectrometer->get_CountRate(&rate));
    SETUP_HRCHECK(Spectrometer->get_ScanCount(&scans));
    DataSheet.SetNumberRC(2, 1, rate);
    DataSheet.SetNumberRC(2, 3, scans);
    // The first poll of a scan counts from the scan's start, not from the previous scan.
    const uint32_t since =
        now - lastPollTicks > now - scanStartTicks ? scanStartTicks : lastPollTicks;
    // With now 10000, scan start 9000 and a last poll at 4000 from an earlier scan, the interval
    // counts from 9000 and shows 1.000. If the last poll was at 9600, it shows 0.400.
    DataSheet.SetNumberRC(2, 4, (now - since) * 0.001);
    DataSheet.SetNumberRC(2, 5, (now - scanStartTicks) * 0.001);
    lastPollTicks = now;
    Chart1->changed();
}

void TSpControllerForm::FinishPanelScan() {
    // Collects points that arrived after the last timer tick, before the scan state is taken down.
    PollNewData();
    StopAccumulation();
}

// A lost connection stops the operation without asking. For other failures the user decides, and
// answering No lets the scan go on.
void TSpControllerForm::HandleScanDetectorFailure() {
    if (ShowHardwareErrorIfDisconnected()) {
        if (stopOperation)
            stopOperation();
        return;
    }
    if (SetupMessage("Detector Failure, Abort?", ui::Icon::Error, ui::Buttons::YesNo) ==
            ui::Answer::Yes &&
        stopOperation)
        stopOperation();
}

void TSpControllerForm::StopAccumulation() {
    if (Spectrometer) {
        EnumAcquisitionMode mode = AcqModeNone;
        // Aborts only when the controller reports an accumulation in progress, so this also serves
        // after a scan that completed by itself.
        if (SUCCEEDED(Spectrometer->get_AcquisitionMode(&mode)) &&
            (mode == AcqModeUnscanned || mode == AcqModeScanned))
            common::ignoreFailure(Spectrometer->AbortAccumulation()); // its result is ignored
        else
            static_cast<void>(com::takeErrorInfo());
    }
    sheet::F1Book& book = SheetControlPanel;
    book.SetObjText(panel::BT_Accumulate, "Start Accumulation");
    book.SetObjVisible(panel::CB_Pause, false);
    Timer1.setEnabled(false);
    DetectorEvents.OnSpectrumComplete = nullptr;
    DetectorEvents.OnScanDetectorFailure = nullptr;
    spState = ST_IDLE;
    for (int id : {panel::LB_Res, panel::LB_Res2, panel::LB_Aperture, panel::LB_Xray,
                   panel::CB_XrayOperate, panel::BT_ReadOnce, panel::CB_Collect})
        book.SetObjVisible(id, true);
    // Replaces the scan-time panel handlers, which would otherwise go on refusing edits.
    AttachIdlePanelHandlers();
}

void TSpControllerForm::ScanPanelStartEdit() {
    Beep();
}

// During a scan the accumulate button reads "Stop"; clicks on other objects do nothing.
void TSpControllerForm::ScanPanelObjClick(int objId) {
    if (objId == panel::BT_Accumulate)
        StopAccumulation();
}

// Follows the box both ways: ticking it pauses the accumulation and clearing it resumes.
void TSpControllerForm::ScanPanelObjValueChanged(int objId) {
    if (objId == panel::CB_Pause && spState == ST_ACCUMULATING && Spectrometer)
        common::ignoreFailure(Spectrometer->PauseDataAccumulation(
            PanelObjectValue(panel::CB_Pause) != 0 ? VARIANT_TRUE : VARIANT_FALSE));
}

void TSpControllerForm::FillChannelEnergies(double cbe, int res) {
    if (!Spectrometer)
        return;
    com::ComPtr<IDetector> det;
    SETUP_HRCHECK_TEXT(Spectrometer->GetDetector(det.put()),
                       "Spectrometer->GetDetector((IDetectorPtr*)&det)");
    chart::Series& series = acquisitionSeries(*Chart1);
    series.Clear();
    // The 128 channels -64 to 63 go to rows 4 to 131, since i + 68 is 4 for the first. Without a
    // detector the rows and points are still made, with energy 0.
    for (LONG i = -64; i <= 63; ++i) {
        double z = 0;
        if (det)
            SETUP_HRCHECK_TEXT(det->GetChannelEnergy(i, cbe, res - 1, &z),
                               "det->GetChannelEnergy(i, cbe, res-1, &z)");
        DataSheet.SetNumberRC(int(i) + 68, 1, z);
        DataSheet.SetNumberRC(int(i) + 68, 2, 0);
        DataSheet.SetNumberRC(int(i) + 68, 3, 0);
        series.AddXY(z, 0);
    }
    Chart1->changed();
}

void TSpControllerForm::StartSingleRead() {
    // Installed before ReadData is called, so a completion that arrives during that call is still
    // handled.
    DetectorEvents.OnReadComplete = [this](LONG code, SAFEARRAY** buffer, LONG id) {
        RunHandler([&] { CompleteSingleRead(code, buffer, id); });
    };
    if (!Spectrometer)
        return;
    com::ComPtr<IDetector> det;
    SETUP_HRCHECK_TEXT(Spectrometer->GetDetector(det.put()),
                       "Spectrometer->GetDetector((IDetectorPtr*)&det)");
    if (!det)
        return;
    LONG readId = 0;
    common::ignoreFailure(det->ReadData(&readId)); // a refused read shows nothing
}

void TSpControllerForm::CompleteSingleRead(LONG resultCode, SAFEARRAY** buffer, LONG readId) {
    // One completion is handled per started read; the next StartSingleRead installs the handler
    // again.
    DetectorEvents.OnReadComplete = nullptr;
    if (resultCode != 0) {
        SetupMessage("Detector read failure on read " + std::to_string(readId));
        return;
    }
    DataSheet.SetNumberRC(2, 2, readId);
    LONG rate = 0;
    if (Spectrometer)
        SETUP_HRCHECK(Spectrometer->get_CountRate(&rate));
    DataSheet.SetNumberRC(2, 1, rate);
    // The weight given to the previous filtered value; 0 shows each read unfiltered.
    const double w = SheetControlPanel.NumberRC(21, 2);
    if (!SETUP_ASSERTE_TEXT(buffer != nullptr, "Buffer"))
        return;
    SAFEARRAY* psa = *buffer;
    if (!psa)
        return;
    // These starting bounds describe an empty array, giving a length of 0 if they are left
    // unchanged.
    LONG lb = 0, ub = -1;
    SETUP_HRCHECK_TEXT(SafeArrayGetLBound(psa, 1, &lb), "SafeArrayGetLBound(psa, 1, &lb)");
    SETUP_HRCHECK_TEXT(SafeArrayGetUBound(psa, 1, &ub), "SafeArrayGetUBound(psa, 1, &ub)");
    uint32_t n = static_cast<uint32_t>(ub - lb + 1);
    // The static count arrays have 128 entries; further elements of a longer read are ignored.
    if (n > 128)
        n = 128;
    // The elements are copied as 32-bit integers, so an array with another element size is not
    // used.
    if (SafeArrayGetElemsize(psa) != 4)
        return;
    {
        void* source = nullptr;
        if (FAILED(SETUP_HRCHECK_TEXT(SafeArrayAccessData(psa, &source),
                                      "SafeArrayAccessData(psa,(void**)&src)")))
            return;
        // Copied out while the array is locked, so the display work below no longer depends on the
        // caller's buffer.
        std::copy_n(static_cast<const int32_t*>(source), n, rawCounts);
        SETUP_HRCHECK_TEXT(SafeArrayUnaccessData(psa), "SafeArrayUnaccessData(psa)");
    }
    chart::Series& series = acquisitionSeries(*Chart1);
    for (uint32_t i = 0; i < n; ++i) {
        // Truncation applies at every read, so fractions do not build up. With w 0.5 and a steady
        // raw count of 100, starting from 0, the values go 100, 150, 175, 187 and settle at 199,
        // not at the exact limit of 200.
        filteredCounts[i] = static_cast<int32_t>(std::trunc(filteredCounts[i] * w + rawCounts[i]));
        DataSheet.SetNumberRC(int(i) + FirstDataRow, 2, filteredCounts[i]);
        DataSheet.SetNumberRC(int(i) + FirstDataRow, 3, rawCounts[i]);
        // Fills points that already exist, such as the 128 made by FillChannelEnergies, and never
        // adds any.
        if (i < series.YValues.size())
            series.YValues[i] = filteredCounts[i];
    }
    Chart1->changed();
}

// Shows the data point nearest the mouse in the chart header. The binary search relies on the X
// values ascending, the order in which PrepareScanDisplay adds them.
void TSpControllerForm::Chart1MouseMove(int x) {
    if (Chart1->SeriesList.empty())
        return;
    chart::Series& series = Chart1->SeriesList.front();
    const int32_t count = series.Count();
    if (count == 0)
        return;
    const double value = Chart1->CalcPosPoint(chart::AxisKind::Bottom, x);
    const std::vector<double>& xs = series.XValues;
    // Outside the range of the data the header keeps its last text.
    if (value < series.MinValue(true) || value > series.MaxValue(true))
        return;
    int32_t lo = 0, hi = count - 1;
    // Narrows to two neighbouring points around the value. For X values 280, 281, 282, 283 and a
    // value of 281.6, lo becomes 1, then hi becomes 2. With a single point both stay 0 and the
    // loop is skipped.
    while (hi - lo > 1) {
        const int32_t mid = (lo + hi) / 2;
        if (value >= xs[std::size_t(mid)])
            lo = mid;
        else
            hi = mid;
    }
    // The nearer neighbour wins and a tie goes to the higher one: 281.6 is 0.6 from 281 and 0.4
    // from 282, so 282 is chosen.
    const int32_t chosen = value - xs[std::size_t(lo)] >= xs[std::size_t(hi)] - value ? hi : lo;
    char text[96];
    std::snprintf(text, sizeof(text), "%.2lf, %g", xs[std::size_t(chosen)],
                  series.YValues[std::size_t(chosen)]);
    Chart1->Header.Text = {text};
    Chart1->changed();
}

} // namespace vtsetup
