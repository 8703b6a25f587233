// The collection pattern of the servers: an owned member child whose items are owned objects of
// its owner, kept in insertion order, each entry holding one reference. Count, Item by 1-based
// position (and by name where the collection takes names), snapshot enumerators, and the bodies
// of Add and Remove with the item and parent texts of their messages. Lock is the lock count of
// the server whose enumerators the collection hands out.
#pragma once

#include "common/OwnedObject.h"
#include "platform/com/Bstr.h"
#include "platform/com/EnumVariant.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace common {

// The texts a collection's messages use: the item's and the owner's names.
struct CollectionTexts {
    const char* item;
    const char* parent;
};

std::string withParentMessage(const CollectionTexts& texts);
std::string alreadyBelongsMessage(const CollectionTexts& texts);
inline constexpr const char* NotInCollectionMessage =
    "Removal from Collection: object does not belong to this collection";

// A name index matches an item's name as whole strings, code unit by code unit; an empty text and
// a missing one differ.
bool sameName(BSTR a, BSTR b);

template <typename ItemI, com::ModuleLock& (*Lock)()> class TOwnedCollection {
public:
    using Container = std::vector<com::ComPtr<ItemI>>;
    static constexpr std::size_t AtEnd = std::numeric_limits<std::size_t>::max();

    LONG count() const { return LONG(m_items.size()); }
    const Container& items() const { return m_items; }

    // Item by position (VT_I4, VT_I2) and, when nameOf is given, by name (VT_BSTR): the first
    // item whose name `same` accepts. nameOf(item, BSTR*) reads an item's name.
    template <typename NameOf = std::nullptr_t, typename Same = bool (*)(BSTR, BSTR)>
    HRESULT item(const VARIANT& index, ItemI** out, NameOf nameOf = nullptr,
                 Same same = &sameName) const {
        if (!out)
            return E_POINTER;
        if (index.vt == VT_I4 || index.vt == VT_I2)
            return itemAt(index.vt == VT_I4 ? index.lVal : index.iVal, out);
        if constexpr (!std::is_same_v<NameOf, std::nullptr_t>) {
            if (index.vt == VT_BSTR) {
                for (const auto& entry : m_items) {
                    com::Bstr name;
                    nameOf(entry.get(), &name);
                    if (same(name.get(), index.bstrVal)) {
                        *out = entry.copy();
                        return S_OK;
                    }
                }
                return E_FAIL;
            }
        }
        return E_INVALIDARG;
    }

    HRESULT itemAt(LONG position, ItemI** out) const {
        auto it = m_items.begin();
        for (LONG n = position; n - 1 > 0 && it != m_items.end(); --n)
            ++it;
        if (it == m_items.end())
            return E_FAIL;
        *out = it->copy();
        return S_OK;
    }

    // An enumerator of the items' IDispatch in container order, over a snapshot.
    HRESULT newEnum(IUnknown** out) const {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        std::vector<com::Variant> values;
        try {
            values.reserve(m_items.size());
            for (const auto& entry : m_items) {
                com::ComPtr<IDispatch> disp;
                entry->QueryInterface(IDispatch::uuid, disp.putVoid());
                values.emplace_back(disp.get());
            }
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return com::createEnumVariant(Lock(), std::move(values), out);
    }

    // Body of Add: attaches `item` to the collection's owner and inserts it before `position`
    // (at the end by default).
    HRESULT addChild(TOwnedBase* collection, ItemI* item, const CollectionTexts& texts,
                     std::size_t position = AtEnd) {
        if (!item)
            return E_POINTER;
        TOwnedBase* sp = implOf(item);
        MIRL_ASSERTE_TEXT(sp != nullptr, "sp!=0");
        if (!sp)
            return E_INVALIDARG; // not an owned object
        if (sp->m_Owner)
            throw Exception(withParentMessage(texts));
        if (contains(item))
            throw Exception(alreadyBelongsMessage(texts));
        const auto at = std::ptrdiff_t(std::min(position, m_items.size()));
        m_items.emplace(m_items.begin() + at, item);
        IUnknown* owner = collection->m_Owner;
        MIRL_ASSERTE_TEXT(owner != nullptr, "myparent!=0");
        if (!owner || !accept(owner, sp)) {
            m_items.erase(m_items.begin() + at);
            return E_FAIL;
        }
        return S_OK;
    }

    // Body of Remove: takes `item` out of the collection and detaches it from the owner.
    HRESULT removeChild(TOwnedBase* collection, ItemI* item) {
        if (!item)
            return E_POINTER;
        if (!contains(item))
            throw Exception(NotInCollectionMessage);
        TOwnedBase* sp = implOf(item);
        IUnknown* owner = collection->m_Owner;
        MIRL_ASSERTE_TEXT(sp != nullptr, "sp!=0");
        MIRL_ASSERTE_TEXT(owner != nullptr, "myparent!=0");
        std::erase_if(m_items, [item](const com::ComPtr<ItemI>& e) { return e.get() == item; });
        if (!sp || !owner)
            return E_INVALIDARG;
        // An owned owner also has its own count checked.
        TOwnedBase* ownedOwner = implOf(owner);
        if (ownedOwner && ownedOwner->GetControllingUnknown() == owner)
            DetachChild(ownedOwner, sp, sp->m_dwRef);
        else
            DetachChildOf(owner, sp, sp->m_dwRef);
        return S_OK;
    }

    // FinalRelease of the collection: clears every item's owner, then releases the items.
    void releaseItems(const char* traceFormat) {
        try {
            for (const auto& entry : m_items) {
                TOwnedBase* obj = implOf(entry.get());
                MIRL_ASSERTE_TEXT(obj && obj->m_dwRef == 1, "obj->m_dwRef==1");
                if (obj)
                    obj->m_Owner = nullptr;
            }
        } catch (const Exception& e) {
            common::debugTrace(traceFormat, e.what());
        }
        m_items.clear();
    }

    bool contains(ItemI* item) const { return indexOf(item) != AtEnd; }
    // The position of the item's first entry; AtEnd when it is not listed.
    std::size_t indexOf(ItemI* item) const {
        for (std::size_t i = 0; i < m_items.size(); ++i)
            if (m_items[i].get() == item)
                return i;
        return AtEnd;
    }

protected:
    Container m_items;

private:
    static bool accept(IUnknown* owner, TOwnedBase* child) {
        try {
            AcceptChildOf(owner, child, child->m_dwRef);
            return true;
        } catch (const Exception&) {
            return false;
        }
    }
};

} // namespace common
