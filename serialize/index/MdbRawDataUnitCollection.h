// MdbRawDataUnitCollection: raw units in the order they were added (the raw documents of an
// index, the spectrum groups of a raw document). Its adders are the library's own (C++ only).
#pragma once

#include "platform/vb/Error.h"
#include "serialize/ServerObject.h"
#include "serialize/index/KeyedCollection.h"
#include "serialize/index/ScanLifetime.h"
#include "serialize/interfaces/VDataSer.h"
#include "serialize/repair/RawUnitValues.h"

#include <string>
#include <type_traits>

namespace serialize::index {

class MdbRawDataUnit;

class MdbRawDataUnitCollection
    : public TServerObject<_MdbRawDataUnitCollection, COCLASS_MdbRawDataUnitCollection>,
      public com::DispatchImpl<_MdbRawDataUnitCollection>,
      public com::SupportErrorInfoImpl<_MdbRawDataUnitCollection>,
      public IndexObject {
public:
    using Interfaces = com::InterfaceList<_MdbRawDataUnitCollection, ISupportErrorInfo>;

    // Library-internal: appends an existing raw unit (or group) without a key; and makes a raw
    // unit of this collection's lifetime with the values and index, added under key when that is
    // not empty (vb::Error 457 when taken) and otherwise without one.
    void AddExisting(_MdbRawDataUnit* ru);
    // The same for a unit given as its index class, linked without asking its type.
    template <typename T>
    requires std::is_base_of_v<IndexObject, T> && std::is_convertible_v<T*, _MdbRawDataUnit*>
    void AddExisting(T* ru) {
        if (!ru)
            throw vb::Error(vb::errObjectNotSet);
        m_items.add(*this, ru);
    }
    MdbRawDataUnit& CreateAndAdd(const RawUnitValues& values, _MdbIndex* index,
                                 const std::string& key = {});
    const KeyedCollection<_MdbRawDataUnit>& items() const { return m_items; }

    // _MdbRawDataUnitCollection, in slot order.
    HRESULT get_Item(VARIANT vntIndexKey, _MdbRawDataUnit** pVal) override;
    HRESULT get_Count(LONG* pVal) override;
    HRESULT Remove(VARIANT vntIndexKey) override;
    HRESULT get_NewEnum(IUnknown** pVal) override;

private:
    KeyedCollection<_MdbRawDataUnit> m_items;
};

} // namespace serialize::index
