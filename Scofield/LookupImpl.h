// The lookup object (MirlCrossSections.Lookup): owns one Scofield table, the built-in one until a
// database table is loaded, and answers lookups by table position or line name (Item) and by
// binding energy (EntriesByBE) with new entry and range objects that are snapshots of the rows.
// The depth profile report generator creates one and keeps it.
#pragma once

#include "Scofield/Lookup.h"
#include "Scofield/ServerObject.h"

namespace scofield {

class TLookupImpl : public TServerObject<ILookup, COCLASS_Lookup> {
public:
    TLookupImpl() = default;
    TLookupImpl(const TLookupImpl&) = delete;
    TLookupImpl& operator=(const TLookupImpl&) = delete;

    // ILookup
    HRESULT LoadFromFile(BSTR path) override;
    HRESULT FindProgramMdbPath(BSTR* path) override;
    HRESULT UISearchAndLoad(VARIANT_BOOL* WasLoaded) override;
    HRESULT LoadDefaults() override;
    HRESULT get_Item(VARIANT Index, IScofieldEntry** Value) override;
    HRESULT get_EntriesByBE(double BindingEnergy, VARIANT_BOOL RestrictToPrincipalLines,
                            IScofieldEntryRange** Value) override;
    HRESULT get_Table(IScofieldEntryRange** Value) override;

private:
    // The row a line name names; throws Exception "Scofield Lookup: item %s not found".
    const ScEntry& rowNamed(const std::string& name) const;

    TScofLookup m_table;
};

} // namespace scofield
