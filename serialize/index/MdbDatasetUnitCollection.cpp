#include "serialize/index/MdbDatasetUnitCollection.h"

#include "serialize/index/MdbDatesetUnit.h"
#include "serialize/index/MemberValues.h"

namespace serialize::index {

MdbDatesetUnit& MdbDatasetUnitCollection::Add(const std::string& Project,
                                              const std::string& Experiment,
                                              const std::string& DocName, _MdbRawDataUnit* Parent,
                                              const std::string& sKey) {
    if (!sKey.empty() && m_items.containsKey(sKey))
        throw vb::Error(vb::errKeyAlreadyAssociated);
    auto unit = ScanObject<MdbDatesetUnit>::create(lifetime());
    unit->SetProject(Project);
    unit->SetExperiment(Experiment);
    unit->SetexpDate(DATE{});
    unit->SetID(0);
    unit->SetParent(Parent);
    unit->SetProject(Project);
    unit->SetExperiment(Experiment);
    unit->SetDocName(DocName);
    m_items.add(*this, unit.get(), sKey);
    return *unit;
}

HRESULT MdbDatasetUnitCollection::Add(BSTR Project, BSTR Experiment, BSTR DocName,
                                      _MdbRawDataUnit* Parent, BSTR sKey, _MdbDatesetUnit** pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = nullptr;
    return guarded([&] {
        MdbDatesetUnit& unit = Add(com::toUtf8(Project), com::toUtf8(Experiment),
                                   com::toUtf8(DocName), Parent, com::toUtf8(sKey));
        return objectOut<_MdbDatesetUnit>(&unit, pVal);
    });
}

HRESULT MdbDatasetUnitCollection::get_Item(VARIANT vntIndexKey, _MdbDatesetUnit** pVal) {
    return guarded([&] { return objectOut(m_items.item(vntIndexKey), pVal); });
}

HRESULT MdbDatasetUnitCollection::get_Count(LONG* pVal) {
    return valueOut(LONG(m_items.size()), pVal);
}

HRESULT MdbDatasetUnitCollection::Remove(VARIANT vntIndexKey) {
    return guarded([&] {
        m_items.remove(vntIndexKey);
        return S_OK;
    });
}

HRESULT MdbDatasetUnitCollection::get_NewEnum(IUnknown** pVal) {
    return m_items.newEnum(pVal);
}

} // namespace serialize::index
