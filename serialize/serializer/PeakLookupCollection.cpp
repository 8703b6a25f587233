/*
 * Keeps references to peaks in the order they were added and answers with the current ID of a held
 * peak. A peak must be added before it can be found, but its ID may change in between, since it is
 * read from the object at lookup.
 */
#include "serialize/serializer/PeakLookupCollection.h"

#include "platform/com/Error.h"

HRESULT PeakLookupCollection::Add(IPeak* pk) {
    return guarded([&] {
        m_peaks.emplace_back(pk);
        return S_OK;
    });
}

HRESULT PeakLookupCollection::get_Count(LONG* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = static_cast<LONG>(m_peaks.size());
    return S_OK;
}

HRESULT PeakLookupCollection::LookupId(IPeak* pk, LONG* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = -1;
    return guarded([&] {
        if (!pk)
            return S_OK;
        // COM guarantees equal pointers for one object only on its identity interface, so both
        // sides are compared through that.
        const auto wanted = com::identity(pk);
        for (const auto& held : m_peaks) {
            if (held && com::identity(held.get()).get() == wanted.get()) {
                com::check(pk->get_ID(pVal));
                break;
            }
        }
        return S_OK;
    });
}

HRESULT PeakLookupCollection::Clear() {
    return guarded([&] {
        m_peaks.clear();
        return S_OK;
    });
}
