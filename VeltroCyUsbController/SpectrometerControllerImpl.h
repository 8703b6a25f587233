// SpectrometerController (VeltroController.SpectrometerController): the automation face of the
// spectrometer electronics, one per process (its class object holds it) and one per machine (the
// named mutex TSpectrometerControllerMutex). It owns the process's detector object (the idle
// XDetector, or the accumulator of a run), hands out the accessory objects, starts, pauses and
// stops accumulations and delivers their data, finds and resumes an interrupted accumulation, and
// raises DIDetectorEvents on its client's thread.
#pragma once

#include "VeltroCyUsbController/Accessory.h"
#include "VeltroCyUsbController/ServerObject.h"
#include "VeltroCyUsbController/XAccumulatorBase.h"
#include "VeltroCyUsbController/XDetector.h"
#include "platform/com/Events.h"
#include "platform/ipc/NamedMutex.h"

#include <array>
#include <memory>
#include <string>

namespace veltro {

inline constexpr const char* ControllerProgId = "VeltroController.SpectrometerController";
inline constexpr const char* ControllerMutexName = "TSpectrometerControllerMutex";

// The kind of the process's detector object.
enum TDetectorType { dtXDetector = 0, dtXAccumulator = 1, dtMergeScn = 2 };

class TSpectrometerControllerImpl
    : public com::ObjectRoot,
      public com::DispatchImpl<ISpectrometerController>,
      public com::SupportErrorInfoImpl<ISpectrometerController>,
      public com::ConnectionPointContainerImpl<TSpectrometerControllerImpl, DIDetectorEvents>,
      public IProvideClassInfo2 {
public:
    using Interfaces = com::InterfaceList<ISpectrometerController, ISupportErrorInfo,
                                          IConnectionPointContainer, IProvideClassInfo2>;
    static com::ModuleLock& moduleLock() { return veltroControllerLock(); }
    static constexpr const CLSID& clsid() { return CLSID_SpectrometerController; }
    static constexpr std::size_t ConnectionSlots = 5;

    TSpectrometerControllerImpl();
    ~TSpectrometerControllerImpl();

    // The existence mutex and the idle detector; E_ACCESSDENIED when another process holds the
    // controller.
    HRESULT FinalConstruct();
    // Stops a run, deletes the detector object, runs what its threads queued, closes the mutex.
    void FinalRelease();

    // IProvideClassInfo2
    HRESULT GetClassInfo(ITypeInfo** ppTI) override;
    HRESULT GetGUID(DWORD dwGuidKind, GUID* pGUID) override;

    // ISpectrometerController
    HRESULT GetDetector(IDetector** pp) override;
    HRESULT GetAnalyzer(IAnalyzer** pp) override;
    HRESULT GetAperture(IAperture** pp) override;
    HRESULT GetXRaySource(IXRaySource** pp) override;
    HRESULT GetChargeCompensator(IChargeCompensation** pp) override;
    HRESULT GetIonGun(IIonGun** pp) override;
    HRESULT GetInterlock(IInterlock** pp) override;
    HRESULT get_AnalyzerResolution(LONG* pVal) override;
    HRESULT get_DetectorDwell(LONG* pVal) override;
    HRESULT get_XRaySpotSetting(EnumSpotSize* pVal) override;
    HRESULT get_ApertureSetting(EnumAperture* pVal) override;
    HRESULT get_ChargeCompensatorEnergy(double* pVal) override;
    HRESULT get_ChargeCompensatorEmission(LONG* pVal) override;
    HRESULT get_ChargeCompensatorGunOn(VARIANT_BOOL* pVal) override;
    HRESULT get_ChargeCompensatorGasOn(VARIANT_BOOL* pVal) override;
    HRESULT get_AccessoryMask(LONG* pVal) override;
    HRESULT put_AccessoryMask(LONG newVal) override;
    HRESULT get_Lowbe(double* pVal) override;
    HRESULT get_WindowWidth(double* pVal) override;
    HRESULT get_NumScans(LONG* pVal) override;
    HRESULT put_NumScans(LONG newVal) override;
    HRESULT get_PointsInSpectrum(LONG* pVal) override;
    HRESULT get_ScanCount(LONG* pVal) override;
    HRESULT get_Stepsize(double* pVal) override;
    HRESULT get_AccessoryWord(LONG* pVal) override;
    HRESULT get_DetectorCoefficientCollection(IDetectorCoefficientCollection** pVal) override;
    HRESULT get_AcquisitionMode(EnumAcquisitionMode* pVal) override;
    HRESULT get_AcquisitionFlags(EnumAcquisitonFlags* pVal) override;
    HRESULT AdviseNewData(LONG BufSize, SAFEARRAY** Buffer, LONG* ElemsReturned,
                          LONG* BeginIndex) override;
    HRESULT BeginScannedAccumulation(LONG CorrectionFlags, LONG nscans, LONG npts, double Lowbe,
                                     double ww, LONG resolution) override;
    HRESULT BeginUnscannedAccumulation(LONG CorrectionFlags, LONG resolution, LONG nreads,
                                       double centerbe, double* Stepsize, double* Lowbe,
                                       LONG* npts) override;
    HRESULT AbortAccumulation() override;
    HRESULT GetDetectorWindow(double* Lowbe, double* HighBE) override;
    HRESULT GetSpectrumData(SAFEARRAY** Buffer) override;
    HRESULT CheckForRecoverableDataAccumulation() override;
    HRESULT ResumeRecoverableAccumulation() override;
    HRESULT get_IonGunEtching(VARIANT_BOOL* pVal) override;
    HRESULT get_InterlockOn(VARIANT_BOOL* pVal) override;
    HRESULT get_XRayActive(VARIANT_BOOL* pVal) override;
    HRESULT PauseDataAccumulation(VARIANT_BOOL Pause) override;
    HRESULT get_SpectrometerInPause(VARIANT_BOOL* pVal) override;
    HRESULT get_SensitivityExponent(double* pVal) override;
    HRESULT InitializeSpectrometer(VARIANT_BOOL Silent) override;
    HRESULT get_CountRate(LONG* pVal) override;
    HRESULT get_IsDriverConnected(VARIANT_BOOL* pVal) override;
    HRESULT get_SpotSetting(EnumSpotSize* pVal) override;
    HRESULT get_ReferenceEnergy(double* pVal) override;
    HRESULT CheckEvents() override;
    HRESULT CalculateV0V1ByRes(double be, LONG resolution, double* V0, double* V1) override;

    // For the accessories: the detector object (the idle XDetector or the run's accumulator),
    // the states, and the member boundary.
    Detector& CurrentDetector();
    bool Scanning() const { return m_scanning; }
    bool InRecoveryInquiry() const { return m_inRecoveryInquiry; }
    // Runs a member body: a failure becomes error information (source: the ProgID, interface:
    // iid unless the failure names its own) and its HRESULT.
    template <typename F> HRESULT member(const IID& iid, F&& body);
    int32_t NextReadId() { return ++m_readCounter; }

private:
    template <typename A, typename I>
    HRESULT handOut(A& accessory, I** pp, bool lockedByRun, const char* busy);
    XAccumulatorBase* accumulator() const;
    // A value of the run; "Spectrometer is not accumulating a spectrum" without one.
    template <typename T, typename F> HRESULT runValue(T* pVal, F&& read);
    bool enterScanState(TDetectorType kind, TAccumulationRequest& request);
    void leaveScanState();
    void installIdleDetector();
    void deleteDetector();
    TAccumulatorHandlers handlers(bool halfScans);
    // Rebuilds the accumulator of the recovery file's image; raises for another class.
    std::unique_ptr<XAccumulatorBase> rebuild(const TRecoveryImage& image);
    // The event entry points.
    void CompleteReadEvent(HRESULT result, const uint32_t* counts, int32_t readId);
    void CompleteScanEvent();
    void ScanFailureEvent();
    void HalfScanCompleteEvent(int32_t number, SAFEARRAY** array);
    // Raises OnRecoveryFileFound; whether a sink answered, and what the last one answered.
    bool raiseRecoveryFileFound(const std::string& hardware, bool& keep);

    std::unique_ptr<ipc::NamedMutex> m_mutex;
    int32_t m_readCounter = 0;
    bool m_scanning = false;
    bool m_inRecoveryInquiry = false;
    bool m_swapping = false;       // a detector object is being deleted or made
    uint64_t m_detectorSerial = 0; // counts the detector objects deleted
    std::unique_ptr<Detector> m_pDetector;
    TDetectorType m_detectorType = dtXDetector;

public:
    TxDetector m_detector{*this};
    TxAnalyzer m_analyzer{*this};
    TxAperture m_aperture{*this};
    TxChargeCompensation m_chargeCompensation{*this};
    TxIonGun m_ionGun{*this};
    TxXRaySource m_xraySource{*this};
    TxInterlock m_interlock{*this};
    std::array<TxDetectorCoeffArray, 5> m_coefficientSets{
        TxDetectorCoeffArray{*this}, TxDetectorCoeffArray{*this}, TxDetectorCoeffArray{*this},
        TxDetectorCoeffArray{*this}, TxDetectorCoeffArray{*this}};
    TxDetectorCoeffCollection m_coefficientCollection{*this};
};

// A failure of a member with its own code and interface.
class TControllerFailure : public std::runtime_error {
public:
    TControllerFailure(const std::string& message, HRESULT hr, const IID& iid)
        : std::runtime_error(message), m_hr(hr), m_iid(iid) {}
    HRESULT hr() const { return m_hr; }
    const IID& iid() const { return m_iid; }

private:
    HRESULT m_hr;
    IID m_iid;
};

[[noreturn]] inline void FailMember(const std::string& message, HRESULT hr = DISP_E_EXCEPTION,
                                    const IID& iid = ISpectrometerController::uuid) {
    throw TControllerFailure(message, hr, iid);
}

template <typename F> HRESULT TSpectrometerControllerImpl::member(const IID& iid, F&& body) {
    try {
        return body();
    } catch (const TControllerFailure& e) {
        com::setErrorInfo(e.iid(), ControllerProgId, e.what());
        return FAILED(e.hr()) ? e.hr() : DISP_E_EXCEPTION;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception& e) {
        com::setErrorInfo(iid, ControllerProgId, e.what());
        return DISP_E_EXCEPTION;
    }
}

template <typename I> IUnknown* TxAccessory<I>::controllerUnknown() {
    return static_cast<ISpectrometerController*>(&Controller());
}

} // namespace veltro
