// The items of an automation collection, walked with its enumerator (_NewEnum), each asked for
// the interface the caller wants.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/Error.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

#include <vector>

namespace profilereport {

template <typename I, typename C> std::vector<com::ComPtr<I>> Items(C* collection) {
    std::vector<com::ComPtr<I>> items;
    if (!collection)
        return items;
    com::ComPtr<IUnknown> unknown;
    com::check(collection->get__NewEnum(unknown.put()));
    com::ComPtr<IEnumVARIANT> walk;
    com::check(unknown.query(walk));
    for (;;) {
        com::Variant item;
        ULONG fetched = 0;
        const HRESULT hr = walk->Next(1, &item, &fetched);
        com::check(hr);
        if (hr != S_OK || fetched == 0)
            break;
        if ((item.vt != VT_DISPATCH && item.vt != VT_UNKNOWN) || !item.punkVal)
            com::check(DISP_E_TYPEMISMATCH);
        com::ComPtr<I> typed;
        com::check(com::ComPtr<IUnknown>(item.punkVal).query(typed));
        items.push_back(std::move(typed));
    }
    return items;
}

} // namespace profilereport
