// The collection pattern of the server: an owned member child whose items are owned objects of
// its owner, kept in insertion order, each entry holding one reference. Count, Item by 1-based
// position (and by name where the collection takes names), snapshot enumerators, and the bodies
// of Add and Remove with the item and parent texts of their messages.
#pragma once

#include "DataRed/OwnedObject.h"
#include "platform/com/Bstr.h"
#include "platform/com/EnumVariant.h"

#include <string>
#include <vector>

namespace mirl {

// The texts a collection's messages use: "annotation" / "spectrum dataset", ...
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

template <typename ItemI> class TOwnedCollection {
public:
    using Container = std::vector<com::ComPtr<ItemI>>;

    LONG count() const { return LONG(m_items.size()); }
    const Container& items() const { return m_items; }

    // Item by position (VT_I4, VT_I2) and, when nameOf is given, by name (VT_BSTR).
    // nameOf(item, BSTR*) reads an item's name.
    template <typename NameOf = std::nullptr_t>
    HRESULT item(const VARIANT& index, ItemI** out, NameOf nameOf = nullptr) const {
        if (!out)
            return E_POINTER;
        if (index.vt == VT_I4 || index.vt == VT_I2)
            return itemAt(index.vt == VT_I4 ? index.lVal : index.iVal, out);
        if constexpr (!std::is_same_v<NameOf, std::nullptr_t>) {
            if (index.vt == VT_BSTR) {
                for (const auto& entry : m_items) {
                    com::Bstr name;
                    nameOf(entry.get(), &name);
                    if (sameName(name.get(), index.bstrVal)) {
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
        return com::createEnumVariant(mirlReduceLock(), std::move(values), out);
    }

    // Body of Add: attaches `item` to the collection's owner and appends it.
    HRESULT addChild(TOwnedBase* collection, ItemI* item, const CollectionTexts& texts) {
        if (!item)
            return E_POINTER;
        TOwnedBase* sp = implOf(item);
        MIRL_ASSERTE_TEXT(sp != nullptr, "sp!=0");
        if (!sp)
            return E_INVALIDARG; // not an object of this server
        if (sp->m_Owner)
            throw Exception(withParentMessage(texts));
        if (contains(item))
            throw Exception(alreadyBelongsMessage(texts));
        m_items.emplace_back(item);
        TOwnedBase* myparent = implOf(collection->m_Owner);
        MIRL_ASSERTE_TEXT(myparent != nullptr, "myparent!=0");
        if (!myparent) {
            m_items.pop_back();
            return E_FAIL;
        }
        try {
            AcceptChild(myparent, sp, sp->m_dwRef);
        } catch (const Exception&) {
            m_items.pop_back();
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
        TOwnedBase* myparent = implOf(collection->m_Owner);
        MIRL_ASSERTE_TEXT(sp != nullptr, "sp!=0");
        MIRL_ASSERTE_TEXT(myparent != nullptr, "myparent!=0");
        std::erase_if(m_items, [item](const com::ComPtr<ItemI>& e) { return e.get() == item; });
        if (!sp || !myparent)
            return E_INVALIDARG;
        DetachChild(myparent, sp, sp->m_dwRef);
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

    bool contains(ItemI* item) const {
        for (const auto& entry : m_items)
            if (entry.get() == item)
                return true;
        return false;
    }

protected:
    Container m_items;
};

} // namespace mirl
