#include "DataRed/PeakDescriptorImpl.h"

#include "DataRed/MemberHelpers.h"
#include "common/DebugTrace.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace mirl {

namespace {

// A put of an index: the whole part toward zero, held within the 32-bit range (NaN gives 0).
int32_t wholePart(double value) {
    if (std::isnan(value))
        return 0;
    constexpr double lowest = std::numeric_limits<int32_t>::min();
    constexpr double highest = std::numeric_limits<int32_t>::max();
    return int32_t(std::trunc(std::clamp(value, lowest, highest)));
}

} // namespace

TPeakDescriptorImpl::TPeakDescriptorImpl() {
    common::debugTrace("TPeakDescriptorImpl constructor %x", common::traceAddress(this));
}

void TPeakDescriptorImpl::FinalRelease() {
    common::debugTrace("TPeakDescriptorImpl final release %x", common::traceAddress(this));
}

HRESULT TPeakDescriptorImpl::get_Mean(double* pVal) {
    return getValue(pVal, m_record.Mean);
}
HRESULT TPeakDescriptorImpl::put_Mean(double newVal) {
    return putValue(m_record.Mean, newVal);
}
HRESULT TPeakDescriptorImpl::get_Fwhm(double* pVal) {
    return getValue(pVal, m_record.Fwhm);
}
HRESULT TPeakDescriptorImpl::put_Fwhm(double newVal) {
    return putValue(m_record.Fwhm, newVal);
}
HRESULT TPeakDescriptorImpl::get_Height(LONG* pVal) {
    return getValue(pVal, LONG(wholePart(m_record.Height)));
}
HRESULT TPeakDescriptorImpl::put_Height(double newVal) {
    return putValue(m_record.Height, newVal);
}
HRESULT TPeakDescriptorImpl::get_Background(double* pVal) {
    return getValue(pVal, m_record.Background);
}
HRESULT TPeakDescriptorImpl::put_Background(double newVal) {
    return putValue(m_record.Background, newVal);
}
HRESULT TPeakDescriptorImpl::get_Area(double* pVal) {
    return getValue(pVal, m_record.Area);
}
HRESULT TPeakDescriptorImpl::put_Area(double newVal) {
    return putValue(m_record.Area, newVal);
}
HRESULT TPeakDescriptorImpl::get_LowIndex(LONG* pVal) {
    return getValue(pVal, LONG(m_record.LowIndex));
}
HRESULT TPeakDescriptorImpl::put_LowIndex(double newVal) {
    m_record.LowIndex = wholePart(newVal);
    return S_OK;
}
HRESULT TPeakDescriptorImpl::get_MidIndex(LONG* pVal) {
    return getValue(pVal, LONG(m_record.MidIndex));
}
HRESULT TPeakDescriptorImpl::put_MidIndex(double newVal) {
    m_record.MidIndex = wholePart(newVal);
    return S_OK;
}
HRESULT TPeakDescriptorImpl::get_HighIndex(LONG* pVal) {
    return getValue(pVal, LONG(m_record.HighIndex));
}
HRESULT TPeakDescriptorImpl::put_HighIndex(double newVal) {
    m_record.HighIndex = wholePart(newVal);
    return S_OK;
}
HRESULT TPeakDescriptorImpl::get_IndexofMaximum(LONG* pVal) {
    return getValue(pVal, LONG(m_record.IndexofMaximum));
}
HRESULT TPeakDescriptorImpl::put_IndexofMaximum(double newVal) {
    m_record.IndexofMaximum = wholePart(newVal);
    return S_OK;
}
HRESULT TPeakDescriptorImpl::get_BackgroundType(LONG* pVal) {
    return getValue(pVal, LONG(m_record.BackgroundType));
}
HRESULT TPeakDescriptorImpl::put_BackgroundType(double newVal) {
    m_record.BackgroundType = wholePart(newVal);
    return S_OK;
}
HRESULT TPeakDescriptorImpl::get_IsMultiplet(VARIANT_BOOL* pVal) {
    return getFlag(pVal, m_record.IsMultiplet);
}
HRESULT TPeakDescriptorImpl::put_IsMultiplet(double newVal) {
    m_record.IsMultiplet = newVal != 0.0;
    return S_OK;
}

HRESULT TPeakDescriptorImpl::Assign(IPeakDescriptor* Value) {
    return guarded([&]() -> HRESULT {
        if (!Value)
            return S_OK;
        com::ComPtr<IPeakDescriptorRecord> source;
        if (FAILED(Value->QueryInterface(IPeakDescriptorRecord::uuid, source.putVoid())) || !source)
            return E_INVALIDARG;
        m_record = source->record();
        return S_OK;
    });
}

} // namespace mirl
