// Members of the spectrometer server's interfaces that answer E_NOTIMPL, as bases for the tests'
// fake controller and accessories, which override what a test needs.
#pragma once

#include "VeltroCyUsbController/interfaces/VeltroController.h"
#include "platform/com/Dispatch.h"

namespace runtest {

// ---- IDetector
class StubIDetector : public com::DispatchImpl<IDetector> {
public:
    HRESULT get_DwellTime(LONG* pVal) override { return E_NOTIMPL; }
    HRESULT put_DwellTime(LONG newVal) override { return E_NOTIMPL; }
    HRESULT get_BufferSize(LONG* pVal) override { return E_NOTIMPL; }
    HRESULT GetChannelEnergy(LONG i, double EnergyCenter, LONG resolution, double* pVal) override {
        return E_NOTIMPL;
    }
    HRESULT ReadData(LONG* ReadID) override { return E_NOTIMPL; }
};

// ---- IAnalyzer
class StubIAnalyzer : public com::DispatchImpl<IAnalyzer> {
public:
    HRESULT get_resolution(LONG* pVal) override { return E_NOTIMPL; }
    HRESULT put_resolution(LONG newVal) override { return E_NOTIMPL; }
    HRESULT get_ResSettleTime(LONG* pVal) override { return E_NOTIMPL; }
    HRESULT get_AnalyzerEnergy(double* pVal) override { return E_NOTIMPL; }
    HRESULT put_AnalyzerEnergy(double newVal) override { return E_NOTIMPL; }
    HRESULT get_V0(double* pVal) override { return E_NOTIMPL; }
    HRESULT put_V0(double newVal) override { return E_NOTIMPL; }
    HRESULT get_V1(double* pVal) override { return E_NOTIMPL; }
    HRESULT put_V1(double newVal) override { return E_NOTIMPL; }
    HRESULT Set_V0_V1(double V0, double V1) override { return E_NOTIMPL; }
    HRESULT QueryResolution(LONG Res, VARIANT_BOOL* pVal) override { return E_NOTIMPL; }
    HRESULT GetPassEnergy(LONG resolution, double* pVal) override { return E_NOTIMPL; }
    HRESULT CalculateV0(double be, double* pVal) override { return E_NOTIMPL; }
    HRESULT CalculateV1(double be, double* pVal) override { return E_NOTIMPL; }
    HRESULT CalculateV0V1(double be, double* V0, double* V1) override { return E_NOTIMPL; }
    HRESULT GetV1Offset(LONG resolution, double* pVal) override { return E_NOTIMPL; }
    HRESULT GetV1Slope(LONG resolution, double* pVal) override { return E_NOTIMPL; }
    HRESULT GetDeltaEv(EnumSpotSize SpotSetting, double* pVal) override { return E_NOTIMPL; }
    HRESULT get_V0_long(LONG* pVal) override { return E_NOTIMPL; }
    HRESULT put_V0_long(LONG newVal) override { return E_NOTIMPL; }
    HRESULT get_V1_long(LONG* pVal) override { return E_NOTIMPL; }
    HRESULT put_V1_long(LONG newVal) override { return E_NOTIMPL; }
    HRESULT get_SpotSetting(EnumSpotSize* pVal) override { return E_NOTIMPL; }
    HRESULT put_SpotSetting(EnumSpotSize newVal) override { return E_NOTIMPL; }
    HRESULT get_ReferenceEnergy(double* pVal) override { return E_NOTIMPL; }
    HRESULT put_ReferenceEnergy(double newVal) override { return E_NOTIMPL; }
};

// ---- IXRaySource
class StubIXRaySource : public com::DispatchImpl<IXRaySource> {
public:
    HRESULT get_XRayActive(VARIANT_BOOL* pVal) override { return E_NOTIMPL; }
    HRESULT put_XRayActive(VARIANT_BOOL newVal) override { return E_NOTIMPL; }
    HRESULT get_SpotSize(EnumSpotSize* pVal) override { return E_NOTIMPL; }
    HRESULT put_SpotSize(EnumSpotSize newVal) override { return E_NOTIMPL; }
    HRESULT QuerySpot(LONG SpotNumber, VARIANT_BOOL* pVal) override { return E_NOTIMPL; }
};

// ---- IAperture
class StubIAperture : public com::DispatchImpl<IAperture> {
public:
    HRESULT get_Aperture(EnumAperture* pVal) override { return E_NOTIMPL; }
    HRESULT put_Aperture(EnumAperture newVal) override { return E_NOTIMPL; }
};

// ---- IChargeCompensation
class StubIChargeCompensation : public com::DispatchImpl<IChargeCompensation> {
public:
    HRESULT get_Energy(double* pVal) override { return E_NOTIMPL; }
    HRESULT put_Energy(double newVal) override { return E_NOTIMPL; }
    HRESULT get_Emission(LONG* pVal) override { return E_NOTIMPL; }
    HRESULT put_Emission(LONG newVal) override { return E_NOTIMPL; }
    HRESULT get_GunOn(VARIANT_BOOL* pVal) override { return E_NOTIMPL; }
    HRESULT put_GunOn(VARIANT_BOOL newVal) override { return E_NOTIMPL; }
    HRESULT get_GasOn(VARIANT_BOOL* pVal) override { return E_NOTIMPL; }
    HRESULT put_GasOn(VARIANT_BOOL newVal) override { return E_NOTIMPL; }
};

// ---- IIonGun
class StubIIonGun : public com::DispatchImpl<IIonGun> {
public:
    HRESULT get_Energy(LONG* pVal) override { return E_NOTIMPL; }
    HRESULT put_Energy(LONG newVal) override { return E_NOTIMPL; }
    HRESULT get_Emission(LONG* pVal) override { return E_NOTIMPL; }
    HRESULT put_Emission(LONG newVal) override { return E_NOTIMPL; }
    HRESULT BeginEtch() override { return E_NOTIMPL; }
    HRESULT AbortEtch() override { return E_NOTIMPL; }
    HRESULT get_IsEtching(VARIANT_BOOL* pVal) override { return E_NOTIMPL; }
    HRESULT put_IsEtching(VARIANT_BOOL newVal) override { return E_NOTIMPL; }
};

// ---- IInterlock
class StubIInterlock : public com::DispatchImpl<IInterlock> {
public:
    HRESULT get_InterlockOn(VARIANT_BOOL* pVal) override { return E_NOTIMPL; }
    HRESULT put_InterlockOn(VARIANT_BOOL newVal) override { return E_NOTIMPL; }
};

// ---- ISpectrometerController
class StubISpectrometerController : public com::DispatchImpl<ISpectrometerController> {
public:
    HRESULT GetDetector(IDetector** ppDetector) override { return E_NOTIMPL; }
    HRESULT GetAnalyzer(IAnalyzer** ppAnalyzer) override { return E_NOTIMPL; }
    HRESULT GetAperture(IAperture** ppAperture) override { return E_NOTIMPL; }
    HRESULT GetXRaySource(IXRaySource** ppSource) override { return E_NOTIMPL; }
    HRESULT GetChargeCompensator(IChargeCompensation** ppCompensator) override { return E_NOTIMPL; }
    HRESULT GetIonGun(IIonGun** ppIonGun) override { return E_NOTIMPL; }
    HRESULT GetInterlock(IInterlock** ppInterlock) override { return E_NOTIMPL; }
    HRESULT get_AnalyzerResolution(LONG* pVal) override { return E_NOTIMPL; }
    HRESULT get_DetectorDwell(LONG* pVal) override { return E_NOTIMPL; }
    HRESULT get_XRaySpotSetting(EnumSpotSize* pVal) override { return E_NOTIMPL; }
    HRESULT get_ApertureSetting(EnumAperture* pVal) override { return E_NOTIMPL; }
    HRESULT get_ChargeCompensatorEnergy(double* pVal) override { return E_NOTIMPL; }
    HRESULT get_ChargeCompensatorEmission(LONG* pVal) override { return E_NOTIMPL; }
    HRESULT get_ChargeCompensatorGunOn(VARIANT_BOOL* pVal) override { return E_NOTIMPL; }
    HRESULT get_ChargeCompensatorGasOn(VARIANT_BOOL* pVal) override { return E_NOTIMPL; }
    HRESULT get_AccessoryMask(LONG* pVal) override { return E_NOTIMPL; }
    HRESULT put_AccessoryMask(LONG newVal) override { return E_NOTIMPL; }
    HRESULT get_Lowbe(double* pVal) override { return E_NOTIMPL; }
    HRESULT get_WindowWidth(double* pVal) override { return E_NOTIMPL; }
    HRESULT get_NumScans(LONG* pVal) override { return E_NOTIMPL; }
    HRESULT put_NumScans(LONG newVal) override { return E_NOTIMPL; }
    HRESULT get_PointsInSpectrum(LONG* pVal) override { return E_NOTIMPL; }
    HRESULT get_ScanCount(LONG* pVal) override { return E_NOTIMPL; }
    HRESULT get_Stepsize(double* pVal) override { return E_NOTIMPL; }
    HRESULT get_AccessoryWord(LONG* pVal) override { return E_NOTIMPL; }
    HRESULT get_DetectorCoefficientCollection(IDetectorCoefficientCollection** pVal) override {
        return E_NOTIMPL;
    }
    HRESULT get_AcquisitionMode(EnumAcquisitionMode* pVal) override { return E_NOTIMPL; }
    HRESULT get_AcquisitionFlags(EnumAcquisitonFlags* pVal) override { return E_NOTIMPL; }
    HRESULT AdviseNewData(LONG BufSize, SAFEARRAY** Buffer, LONG* ElemsReturned,
                          LONG* BeginIndex) override {
        return E_NOTIMPL;
    }
    HRESULT BeginScannedAccumulation(LONG CorrectionFlags, LONG nscans, LONG npts, double Lowbe,
                                     double ww, LONG resolution) override {
        return E_NOTIMPL;
    }
    HRESULT BeginUnscannedAccumulation(LONG CorrectionFlags, LONG resolution, LONG nreads,
                                       double centerbe, double* Stepsize, double* Lowbe,
                                       LONG* npts) override {
        return E_NOTIMPL;
    }
    HRESULT AbortAccumulation() override { return E_NOTIMPL; }
    HRESULT GetDetectorWindow(double* Lowbe, double* HighBE) override { return E_NOTIMPL; }
    HRESULT GetSpectrumData(SAFEARRAY** Buffer) override { return E_NOTIMPL; }
    HRESULT CheckForRecoverableDataAccumulation() override { return E_NOTIMPL; }
    HRESULT ResumeRecoverableAccumulation() override { return E_NOTIMPL; }
    HRESULT get_IonGunEtching(VARIANT_BOOL* pVal) override { return E_NOTIMPL; }
    HRESULT get_InterlockOn(VARIANT_BOOL* pVal) override { return E_NOTIMPL; }
    HRESULT get_XRayActive(VARIANT_BOOL* pVal) override { return E_NOTIMPL; }
    HRESULT PauseDataAccumulation(VARIANT_BOOL Pause) override { return E_NOTIMPL; }
    HRESULT get_SpectrometerInPause(VARIANT_BOOL* pVal) override { return E_NOTIMPL; }
    HRESULT get_SensitivityExponent(double* pVal) override { return E_NOTIMPL; }
    HRESULT InitializeSpectrometer(VARIANT_BOOL Silent) override { return E_NOTIMPL; }
    HRESULT get_CountRate(LONG* pVal) override { return E_NOTIMPL; }
    HRESULT get_IsDriverConnected(VARIANT_BOOL* pVal) override { return E_NOTIMPL; }
    HRESULT get_SpotSetting(EnumSpotSize* pVal) override { return E_NOTIMPL; }
    HRESULT get_ReferenceEnergy(double* pVal) override { return E_NOTIMPL; }
    HRESULT CheckEvents() override { return E_NOTIMPL; }
    HRESULT CalculateV0V1ByRes(double be, LONG resolution, double* V0, double* V1) override {
        return E_NOTIMPL;
    }
};
} // namespace runtest
