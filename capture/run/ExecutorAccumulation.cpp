// The run's spectrometer controller: made with its accessory objects for every region
// (InitSpectrometer), the starts of a scanned and an unscanned accumulation with one retry, the
// abort that gives everything up again at the end of every region, the interface failure, and
// the controller's events.
#include "capture/globals/GGlobals.h"
#include "capture/globals/GlobalModule.h"
#include "capture/globals/RunState.h"
#include "capture/globals/WaitWindow.h"
#include "capture/panel/NoticeWindows.h"
#include "capture/panel/PanelWindows.h"
#include "capture/run/Executor.h"
#include "capture/run/ExecutorHost.h"
#include "capture/run/ExecutorSupport.h"
#include "platform/com/Error.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Conversions.h"

namespace capture::run {

using namespace support;

namespace {

com::ComPtr<ISpectrometerController> newController() {
    const com::ComPtr<IUnknown> object = capture::CreateController(SpectrometerProgId);
    if (!object)
        com::check(E_POINTER);
    com::ComPtr<ISpectrometerController> controller;
    com::check(object->QueryInterface(ISpectrometerController::uuid, controller.putVoid()));
    return controller;
}

} // namespace

void Executor::adviseControllerEvents() {
    m_controllerConnection = {};
    if (spectrometer)
        m_controllerConnection = m_controllerEvents->advise(spectrometer.get());
}

void Executor::InitSpectrometer() {
    try {
        spectrometer = newController();
        adviseControllerEvents();
        com::check(spectrometer->GetDetector(detector.put()));
        com::check(spectrometer->GetChargeCompensator(floodgun.put()));
        com::check(spectrometer->GetXRaySource(xraysource.put()));
        com::check(spectrometer->GetIonGun(iongun.put()));
        com::check(spectrometer->GetAnalyzer(analyzer.put()));
        com::check(spectrometer->GetAperture(Aperture.put()));
        com::check(spectrometer->GetInterlock(Interlock.put()));
        runState().ScanningFlag = false;
    } catch (const std::exception& e) {
        reportFailure("Error in InitSpectrometer: ", e);
    }
}

void Executor::RunScanned(bool isdither, bool isHL, bool issig, double lowbe, double ww,
                          int32_t scans, int32_t res, double EvStep) {
    floodgun = nullptr;
    xraysource = nullptr;
    iongun = nullptr;
    analyzer = nullptr;
    Aperture = nullptr;
    Interlock = nullptr;
    LONG flags = 0;
    if (isHL)
        flags = CF_HORIZONTAL_LINEARIZATION;
    if (isdither)
        flags += CF_DITHER;
    if (issig)
        flags += CF_SIGNATURE_CORRECT;
    for (int attempt = 0;; ++attempt) {
        try {
            if (attempt == 0) {
                requireController(spectrometer);
                EnumAperture probe{};
                com::check(spectrometer->get_ApertureSetting(&probe));
            }
            detector = nullptr;
            put(view().get(), "LowBE", com::Variant(lowbe));
            put(view().get(), "EvStep", com::Variant(EvStep));
            const int32_t npts = vb::CLng(ww / EvStep + 1);
            const int32_t count = scans == -1 ? 9999 : scans;
            requireController(spectrometer);
            // A fresh half-scan count: what a region ended before left holds for none after.
            runState().LastHalfScanCount = -1;
            m_lastSavedScan = 0;
            com::check(spectrometer->BeginScannedAccumulation(flags, count, npts, lowbe,
                                                              ww + EvStep, res - 1));
            return;
        } catch (const std::exception& e) {
            if (attempt > 0)
                throw;
            if (errorNumber(e) == vb::errObjectNotSet) {
                spectrometer = newController();
                adviseControllerEvents();
            }
        }
    }
}

int16_t Executor::RunNonScanned(bool isdither, bool isHL, bool issig, double cbe, int32_t reads,
                                int32_t res, double& chnwth, double& actlbe, int32_t& npts) {
    LONG flags = 0;
    if (isdither)
        flags = CF_DITHER;
    if (isHL)
        flags += CF_HORIZONTAL_LINEARIZATION;
    if (issig)
        flags += CF_SIGNATURE_CORRECT;
    for (int attempt = 0;; ++attempt) {
        try {
            if (attempt == 0) {
                requireController(spectrometer);
                EnumAperture probe{};
                com::check(spectrometer->get_ApertureSetting(&probe));
            }
            detector = nullptr;
            floodgun = nullptr;
            xraysource = nullptr;
            iongun = nullptr;
            analyzer = nullptr;
            Aperture = nullptr;
            requireController(spectrometer);
            runState().LastHalfScanCount = -1;
            double step = 0, low = 0;
            LONG points = 0;
            com::check(spectrometer->BeginUnscannedAccumulation(flags, res - 1, reads, cbe, &step,
                                                                &low, &points));
            const int16_t result = vb::CInt(double(points));
            chnwth = step;
            actlbe = low;
            npts = points;
            runState().ScanningFlag = true;
            m_unScannedTimer.SetEnabled(true);
            if (!m_unScannedTimer.Enabled())
                MsgBox("no timer");
            return result;
        } catch (const std::exception&) {
            if (attempt > 0)
                throw;
            runState().ScanningFlag = false;
            m_unScannedTimer.SetEnabled(false);
            m_scannedTimer.SetEnabled(false);
            spectrometer = newController();
            adviseControllerEvents();
        }
    }
}

void Executor::AbortScan() {
    executorHost().SetStatusText(3, "");
    if (!spectrometer)
        return;
    const auto releaseAll = [this] {
        detector = nullptr;
        floodgun = nullptr;
        xraysource = nullptr;
        iongun = nullptr;
        analyzer = nullptr;
        Aperture = nullptr;
        Interlock = nullptr;
        m_controllerConnection = {};
        spectrometer = nullptr;
    };
    try {
        com::check(spectrometer->AbortAccumulation());
        runState().ScanningFlag = false;
        m_unScannedTimer.SetEnabled(false);
        if (iongun && !runState().ConnectionFailed)
            com::check(iongun->AbortEtch());
        m_scannedTimer.SetEnabled(false);
        releaseAll();
    } catch (const std::exception& e) {
        m_unScannedTimer.SetEnabled(false);
        reportFailure("Error in Abort scan handler: ", e);
        // A failed abort is not left scanning: the accumulation is asked once more to stop, and
        // the region is given up all the same.
        skipFailure([this] {
            if (spectrometer)
                com::check(spectrometer->AbortAccumulation());
        });
        runState().ScanningFlag = false;
        m_scannedTimer.SetEnabled(false);
        releaseAll();
    }
    runState().LastHalfScanCount = -1;
}

void Executor::SpecConnectionFail() {
    runState().ConnectionFailed = true;
    {
        panel::frmUSBFailure notice;
        panel::panelWindows().ShowModal(notice, "MoldedMain");
        notice.Unload();
    }
    if (GlobalModule::IsFormLoaded(WaitWindow::Name))
        frmWaitRes().Unload();
    const bool acquiring = runState().ScanningFlag;
    if (acquiring)
        markRegionFailed("the spectrometer's interface failed");
    AbortScan();
    if (acquiring) {
        // The region's spectrum is stored with its mark, not as the half scans saved so far.
        m_unscannedPollBusy = false;
        m_scannedPollBusy = false;
        saveInPlace(true);
        skipFailure([this] { put(view().get(), "IsScanning", com::Variant(false)); });
    }
}

void Executor::spectrometer_OnHalfScanComplete(int32_t HalfScanCount, const com::Variant& Buffer) {
    runState().LastHalfScanCount = HalfScanCount;
    // The event's array goes when the handler returns: the variant holds a copy.
    m_halfScanSpectrum = (Buffer.vt & VT_ARRAY) ? Buffer : com::Variant();
    m_halfScanNumber = HalfScanCount;
}

void Executor::spectrometer_OnScanDetectorFailure() {
    SpecConnectionFail();
}

} // namespace capture::run
