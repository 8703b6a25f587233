// The members of the accessory objects: each forwards to the controller's detector object under
// the controller's state rules, and reports its failure as the controller's members do.
#include "VeltroCyUsbController/SpectrometerControllerImpl.h"
#include "VeltroCyUsbController/USB_Driver/UsbErrorCoder.h"
#include "common/Exception.h"
#include "platform/com/EnumVariant.h"
#include "platform/com/SafeArray.h"
#include "platform/com/VariantArrays.h"

#include <cstdio>
#include <vector>

namespace veltro {

namespace {

constexpr const char* InvalidMode = "Invalid mode";

VARIANT_BOOL boolOf(bool on) {
    return on ? VARIANT_TRUE : VARIANT_FALSE;
}

// Runs a member of an accessory at the controller's boundary, errors reported for iid.
template <typename F> HRESULT run(TSpectrometerControllerImpl& c, const IID& iid, F&& body) {
    return c.member(iid, [&] { return body(c.CurrentDetector()); });
}

template <typename F> HRESULT run(TSpectrometerControllerImpl& c, F&& body) {
    return run(c, ISpectrometerController::uuid, std::forward<F>(body));
}

// Fails with the message and the operation's code when the operation failed.
void check(HRESULT hr, const char* message) {
    if (FAILED(hr))
        FailMember(message, hr);
}

// The setters refused while the controller is scanning or in a recovery inquiry.
void requireIdle(TSpectrometerControllerImpl& c) {
    if (c.Scanning() || c.InRecoveryInquiry())
        FailMember(InvalidMode);
}

[[noreturn]] void notImplemented(const char* text) {
    FailMember(text);
}

} // namespace

// ---- IDetector ---------------------------------------------------------------------------------

HRESULT TxDetector::get_DwellTime(LONG* pVal) {
    if (!pVal)
        return E_POINTER;
    return run(Controller(), IDetector::uuid, [&](Detector& d) { return d.GetDwellTime(pVal); });
}

HRESULT TxDetector::put_DwellTime(LONG newVal) {
    return run(Controller(), IDetector::uuid, [&](Detector& d) {
        if (Controller().InRecoveryInquiry())
            FailMember(InvalidMode, DISP_E_EXCEPTION, IDetector::uuid);
        if (newVal < 1)
            FailMember("Dwell Time must be greater than zero", DISP_E_EXCEPTION, IDetector::uuid);
        return d.SetDwellTime(newVal);
    });
}

HRESULT TxDetector::get_BufferSize(LONG* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = 128;
    return S_OK;
}

HRESULT TxDetector::GetChannelEnergy(LONG i, double EnergyCenter, LONG resolution, double* pVal) {
    if (!pVal)
        return E_POINTER;
    return run(Controller(), [&](Detector& d) {
        const int res = int(((resolution % 5) + 5) % 5);
        *pVal = EnergyCenter + d.GetChannelOffset(int(i), res, true);
        return S_OK;
    });
}

HRESULT TxDetector::ReadData(LONG* ReadID) {
    if (!ReadID)
        return E_POINTER;
    return run(Controller(), IDetector::uuid, [&](Detector& d) {
        auto* idle = dynamic_cast<XDetector*>(&d);
        if (!idle || Controller().Scanning() || Controller().InRecoveryInquiry())
            FailMember("Invalid mode for ReadData()", DISP_E_EXCEPTION, IDetector::uuid);
        *ReadID = Controller().NextReadId();
        if (idle->StartRead(*ReadID) == ReadFailed)
            FailMember("ReadData returns error", DISP_E_EXCEPTION, IDetector::uuid);
        return S_OK;
    });
}

// ---- IAnalyzer ---------------------------------------------------------------------------------

HRESULT TxAnalyzer::get_resolution(LONG* pVal) {
    if (!pVal)
        return E_POINTER;
    return run(Controller(), [&](Detector& d) {
        *pVal = d.GetResolution(true);
        return S_OK;
    });
}

HRESULT TxAnalyzer::put_resolution(LONG newVal) {
    return run(Controller(), [&](Detector& d) {
        if (Controller().Scanning())
            FailMember("Spectrometer busy in data acquisition");
        if (d.SetResolution(int(newVal), true) != 0)
            FailMember(UsbResultText(d.LastResult()));
        return S_OK;
    });
}

HRESULT TxAnalyzer::get_ResSettleTime(LONG* pVal) {
    if (!pVal)
        return E_POINTER;
    return run(Controller(), [&](Detector& d) {
        check(d.GetResSettleTime(pVal), "Error retrieving resolution settle time");
        return S_OK;
    });
}

HRESULT TxAnalyzer::get_AnalyzerEnergy(double* pVal) {
    if (!pVal)
        return E_INVALIDARG;
    return run(Controller(), [&](Detector& d) {
        check(d.GetAnalyzerEnergy(pVal), "Error retrieving Analyzer energy");
        return S_OK;
    });
}

HRESULT TxAnalyzer::put_AnalyzerEnergy(double newVal) {
    return run(Controller(), [&](Detector& d) {
        requireIdle(Controller());
        check(d.SetAnalyzerEnergy(newVal), "Error setting Analyzer energy");
        return S_OK;
    });
}

HRESULT TxAnalyzer::get_V0(double* pVal) {
    if (!pVal)
        return E_INVALIDARG;
    return run(Controller(), [&](Detector& d) {
        check(d.GetV0(pVal), "Error retrieving analyzer V0");
        return S_OK;
    });
}

HRESULT TxAnalyzer::put_V0(double newVal) {
    return run(Controller(), [&](Detector& d) {
        requireIdle(Controller());
        check(d.SetV0(newVal), "Error setting analyzer V0");
        return S_OK;
    });
}

HRESULT TxAnalyzer::get_V1(double* pVal) {
    if (!pVal)
        return E_POINTER;
    return run(Controller(), [&](Detector& d) {
        check(d.GetV1(pVal), "Error getting analyzer V1");
        return S_OK;
    });
}

HRESULT TxAnalyzer::put_V1(double newVal) {
    return run(Controller(), [&](Detector& d) {
        requireIdle(Controller());
        check(d.SetV1(newVal), "Error setting analyzer V1");
        return S_OK;
    });
}

HRESULT TxAnalyzer::Set_V0_V1(double V0, double V1) {
    return run(Controller(), [&](Detector& d) {
        requireIdle(Controller());
        check(d.SetV0V1(V0, V1), "Error setting analyzer voltages");
        return S_OK;
    });
}

HRESULT TxAnalyzer::QueryResolution(LONG Res, VARIANT_BOOL* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = boolOf(Res >= 0 && Res <= 4);
    return S_OK;
}

HRESULT TxAnalyzer::GetPassEnergy(LONG resolution, double* pVal) {
    if (!pVal)
        return E_POINTER;
    return run(Controller(), [&](Detector& d) {
        *pVal = d.GetPassEnergy(int(resolution));
        return S_OK;
    });
}

HRESULT TxAnalyzer::CalculateV0(double be, double* pVal) {
    double v1 = 0;
    return CalculateV0V1(be, pVal, &v1);
}

HRESULT TxAnalyzer::CalculateV1(double be, double* pVal) {
    double v0 = 0;
    return CalculateV0V1(be, &v0, pVal);
}

HRESULT TxAnalyzer::CalculateV0V1(double be, double* V0, double* V1) {
    if (!V0 || !V1)
        return E_POINTER;
    return run(Controller(), [&](Detector& d) { return d.CalculateV0V1(be, V0, V1); });
}

HRESULT TxAnalyzer::GetV1Offset(LONG resolution, double* pVal) {
    if (!pVal)
        return E_POINTER;
    return run(Controller(), [&](Detector& d) {
        *pVal = d.GetV1Offset(int(resolution));
        return S_OK;
    });
}

HRESULT TxAnalyzer::GetV1Slope(LONG resolution, double* pVal) {
    if (!pVal)
        return E_POINTER;
    return run(Controller(), [&](Detector& d) {
        *pVal = d.GetV1Slope(int(resolution));
        return S_OK;
    });
}

HRESULT TxAnalyzer::GetDeltaEv(EnumSpotSize SpotSetting, double* pVal) {
    if (!pVal)
        return E_POINTER;
    const auto corrections = InstrumentConstants().DeltaEvSpot;
    *pVal = SpotSetting >= 1 && SpotSetting <= 5 ? corrections[std::size_t(SpotSetting - 1)] : 0.0;
    return S_OK;
}

HRESULT TxAnalyzer::get_V0_long(LONG* pVal) {
    if (!pVal)
        return E_POINTER;
    return run(Controller(), [&](Detector& d) {
        int32_t code1 = 0;
        check(d.GetSupplyCodes(pVal, &code1), "Error retrieving analyzer V0_long");
        return S_OK;
    });
}

HRESULT TxAnalyzer::put_V0_long(LONG newVal) {
    return run(Controller(), [&](Detector& d) {
        check(d.SetV0Code(newVal), "Error setting analyzer V0_long");
        return S_OK;
    });
}

HRESULT TxAnalyzer::get_V1_long(LONG* pVal) {
    if (!pVal)
        return E_POINTER;
    return run(Controller(), [&](Detector& d) {
        int32_t code0 = 0;
        check(d.GetSupplyCodes(&code0, pVal), "Error retrieving analyzer V1_long");
        return S_OK;
    });
}

HRESULT TxAnalyzer::put_V1_long(LONG newVal) {
    return run(Controller(), [&](Detector& d) {
        requireIdle(Controller());
        check(d.SetV1Code(newVal), "Error setting analyzer V1_long");
        return S_OK;
    });
}

HRESULT TxAnalyzer::get_SpotSetting(EnumSpotSize* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = EnumSpotSize(Detector::GetSpotSetting());
    return S_OK;
}

HRESULT TxAnalyzer::put_SpotSetting(EnumSpotSize newVal) {
    return run(Controller(), [&](Detector& d) {
        d.SetSpotSetting(int(newVal));
        return S_OK;
    });
}

HRESULT TxAnalyzer::get_ReferenceEnergy(double* pVal) {
    if (!pVal)
        return E_POINTER;
    return run(Controller(), [&](Detector& d) { return d.GetReferenceEnergy(pVal); });
}

HRESULT TxAnalyzer::put_ReferenceEnergy(double newVal) {
    return run(Controller(), [&](Detector& d) { return d.SetReferenceEnergy(newVal); });
}

// ---- IXRaySource -------------------------------------------------------------------------------

HRESULT TxXRaySource::get_XRayActive(VARIANT_BOOL* pVal) {
    if (!pVal)
        return E_POINTER;
    return run(Controller(), [&](Detector& d) {
        bool on = false;
        check(d.GetXrayOperate(&on), "Error retrieving Xray setting");
        *pVal = boolOf(on);
        return S_OK;
    });
}

HRESULT TxXRaySource::put_XRayActive(VARIANT_BOOL newVal) {
    return run(Controller(), [&](Detector& d) {
        const bool on = newVal != VARIANT_FALSE;
        if (FAILED(d.SetXrayOperate(on)))
            FailMember(std::string("Unable to set Xray gun mode to ") +
                       (on ? "Operate" : "Standby"));
        return S_OK;
    });
}

HRESULT TxXRaySource::get_SpotSize(EnumSpotSize* pVal) {
    if (!pVal)
        return E_POINTER;
    return run(Controller(), [&](Detector& d) {
        int32_t spot = 0;
        check(d.GetXraySpot(&spot), "Error retrieving Xray spot size");
        *pVal = EnumSpotSize(spot);
        return S_OK;
    });
}

HRESULT TxXRaySource::put_SpotSize(EnumSpotSize newVal) {
    return run(Controller(), [&](Detector& d) {
        requireIdle(Controller());
        const HRESULT hr = d.SetXraySpot(int32_t(newVal));
        if (hr == E_INVALIDARG)
            return hr;
        check(hr, "Error setting Xray spot size");
        d.SetSpotSetting(int(newVal));
        return S_OK;
    });
}

HRESULT TxXRaySource::QuerySpot(LONG SpotNumber, VARIANT_BOOL* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = boolOf(SpotNumber >= 0 && SpotNumber <= 8);
    return S_OK;
}

// ---- IAperture ---------------------------------------------------------------------------------

HRESULT TxAperture::get_Aperture(EnumAperture* pVal) {
    if (!pVal)
        return E_POINTER;
    return run(Controller(), [&](Detector& d) {
        int32_t aperture = 0;
        check(d.GetAperture(&aperture, true), "Error retrieving current aperture setting");
        *pVal = EnumAperture(aperture);
        return S_OK;
    });
}

HRESULT TxAperture::put_Aperture(EnumAperture newVal) {
    return run(Controller(), [&](Detector& d) {
        if (Controller().InRecoveryInquiry())
            FailMember(InvalidMode);
        return d.SetAperture(int32_t(newVal) & 0xFF);
    });
}

// ---- IChargeCompensation -----------------------------------------------------------------------

HRESULT TxChargeCompensation::get_Energy(double*) {
    return run(Controller(), [&](Detector&) -> HRESULT {
        notImplemented("Charge compensation energy setting not implemented");
    });
}

HRESULT TxChargeCompensation::put_Energy(double) {
    return get_Energy(nullptr);
}

HRESULT TxChargeCompensation::get_Emission(LONG*) {
    return run(Controller(), [&](Detector&) -> HRESULT {
        notImplemented("Charge compensation emission setting not implemented");
    });
}

HRESULT TxChargeCompensation::put_Emission(LONG) {
    return get_Emission(nullptr);
}

HRESULT TxChargeCompensation::get_GunOn(VARIANT_BOOL* pVal) {
    if (!pVal)
        return E_POINTER;
    return run(Controller(), [&](Detector& d) {
        bool on = false;
        check(d.GetFloodGun(&on), "Unable to read Flood Gun state");
        *pVal = boolOf(on);
        return S_OK;
    });
}

HRESULT TxChargeCompensation::put_GunOn(VARIANT_BOOL newVal) {
    return run(Controller(), [&](Detector& d) {
        check(d.SetFloodGun(newVal != VARIANT_FALSE), "Error setting Flood Gun state");
        return S_OK;
    });
}

HRESULT TxChargeCompensation::get_GasOn(VARIANT_BOOL*) {
    return run(Controller(), [&](Detector&) -> HRESULT {
        notImplemented("Charge Compensation Gas Setting not yet implemented");
    });
}

HRESULT TxChargeCompensation::put_GasOn(VARIANT_BOOL) {
    return get_GasOn(nullptr);
}

// ---- IIonGun -----------------------------------------------------------------------------------

HRESULT TxIonGun::get_Energy(LONG*) {
    return run(Controller(),
               [&](Detector&) -> HRESULT { notImplemented("Ion Gun energy not yet implemented"); });
}

HRESULT TxIonGun::put_Energy(LONG) {
    return get_Energy(nullptr);
}

HRESULT TxIonGun::get_Emission(LONG*) {
    return run(Controller(), [&](Detector&) -> HRESULT {
        notImplemented("Ion Gun emission not yet implemented");
    });
}

HRESULT TxIonGun::put_Emission(LONG) {
    return get_Emission(nullptr);
}

HRESULT TxIonGun::BeginEtch() {
    return put_IsEtching(VARIANT_TRUE);
}

HRESULT TxIonGun::AbortEtch() {
    return put_IsEtching(VARIANT_FALSE);
}

HRESULT TxIonGun::get_IsEtching(VARIANT_BOOL* pVal) {
    if (!pVal)
        return E_POINTER;
    return run(Controller(), [&](Detector& d) {
        bool on = false;
        check(d.GetIonGun(&on), "Unable to read Ion Gun state");
        *pVal = boolOf(on);
        return S_OK;
    });
}

HRESULT TxIonGun::put_IsEtching(VARIANT_BOOL newVal) {
    return run(Controller(), [&](Detector& d) {
        check(d.SetIonGun(newVal != VARIANT_FALSE), "Unable to set Ion Gun state");
        return S_OK;
    });
}

// ---- IInterlock --------------------------------------------------------------------------------

HRESULT TxInterlock::get_InterlockOn(VARIANT_BOOL* pVal) {
    if (!pVal)
        return E_POINTER;
    return run(Controller(), [&](Detector& d) {
        bool on = false;
        check(d.GetInterlock(&on), "Error retrieving Interlock setting");
        *pVal = boolOf(on);
        return S_OK;
    });
}

// The electronics have no interlock: the setting is taken and has no effect (it reads false).
HRESULT TxInterlock::put_InterlockOn(VARIANT_BOOL newVal) {
    return run(Controller(), [&](Detector& d) {
        check(d.SetInterlock(newVal != VARIANT_FALSE), "Error changing Interlock setting");
        return S_OK;
    });
}

// ---- IDetectorCoefficients ---------------------------------------------------------------------

HRESULT TxDetectorCoeffArray::get_resolution(LONG* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = m_resolution;
    return S_OK;
}

HRESULT TxDetectorCoeffArray::get_Coefficients(VARIANT* pVal) {
    if (!pVal)
        return E_POINTER;
    return run(Controller(), [&](Detector& d) {
        int32_t count = 0;
        d.GetDetectorConstantCount(&count);
        std::vector<double> values(static_cast<std::size_t>(count));
        const std::string failure =
            "Error retrieving detector coefficients for resolution " + std::to_string(m_resolution);
        check(d.GetDetectorConstants(m_resolution, values.data()), failure.c_str());
        com::SafeArray array(SafeArrayCreateVector(VT_R8, 1, ULONG(count)));
        if (!array.get())
            return E_OUTOFMEMORY;
        {
            const com::SafeArrayData<double> data(array.get());
            if (FAILED(data.result()))
                return E_OUTOFMEMORY;
            std::copy(values.begin(), values.end(), data.data());
        }
        VariantClear(pVal);
        pVal->vt = VT_ARRAY | VT_R8;
        pVal->parray = array.detach();
        return S_OK;
    });
}

HRESULT TxDetectorCoeffArray::put_Coefficients(VARIANT newVal) {
    return run(Controller(), [&](Detector& d) {
        com::Variant taken;
        if (FAILED(VariantCopyInd(&taken, &newVal)))
            FailMember("IDetectorCoefficients: expecting an array of real numbers");
        const auto vector = com::vectorOf(taken);
        SAFEARRAY* array = com::arrayOf(taken);
        if (!array)
            FailMember("IDetectorCoefficients: expecting an array of real numbers");
        if (!vector || SafeArrayGetDim(array) == 0)
            return E_INVALIDARG;
        int32_t expected = 0;
        d.GetDetectorConstantCount(&expected);
        if (vector->count != std::size_t(expected))
            return E_INVALIDARG;
        // Each element as a real number, in array order.
        std::vector<double> values;
        for (std::size_t i = 0; i < vector->count; ++i) {
            const LONG index = vector->lowerBound + LONG(i);
            com::Variant element, real;
            HRESULT hr = S_OK;
            if (vector->type == VT_VARIANT) {
                hr = SafeArrayGetElement(array, &index, &element);
            } else {
                double* where = nullptr;
                hr = SafeArrayPtrOfIndex(array, &index, reinterpret_cast<void**>(&where));
                if (SUCCEEDED(hr)) {
                    VARIANT view{};
                    view.vt = VARTYPE(VT_BYREF | vector->type);
                    view.byref = where;
                    hr = VariantCopyInd(&element, &view);
                }
            }
            if (FAILED(hr))
                FailMember("IDetectorCoefficients:: Error accessing coefficients", hr);
            if (FAILED(VariantChangeType(&real, &element, 0, VT_R8)))
                FailMember("IDetectorCoefficients: expecting an array of real numbers");
            values.push_back(real.dblVal);
        }
        const std::string failure =
            "Error setting detector coefficients for resolution " + std::to_string(m_resolution);
        check(d.SetDetectorConstants(m_resolution, values.data()), failure.c_str());
        return S_OK;
    });
}

// ---- IDetectorCoefficientCollection -------------------------------------------------------------

HRESULT TxDetectorCoeffCollection::get_Count(LONG* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = 5;
    return S_OK;
}

HRESULT TxDetectorCoeffCollection::get_Item(LONG Index, VARIANT* pVal) {
    if (!pVal)
        return E_POINTER;
    auto& sets = Controller().m_coefficientSets;
    if (Index < 0 || Index >= LONG(sets.size()))
        return E_INVALIDARG;
    VariantClear(pVal);
    pVal->vt = VT_DISPATCH;
    pVal->pdispVal = static_cast<IDispatch*>(static_cast<IDetectorCoefficients*>(&sets[Index]));
    pVal->pdispVal->AddRef();
    return S_OK;
}

HRESULT TxDetectorCoeffCollection::get__NewEnum(IUnknown** pVal) {
    if (!pVal)
        return E_POINTER;
    std::vector<com::Variant> sets;
    for (auto& set : Controller().m_coefficientSets)
        sets.emplace_back(static_cast<IDispatch*>(static_cast<IDetectorCoefficients*>(&set)));
    return com::createEnumVariant(TSpectrometerControllerImpl::moduleLock(), std::move(sets), pVal);
}

} // namespace veltro
