/*
 * Keeps raw units in a keyed list, taking them ready-made from the index scan or making them from
 * values, and passes automation calls for lookup, count, removal and enumeration on to that list.
 */
#include "serialize/index/MdbRawDataUnitCollection.h"

#include "serialize/index/MdbRawDataUnit.h"
#include "serialize/index/MemberValues.h"

namespace serialize::index {

void MdbRawDataUnitCollection::AddExisting(_MdbRawDataUnit* ru) {
    if (!ru)
        throw vb::Error(vb::errObjectNotSet);
    m_items.add(*this, ru);
}

MdbRawDataUnit& MdbRawDataUnitCollection::CreateAndAdd(const RawUnitValues& values,
                                                       _MdbIndex* index, const std::string& key) {
    // Checked before the unit is made, so a taken key leaves the collection as it was. An empty
    // key skips the check, and any number of units can be added that way.
    if (!key.empty() && m_items.containsKey(key))
        throw vb::Error(vb::errKeyAlreadyAssociated);
    auto unit = ScanObject<MdbRawDataUnit>::create(lifetime());
    unit->setValues(values);
    unit->SetParentIndex(index);
    m_items.add(*this, unit.get(), key);
    return *unit;
}

// Units from AddExisting have no key, so a lookup by key does not find them.
HRESULT MdbRawDataUnitCollection::get_Item(VARIANT vntIndexKey, _MdbRawDataUnit** pVal) {
    return guarded([&] { return objectOut(m_items.item(vntIndexKey), pVal); });
}

HRESULT MdbRawDataUnitCollection::get_Count(LONG* pVal) {
    return valueOut(LONG(m_items.size()), pVal);
}

HRESULT MdbRawDataUnitCollection::Remove(VARIANT vntIndexKey) {
    return guarded([&] {
        m_items.remove(vntIndexKey);
        return S_OK;
    });
}

HRESULT MdbRawDataUnitCollection::get_NewEnum(IUnknown** pVal) {
    return m_items.newEnum(pVal);
}

} // namespace serialize::index
