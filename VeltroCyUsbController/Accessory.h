// The accessory objects of the controller: the analyser, X-ray source, aperture, flood gun, ion
// gun, interlock, detector and detector coefficients as interfaces of their own. Each lives inside
// the controller object, is destroyed with it, and counts the references clients hold on it (the
// controller's getters hand an accessory out only while nobody holds it) besides passing every
// reference on to the controller, so that a client holding only an accessory keeps the server
// loaded. The members forward to the controller's implementation.
#pragma once

#include "VeltroCyUsbController/interfaces/VeltroController.h"
#include "platform/com/Dispatch.h"

#include <atomic>
#include <cstdint>

namespace veltro {

class TSpectrometerControllerImpl;

// What every accessory shares: its interface on the controller's reference count.
template <typename I> class TxAccessory : public com::DispatchImpl<I>, public ISupportErrorInfo {
public:
    explicit TxAccessory(TSpectrometerControllerImpl& controller) : m_controller(controller) {}
    TxAccessory(const TxAccessory&) = delete;
    TxAccessory& operator=(const TxAccessory&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid == IUnknown::uuid || riid == I::uuid || riid == IDispatch::uuid)
            *ppv = static_cast<I*>(this);
        else if (riid == ISupportErrorInfo::uuid)
            *ppv = static_cast<ISupportErrorInfo*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override {
        m_own.fetch_add(1);
        m_controllerCount = controllerUnknown()->AddRef();
        return m_controllerCount;
    }
    ULONG Release() override {
        m_own.fetch_sub(1);
        m_controllerCount = controllerUnknown()->Release();
        return m_controllerCount; // an accessory never deletes itself
    }
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
        return riid == I::uuid ? S_OK : S_FALSE;
    }

    // The references clients hold on this accessory.
    int32_t OwnCount() const { return m_own.load(); }
    // The controller that contains it.
    virtual TSpectrometerControllerImpl& Controller() { return m_controller; }

private:
    IUnknown* controllerUnknown();

    TSpectrometerControllerImpl& m_controller;
    std::atomic<int32_t> m_own{0};
    ULONG m_controllerCount = 0;
};

// The accessories, one class per interface.

class TxDetector final : public TxAccessory<IDetector> {
public:
    using TxAccessory::TxAccessory;
    HRESULT get_DwellTime(LONG* pVal) override;
    HRESULT put_DwellTime(LONG newVal) override;
    HRESULT get_BufferSize(LONG* pVal) override;
    HRESULT GetChannelEnergy(LONG i, double EnergyCenter, LONG resolution, double* pVal) override;
    HRESULT ReadData(LONG* ReadID) override;
};

class TxAnalyzer final : public TxAccessory<IAnalyzer> {
public:
    using TxAccessory::TxAccessory;
    HRESULT get_resolution(LONG* pVal) override;
    HRESULT put_resolution(LONG newVal) override;
    HRESULT get_ResSettleTime(LONG* pVal) override;
    HRESULT get_AnalyzerEnergy(double* pVal) override;
    HRESULT put_AnalyzerEnergy(double newVal) override;
    HRESULT get_V0(double* pVal) override;
    HRESULT put_V0(double newVal) override;
    HRESULT get_V1(double* pVal) override;
    HRESULT put_V1(double newVal) override;
    HRESULT Set_V0_V1(double V0, double V1) override;
    HRESULT QueryResolution(LONG Res, VARIANT_BOOL* pVal) override;
    HRESULT GetPassEnergy(LONG resolution, double* pVal) override;
    HRESULT CalculateV0(double be, double* pVal) override;
    HRESULT CalculateV1(double be, double* pVal) override;
    HRESULT CalculateV0V1(double be, double* V0, double* V1) override;
    HRESULT GetV1Offset(LONG resolution, double* pVal) override;
    HRESULT GetV1Slope(LONG resolution, double* pVal) override;
    HRESULT GetDeltaEv(EnumSpotSize SpotSetting, double* pVal) override;
    HRESULT get_V0_long(LONG* pVal) override;
    HRESULT put_V0_long(LONG newVal) override;
    HRESULT get_V1_long(LONG* pVal) override;
    HRESULT put_V1_long(LONG newVal) override;
    HRESULT get_SpotSetting(EnumSpotSize* pVal) override;
    HRESULT put_SpotSetting(EnumSpotSize newVal) override;
    HRESULT get_ReferenceEnergy(double* pVal) override;
    HRESULT put_ReferenceEnergy(double newVal) override;
};

class TxXRaySource final : public TxAccessory<IXRaySource> {
public:
    using TxAccessory::TxAccessory;
    HRESULT get_XRayActive(VARIANT_BOOL* pVal) override;
    HRESULT put_XRayActive(VARIANT_BOOL newVal) override;
    HRESULT get_SpotSize(EnumSpotSize* pVal) override;
    HRESULT put_SpotSize(EnumSpotSize newVal) override;
    HRESULT QuerySpot(LONG SpotNumber, VARIANT_BOOL* pVal) override;
};

class TxAperture final : public TxAccessory<IAperture> {
public:
    using TxAccessory::TxAccessory;
    HRESULT get_Aperture(EnumAperture* pVal) override;
    HRESULT put_Aperture(EnumAperture newVal) override;
};

class TxChargeCompensation final : public TxAccessory<IChargeCompensation> {
public:
    using TxAccessory::TxAccessory;
    HRESULT get_Energy(double* pVal) override;
    HRESULT put_Energy(double newVal) override;
    HRESULT get_Emission(LONG* pVal) override;
    HRESULT put_Emission(LONG newVal) override;
    HRESULT get_GunOn(VARIANT_BOOL* pVal) override;
    HRESULT put_GunOn(VARIANT_BOOL newVal) override;
    HRESULT get_GasOn(VARIANT_BOOL* pVal) override;
    HRESULT put_GasOn(VARIANT_BOOL newVal) override;
};

class TxIonGun final : public TxAccessory<IIonGun> {
public:
    using TxAccessory::TxAccessory;
    HRESULT get_Energy(LONG* pVal) override;
    HRESULT put_Energy(LONG newVal) override;
    HRESULT get_Emission(LONG* pVal) override;
    HRESULT put_Emission(LONG newVal) override;
    HRESULT BeginEtch() override;
    HRESULT AbortEtch() override;
    HRESULT get_IsEtching(VARIANT_BOOL* pVal) override;
    HRESULT put_IsEtching(VARIANT_BOOL newVal) override;
};

class TxInterlock final : public TxAccessory<IInterlock> {
public:
    using TxAccessory::TxAccessory;
    HRESULT get_InterlockOn(VARIANT_BOOL* pVal) override;
    HRESULT put_InterlockOn(VARIANT_BOOL newVal) override;
};

class TxDetectorCoeffArray final : public TxAccessory<IDetectorCoefficients> {
public:
    using TxAccessory::TxAccessory;
    void SetResolution(int32_t resolution) { m_resolution = resolution; }
    HRESULT get_resolution(LONG* pVal) override;
    HRESULT get_Coefficients(VARIANT* pVal) override;
    HRESULT put_Coefficients(VARIANT newVal) override;

private:
    int32_t m_resolution = 0;
};

class TxDetectorCoeffCollection final : public TxAccessory<IDetectorCoefficientCollection> {
public:
    using TxAccessory::TxAccessory;
    HRESULT get_Count(LONG* pVal) override;
    HRESULT get_Item(LONG Index, VARIANT* pVal) override;
    HRESULT get__NewEnum(IUnknown** pVal) override;
};

} // namespace veltro
