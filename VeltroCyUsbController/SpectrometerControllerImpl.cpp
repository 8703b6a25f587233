#include "VeltroCyUsbController/SpectrometerControllerImpl.h"

#include "VeltroCyUsbController/MergeScan.h"
#include "VeltroCyUsbController/XAccumulator.h"
#include "common/DebugTrace.h"
#include "platform/com/Bstr.h"
#include "platform/com/SafeArray.h"
#include "platform/thread/OwnerQueue.h"

#include <cmath>
#include <cstdio>

namespace veltro {

namespace {

// The run states as the messages name them.
const char* stateName(int32_t state) {
    switch (state) {
    case 0:
        return "Run Terminated";
    case 1:
        return "Active";
    case 2:
        return "Paused";
    case 3:
        return "IOError";
    case 4:
        return "Aborted";
    case 5:
        return "Idle";
    default:
        return "Undetermined";
    }
}

constexpr const char* NotAccumulating = "Spectrometer is not accumulating a spectrum";
constexpr const char* Busy = "Spectrometer busy/locked";

// The values of a start that no run can take are refused with their own message, before the
// link is probed: the request holds the points and the resolution in 16 bits, which must not
// wrap into another run.
void requireBetween(const char* what, LONG value, LONG low, LONG high) {
    if (value < low || value > high)
        FailMember(std::string(what) + " " + std::to_string(value) + " is outside " +
                   std::to_string(low) + " to " + std::to_string(high));
}

void requireAtLeast(const char* what, LONG value, LONG low) {
    if (value < low)
        FailMember(std::string(what) + " " + std::to_string(value) + " must be at least " +
                   std::to_string(low));
}

void requireFinite(const char* what, double value) {
    if (!std::isfinite(value)) {
        char text[128];
        std::snprintf(text, sizeof text, "%s %g eV is not a finite energy", what, value);
        FailMember(text);
    }
}

void requirePositive(const char* what, double value) {
    if (!(value > 0) || !std::isfinite(value)) {
        char text[128];
        std::snprintf(text, sizeof text, "%s %g eV must be a positive finite energy", what, value);
        FailMember(text);
    }
}

constexpr LONG MaxPoints = 65535;

} // namespace

TSpectrometerControllerImpl::TSpectrometerControllerImpl() = default;

TSpectrometerControllerImpl::~TSpectrometerControllerImpl() = default;

// ---- Life
// ----------------------------------------------------------------------------------------

HRESULT TSpectrometerControllerImpl::FinalConstruct() {
    common::debugTrace("TSpectrometerControllerImpl::FinalConstruct() entry\n");
    try {
        m_mutex = std::make_unique<ipc::NamedMutex>(ControllerMutexName);
    } catch (const std::exception& e) {
        com::setErrorInfo(ISpectrometerController::uuid, ControllerProgId, e.what());
        return E_ACCESSDENIED;
    }
    if (m_mutex->alreadyExisted()) {
        m_mutex.reset();
        return E_ACCESSDENIED;
    }
    m_inRecoveryInquiry = false;
    m_readCounter = 0;
    m_scanning = true;
    try {
        leaveScanState();
    } catch (const std::exception& e) {
        common::debugTrace("TSpectrometerControllerImpl::FinalConstruct(): %s\n", e.what());
    }
    if (!m_pDetector) {
        m_mutex.reset();
        com::setErrorInfo(GUID_NULL, ControllerProgId, "Final Construct: detector not initialized");
        return DISP_E_EXCEPTION;
    }
    int32_t settings = 0;
    m_pDetector->GetResolutionSettingCount(&settings);
    for (int32_t i = 0; i < settings && i < int32_t(m_coefficientSets.size()); ++i)
        m_coefficientSets[std::size_t(i)].SetResolution(i);
    common::debugTrace("TSpectrometerControllerImpl::FinalConstruct() exit\n");
    return S_OK;
}

void TSpectrometerControllerImpl::FinalRelease() {
    common::debugTrace("TSpectrometerControllerImpl::FinalRelease() entry\n");
    const HRESULT aborted = AbortAccumulation();
    static_cast<void>(aborted); // refused during a recovery inquiry: the detector goes anyway
    deleteDetector();
    auto queue = thread::OwnerQueue::current();
    while (queue->pump() > 0) {
        // what the engine threads queued runs now
    }
    m_mutex.reset();
    common::debugTrace("TSpectrometerControllerImpl::FinalRelease() exit\n");
}

HRESULT TSpectrometerControllerImpl::GetClassInfo(ITypeInfo** ppTI) {
    return com::classInfoOf(COCLASS_SpectrometerController, ISpectrometerController::info(),
                            &DIDetectorEvents::info(), static_cast<ISpectrometerController*>(this),
                            ppTI);
}

HRESULT TSpectrometerControllerImpl::GetGUID(DWORD dwGuidKind, GUID* pGUID) {
    if (!pGUID)
        return E_POINTER;
    if (dwGuidKind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) {
        *pGUID = GUID_NULL;
        return E_INVALIDARG;
    }
    *pGUID = DIDetectorEvents::uuid;
    return S_OK;
}

// ---- The detector object ---------------------------------------------------------------------

Detector& TSpectrometerControllerImpl::CurrentDetector() {
    if (!m_pDetector)
        FailMember("Detector reference is null");
    return *m_pDetector;
}

XAccumulatorBase* TSpectrometerControllerImpl::accumulator() const {
    return dynamic_cast<XAccumulatorBase*>(m_pDetector.get());
}

void TSpectrometerControllerImpl::deleteDetector() {
    ++m_detectorSerial;
    m_swapping = true;
    std::unique_ptr<Detector> leaving = std::move(m_pDetector);
    leaving.reset(); // an accumulator's thread ends and its queued calls run here
    m_swapping = false;
}

void TSpectrometerControllerImpl::installIdleDetector() {
    m_swapping = true;
    try {
        auto idle = std::make_unique<XDetector>();
        idle->SetReadCompleteHandler(
            [](void* owner, Detector*, HRESULT result, const uint32_t* counts, int32_t readId) {
                static_cast<TSpectrometerControllerImpl*>(owner)->CompleteReadEvent(result, counts,
                                                                                    readId);
            },
            this);
        m_pDetector = std::move(idle);
        m_detectorType = dtXDetector;
    } catch (...) {
        m_swapping = false;
        throw;
    }
    m_swapping = false;
}

void TSpectrometerControllerImpl::leaveScanState() {
    if (!m_scanning)
        return;
    if (XAccumulatorBase* run = accumulator()) {
        // The run's thread ends, and what it queued runs while the run is still the detector
        // object: a finished run completes with its spectrum readable, however soon the abort or
        // the unload came. A completion or failure among them returns to idle itself, and its
        // sinks may even start the next run: then this return to idle is done.
        const uint64_t serial = m_detectorSerial;
        run->EndThread();
        run->ProcessMessages();
        if (!m_scanning || serial != m_detectorSerial)
            return;
        m_readCounter = run->Progress();
    }
    m_scanning = false;
    deleteDetector();
    installIdleDetector();
}

TAccumulatorHandlers TSpectrometerControllerImpl::handlers(bool halfScans) {
    TAccumulatorHandlers h;
    h.owner = this;
    h.completion = [](void* owner, XAccumulatorBase*) {
        static_cast<TSpectrometerControllerImpl*>(owner)->CompleteScanEvent();
    };
    h.failure = [](void* owner, XAccumulatorBase*) {
        static_cast<TSpectrometerControllerImpl*>(owner)->ScanFailureEvent();
    };
    if (halfScans)
        h.halfScan = [](void* owner, XAccumulatorBase*, int32_t number, SAFEARRAY** array) {
            static_cast<TSpectrometerControllerImpl*>(owner)->HalfScanCompleteEvent(number, array);
        };
    return h;
}

bool TSpectrometerControllerImpl::enterScanState(TDetectorType kind,
                                                 TAccumulationRequest& request) {
    if (m_scanning || m_inRecoveryInquiry || m_swapping || kind == dtXDetector ||
        m_detector.OwnCount() != 0 || m_analyzer.OwnCount() != 0)
        return false;
    if (kind == dtMergeScn && (int32_t(request.count) < 1 || request.points < 2))
        return false;
    try {
        deleteDetector();
        m_scanning = true;
        std::unique_ptr<XAccumulatorBase> run;
        if (kind == dtMergeScn)
            run = TThread::New<MergeScan>(request, handlers(true));
        else
            run = TThread::New<XAccumulator>(request, handlers(false));
        m_pDetector = std::move(run);
        m_detectorType = kind;
        return true;
    } catch (const ERunValue& e) {
        m_scanning = true;
        leaveScanState();
        FailMember(e.what()); // a value the run cannot take, not a busy spectrometer
    } catch (const std::exception& e) {
        common::debugTrace("TSpectrometerControllerImpl::EnterScanState: %s\n", e.what());
        m_scanning = true;
        leaveScanState();
        return false;
    }
}

std::unique_ptr<XAccumulatorBase>
TSpectrometerControllerImpl::rebuild(const TRecoveryImage& image) {
    if (image.className == MergeScanClass) {
        m_detectorType = dtMergeScn;
        return TThread::New<MergeScan>(image);
    }
    if (image.className == XAccumulatorClass) {
        m_detectorType = dtXAccumulator;
        return TThread::New<XAccumulator>(image);
    }
    throw Exception("Unrecognized type in recovery file");
}

// ---- Accessory getters -----------------------------------------------------------------------

template <typename A, typename I>
HRESULT TSpectrometerControllerImpl::handOut(A& accessory, I** pp, bool lockedByRun,
                                             const char* busy) {
    if (!pp)
        return E_POINTER;
    *pp = nullptr;
    return member(ISpectrometerController::uuid, [&] {
        if (accessory.OwnCount() != 0 || (lockedByRun && (m_scanning || m_inRecoveryInquiry)))
            FailMember(busy);
        *pp = static_cast<I*>(&accessory);
        (*pp)->AddRef();
        return S_OK;
    });
}

HRESULT TSpectrometerControllerImpl::GetDetector(IDetector** pp) {
    return handOut(m_detector, pp, true, "Detector Locked/Busy");
}

HRESULT TSpectrometerControllerImpl::GetAnalyzer(IAnalyzer** pp) {
    return handOut(m_analyzer, pp, true, "Energy Analyzer Locked/Busy");
}

HRESULT TSpectrometerControllerImpl::GetAperture(IAperture** pp) {
    return handOut(m_aperture, pp, true, "Aperture Locked/Busy");
}

HRESULT TSpectrometerControllerImpl::GetXRaySource(IXRaySource** pp) {
    return handOut(m_xraySource, pp, true, "Xray Gun Locked/Busy");
}

HRESULT TSpectrometerControllerImpl::GetChargeCompensator(IChargeCompensation** pp) {
    return handOut(m_chargeCompensation, pp, false, "Charge Compensator Locked/Busy");
}

HRESULT TSpectrometerControllerImpl::GetIonGun(IIonGun** pp) {
    return handOut(m_ionGun, pp, false, "Ion Gun Locked/Busy");
}

HRESULT TSpectrometerControllerImpl::GetInterlock(IInterlock** pp) {
    return handOut(m_interlock, pp, false, "Interlock interface Locked/Busy");
}

HRESULT TSpectrometerControllerImpl::get_DetectorCoefficientCollection(
    IDetectorCoefficientCollection** pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = &m_coefficientCollection;
    (*pVal)->AddRef();
    return S_OK;
}

// ---- Properties that mirror the accessories ---------------------------------------------------

HRESULT TSpectrometerControllerImpl::get_AnalyzerResolution(LONG* pVal) {
    if (!pVal)
        return E_POINTER;
    return member(ISpectrometerController::uuid, [&] {
        *pVal = CurrentDetector().ReadBackResolution();
        return S_OK;
    });
}

HRESULT TSpectrometerControllerImpl::get_DetectorDwell(LONG* pVal) {
    return m_detector.get_DwellTime(pVal);
}

HRESULT TSpectrometerControllerImpl::get_XRaySpotSetting(EnumSpotSize* pVal) {
    return m_xraySource.get_SpotSize(pVal);
}

HRESULT TSpectrometerControllerImpl::get_ApertureSetting(EnumAperture* pVal) {
    return m_aperture.get_Aperture(pVal);
}

HRESULT TSpectrometerControllerImpl::get_ChargeCompensatorEnergy(double* pVal) {
    return m_chargeCompensation.get_Energy(pVal);
}

HRESULT TSpectrometerControllerImpl::get_ChargeCompensatorEmission(LONG* pVal) {
    return m_chargeCompensation.get_Emission(pVal);
}

HRESULT TSpectrometerControllerImpl::get_ChargeCompensatorGunOn(VARIANT_BOOL* pVal) {
    return m_chargeCompensation.get_GunOn(pVal);
}

HRESULT TSpectrometerControllerImpl::get_ChargeCompensatorGasOn(VARIANT_BOOL* pVal) {
    return m_chargeCompensation.get_GasOn(pVal);
}

HRESULT TSpectrometerControllerImpl::get_IonGunEtching(VARIANT_BOOL* pVal) {
    return m_ionGun.get_IsEtching(pVal);
}

HRESULT TSpectrometerControllerImpl::get_InterlockOn(VARIANT_BOOL* pVal) {
    return m_interlock.get_InterlockOn(pVal);
}

HRESULT TSpectrometerControllerImpl::get_XRayActive(VARIANT_BOOL* pVal) {
    return m_xraySource.get_XRayActive(pVal);
}

HRESULT TSpectrometerControllerImpl::get_SpotSetting(EnumSpotSize* pVal) {
    return m_analyzer.get_SpotSetting(pVal);
}

HRESULT TSpectrometerControllerImpl::get_ReferenceEnergy(double* pVal) {
    return m_analyzer.get_ReferenceEnergy(pVal);
}

HRESULT TSpectrometerControllerImpl::get_AccessoryMask(LONG* pVal) {
    if (!pVal)
        return E_POINTER;
    return member(ISpectrometerController::uuid,
                  [&] { return CurrentDetector().GetAccessoryMask(pVal); });
}

HRESULT TSpectrometerControllerImpl::put_AccessoryMask(LONG newVal) {
    return member(ISpectrometerController::uuid, [&] {
        CurrentDetector().SetAccessoryMask(newVal);
        return S_OK;
    });
}

HRESULT TSpectrometerControllerImpl::get_AccessoryWord(LONG* pVal) {
    if (!pVal)
        return E_POINTER;
    return member(ISpectrometerController::uuid, [&] {
        if (const HRESULT hr = CurrentDetector().GetAccessoryWord(pVal); FAILED(hr))
            FailMember("Error retrieving accessory word", hr);
        return S_OK;
    });
}

HRESULT TSpectrometerControllerImpl::get_SensitivityExponent(double* pVal) {
    if (!pVal)
        return E_POINTER;
    return member(ISpectrometerController::uuid, [&] {
        *pVal = m_pDetector ? m_pDetector->GetSensitivityExponent() : 0.7;
        return S_OK;
    });
}

HRESULT TSpectrometerControllerImpl::get_CountRate(LONG* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = accumulator() ? LONG(accumulator()->CountRate()) : 0;
    return S_OK;
}

HRESULT TSpectrometerControllerImpl::get_IsDriverConnected(VARIANT_BOOL* pVal) {
    if (!pVal)
        return E_POINTER;
    return member(ISpectrometerController::uuid, [&] {
        *pVal = m_pDetector && m_pDetector->DeviceOpenable() ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    });
}

HRESULT TSpectrometerControllerImpl::CalculateV0V1ByRes(double be, LONG resolution, double* V0,
                                                        double* V1) {
    return member(ISpectrometerController::uuid, [&] {
        if (!m_pDetector)
            FailMember("Detector reference is null");
        if (!V0 || !V1)
            return E_POINTER;
        return m_pDetector->CalculateV0V1ByRes(be, resolution, V0, V1);
    });
}

HRESULT TSpectrometerControllerImpl::InitializeSpectrometer(VARIANT_BOOL Silent) {
    return member(ISpectrometerController::uuid, [&] {
        Detector& detector = CurrentDetector();
        const int resolution = detector.GetResolution(true);
        Detector::InitializeFromRegistry(Silent != VARIANT_FALSE);
        detector.SetResolution(resolution, true);
        return S_OK;
    });
}

HRESULT TSpectrometerControllerImpl::CheckEvents() {
    thread::processMessages();
    return S_OK;
}

// ---- Accumulation control --------------------------------------------------------------------

HRESULT TSpectrometerControllerImpl::BeginScannedAccumulation(LONG CorrectionFlags, LONG nscans,
                                                              LONG npts, double Lowbe, double ww,
                                                              LONG resolution) {
    return member(ISpectrometerController::uuid, [&] {
        requireBetween("Resolution", resolution, 0, ResolutionCount - 1);
        requireBetween("Points in spectrum", npts, 2, MaxPoints);
        requireAtLeast("Number of scans", nscans, 1);
        requirePositive("Window width", ww);
        requireFinite("Low binding energy", Lowbe);
        TAccumulationRequest request;
        request.flags = uint16_t(CorrectionFlags);
        request.count = uint32_t(nscans);
        request.points = uint16_t(npts);
        request.lowBE = Lowbe;
        request.width = ww;
        request.resolution = int16_t(resolution);
        // A start that is refused anyway is refused before the link is probed, so that no
        // probe crosses a run.
        if (m_scanning || m_inRecoveryInquiry || m_swapping || m_detector.OwnCount() != 0 ||
            m_analyzer.OwnCount() != 0 || int32_t(request.count) < 1 || request.points < 2)
            FailMember(Busy);
        CurrentDetector().ResetUsb();
        if (!enterScanState(dtMergeScn, request))
            FailMember(Busy);
        return S_OK;
    });
}

HRESULT TSpectrometerControllerImpl::BeginUnscannedAccumulation(LONG CorrectionFlags,
                                                                LONG resolution, LONG nreads,
                                                                double centerbe, double* Stepsize,
                                                                double* Lowbe, LONG* npts) {
    if (!Stepsize || !Lowbe || !npts)
        return E_POINTER;
    *Stepsize = 0.0;
    *Lowbe = 0.0;
    *npts = 0;
    return member(ISpectrometerController::uuid, [&] {
        requireBetween("Resolution", resolution, 0, ResolutionCount - 1);
        requireAtLeast("Number of reads", nreads, 0);
        requireFinite("Centre binding energy", centerbe);
        TAccumulationRequest request;
        request.flags = uint16_t(CorrectionFlags);
        request.count = uint32_t(nreads);
        request.resolution = int16_t(resolution);
        request.centreBE = centerbe;
        if (m_scanning || m_inRecoveryInquiry || m_swapping || m_detector.OwnCount() != 0 ||
            m_analyzer.OwnCount() != 0)
            FailMember(Busy);
        CurrentDetector().ResetUsb();
        if (!enterScanState(dtXAccumulator, request))
            FailMember(Busy);
        *Stepsize = request.width / request.points;
        *Lowbe = request.lowBE;
        *npts = request.points;
        return S_OK;
    });
}

HRESULT TSpectrometerControllerImpl::AbortAccumulation() {
    return member(ISpectrometerController::uuid, [&] {
        if (m_inRecoveryInquiry)
            FailMember("Invalid call while in recovery inquiry");
        if (XAccumulatorBase* run = accumulator()) {
            run->Abort();
            leaveScanState();
        }
        return S_OK;
    });
}

HRESULT TSpectrometerControllerImpl::PauseDataAccumulation(VARIANT_BOOL Pause) {
    return member(ISpectrometerController::uuid, [&] {
        XAccumulatorBase* run = accumulator();
        if (!run)
            FailMember("Error in PauseDataAccumulation(). Not accumulating data");
        const int32_t target = Pause ? RunPaused : RunActive;
        run->PauseResume(target);
        const int32_t state = run->GetState();
        if (state != target) {
            char text[256];
            std::snprintf(text, sizeof text,
                          "Error in PauseDataAccumulation().\nUnable to %s data accumulation. "
                          "Current state is %s",
                          Pause ? "pause" : "resume", stateName(state));
            FailMember(text);
        }
        return S_OK;
    });
}

HRESULT TSpectrometerControllerImpl::get_SpectrometerInPause(VARIANT_BOOL* pVal) {
    if (!pVal)
        return E_POINTER;
    XAccumulatorBase* run = accumulator();
    *pVal = run && run->GetState() == RunPaused ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT TSpectrometerControllerImpl::get_NumScans(LONG* pVal) {
    if (!pVal)
        return E_POINTER;
    return member(ISpectrometerController::uuid, [&] {
        if (!m_scanning)
            FailMember(NotAccumulating);
        XAccumulatorBase* run = accumulator();
        if (!run)
            FailMember("Spectrometer scan count unavailable. Logic error", DISP_E_EXCEPTION,
                       GUID_NULL);
        *pVal = run->ScanTarget();
        return S_OK;
    });
}

HRESULT TSpectrometerControllerImpl::put_NumScans(LONG newVal) {
    return member(ISpectrometerController::uuid, [&] {
        if (!m_scanning || m_inRecoveryInquiry)
            FailMember(NotAccumulating);
        XAccumulatorBase* run = accumulator();
        if (!run)
            FailMember("Spectrometer scan count unavailable. Logic error", DISP_E_EXCEPTION,
                       GUID_NULL);
        if (!run->SetScanTarget(newVal))
            FailMember(dynamic_cast<MergeScan*>(run) ? "Failure setting number of scans"
                                                     : "Failure setting read count");
        return S_OK;
    });
}

template <typename T, typename F> HRESULT TSpectrometerControllerImpl::runValue(T* pVal, F&& read) {
    if (!pVal)
        return E_POINTER;
    return member(ISpectrometerController::uuid, [&] {
        XAccumulatorBase* run = accumulator();
        if (!m_scanning || !run)
            FailMember(NotAccumulating);
        *pVal = T(read(*run));
        return S_OK;
    });
}

HRESULT TSpectrometerControllerImpl::get_Lowbe(double* pVal) {
    return runValue(pVal, [](XAccumulatorBase& run) { return run.GetLowBE(); });
}

HRESULT TSpectrometerControllerImpl::get_WindowWidth(double* pVal) {
    return runValue(pVal, [](XAccumulatorBase& run) { return run.Width(); });
}

HRESULT TSpectrometerControllerImpl::get_PointsInSpectrum(LONG* pVal) {
    return runValue(pVal, [](XAccumulatorBase& run) { return run.Points(); });
}

HRESULT TSpectrometerControllerImpl::get_ScanCount(LONG* pVal) {
    if (!pVal)
        return E_POINTER;
    XAccumulatorBase* run = accumulator();
    *pVal = m_scanning && run ? run->Progress() : m_readCounter;
    return S_OK;
}

HRESULT TSpectrometerControllerImpl::get_Stepsize(double* pVal) {
    if (!pVal)
        return E_POINTER;
    return member(ISpectrometerController::uuid, [&] {
        XAccumulatorBase* run = accumulator();
        if (!run)
            FailMember("Error: not in accumulation mode", DISP_E_EXCEPTION, GUID_NULL);
        *pVal = run->Step();
        return S_OK;
    });
}

HRESULT TSpectrometerControllerImpl::get_AcquisitionMode(EnumAcquisitionMode* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = AcqModeNone;
    if (m_scanning && dynamic_cast<MergeScan*>(m_pDetector.get()))
        *pVal = AcqModeScanned;
    else if (m_scanning && dynamic_cast<XAccumulator*>(m_pDetector.get()))
        *pVal = AcqModeUnscanned;
    return S_OK;
}

HRESULT TSpectrometerControllerImpl::get_AcquisitionFlags(EnumAcquisitonFlags* pVal) {
    if (!pVal)
        return E_POINTER;
    return member(ISpectrometerController::uuid, [&] {
        XAccumulatorBase* run = accumulator();
        if (!m_scanning || !run)
            FailMember("Acquisition flags apply only while spectral accumulation is in effect");
        int32_t flags = 0;
        if (run->IsDithered())
            flags += CF_DITHER;
        if (run->Linearisation())
            flags += CF_HORIZONTAL_LINEARIZATION;
        if (run->SignatureCorrection())
            flags += CF_SIGNATURE_CORRECT;
        *pVal = EnumAcquisitonFlags(flags);
        return S_OK;
    });
}

HRESULT TSpectrometerControllerImpl::AdviseNewData(LONG, SAFEARRAY** Buffer, LONG* ElemsReturned,
                                                   LONG* BeginIndex) {
    if (!ElemsReturned || !BeginIndex)
        return E_POINTER;
    return member(ISpectrometerController::uuid, [&] {
        XAccumulatorBase* run = accumulator();
        if (!run) {
            *ElemsReturned = 0;
            *BeginIndex = 0;
            return S_OK;
        }
        SAFEARRAY* array = Buffer ? *Buffer : nullptr;
        LONG lower = 0, upper = -1;
        if (!array || SafeArrayGetDim(array) != 1 || SafeArrayGetElemsize(array) != 4 ||
            FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
            FAILED(SafeArrayGetUBound(array, 1, &upper)) || upper - lower + 1 < 2)
            FailMember("AdviseNewData: Invalid buffer");
        const com::SafeArrayData<int32_t> data(array);
        if (FAILED(data.result()))
            FailMember("AdviseNewData: Error accessing buffer");
        const auto [begin, copied] = run->AdviseNewData(data.data(), upper - lower + 1);
        *ElemsReturned = copied;
        *BeginIndex = begin;
        return S_OK;
    });
}

HRESULT TSpectrometerControllerImpl::GetDetectorWindow(double* Lowbe, double* HighBE) {
    if (!Lowbe || !HighBE)
        return E_POINTER;
    return member(ISpectrometerController::uuid, [&] {
        XAccumulatorBase* run = accumulator();
        if (!m_scanning || m_inRecoveryInquiry || !run)
            FailMember(NotAccumulating);
        const auto [first, last] = run->GetLastMergeRange();
        *Lowbe = run->GetLowBE() + first * run->Step();
        *HighBE = run->GetLowBE() + last * run->Step();
        return S_OK;
    });
}

HRESULT TSpectrometerControllerImpl::GetSpectrumData(SAFEARRAY** Buffer) {
    return member(ISpectrometerController::uuid, [&] {
        XAccumulatorBase* run = accumulator();
        if (!m_scanning || !run)
            FailMember("GetSpectrumData: Spectrometer is not acquiring data");
        if (!Buffer)
            FailMember("Invalid argument");
        const int32_t npts = run->Points();
        com::SafeArray array(SafeArrayCreateVector(VT_I4, 1, ULONG(npts)));
        if (!array.get())
            FailMember("GetSpectrumData: Memory allocation error");
        {
            const com::SafeArrayData<int32_t> data(array.get());
            if (FAILED(data.result()))
                FailMember("GetSpectrumData: Memory access error");
            run->GetSpectrumData(data.data(), npts);
        }
        *Buffer = array.detach();
        return S_OK;
    });
}

// ---- Recovery ----------------------------------------------------------------------------------

bool TSpectrometerControllerImpl::raiseRecoveryFileFound(const std::string& hardware, bool& keep) {
    keep = false;
    const com::ConnectionPoint* point = this->point<DIDetectorEvents>();
    if (!point || !point->hasSinks())
        return false;
    const com::ComPtr<ISpectrometerController> self(this); // held for the call
    const com::Bstr text(hardware);
    const std::array<VARIANT, 2> reversed{
        com::disp::eventArgument<BSTR>(text.get()),
        com::disp::eventArgument<ISpectrometerController*>(self.get())};
    com::Variant answer;
    const HRESULT raised = point->fire(4, reversed, &answer);
    static_cast<void>(raised); // a sink's failure is nobody's business
    if (answer.vt == VT_EMPTY)
        return false; // no sink answered
    com::Variant asBool;
    keep = SUCCEEDED(VariantChangeType(&asBool, &answer, 0, VT_BOOL)) &&
           asBool.boolVal != VARIANT_FALSE;
    return true;
}

HRESULT TSpectrometerControllerImpl::CheckForRecoverableDataAccumulation() {
    return member(ISpectrometerController::uuid, [&] {
        const std::string prefix = "Error in CheckForRecoverableDataAccumulation():";
        if (m_inRecoveryInquiry)
            FailMember("Already checking for recovery file");
        if (m_scanning || m_swapping)
            FailMember(prefix + "Cannot check for recovery file while accumulating data");
        m_inRecoveryInquiry = true;
        bool deleted = false;
        try {
            const std::string path = InstrumentConstants().RecoveryFilePath;
            if (!GetRecoveryFileType(path).empty()) {
                const TRecoveryImage image = DecodeRecoveryImage(ReadRecoveryFile(path));
                deleted = true;
                deleteDetector();
                m_pDetector = rebuild(image);
                m_scanning = true;
                bool keep = false;
                // Without an answer the file stays: no client has declined it.
                if (raiseRecoveryFileFound(image.hardware, keep) && !keep)
                    DeleteRecoveryFile(path);
            }
        } catch (const std::exception& e) {
            m_inRecoveryInquiry = false;
            if (deleted) {
                m_scanning = true;
                leaveScanState();
            }
            FailMember(prefix + e.what());
        }
        m_inRecoveryInquiry = false;
        leaveScanState();
        return S_OK;
    });
}

HRESULT TSpectrometerControllerImpl::ResumeRecoverableAccumulation() {
    return member(ISpectrometerController::uuid, [&] {
        if (m_inRecoveryInquiry)
            FailMember("ResumeRecoverableAccumulation: In Recover Inquiry");
        if (m_scanning || m_swapping)
            FailMember("ResumeRecoverableAccumulation: Already accumulating data");
        try {
            const std::string path = InstrumentConstants().RecoveryFilePath;
            if (GetRecoveryFileType(path).empty())
                throw Exception("Invalid recovery file");
            const TRecoveryImage image = DecodeRecoveryImage(ReadRecoveryFile(path));
            deleteDetector();
            m_scanning = true;
            auto run = rebuild(image);
            run->SetHandlers(handlers(false));
            XAccumulatorBase& resumed = *run;
            m_pDetector = std::move(run);
            SetHardwareFromStringList(resumed);
            resumed.FreeHardwareList();
            resumed.PauseResume(RunActive);
        } catch (const std::exception& e) {
            m_scanning = true;
            leaveScanState();
            FailMember(e.what());
        }
        return S_OK;
    });
}

// ---- Events ------------------------------------------------------------------------------------

void TSpectrometerControllerImpl::CompleteReadEvent(HRESULT result, const uint32_t* counts,
                                                    int32_t readId) {
    com::SafeArray array(SafeArrayCreateVector(VT_I4, 0, 128));
    if (!array.get())
        throw Exception("SafeArray memory error in TSpectrometerControllerImpl::CompleteReadEvent");
    if (result >= 0) {
        const com::SafeArrayData<int32_t> data(array.get());
        if (SUCCEEDED(data.result()))
            for (std::size_t i = 0; i < 128; ++i)
                data[i] = int32_t(counts[i]);
    }
    try {
        SAFEARRAY* buffer = array.get();
        raise<DIDetectorEvents>().OnReadComplete(LONG(result), &buffer, LONG(readId));
    } catch (const std::exception&) {
        common::debugTrace(
            "TSpectrometerControllerImpl::CompleteReadEvent Fire_ReadComplete threw an "
            "exception\n");
    }
}

void TSpectrometerControllerImpl::CompleteScanEvent() {
    raise<DIDetectorEvents>().OnSpectrumComplete();
    leaveScanState();
    raise<DIDetectorEvents>().OnReturnToIdle();
}

void TSpectrometerControllerImpl::ScanFailureEvent() {
    raise<DIDetectorEvents>().OnScanDetectorFailure();
    leaveScanState();
}

void TSpectrometerControllerImpl::HalfScanCompleteEvent(int32_t number, SAFEARRAY** array) {
    try {
        raise<DIDetectorEvents>().OnHalfScanComplete(LONG(number), array);
    } catch (const std::exception&) {
        common::debugTrace("Fire_OnHalfScanComplete threw exception");
    }
}

} // namespace veltro
