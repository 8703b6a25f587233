// One line of a Scofield table as automation clients see it (MirlCrossSections.ScofieldEntry): a
// copy of a table row taken when the object was made, read-only through IScofieldEntry and
// independent of the table and the Lookup it came from. Made by a Lookup for Item, EntriesByBE
// and Table; one a client makes itself holds a default entry.
#pragma once

#include "Scofield/Lookup.h"
#include "Scofield/ServerObject.h"
#include "platform/com/ComPtr.h"

namespace scofield {

class TScofieldEntryImpl : public TServerObject<IScofieldEntry, COCLASS_ScofieldEntry> {
public:
    TScofieldEntryImpl();
    ~TScofieldEntryImpl();
    TScofieldEntryImpl(const TScofieldEntryImpl&) = delete;
    TScofieldEntryImpl& operator=(const TScofieldEntryImpl&) = delete;

    const ScEntry& Entry() const { return m_entry; }
    void SetEntry(const ScEntry& entry) { m_entry = entry; }

    // IScofieldEntry
    HRESULT get_AtomicNo(LONG* pVal) override;
    HRESULT get_Energy(double* pVal) override;
    HRESULT get_Sigma(double* pVal) override;
    HRESULT get_Lbe(double* pVal) override;
    HRESULT get_Ube(double* pVal) override;
    HRESULT get_Symbol(BSTR* pVal) override;
    HRESULT get_Element(BSTR* pVal) override;
    HRESULT get_IsPrincipal(VARIANT_BOOL* pVal) override;
    HRESULT get_Index(LONG* pVal) override;
    HRESULT get_Line(BSTR* pVal) override;

private:
    ScEntry m_entry;
};

// A new plain entry object holding a copy of the row. Throws Exception "Scofield Lookup: failure
// creating table entry" when it cannot be made.
com::ComPtr<IScofieldEntry> MakeEntryObject(const ScEntry& row);

} // namespace scofield
