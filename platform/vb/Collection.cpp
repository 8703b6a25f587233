#include "platform/vb/Collection.h"

#include "platform/com/CaseInsensitive.h"
#include "platform/com/EnumVariant.h"
#include "platform/com/Object.h"
#include "platform/com/Variant.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"

#define COM_IDL_FILE "platform/vb/Collection.idl"
#include "platform/com/IdlTable.h"
#undef COM_IDL_FILE

#include <optional>
#include <string>
#include <vector>

namespace vb {

namespace {

com::ModuleLock& collectionLock() {
    static com::ModuleLock lock;
    return lock;
}

class CollectionObject : public com::ObjectRoot, public com::DispatchImpl<IVBCollection> {
public:
    using Interfaces = com::InterfaceList<IVBCollection>;
    static com::ModuleLock& moduleLock() { return collectionLock(); }

    HRESULT Item(VARIANT Index, VARIANT* pVal) override {
        return guarded([&] {
            if (!pVal)
                return E_POINTER;
            return VariantCopy(pVal, &m_entries[find(Index)].value);
        });
    }

    HRESULT Add(VARIANT Item, VARIANT Key, VARIANT Before, VARIANT After) override {
        return guarded([&] {
            const bool before = !com::disp::isMissing(Before);
            const bool after = !com::disp::isMissing(After);
            if (before && after)
                throw Error(errInvalidProcedureCall);
            Entry entry{com::Variant(com::disp::deref(Item)), std::nullopt};
            if (!com::disp::isMissing(Key)) {
                std::string key = CStr(com::disp::deref(Key));
                if (indexOfKey(key))
                    throw Error(errKeyAlreadyAssociated);
                entry.key = std::move(key);
            }
            std::size_t at = m_entries.size();
            if (before)
                at = find(Before);
            else if (after)
                at = find(After) + 1;
            m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
            return S_OK;
        });
    }

    HRESULT get_Count(LONG* pVal) override {
        if (!pVal)
            return E_POINTER;
        *pVal = static_cast<LONG>(m_entries.size());
        return S_OK;
    }

    HRESULT Remove(VARIANT Index) override {
        return guarded([&] {
            m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(find(Index)));
            return S_OK;
        });
    }

    HRESULT get__NewEnum(IUnknown** pVal) override {
        std::vector<com::Variant> values;
        for (const Entry& entry : m_entries)
            values.push_back(entry.value);
        return com::createEnumVariant(collectionLock(), std::move(values), pVal);
    }

private:
    struct Entry {
        com::Variant value;
        std::optional<std::string> key;
    };

    template <typename F> static HRESULT guarded(F&& body) {
        return com::guard(IVBCollection::uuid, GUID_NULL, std::forward<F>(body));
    }

    std::optional<std::size_t> indexOfKey(const std::string& key) const {
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i].key && com::equalsNoCase(*m_entries[i].key, key))
                return i;
        }
        return std::nullopt;
    }

    // The entry of a position (from 1) or a key.
    std::size_t find(const VARIANT& index) const {
        const VARIANT& v = com::disp::deref(index);
        if (v.vt == VT_BSTR) {
            if (const auto found = indexOfKey(CStr(v)))
                return *found;
            throw Error(errInvalidProcedureCall);
        }
        if (v.vt == VT_NULL || v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN || (v.vt & VT_ARRAY))
            throw Error(errTypeMismatch);
        const int32_t position = CLng(v);
        if (position < 1 || static_cast<std::size_t>(position) > m_entries.size())
            throw Error(errSubscriptOutOfRange);
        return static_cast<std::size_t>(position) - 1;
    }

    std::vector<Entry> m_entries;
};

} // namespace

com::ComPtr<IVBCollection> NewCollection() {
    return com::ComObject<CollectionObject>::create().query<IVBCollection>();
}

} // namespace vb
