#include "DataRed/EDocImpl.h"

#include "DataRed/MemberHelpers.h"
#include "common/DebugTrace.h"

#include <cstdint>

namespace mirl {

namespace {

LONG s_documentCounter = 0; // process-wide: the first document gets 1

} // namespace

TEDocImpl::TEDocImpl() : m_DocID(++s_documentCounter) {
    common::debugTrace("TEDocImpl(), %x", common::traceAddress(this));
}

TEDocImpl::~TEDocImpl() {
    common::debugTrace("~TEDocImpl(), %x", common::traceAddress(this));
}

HRESULT TEDocImpl::FinalConstruct() {
    if (const HRESULT hr = m_Datasets.create(this, "m_Datasets->m_dwRef==1 && this->m_dwRef==0");
        FAILED(hr))
        return hr;
    if (const HRESULT hr = m_PropList.create(this, "m_PropList->m_dwRef==1 && this->m_dwRef==0");
        FAILED(hr))
        return hr;
    return m_Annotations.create(this, "m_Annotations->m_dwRef==1 && this->m_dwRef==0");
}

void TEDocImpl::FinalRelease() {
    m_Datasets.release("m_Datasets->m_dwRef==1");
    m_PropList.release("m_PropList->m_dwRef==1");
    m_Annotations.release("m_Annotations->m_dwRef==1");
}

HRESULT TEDocImpl::get_DocName(BSTR* pVal) {
    if (!pVal)
        return E_INVALIDARG;
    return getText(pVal, m_DocName);
}
HRESULT TEDocImpl::put_DocName(BSTR newVal) {
    return guarded([&] { return putText(m_DocName, newVal); });
}

HRESULT TEDocImpl::get_DocDate(DATE* pVal) {
    if (!pVal)
        return E_INVALIDARG;
    return getValue(pVal, m_DocDate);
}
HRESULT TEDocImpl::put_DocDate(DATE newVal) {
    return putValue(m_DocDate, newVal);
}

HRESULT TEDocImpl::get_DocDescription(BSTR* pVal) {
    if (!pVal)
        return E_INVALIDARG;
    return getText(pVal, m_DocDescription);
}
HRESULT TEDocImpl::put_DocDescription(BSTR newVal) {
    return guarded([&] { return putText(m_DocDescription, newVal); });
}

HRESULT TEDocImpl::ReadRS(IUnknown*, LONG*) {
    return E_NOTIMPL;
}

HRESULT TEDocImpl::get_Datasets(IDatasetCollection** pVal) {
    return m_Datasets.copyToEmpty(pVal);
}

HRESULT TEDocImpl::WriteRS(IUnknown*, LONG*) {
    return E_NOTIMPL;
}

HRESULT TEDocImpl::get_DocID(LONG* pVal) {
    return getValue(pVal, m_DocID);
}
HRESULT TEDocImpl::put_DocID(LONG newVal) {
    return putValue(m_DocID, newVal);
}

HRESULT TEDocImpl::get_DocPath(BSTR* pVal) {
    if (!pVal || *pVal)
        return E_POINTER;
    return getText(pVal, m_DocPath);
}
HRESULT TEDocImpl::put_DocPath(BSTR newVal) {
    return guarded([&] { return putText(m_DocPath, newVal); });
}

HRESULT TEDocImpl::get_Tag(VARIANT* pVal) {
    return getVariant(pVal, m_Tag);
}
HRESULT TEDocImpl::put_Tag(VARIANT newVal) {
    return putVariant(m_Tag, newVal);
}

HRESULT TEDocImpl::get_Properties(IPropertyList** pVal) {
    return m_PropList.copyToEmpty(pVal, E_POINTER);
}

HRESULT TEDocImpl::get_Visible(VARIANT_BOOL* pVal) {
    return getValue(pVal, m_Visible);
}
HRESULT TEDocImpl::put_Visible(VARIANT_BOOL newVal) {
    return putValue(m_Visible, newVal);
}

HRESULT TEDocImpl::get_ObjectRef(IDispatch** pVal) {
    if (!pVal || *pVal)
        return E_POINTER;
    *pVal = m_ObjectRef.copy();
    return S_OK;
}
HRESULT TEDocImpl::put_ObjectRef(IDispatch* newVal) {
    return putObject(m_ObjectRef, newVal);
}

HRESULT TEDocImpl::get_Annotations(IAnnotationCollection** pVal) {
    return m_Annotations.copyToEmpty(pVal, E_POINTER);
}

HRESULT TEDocImpl::get_IsDirty(VARIANT_BOOL* pVal) {
    return getValue(pVal, m_IsDirty);
}
HRESULT TEDocImpl::put_IsDirty(VARIANT_BOOL newVal) {
    return putValue(m_IsDirty, newVal);
}

} // namespace mirl
