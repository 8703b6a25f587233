// An ordered collection of Scofield entries (MirlCrossSections.ScofieldEntryRange): what a Lookup
// hands out for EntriesByBE and Table. Filled once by the Lookup that makes it and unchanged
// afterwards; Item counts from 1 and hands out the range's own entry objects, _NewEnum enumerates
// a snapshot that keeps the entries alive after the range is gone. One a client makes is empty.
#pragma once

#include "Scofield/Lookup.h"
#include "Scofield/ServerObject.h"
#include "platform/com/ComPtr.h"

#include <vector>

namespace scofield {

class TScofieldEntryRangeImpl
    : public TServerObject<IScofieldEntryRange, COCLASS_ScofieldEntryRange> {
public:
    // Each element holds one reference to its entry.
    using ScRangeCollType = std::vector<com::ComPtr<IScofieldEntry>>;

    TScofieldEntryRangeImpl();
    ~TScofieldEntryRangeImpl();
    TScofieldEntryRangeImpl(const TScofieldEntryRangeImpl&) = delete;
    TScofieldEntryRangeImpl& operator=(const TScofieldEntryRangeImpl&) = delete;

    void Append(com::ComPtr<IScofieldEntry> entry) { m_entries.push_back(std::move(entry)); }

    // IScofieldEntryRange
    HRESULT get_Count(LONG* pVal) override;
    HRESULT get_Item(LONG Index, IScofieldEntry** pItem) override;
    HRESULT get__NewEnum(IUnknown** pVal) override;

private:
    ScRangeCollType m_entries;
};

// A new range of new entry objects for the rows, in their order. Throws Exception "Scofield
// Lookup: failure creating entry collection" when the range cannot be made, and the failure of
// an entry that cannot be made (the range is then released).
com::ComPtr<IScofieldEntryRange> MakeRangeObject(const TScEntries& rows);

} // namespace scofield
