#include "DataRed/CompositionGroupCollectionImpl.h"

#include "DataRed/CompositionGroupImpl.h"
#include "DataRed/MemberHelpers.h"
#include "DataRed/SpectrumDatasetImpl.h"
#include "common/DebugTrace.h"

#include <cstdint>

namespace mirl {

namespace {

constexpr CollectionTexts GroupTexts{"composition group", "spectrum dataset"};

} // namespace

void TCompositionGroupCollectionImpl::FinalRelease() {
    m_groups.releaseItems(
        "Exception caught in TCompositionGroupCollectionImpl::FinalRelease(): %s");
}

HRESULT TCompositionGroupCollectionImpl::get_Count(LONG* pVal) {
    return getValue(pVal, m_groups.count());
}

HRESULT TCompositionGroupCollectionImpl::get_Item(VARIANT Index, ICompositionGroup** pVal) {
    return guarded([&]() -> HRESULT {
        if ((Index.vt != VT_I4 && Index.vt != VT_I2) || !pVal || *pVal)
            return E_INVALIDARG;
        com::Variant position;
        if (FAILED(VariantChangeType(&position, &Index, 0, VT_I4)))
            return E_INVALIDARG;
        return m_groups.itemAt(position.lVal, pVal);
    });
}

HRESULT TCompositionGroupCollectionImpl::get__NewEnum(IUnknown** pVal) {
    return guarded([&] { return m_groups.newEnum(pVal); });
}

HRESULT TCompositionGroupCollectionImpl::get_ItemByID(LONG ID, ICompositionGroup** pVal) {
    return guarded([&]() -> HRESULT {
        if (!pVal || *pVal)
            return E_INVALIDARG;
        for (const auto& entry : m_groups.items()) {
            LONG id = 0;
            if (SUCCEEDED(entry->get_ID(&id)) && id == ID) {
                *pVal = entry.copy();
                return S_OK;
            }
        }
        return E_FAIL;
    });
}

HRESULT TCompositionGroupCollectionImpl::Add(ICompositionGroup* Value) {
    return guarded([&]() -> HRESULT {
        MIRL_ASSERTE_TEXT(m_Owner != nullptr, "m_Owner!=0");
        if (!Value)
            return E_POINTER;
        TCompositionGroupImpl* group = groupImplOf(Value);
        if (!group)
            return E_INVALIDARG; // only this server's groups can be bound to a spectrum
        if (group->m_Owner)
            throw Exception(withParentMessage(GroupTexts));
        if (m_groups.contains(Value))
            throw Exception(alreadyBelongsMessage(GroupTexts));
        TSpectrumDatasetImpl* spectrum = dynamic_cast<TSpectrumDatasetImpl*>(implOf(m_Owner));
        MIRL_ASSERTE_TEXT(spectrum != nullptr, "myparent!=0");
        if (!spectrum)
            return E_FAIL;
        // A region that does not lie within the spectrum's counts cannot be bound to it.
        if (!group->RegionFits(spectrum->GetNpts()))
            return E_INVALIDARG;
        m_groups.append(Value);
        try {
            spectrum->AcceptCompositionGroup(group);
        } catch (const std::exception&) {
            if (group->m_Owner) {
                // Accepted but not bound: hand the references back before the entry goes.
                const com::ComPtr<ICompositionGroup> held(Value);
                m_groups.removeAll(Value);
                DetachChild(spectrum, group, group->m_dwRef);
            } else {
                m_groups.removeAll(Value);
            }
            return E_FAIL;
        }
        return S_OK;
    });
}

HRESULT TCompositionGroupCollectionImpl::Remove(ICompositionGroup* Value) {
    return guarded([&]() -> HRESULT {
        if (!Value)
            return E_POINTER;
        return m_groups.removeChild(this, Value);
    });
}

HRESULT TCompositionGroupCollectionImpl::AddGroup(ICompositionGroup* group) {
    return guarded([&]() -> HRESULT {
        if (!group)
            return E_POINTER;
        common::debugTrace("TCompositionGroupCollectionImpl::AddGroup %x",
                           unsigned(reinterpret_cast<uintptr_t>(group)));
        if (m_groups.contains(group))
            return error("Composition Group is already a member of this collection");
        m_groups.append(group);
        return S_OK;
    });
}

HRESULT TCompositionGroupCollectionImpl::RemoveGroup(ICompositionGroup* group) {
    return guarded([&]() -> HRESULT {
        if (!group || !m_groups.contains(group))
            return error("Composition Group is not a member of this collection");
        TOwnedBase* cgobj = implOf(group);
        if (cgobj && cgobj->m_Owner) {
            IUnknown* owner = cgobj->m_Owner;
            const LONG dwOwnRef = LONG(owner->AddRef());
            MIRL_ASSERTE_TEXT(dwOwnRef > cgobj->m_dwRef - 1, "dwOwnRef > cgobj->m_dwRef-1");
            for (LONG i = 1; i < cgobj->m_dwRef; ++i)
                owner->Release();
            cgobj->m_Owner = nullptr;
            m_groups.removeAll(group);
            owner->Release();
            return S_OK;
        }
        m_groups.removeAll(group);
        return S_OK;
    });
}

} // namespace mirl
