#include "Scofield/ScofieldEntryRangeImpl.h"

#include "Scofield/ScofieldEntryImpl.h"
#include "common/DebugTrace.h"
#include "common/Exception.h"
#include "platform/com/EnumVariant.h"
#include "platform/com/Variant.h"

#include <cstdint>
#include <utility>

namespace scofield {

TScofieldEntryRangeImpl::TScofieldEntryRangeImpl() {
    common::debugTrace("TScofieldEntryRangeImpl(), %x",
                       common::traceAddress(static_cast<IScofieldEntryRange*>(this)));
}

TScofieldEntryRangeImpl::~TScofieldEntryRangeImpl() {
    common::debugTrace("~TScofieldEntryRangeImpl(), %x",
                       common::traceAddress(static_cast<IScofieldEntryRange*>(this)));
}

HRESULT TScofieldEntryRangeImpl::get_Count(LONG* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = LONG(m_entries.size());
    return S_OK;
}

HRESULT TScofieldEntryRangeImpl::get_Item(LONG Index, IScofieldEntry** pItem) {
    if (!pItem)
        return E_POINTER;
    // Positions count from 1; one of 1 or less is the first entry.
    const std::size_t position = Index <= 1 ? 0 : std::size_t(Index) - 1;
    if (position >= m_entries.size())
        return E_FAIL;
    *pItem = m_entries[position].copy();
    return S_OK;
}

HRESULT TScofieldEntryRangeImpl::get__NewEnum(IUnknown** pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = nullptr;
    std::vector<com::Variant> snapshot;
    try {
        snapshot.reserve(m_entries.size());
        for (const auto& entry : m_entries)
            snapshot.emplace_back(static_cast<IDispatch*>(entry.get()));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return com::createEnumVariant(mirlCrossSectionsLock(), std::move(snapshot), pVal);
}

com::ComPtr<IScofieldEntryRange> MakeRangeObject(const TScEntries& rows) {
    com::ComObject<TScofieldEntryRangeImpl>* range = nullptr;
    if (FAILED(com::ComObject<TScofieldEntryRangeImpl>::CreateInstance(&range)))
        throw Exception("Scofield Lookup: failure creating entry collection");
    com::ComPtr<IScofieldEntryRange> result(static_cast<IScofieldEntryRange*>(range));
    for (const ScEntry& row : rows)
        range->Append(MakeEntryObject(row));
    return result;
}

} // namespace scofield
