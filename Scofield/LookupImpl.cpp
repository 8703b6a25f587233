/*
 * Exposes one table holder through COM: arguments are checked and converted, the holder does the
 * work, and rows leave as new entry or range objects. Null result pointers are refused before
 * guarded is entered; the work itself runs inside it. Loading replaces the table that later
 * lookups read.
 */
#include "Scofield/LookupImpl.h"

#include "Scofield/LocateAndLoad.h"
#include "Scofield/ProgramMdbFolder.h"
#include "Scofield/ScofieldEntryImpl.h"
#include "Scofield/ScofieldEntryRangeImpl.h"
#include "common/Exception.h"
#include "platform/com/Bstr.h"

#include <string>

namespace scofield {

HRESULT TLookupImpl::LoadFromFile(BSTR path) {
    return guarded([&] {
        m_table.LoadFromDatabase(com::toUtf8(path)); // a null path is the empty one
        return S_OK;
    });
}

HRESULT TLookupImpl::FindProgramMdbPath(BSTR* path) {
    if (!path)
        return E_POINTER;
    return guarded([&] {
        *path = com::Bstr(FindProgramMdbFolder()).detach();
        return S_OK;
    });
}

// A user who gives up is no error: the call returns S_OK with a false result, and the built-in
// table is in force.
HRESULT TLookupImpl::UISearchAndLoad(VARIANT_BOOL* WasLoaded) {
    if (!WasLoaded)
        return E_POINTER;
    return guarded([&] {
        *WasLoaded = toVariantBool(LocateAndLoad(m_table));
        return S_OK;
    });
}

HRESULT TLookupImpl::LoadDefaults() {
    return guarded([&] {
        m_table.LoadBuiltInTable();
        return S_OK;
    });
}

// A number is a position from 0 and a string a line name, so "au4f7" finds the row "Au 4f7".
HRESULT TLookupImpl::get_Item(VARIANT Index, IScofieldEntry** Value) {
    if (!Value)
        return E_POINTER;
    if (Index.vt != VT_I2 && Index.vt != VT_I4 && Index.vt != VT_BSTR)
        return E_INVALIDARG; // the by-reference forms included
    return guarded([&] {
        const ScEntry& row = Index.vt == VT_BSTR
                                 ? rowNamed(com::toUtf8(Index.bstrVal))
                                 : m_table.EntryAt(Index.vt == VT_I2 ? Index.iVal : Index.lVal);
        *Value = MakeEntryObject(row).detach();
        return S_OK;
    });
}

HRESULT TLookupImpl::get_EntriesByBE(double BindingEnergy, VARIANT_BOOL RestrictToPrincipalLines,
                                     IScofieldEntryRange** Value) {
    if (!Value)
        return E_POINTER;
    return guarded([&] {
        TScEntries selected;
        // Any value other than VARIANT_FALSE restricts the result, including a plain 1.
        m_table.SelectByBE(BindingEnergy, RestrictToPrincipalLines != VARIANT_FALSE, selected);
        *Value = MakeRangeObject(selected).detach();
        return S_OK;
    });
}

HRESULT TLookupImpl::get_Table(IScofieldEntryRange** Value) {
    if (!Value)
        return E_POINTER;
    return guarded([&] {
        *Value = MakeRangeObject(m_table.Entries()).detach();
        return S_OK;
    });
}

// The reference points into the table and is good only until the next load, so get_Item builds its
// object from it at once.
const ScEntry& TLookupImpl::rowNamed(const std::string& name) const {
    // FindLine may rewrite the string it is given, so it gets a copy; the message quotes the name
    // as the caller typed it.
    std::string normalised = name;
    const ScEntry* found = nullptr;
    if (!m_table.FindLine(normalised, &found))
        throw Exception("Scofield Lookup: item " + name + " not found");
    return *found;
}

} // namespace scofield
