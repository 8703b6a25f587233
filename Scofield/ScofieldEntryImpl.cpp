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

// A blank number of the table reaches clients as the value an entry holds before it is filled:
// 999.0 for a cross-section (no cross-section known), 0.0 for an energy. Clients never see NaN.
template <typename T> HRESULT numberOrUnfilled(double held, double unfilled, T* out) {
    return number(IsBlank(held) ? unfilled : held, out);
}

HRESULT text(const std::string& held, BSTR* out) {
    if (!out)
        return E_POINTER;
    *out = com::Bstr(held).detach();
    return S_OK;
}

} // namespace

TScofieldEntryImpl::TScofieldEntryImpl() {
    common::debugTrace("TScofieldEntryImpl(), %x",
                       common::traceAddress(static_cast<IScofieldEntry*>(this)));
}

TScofieldEntryImpl::~TScofieldEntryImpl() {
    common::debugTrace("~TScofieldEntryImpl(), %x",
                       common::traceAddress(static_cast<IScofieldEntry*>(this)));
}

HRESULT TScofieldEntryImpl::get_AtomicNo(LONG* pVal) {
    return number(m_entry.AtomicNo, pVal);
}

HRESULT TScofieldEntryImpl::get_Energy(double* pVal) {
    return numberOrUnfilled(m_entry.Energy, ScEntry().Energy, pVal);
}

HRESULT TScofieldEntryImpl::get_Sigma(double* pVal) {
    return numberOrUnfilled(m_entry.Sigma, ScEntry().Sigma, pVal);
}

HRESULT TScofieldEntryImpl::get_Lbe(double* pVal) {
    return numberOrUnfilled(m_entry.Lbe, ScEntry().Lbe, pVal);
}

HRESULT TScofieldEntryImpl::get_Ube(double* pVal) {
    return numberOrUnfilled(m_entry.Ube, ScEntry().Ube, pVal);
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
