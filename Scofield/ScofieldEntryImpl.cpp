#include "Scofield/ScofieldEntryImpl.h"

#include "common/DebugTrace.h"
#include "common/Exception.h"
#include "platform/com/Bstr.h"

#include <cstdint>
#include <string>

namespace scofield {

namespace {

template <typename T, typename V> HRESULT number(V held, T* out) {
    if (!out)
        return E_POINTER;
    *out = T(held);
    return S_OK;
}

HRESULT text(const std::string& held, BSTR* out) {
    if (!out)
        return E_POINTER;
    *out = com::Bstr(held).detach();
    return S_OK;
}

unsigned traceAddress(IScofieldEntry* self) {
    return unsigned(reinterpret_cast<uintptr_t>(static_cast<IUnknown*>(self)));
}

} // namespace

TScofieldEntryImpl::TScofieldEntryImpl() {
    common::debugTrace("TScofieldEntryImpl(), %x", traceAddress(this));
}

TScofieldEntryImpl::~TScofieldEntryImpl() {
    common::debugTrace("~TScofieldEntryImpl(), %x", traceAddress(this));
}

HRESULT TScofieldEntryImpl::get_AtomicNo(LONG* pVal) {
    return number(m_entry.AtomicNo, pVal);
}

HRESULT TScofieldEntryImpl::get_Energy(double* pVal) {
    return number(m_entry.Energy, pVal);
}

HRESULT TScofieldEntryImpl::get_Sigma(double* pVal) {
    return number(m_entry.Sigma, pVal);
}

HRESULT TScofieldEntryImpl::get_Lbe(double* pVal) {
    return number(m_entry.Lbe, pVal);
}

HRESULT TScofieldEntryImpl::get_Ube(double* pVal) {
    return number(m_entry.Ube, pVal);
}

HRESULT TScofieldEntryImpl::get_Symbol(BSTR* pVal) {
    return text(m_entry.Symbol, pVal);
}

HRESULT TScofieldEntryImpl::get_Element(BSTR* pVal) {
    return text(m_entry.Element, pVal);
}

HRESULT TScofieldEntryImpl::get_IsPrincipal(VARIANT_BOOL* pVal) {
    return number(toVariantBool(m_entry.IsPrincipal), pVal);
}

HRESULT TScofieldEntryImpl::get_Index(LONG* pVal) {
    return number(m_entry.Index, pVal);
}

HRESULT TScofieldEntryImpl::get_Line(BSTR* pVal) {
    return text(m_entry.Line, pVal);
}

com::ComPtr<IScofieldEntry> MakeEntryObject(const ScEntry& row) {
    com::ComObject<TScofieldEntryImpl>* object = nullptr;
    if (FAILED(com::ComObject<TScofieldEntryImpl>::CreateInstance(&object)))
        throw Exception("Scofield Lookup: failure creating table entry");
    object->SetEntry(row);
    return com::ComPtr<IScofieldEntry>(static_cast<IScofieldEntry*>(object));
}

} // namespace scofield
