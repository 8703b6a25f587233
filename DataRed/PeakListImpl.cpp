#include "DataRed/PeakListImpl.h"

#include "DataRed/CompositionGroupImpl.h"
#include "DataRed/MemberHelpers.h"
#include "DataRed/OwnedCollection.h"
#include "DataRed/PeakImpl.h"
#include "common/DebugTrace.h"
#include "platform/com/Bstr.h"
#include "platform/com/EnumVariant.h"
#include "platform/com/Variant.h"

#include <cstdint>

namespace mirl {

namespace {

constexpr CollectionTexts PeakListTexts{"peak", "composition group"};

// The result slot of a search must be present and empty.
bool slotUsable(IPeak** out) {
    return out && !*out;
}

bool sameText(BSTR a, BSTR b) {
    return com::Bstr::copyOf(a).view() == com::Bstr::copyOf(b).view();
}

} // namespace

HRESULT CreatePeakList(IPeakList** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    return createOwned<TPeakListImpl>(nullptr, IPeakList::uuid, reinterpret_cast<void**>(out));
}

TPeakListImpl::~TPeakListImpl() {
    common::debugTrace("~TPeakListImpl(), %x", unsigned(reinterpret_cast<uintptr_t>(this)));
}

void TPeakListImpl::FinalRelease() {
    if (m_IsRestricted) {
        for (const auto& entry : m_peaks) {
            TOwnedBase* obj = implOf(entry.get());
            MIRL_ASSERTE_TEXT(obj != nullptr && obj->m_dwRef == 1, "obj!=0 && obj->m_dwRef==1");
            if (obj)
                obj->m_Owner = nullptr;
        }
    }
    m_peaks.clear();
}

void TPeakListImpl::InternalAppend(IPeak* peak) {
    m_peaks.emplace_back(peak);
}

void TPeakListImpl::InternalRemoveAll(IPeak* peak) {
    m_peaks.remove_if([peak](const com::ComPtr<IPeak>& e) { return e.get() == peak; });
}

bool TPeakListImpl::contains(IPeak* peak) const {
    for (const auto& entry : m_peaks)
        if (entry.get() == peak)
            return true;
    return false;
}

template <typename Match> HRESULT TPeakListImpl::findFirst(IPeak** out, Match match) const {
    for (const auto& entry : m_peaks) {
        bool found = false;
        if (const HRESULT hr = match(entry.get(), found); FAILED(hr))
            return hr;
        if (found) {
            *out = entry.copy();
            return S_OK;
        }
    }
    return E_FAIL;
}

// ---- IPeakList ---------------------------------------------------------------------------------

HRESULT TPeakListImpl::get_Count(LONG* pVal) {
    return getValueOrInvalid(pVal, LONG(m_peaks.size()));
}

HRESULT TPeakListImpl::get_Item(LONG Index, IPeak** pVal) {
    if (!slotUsable(pVal))
        return E_INVALIDARG;
    auto it = m_peaks.begin();
    for (; Index > 1 && it != m_peaks.end(); --Index)
        ++it;
    if (it == m_peaks.end())
        return E_FAIL;
    *pVal = it->copy();
    return S_OK;
}

HRESULT TPeakListImpl::get__NewEnum(IUnknown** pVal) {
    return guarded([&]() -> HRESULT {
        if (!pVal)
            return E_POINTER;
        *pVal = nullptr;
        std::vector<com::Variant> values;
        try {
            values.reserve(m_peaks.size());
            for (const auto& entry : m_peaks) {
                com::ComPtr<IDispatch> disp;
                entry->QueryInterface(IDispatch::uuid, disp.putVoid());
                values.emplace_back(disp.get());
            }
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        const HRESULT hr = com::createEnumVariant(mirlReduceLock(), std::move(values), pVal);
        return FAILED(hr) ? E_OUTOFMEMORY : hr;
    });
}

HRESULT TPeakListImpl::get_ItemByID(LONG ID, IPeak** pVal) {
    if (!slotUsable(pVal))
        return E_INVALIDARG;
    return guarded([&] {
        return findFirst(pVal, [ID](IPeak* peak, bool& found) {
            LONG id = 0;
            const HRESULT hr = peak->get_ID(&id);
            found = SUCCEEDED(hr) && id == ID;
            return hr;
        });
    });
}

HRESULT TPeakListImpl::get_IsRestricted(VARIANT_BOOL* pVal) {
    return getValueOrInvalid(pVal, toVariantBool(m_IsRestricted));
}

HRESULT TPeakListImpl::get_Named(BSTR DisplayName, IPeak** pVal) {
    if (!slotUsable(pVal))
        return E_INVALIDARG;
    return guarded([&] {
        return findFirst(pVal, [DisplayName](IPeak* peak, bool& found) {
            com::Bstr name;
            const HRESULT hr = peak->get_DisplayName(&name);
            found = SUCCEEDED(hr) && sameText(name.get(), DisplayName);
            return hr;
        });
    });
}

HRESULT TPeakListImpl::get_ChemID(BSTR DisplayName, IPeak** pVal) {
    if (!slotUsable(pVal))
        return E_INVALIDARG;
    return guarded([&]() -> HRESULT {
        const HRESULT hr = findFirst(pVal, [DisplayName](IPeak* peak, bool& found) {
            com::Bstr id;
            const HRESULT read = peak->get_ChemicalID(&id);
            found = SUCCEEDED(read) && sameText(id.get(), DisplayName);
            return read;
        });
        if (hr == E_FAIL)
            return error("Peak not found in peaklist");
        return hr;
    });
}

HRESULT TPeakListImpl::get_SSRowID(LONG SSRow, LONG SSID, IPeak** pVal) {
    if (!slotUsable(pVal))
        return E_INVALIDARG;
    return guarded([&] {
        return findFirst(pVal, [SSRow, SSID](IPeak* peak, bool& found) {
            LONG row = 0;
            LONG id = 0;
            HRESULT hr = peak->get_SpreadsheetRow(&row);
            if (SUCCEEDED(hr))
                hr = peak->get_SpreadsheetID(&id);
            found = SUCCEEDED(hr) && row == SSRow && id == SSID;
            return hr;
        });
    });
}

HRESULT TPeakListImpl::Add(IPeak* Peak) {
    if (!Peak)
        return E_POINTER;
    return guarded([&]() -> HRESULT {
        if (!m_IsRestricted) {
            m_peaks.emplace_back(Peak);
            return S_OK;
        }
        return addRestricted(Peak);
    });
}

// A group's list: the peak must be one of this server's, without owner and not yet a member; the
// group then takes it over.
HRESULT TPeakListImpl::addRestricted(IPeak* peak) {
    TPeakImpl* impl = peakImplOf(peak);
    if (!impl)
        return E_INVALIDARG; // another implementation of IPeak cannot be owned by a group
    if (impl->m_Owner)
        throw Exception(withParentMessage(PeakListTexts));
    if (contains(peak))
        throw Exception(alreadyBelongsMessage(PeakListTexts));
    TCompositionGroupImpl* group = groupImplOf(m_Owner);
    MIRL_ASSERTE_TEXT(group != nullptr, "myparent!=0");
    if (!group)
        return E_FAIL;
    m_peaks.emplace_back(peak);
    try {
        group->AcceptPeak(impl, impl->m_dwRef);
    } catch (const std::exception&) {
        InternalRemoveAll(peak);
        return E_FAIL;
    }
    return S_OK;
}

HRESULT TPeakListImpl::Remove(IPeak* Peak) {
    if (!Peak)
        return E_POINTER;
    return guarded([&]() -> HRESULT {
        if (!m_IsRestricted) {
            InternalRemoveAll(Peak);
            return S_OK;
        }
        return removeRestricted(Peak);
    });
}

HRESULT TPeakListImpl::removeRestricted(IPeak* peak) {
    if (!contains(peak))
        throw Exception(NotInCollectionMessage);
    TPeakImpl* impl = peakImplOf(peak);
    TCompositionGroupImpl* group = groupImplOf(m_Owner);
    if (!impl || !group)
        return E_INVALIDARG;
    // The caller's reference keeps the peak alive while its entries go.
    const com::ComPtr<IPeak> held(peak);
    InternalRemoveAll(peak);
    group->DetachPeak(impl, impl->m_dwRef);
    return S_OK;
}

HRESULT TPeakListImpl::SortByName() {
    return E_NOTIMPL;
}
HRESULT TPeakListImpl::SortByChemID() {
    return E_NOTIMPL;
}
HRESULT TPeakListImpl::SortBySS() {
    return E_NOTIMPL;
}
HRESULT TPeakListImpl::SortByBe() {
    return E_NOTIMPL;
}

} // namespace mirl
