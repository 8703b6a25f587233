// MdbDatasetUnitCollection: the analyses of a raw unit, in the order they were added, keyed
// (letter case ignored) by name. Add with a key that is taken fails with error 457 and adds
// nothing. The index fills it; the browser copies a raw document's analyses under its sub-units
// with Add.
#pragma once

#include "serialize/ServerObject.h"
#include "serialize/index/KeyedCollection.h"
#include "serialize/index/ScanLifetime.h"
#include "serialize/interfaces/VDataSer.h"

#include <string>

namespace serialize::index {

class MdbDatesetUnit;

class MdbDatasetUnitCollection
    : public TServerObject<_MdbDatasetUnitCollection, COCLASS_MdbDatasetUnitCollection>,
      public com::DispatchImpl<_MdbDatasetUnitCollection>,
      public com::SupportErrorInfoImpl<_MdbDatasetUnitCollection>,
      public IndexObject {
public:
    using Interfaces = com::InterfaceList<_MdbDatasetUnitCollection, ISupportErrorInfo>;

    // A new analysis of this collection's lifetime with ID 0, GroupID 0 and the zero date.
    MdbDatesetUnit& Add(const std::string& Project, const std::string& Experiment,
                        const std::string& DocName, _MdbRawDataUnit* Parent,
                        const std::string& sKey);
    const KeyedCollection<_MdbDatesetUnit>& items() const { return m_items; }

    // _MdbDatasetUnitCollection, in slot order.
    HRESULT Add(BSTR Project, BSTR Experiment, BSTR DocName, _MdbRawDataUnit* Parent, BSTR sKey,
                _MdbDatesetUnit** pVal) override;
    HRESULT get_Item(VARIANT vntIndexKey, _MdbDatesetUnit** pVal) override;
    HRESULT get_Count(LONG* pVal) override;
    HRESULT Remove(VARIANT vntIndexKey) override;
    HRESULT get_NewEnum(IUnknown** pVal) override;

private:
    KeyedCollection<_MdbDatesetUnit> m_items;
};

} // namespace serialize::index
