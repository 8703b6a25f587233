/*
 * Makes spectra, links them to their parents and hands them out by index, key or enumeration. The
 * COM Add turns its texts into UTF-8 and calls the overload for interface pointers; that one and
 * the other C++ overloads end in AddLinked, which makes the object, gives it values and parents,
 * and only then lists it.
 */
#include "serialize/index/MdbSpectrumCollection.h"

#include "serialize/index/MdbDatesetUnit.h"
#include "serialize/index/MdbRawDataUnit.h"
#include "serialize/index/MdbSpectrumDataset.h"
#include "serialize/index/MemberValues.h"

#include <type_traits>

namespace serialize::index {

const KeptSpectrumValues& KeptSpectrumValues::keep(ScanLifetime& lifetime,
                                                   const SpectrumValues& values) {
    // The values go in by position, so their order must follow the fields of KeptSpectrumValues:
    // ID, docId, Nscans and Npts share one type, and a swap would compile unnoticed. Both texts
    // are copied into the room, so the result does not depend on the argument after the call.
    return lifetime.make<KeptSpectrumValues>(lifetime.keep(values.SpectrumName), values.ID,
                                             values.docId, values.Lbe, values.WW, values.Nscans,
                                             values.Npts, lifetime.keep(values.Region));
}

template <typename Values, typename RawUnit, typename Unit, typename Key>
MdbSpectrumDataset& MdbSpectrumCollection::AddLinked(const Values& values, RawUnit* parentRawUnit,
                                                     Unit* parentUnit, const Key& key) {
    // The lifetime holds the spectrum; the collection's link below counts nothing.
    MdbSpectrumDataset& spectrum = ScanObject<MdbSpectrumDataset>::make(lifetime());
    spectrum.setValues(values);
    // A parent from another lifetime joins the two here, which can change the lifetime object this
    // collection belongs to. The values set above stay valid, because the join keeps the room of
    // both.
    spectrum.SetParentRawDataUnit(parentRawUnit);
    spectrum.SetParentDataUnit(parentUnit);
    // Under the key when it is free, else without one.
    bool noKey = false;
    if constexpr (std::is_same_v<Key, FoldedKey>)
        noKey = key.text.empty();
    else
        noKey = key.empty();
    // With "A1" taken, a second spectrum for "A1" is still listed and counted, but the key keeps
    // finding the first.
    if (noKey || !m_items.addIfKeyFree(*this, &spectrum, key))
        m_items.add(*this, &spectrum);
    return spectrum;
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

MdbSpectrumDataset& MdbSpectrumCollection::Add(const KeptSpectrumValues& values,
                                               MdbRawDataUnit* parentRawUnit,
                                               MdbDatesetUnit* parentUnit, const FoldedKey& key) {
    return AddLinked(values, parentRawUnit, parentUnit, key);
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
        // The parents are interface pointers here, so linking them has to find out at run time
        // whether they are index objects.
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
        // Only the entry goes: the spectrum itself stays in its lifetime until the whole scan is
        // destroyed.
        m_items.remove(vntIndexKey);
        return S_OK;
    });
}

HRESULT MdbSpectrumCollection::get_NewEnum(IUnknown** pVal) {
    return m_items.newEnum(pVal);
}

} // namespace serialize::index
