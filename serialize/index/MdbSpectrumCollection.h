// MdbSpectrumCollection: the spectra of a raw unit, a spectrum group or an analysis, in the order
// they were added, keyed (letter case ignored) by name where the index keys them. Add never fails
// on a taken key: the spectrum is then added without one.
#pragma once

#include "serialize/ServerObject.h"
#include "serialize/index/KeyedCollection.h"
#include "serialize/index/ScanLifetime.h"
#include "serialize/interfaces/VDataSer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace serialize::index {

class MdbDatesetUnit;
class MdbRawDataUnit;
class MdbSpectrumDataset;

// The values of a new spectrum.
struct SpectrumValues {
    std::string SpectrumName;
    int32_t ID = 0;
    int32_t docId = 0;
    double Lbe = 0.0;
    double WW = 0.0;
    int32_t Nscans = 0;
    int32_t Npts = 0;
    std::string Region;
};

// The values of a spectrum as its objects keep them: made once, texts and all, in the room of
// their lifetime (ScanLifetime::make), and shared by the objects of one row (a raw spectrum in its
// raw unit and in its group). They never change.
struct KeptSpectrumValues {
    std::string_view SpectrumName;
    int32_t ID = 0;
    int32_t docId = 0;
    double Lbe = 0.0;
    double WW = 0.0;
    int32_t Nscans = 0;
    int32_t Npts = 0;
    std::string_view Region;

    // A copy of values in the room of lifetime.
    static const KeptSpectrumValues& keep(ScanLifetime& lifetime, const SpectrumValues& values);
};

class MdbSpectrumCollection
    : public TServerObject<_MdbSpectrumCollection, COCLASS_MdbSpectrumCollection>,
      public com::DispatchImpl<_MdbSpectrumCollection>,
      public com::SupportErrorInfoImpl<_MdbSpectrumCollection>,
      public IndexObject {
public:
    using Interfaces = com::InterfaceList<_MdbSpectrumCollection, ISupportErrorInfo>;

    // A new spectrum of this collection's lifetime, under sKey when that is not empty and not
    // taken, otherwise without a key. The parents are interface pointers, or the index classes
    // (MdbRawDataUnit, MdbDatesetUnit), which are linked without asking their type.
    MdbSpectrumDataset& Add(const SpectrumValues& values, _MdbRawDataUnit* parentRawUnit,
                            _MdbDatesetUnit* parentUnit, const std::string& sKey);
    MdbSpectrumDataset& Add(const SpectrumValues& values, MdbRawDataUnit* parentRawUnit,
                            MdbDatesetUnit* parentUnit, const std::string& sKey);
    // The scan's: the spectrum shares values and key kept in the room of this collection's
    // lifetime (none when the key's text is empty).
    MdbSpectrumDataset& Add(const KeptSpectrumValues& values, MdbRawDataUnit* parentRawUnit,
                            MdbDatesetUnit* parentUnit, const FoldedKey& key);
    const KeyedCollection<_MdbSpectrumDataset>& items() const { return m_items; }
    // Makes room for this many more spectra.
    void reserveMore(std::size_t count) { m_items.reserve(m_items.size() + count); }

    // _MdbSpectrumCollection, in slot order.
    HRESULT Add(BSTR SpectrumName, LONG ID, LONG docId, double Lbe, double WW, LONG Nscans,
                LONG Npts, BSTR Region, _MdbRawDataUnit* parentRawUnit, _MdbDatesetUnit* parentUnit,
                BSTR sKey, _MdbSpectrumDataset** pVal) override;
    HRESULT get_Item(VARIANT vntIndexKey, _MdbSpectrumDataset** pVal) override;
    HRESULT get_Count(LONG* pVal) override;
    HRESULT Remove(VARIANT vntIndexKey) override;
    HRESULT get_NewEnum(IUnknown** pVal) override;

private:
    template <typename Values, typename RawUnit, typename Unit, typename Key>
    MdbSpectrumDataset& AddLinked(const Values& values, RawUnit* parentRawUnit, Unit* parentUnit,
                                  const Key& key);

    KeyedCollection<_MdbSpectrumDataset> m_items;
};

} // namespace serialize::index
