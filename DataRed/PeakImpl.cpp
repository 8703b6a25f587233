#include "DataRed/PeakImpl.h"

#include "DataRed/MemberHelpers.h"
#include "DataRed/PeakFitConstraintImpl.h"
#include "DataRed/ReferenceEnergy.h"
#include "common/DebugTrace.h"
#include "common/HrCheck.h"
#include "platform/com/SafeArray.h"

#include <algorithm>
#include <cstdint>

namespace mirl {

namespace {

LONG s_peakCounter = 1; // process-wide: the first peak gets 1

constexpr const char* NoEnvelopeMessage = "There is no envelope for a non-fitted peak";
constexpr const char* NotConnectedMessage =
    "Peak not connected to parent doesn't have valid envelope";

// A text handed out through a result slot that must be present and empty.
HRESULT getTextInto(BSTR* out, const com::Bstr& value) {
    if (!out || *out)
        return E_INVALIDARG;
    *out = value.copy();
    return S_OK;
}

} // namespace

TPeakImpl* peakImplOf(IUnknown* p) {
    return dynamic_cast<TPeakImpl*>(implOf(p));
}

HRESULT CreatePeak(IPeak** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    return createOwned<TPeakImpl>(nullptr, IPeak::uuid, reinterpret_cast<void**>(out));
}

TPeakImpl::TPeakImpl() : m_ID(s_peakCounter++) {}

TPeakImpl::~TPeakImpl() {
    common::debugTrace("~TPeakImpl(): %x", common::traceAddress(this));
}

HRESULT TPeakImpl::FinalConstruct() {
    if (const HRESULT hr = m_PropList.create(this, "m_PropList->m_dwRef==1 && this->m_dwRef==0");
        FAILED(hr))
        return hr;
    if (const HRESULT hr =
            m_Annotations.create(this, "m_Annotations->m_dwRef==1 && this->m_dwRef==0");
        FAILED(hr))
        return hr;
    return m_Constraints.create(this, "m_Constraints->m_dwRef==1 && this->m_dwRef==0");
}

void TPeakImpl::FinalRelease() {
    // Constraints elsewhere that name this peak as their master now read an empty master.
    ForgetMasterPeak(this);
    m_EnvelopeArray.clear();
    m_PropList.release("m_PropList->m_dwRef==1");
    m_Annotations.release("m_Annotations->m_dwRef==1");
    m_Constraints.release("m_Constraints->m_dwRef==1");
}

void TPeakImpl::InitPeak(double Be, double Fwhm, double Height, double GaussPct, double AsymmPct,
                         bool fitted, double SensFactorExp, ICompositionGroup* group) {
    m_ID = s_peakCounter++;
    m_Be = Be;
    m_Fwhm = Fwhm;
    m_Height = Height;
    m_GaussPct = GaussPct;
    m_AsymmPct = AsymmPct;
    m_IsFitted = fitted;
    m_SrcEnergy = referenceEnergy();
    m_SpreadsheetRow = 0;
    m_SpreadsheetID = 0;
    m_SensFactorExp = SensFactorExp;
    if (fitted)
        return;
    if (group)
        common::ignoreFailure(HRCHECK(group->get_Area(&m_Area))); // reported; the area stays
    m_EnvelopeArray.clear();
}

// ---- IPeak -------------------------------------------------------------------------------------

HRESULT TPeakImpl::AddConstraint(EnumPkConstraintTypes, EnumPkParamTypes, IPeak*, EnumPkParamTypes,
                                 double, IPeakFitConstraint**) {
    return E_NOTIMPL; // constraints are created as objects and added through Constraints
}

HRESULT TPeakImpl::get_Annotations(IAnnotationCollection** pVal) {
    return m_Annotations.copyToEmpty(pVal);
}

HRESULT TPeakImpl::get_Area(double* pVal) {
    return getValueOrInvalid(pVal, m_Area);
}
HRESULT TPeakImpl::put_Area(double newVal) {
    return putValue(m_Area, newVal);
}
HRESULT TPeakImpl::get_AsymmPct(double* pVal) {
    return getValueOrInvalid(pVal, m_AsymmPct);
}
HRESULT TPeakImpl::put_AsymmPct(double newVal) {
    return putValue(m_AsymmPct, newVal);
}
HRESULT TPeakImpl::get_Be(double* pVal) {
    return getValueOrInvalid(pVal, m_Be);
}
HRESULT TPeakImpl::put_Be(double newVal) {
    return putValue(m_Be, newVal);
}

HRESULT TPeakImpl::get_ChemicalID(BSTR* pVal) {
    return guarded([&] { return getTextInto(pVal, m_ChemicalID); });
}
HRESULT TPeakImpl::put_ChemicalID(BSTR newVal) {
    return guarded([&] { return putText(m_ChemicalID, newVal); });
}

HRESULT TPeakImpl::get_Constraints(IPeakFitConstraintCollection** pVal) {
    return m_Constraints.copyToEmpty(pVal, E_POINTER);
}

HRESULT TPeakImpl::get_DisplayName(BSTR* pVal) {
    return guarded([&] { return getTextInto(pVal, m_DisplayName); });
}
HRESULT TPeakImpl::put_DisplayName(BSTR newVal) {
    return guarded([&] { return putText(m_DisplayName, newVal); });
}

HRESULT TPeakImpl::get_EnvDataType(EnumDataTypes* pVal) {
    return getValueOrInvalid(pVal, dtLong);
}
HRESULT TPeakImpl::put_EnvDataType(EnumDataTypes newVal) {
    if (newVal == dtLong)
        return S_OK;
    return error("Long is only data type supported at present");
}

HRESULT TPeakImpl::get_EnvelopeArray(VARIANT* pVal) {
    return guarded([&]() -> HRESULT {
        if (!m_IsFitted || !m_Owner)
            return error(NoEnvelopeMessage);
        com::ComPtr<ICompositionGroup> parent;
        m_Owner->QueryInterface(ICompositionGroup::uuid, parent.putVoid());
        if (!parent || m_EnvelopeArray.empty())
            return error(NotConnectedMessage);
        if (!pVal)
            return E_INVALIDARG;
        LONG count = 0;
        if (const HRESULT hr = HRCHECK(parent->get_Npts(&count)); FAILED(hr))
            return hr;
        // Nothing is read past the stored envelope: one shorter than the interval is refused.
        if (count < 0 || std::size_t(count) > m_EnvelopeArray.size())
            return error(NotConnectedMessage);
        com::SafeArray array(SafeArrayCreateVector(VT_I4, 0, ULONG(count)));
        if (!array.get())
            return E_OUTOFMEMORY;
        {
            com::SafeArrayData<LONG> data(array.get());
            if (FAILED(data.result()))
                return error("Spectrum Dataset: Error retrieving data");
            std::copy_n(m_EnvelopeArray.begin(), count, data.data());
        }
        VariantClear(pVal);
        pVal->vt = VT_ARRAY | VT_I4;
        pVal->parray = array.detach();
        return S_OK;
    });
}

HRESULT TPeakImpl::put_EnvelopeArray(VARIANT newVal) {
    return guarded([&]() -> HRESULT {
        // A rejected value is reported by the check and leaves the envelope as it was; the put
        // succeeds either way.
        common::ignoreFailure(
            HRCHECK_TEXT(UnloadSafeArrayLongsInVariant(newVal, m_EnvelopeArray),
                         "UnloadSafeArrayLongsInVariant(Value, &m_EnvelopeArray, &m_npts)"));
        return S_OK;
    });
}

HRESULT TPeakImpl::get_Fwhm(double* pVal) {
    return getValueOrInvalid(pVal, m_Fwhm);
}
HRESULT TPeakImpl::put_Fwhm(double newVal) {
    return putValue(m_Fwhm, newVal);
}
HRESULT TPeakImpl::get_GaussPct(double* pVal) {
    return getValueOrInvalid(pVal, m_GaussPct);
}
HRESULT TPeakImpl::put_GaussPct(double newVal) {
    return putValue(m_GaussPct, newVal);
}
HRESULT TPeakImpl::get_Height(double* pVal) {
    return getValueOrInvalid(pVal, m_Height);
}
HRESULT TPeakImpl::put_Height(double newVal) {
    return putValue(m_Height, newVal);
}
HRESULT TPeakImpl::get_ID(LONG* pVal) {
    return getValueOrInvalid(pVal, m_ID);
}
HRESULT TPeakImpl::put_ID(LONG newVal) {
    return putValue(m_ID, newVal);
}
HRESULT TPeakImpl::get_IsFitted(VARIANT_BOOL* pVal) {
    return getValueOrInvalid(pVal, toVariantBool(m_IsFitted));
}
HRESULT TPeakImpl::put_IsFitted(VARIANT_BOOL newVal) {
    return putFlag(m_IsFitted, newVal);
}

HRESULT TPeakImpl::get_Parent(ICompositionGroup** pVal) {
    if (!pVal || *pVal)
        return E_INVALIDARG;
    if (!m_Owner)
        return S_OK;
    m_Owner->QueryInterface(ICompositionGroup::uuid, reinterpret_cast<void**>(pVal));
    return S_OK;
}

HRESULT TPeakImpl::get_PeakGroupID(LONG* pVal) {
    return getValue(pVal, m_PeakGroupID);
}
HRESULT TPeakImpl::put_PeakGroupID(LONG newVal) {
    return putValue(m_PeakGroupID, newVal);
}

HRESULT TPeakImpl::get_Properties(IPropertyList** pVal) {
    common::debugTrace("TPeakImpl %x: get_Properties", common::traceAddress(this));
    return m_PropList.copyToEmpty(pVal);
}

HRESULT TPeakImpl::ReadRS(IUnknown*, LONG*) {
    return E_NOTIMPL;
}

HRESULT TPeakImpl::get_SensitivityFactor(double* pVal) {
    return getValueOrInvalid(pVal, m_SensitivityFactor);
}
HRESULT TPeakImpl::put_SensitivityFactor(double newVal) {
    return putValue(m_SensitivityFactor, newVal);
}
HRESULT TPeakImpl::get_SpreadsheetID(LONG* pVal) {
    return getValueOrInvalid(pVal, m_SpreadsheetID);
}
HRESULT TPeakImpl::put_SpreadsheetID(LONG newVal) {
    return putValue(m_SpreadsheetID, newVal);
}
HRESULT TPeakImpl::get_SpreadsheetRow(LONG* pVal) {
    return getValueOrInvalid(pVal, m_SpreadsheetRow);
}
HRESULT TPeakImpl::put_SpreadsheetRow(LONG newVal) {
    return putValue(m_SpreadsheetRow, newVal);
}
HRESULT TPeakImpl::get_SrcEnergy(double* pVal) {
    return getValueOrInvalid(pVal, m_SrcEnergy);
}
HRESULT TPeakImpl::put_SrcEnergy(double newVal) {
    return putValue(m_SrcEnergy, newVal);
}

HRESULT TPeakImpl::WriteRS(IUnknown*, LONG*) {
    return E_NOTIMPL;
}

HRESULT TPeakImpl::get_SensFactorExp(double* pVal) {
    return getValue(pVal, m_SensFactorExp);
}
HRESULT TPeakImpl::put_SensFactorExp(double newVal) {
    return putValue(m_SensFactorExp, newVal);
}

HRESULT TPeakImpl::get_Tag(VARIANT* pVal) {
    return guarded([&] { return getVariant(pVal, m_Tag); });
}
HRESULT TPeakImpl::put_Tag(VARIANT newVal) {
    return guarded([&] {
        m_Tag.clear();
        return putVariant(m_Tag, newVal);
    });
}

HRESULT TPeakImpl::get_Visible(VARIANT_BOOL* pVal) {
    return getValue(pVal, m_Visible);
}
HRESULT TPeakImpl::put_Visible(VARIANT_BOOL newVal) {
    return putValue(m_Visible, newVal);
}

HRESULT TPeakImpl::get_ObjectRef(IDispatch** pVal) {
    return getObject(pVal, m_ObjectRef);
}
HRESULT TPeakImpl::put_ObjectRef(IDispatch* newVal) {
    return putObject(m_ObjectRef, newVal);
}

HRESULT TPeakImpl::get_IsIncluded(VARIANT_BOOL* pVal) {
    return getValue(pVal, m_IsIncluded);
}
HRESULT TPeakImpl::put_IsIncluded(VARIANT_BOOL newVal) {
    return putValue(m_IsIncluded, newVal);
}

} // namespace mirl
