#include "serialize/index/MdbSpectrumCollection.h"

#include "serialize/index/MdbDatesetUnit.h"
#include "serialize/index/MdbRawDataUnit.h"
#include "serialize/index/MdbSpectrumDataset.h"
#include "serialize/index/MemberValues.h"

namespace serialize::index {

template <typename RawUnit, typename Unit>
MdbSpectrumDataset& MdbSpectrumCollection::AddLinked(const SpectrumValues& values,
                                                     RawUnit* parentRawUnit, Unit* parentUnit,
                                                     const std::string& sKey) {
    auto spectrum = ScanObject<MdbSpectrumDataset>::create(lifetime());
    spectrum->setValues(values);
    spectrum->SetParentRawDataUnit(parentRawUnit);
    spectrum->SetParentDataUnit(parentUnit);
    // Under the key when it is free, else without one.
    if (sKey.empty() || !m_items.addIfKeyFree(*this, spectrum.get(), sKey))
        m_items.add(*this, spectrum.get());
    return *spectrum;
}

MdbSpectrumDataset& MdbSpectrumCollection::Add(const SpectrumValues& values,
                                               _MdbRawDataUnit* parentRawUnit,
                                               _MdbDatesetUnit* parentUnit,
                                               const std::string& sKey) {
    return AddLinked(values, parentRawUnit, parentUnit, sKey);
}

MdbSpectrumDataset& MdbSpectrumCollection::Add(const SpectrumValues& values,
                                               MdbRawDataUnit* parentRawUnit,
                                               MdbDatesetUnit* parentUnit,
                                               const std::string& sKey) {
    return AddLinked(values, parentRawUnit, parentUnit, sKey);
}

HRESULT MdbSpectrumCollection::Add(BSTR SpectrumName, LONG ID, LONG docId, double Lbe, double WW,
                                   LONG Nscans, LONG Npts, BSTR Region,
                                   _MdbRawDataUnit* parentRawUnit, _MdbDatesetUnit* parentUnit,
                                   BSTR sKey, _MdbSpectrumDataset** pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = nullptr;
    return guarded([&] {
        const SpectrumValues values{com::toUtf8(SpectrumName), ID, docId, Lbe, WW, Nscans, Npts,
                                    com::toUtf8(Region)};
        MdbSpectrumDataset& spectrum = Add(values, parentRawUnit, parentUnit, com::toUtf8(sKey));
        return objectOut<_MdbSpectrumDataset>(&spectrum, pVal);
    });
}

HRESULT MdbSpectrumCollection::get_Item(VARIANT vntIndexKey, _MdbSpectrumDataset** pVal) {
    return guarded([&] { return objectOut(m_items.item(vntIndexKey), pVal); });
}

HRESULT MdbSpectrumCollection::get_Count(LONG* pVal) {
    return valueOut(LONG(m_items.size()), pVal);
}

HRESULT MdbSpectrumCollection::Remove(VARIANT vntIndexKey) {
    return guarded([&] {
        m_items.remove(vntIndexKey);
        return S_OK;
    });
}

HRESULT MdbSpectrumCollection::get_NewEnum(IUnknown** pVal) {
    return m_items.newEnum(pVal);
}

} // namespace serialize::index
