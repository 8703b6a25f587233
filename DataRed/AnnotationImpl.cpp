#include "DataRed/AnnotationImpl.h"

#include "DataRed/MemberHelpers.h"
#include "common/DebugTrace.h"

namespace mirl {

namespace {
LONG s_annotationCounter = 0; // process-wide: the first annotation gets 1
} // namespace

TAnnotationImpl::TAnnotationImpl() : m_ID(++s_annotationCounter) {}

TAnnotationImpl::~TAnnotationImpl() {
    common::debugTrace("~TAnnotationImpl(): %x", unsigned(reinterpret_cast<uintptr_t>(this)));
}

HRESULT TAnnotationImpl::get_BeCoord(double* pVal) {
    return getValue(pVal, m_BeCoord);
}
HRESULT TAnnotationImpl::put_BeCoord(double newVal) {
    return putValue(m_BeCoord, newVal);
}

HRESULT TAnnotationImpl::get_Caption(BSTR* pVal) {
    return getText(pVal, m_Caption);
}
HRESULT TAnnotationImpl::put_Caption(BSTR newVal) {
    return putText(m_Caption, newVal);
}

HRESULT TAnnotationImpl::get_FontName(BSTR* pVal) {
    return getText(pVal, m_FontName);
}
HRESULT TAnnotationImpl::put_FontName(BSTR newVal) {
    return putText(m_FontName, newVal);
}

HRESULT TAnnotationImpl::get_FontSize(LONG* pVal) {
    return getValue(pVal, m_FontSize);
}
HRESULT TAnnotationImpl::put_FontSize(LONG newVal) {
    return putValue(m_FontSize, newVal);
}

HRESULT TAnnotationImpl::get_Name(BSTR* pVal) {
    return getText(pVal, m_Name);
}
HRESULT TAnnotationImpl::put_Name(BSTR newVal) {
    return putText(m_Name, newVal);
}

HRESULT TAnnotationImpl::get_Parent(IDispatch** pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = nullptr;
    if (!m_Owner)
        return S_OK;
    return m_Owner->QueryInterface(IDispatch::uuid, reinterpret_cast<void**>(pVal));
}

HRESULT TAnnotationImpl::get_ParentObjectType(LONG* pVal) {
    return getValue(pVal, m_ParentObjectType);
}
HRESULT TAnnotationImpl::put_ParentObjectType(LONG newVal) {
    return putValue(m_ParentObjectType, newVal);
}

HRESULT TAnnotationImpl::ReadRS(IUnknown*, LONG*) {
    return E_NOTIMPL;
}

HRESULT TAnnotationImpl::get_Tag(VARIANT* pVal) {
    return getVariant(pVal, m_Tag);
}
HRESULT TAnnotationImpl::put_Tag(VARIANT newVal) {
    return putVariant(m_Tag, newVal);
}

HRESULT TAnnotationImpl::WriteRS(IUnknown*, LONG*) {
    return E_NOTIMPL;
}

HRESULT TAnnotationImpl::get_YCoord(LONG* pVal) {
    return getValue(pVal, m_YCoord);
}
HRESULT TAnnotationImpl::put_YCoord(LONG newVal) {
    return putValue(m_YCoord, newVal);
}

HRESULT TAnnotationImpl::get_ObjectRef(IDispatch** pVal) {
    if (!pVal || *pVal)
        return E_POINTER;
    *pVal = m_ObjectRef.copy();
    return S_OK;
}
HRESULT TAnnotationImpl::put_ObjectRef(IDispatch* newVal) {
    return putObject(m_ObjectRef, newVal);
}

HRESULT TAnnotationImpl::get_ID(LONG* pVal) {
    return getValue(pVal, m_ID);
}
HRESULT TAnnotationImpl::put_ID(LONG newVal) {
    return putValue(m_ID, newVal);
}

HRESULT TAnnotationImpl::get_Visible(VARIANT_BOOL* pVal) {
    return getValue(pVal, m_Visible);
}
HRESULT TAnnotationImpl::put_Visible(VARIANT_BOOL newVal) {
    return putValue(m_Visible, newVal);
}

HRESULT TAnnotationImpl::get_Angle(LONG* pVal) {
    return getValue(pVal, m_Angle);
}
HRESULT TAnnotationImpl::put_Angle(LONG newVal) {
    return putValue(m_Angle, newVal);
}

HRESULT TAnnotationImpl::get_Attribute(LONG* pVal) {
    return getValue(pVal, m_Attribute);
}
HRESULT TAnnotationImpl::put_Attribute(LONG newVal) {
    return putValue(m_Attribute, newVal);
}

HRESULT TAnnotationImpl::get_Color(LONG* pVal) {
    return getValue(pVal, m_Color);
}
HRESULT TAnnotationImpl::put_Color(LONG newVal) {
    return putValue(m_Color, newVal);
}

HRESULT TAnnotationImpl::get_Alignment(LONG* pVal) {
    return getValue(pVal, m_Alignment);
}
HRESULT TAnnotationImpl::put_Alignment(LONG newVal) {
    return putValue(m_Alignment, newVal);
}

HRESULT TAnnotationImpl::get_XOffset(double* pVal) {
    return getValue(pVal, m_XOffset);
}
HRESULT TAnnotationImpl::put_XOffset(double newVal) {
    return putValue(m_XOffset, newVal);
}

HRESULT TAnnotationImpl::get_YOffset(LONG* pVal) {
    return getValue(pVal, m_YOffset);
}
HRESULT TAnnotationImpl::put_YOffset(LONG newVal) {
    return putValue(m_YOffset, newVal);
}

} // namespace mirl
