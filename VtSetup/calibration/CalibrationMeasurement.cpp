#include "VtSetup/calibration/CalibrationMeasurement.h"

#include "VtSetup/ErrorReporting.h"
#include "common/CFormat.h"
#include "common/Exception.h"
#include "platform/com/Error.h"
#include "platform/com/SafeArray.h"

namespace vtsetup {

namespace {

// The control panel's cells of a scan.
constexpr int CenterBeRow = 3, WindowWidthRow = 4, NumberOfPointsRow = 5, NscansRow = 6;
constexpr int PanelValueCol = 2;

// Sets a panel object as the operator would, so that the instrument follows it: the panel's own
// handler applies a changed value.
void setPanelObject(TSpControllerForm& form, int id, int value) {
    if (form.PanelObjectValue(id) == value)
        return;
    form.SetPanelObjectValue(id, value);
    form.SheetControlPanelObjValueChanged(id);
}

bool xraysOperating(TSpControllerForm& form) {
    VARIANT_BOOL active = VARIANT_FALSE;
    if (FAILED(SETUP_HRCHECK(form.Spectrometer->get_XRayActive(&active))))
        return false; // a failed read counts as standby
    return active != VARIANT_FALSE;
}

// Detector reads in a counting time of `seconds`.
int32_t readsIn(TSpControllerForm& form, int32_t seconds) {
    com::ComPtr<IDetector> detector;
    if (FAILED(form.Spectrometer->GetDetector(detector.put())) || !detector) {
        static_cast<void>(com::takeErrorInfo());
        throw Exception("Error retrieving detector... Aborting");
    }
    LONG dwell = 0;
    SETUP_HRCHECK(detector->get_DwellTime(&dwell));
    if (dwell < 1)
        throw Exception("Error retrieving detector... Aborting");
    return int32_t(int64_t(seconds) * 1000 / dwell);
}

// What the completion of a calibration's accumulation left.
struct SpectrumArrival {
    bool ended = false;
    std::string failure; // why the spectrum does not count, when it does not
};

// The number of elements of a one-dimensional array of 4-byte counts, -1 for another array.
LONG countsLength(SAFEARRAY* psa) {
    if (!psa || SafeArrayGetDim(psa) != 1 || SafeArrayGetElemsize(psa) != 4)
        return -1;
    LONG lower = 0, upper = -1;
    if (FAILED(SafeArrayGetLBound(psa, 1, &lower)) || FAILED(SafeArrayGetUBound(psa, 1, &upper)))
        return -1;
    return upper - lower + 1;
}

// The accumulation ended: its spectrum counts only when every scan or read of it was made and the
// whole spectrum could be fetched.
void CalibSpectrumComplete(TSpControllerForm& form, SpectrumArrival& arrival) {
    arrival.ended = true;
    TScanRecord& record = form.ScanRecord;
    LONG made = 0;
    if (FAILED(form.Spectrometer->get_ScanCount(&made))) {
        arrival.failure = "The spectrometer could not tell how much of the spectrum was taken: " +
                          com::takeErrorInfo().description;
        return;
    }
    if (made < record.nscans) {
        arrival.failure =
            common::cformat("The spectrum ended after %d of its %d %s and is not used", int(made),
                            int(record.nscans), record.scanned ? "scans" : "reads");
        return;
    }
    SETUP_ASSERTE_TEXT(countsLength(record.sfaData.get()) == record.npts,
                       "ScanRecord.sfaData.BoundsLength[0] == ScanRecord.npts");
    SAFEARRAY* fetched = nullptr;
    if (FAILED(form.Spectrometer->GetSpectrumData(&fetched))) {
        arrival.failure = "Unable to fetch the spectrum: " + com::takeErrorInfo().description;
        return;
    }
    com::SafeArray spectrum(fetched);
    if (countsLength(spectrum.get()) != record.npts) {
        arrival.failure = "The spectrometer returned a spectrum of another size";
        return;
    }
    record.sfaData = std::move(spectrum);
    record.spectrumDone = true;
}

bool accumulating(TSpControllerForm& form) {
    EnumAcquisitionMode mode = AcqModeNone;
    if (FAILED(form.Spectrometer->get_AcquisitionMode(&mode))) {
        static_cast<void>(com::takeErrorInfo());
        return false;
    }
    return mode == AcqModeScanned || mode == AcqModeUnscanned;
}

// Stops the acquisition on every way out of a spectrum's wait.
class StopWhenDone {
public:
    explicit StopWhenDone(TSpControllerForm& form) : m_form(form) {}
    ~StopWhenDone() {
        try {
            m_form.StopAccumulation();
        } catch (...) {
            // Stopping is best effort here: the exception in flight is the one to report.
        }
    }
    StopWhenDone(const StopWhenDone&) = delete;
    StopWhenDone& operator=(const StopWhenDone&) = delete;

private:
    TSpControllerForm& m_form;
};

} // namespace

ClearAbortFlagAndReturnToIdleWhenDone::ClearAbortFlagAndReturnToIdleWhenDone(
    TSpControllerForm& form)
    : m_form(form) {
    m_form.abortFlag = false;
}

ClearAbortFlagAndReturnToIdleWhenDone::~ClearAbortFlagAndReturnToIdleWhenDone() {
    try {
        m_form.ReturnToIdle();
    } catch (...) {
        // The form is idle in its states whatever the stop answered; nothing may leave here.
        m_form.spState = ST_IDLE;
        m_form.procState = SP_NONE;
    }
}

void LoadScanPreset(TSpControllerForm& form, const TScanParams& preset) {
    TScanRecord& record = form.ScanRecord;
    record.sfaData.reset();
    record.sfaAdviseBuffer.reset();
    record.spectrumDone = false;
    if (!form.Spectrometer) {
        SetupMessage("Spectrometer unavailable", ui::Icon::Warning);
        return;
    }
    if (preset.xrayOperate && !xraysOperating(form))
        throw Exception("Please prepare X-ray gun and place it in operate mode before beginning "
                        "this procedure.");
    if (!preset.xrayOperate)
        setPanelObject(form, panel::CB_XrayOperate, 0);
    setPanelObject(form, panel::LB_Xray, preset.xraySpot);
    setPanelObject(form, panel::LB_Res, preset.resolution);
    sheet::F1Book& book = form.SheetControlPanel;
    book.SetNumberRC(CenterBeRow, PanelValueCol,
                     preset.scanned ? preset.lowbe + preset.ww * 0.5 : preset.cbe);
    const int32_t count = preset.scanned ? preset.nscans : readsIn(form, preset.nscans);
    form.SetPanelObjectValue(panel::CB_Scanned, preset.scanned ? 1 : 0);
    book.SetNumberRC(NscansRow, PanelValueCol, count);
    book.SetNumberRC(NumberOfPointsRow, PanelValueCol, preset.npts);
    book.SetNumberRC(WindowWidthRow, PanelValueCol, preset.ww);
    setPanelObject(form, panel::CB_Fg, preset.floodGun ? 1 : 0);
    setPanelObject(form, panel::CB_IonGun, preset.ionGun ? 1 : 0);
    setPanelObject(form, panel::CB_Interlock, preset.interlock ? 1 : 0);
    TSpControllerForm::PrepareScanRecord(record, preset);
}

CalibrationSpectrum TakeCalibrationSpectrum(TSpControllerForm& form,
                                            const std::function<void(int objId)>& onPanelClick) {
    SpectrumArrival arrival; // outlives the stop, whose abort may raise the completion
    form.SheetControlPanelObjClick(panel::BT_Accumulate);
    const StopWhenDone stop(form);
    if (form.spState != ST_ACCUMULATING)
        throw Exception("The calibration spectrum could not be started");
    form.SheetControlPanel.SetOnObjClick([&form, onPanelClick](const std::string&, int id) {
        form.RunHandler([&] { onPanelClick(id); });
    });
    form.DetectorEvents.OnSpectrumComplete = [&form, &arrival] {
        try {
            CalibSpectrumComplete(form, arrival);
        } catch (const std::exception& e) {
            arrival.ended = true;
            arrival.failure = e.what();
        }
    };
    // The wait ends too when the accumulation ends without its completion (aborted elsewhere,
    // ended by a detector failure): the completion comes before the spectrometer is idle.
    while (!form.abortFlag && !arrival.ended && form.spState == ST_ACCUMULATING &&
           accumulating(form))
        form.ProcessMessages();
    form.StopAccumulation();
    if (form.abortFlag)
        return CalibrationSpectrum::Aborted;
    if (!form.ScanRecord.spectrumDone)
        throw Exception(arrival.failure.empty()
                            ? "The accumulation ended before its spectrum was complete; the "
                              "spectrum is not used"
                            : arrival.failure);
    return CalibrationSpectrum::Complete;
}

} // namespace vtsetup
