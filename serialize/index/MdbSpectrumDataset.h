// MdbSpectrumDataset: one spectrum of a project database, a RawDataSets row (raw) or a DataSets
// row (reduced), as the index found it, with the raw unit it belongs to and, when reduced, its
// analysis. Its setters are the library's own (C++ only); Cycle and Tag are public.
#pragma once

#include "serialize/ServerObject.h"
#include "serialize/index/MdbSpectrumCollection.h"
#include "serialize/index/ScanLifetime.h"
#include "serialize/index/TagValue.h"
#include "serialize/interfaces/VDataSer.h"

#include <cstdint>
#include <string>

namespace serialize::index {

class MdbSpectrumDataset : public TServerObject<_MdbSpectrumDataset, COCLASS_MdbSpectrumDataset>,
                           public com::DispatchImpl<_MdbSpectrumDataset>,
                           public com::SupportErrorInfoImpl<_MdbSpectrumDataset>,
                           public IndexObject {
public:
    using Interfaces = com::InterfaceList<_MdbSpectrumDataset, ISupportErrorInfo>;

    // Library-internal.
    const KeptSpectrumValues& values() const { return *m_values; }
    // A copy of values, kept in the room of this spectrum's lifetime.
    void setValues(const SpectrumValues& values) {
        m_values = &KeptSpectrumValues::keep(lifetime(), values);
    }
    // Values kept in the room of this spectrum's lifetime, shared.
    void setValues(const KeptSpectrumValues& values) { m_values = &values; }
    template <typename T> void SetParentRawDataUnit(T* unit) {
        m_parentRawDataUnit.set(*this, unit);
    }
    template <typename T> void SetParentDataUnit(T* unit) { m_parentDataUnit.set(*this, unit); }
    void SetCycle(int32_t value) { m_cycle = value; }
    _MdbRawDataUnit* ParentRawDataUnit() const { return m_parentRawDataUnit.get(); }
    _MdbDatesetUnit* ParentDataUnit() const { return m_parentDataUnit.get(); }

    // _MdbSpectrumDataset, in slot order.
    HRESULT get_ParentDataUnit(_MdbDatesetUnit** pVal) override;
    HRESULT get_ParentRawDataUnit(_MdbRawDataUnit** pVal) override;
    HRESULT get_Region(BSTR* pVal) override;
    HRESULT get_Npts(LONG* pVal) override;
    HRESULT get_Nscans(LONG* pVal) override;
    HRESULT get_WW(double* pVal) override;
    HRESULT get_Lbe(double* pVal) override;
    HRESULT get_docId(LONG* pVal) override;
    HRESULT get_ID(LONG* pVal) override;
    HRESULT get_SpectrumName(BSTR* pVal) override;
    HRESULT get_Tag(VARIANT* pVal) override;
    HRESULT put_Tag(VARIANT newVal) override;
    HRESULT putref_Tag(VARIANT newVal) override;
    HRESULT get_Cycle(LONG* pVal) override;
    HRESULT put_Cycle(LONG newVal) override;

private:
    static const KeptSpectrumValues none;
    const KeptSpectrumValues* m_values = &none;
    Link<_MdbRawDataUnit> m_parentRawDataUnit;
    Link<_MdbDatesetUnit> m_parentDataUnit;
    TagValue m_tag;
    int32_t m_cycle = 0; // last: what its object class adds fits beside it
};

} // namespace serialize::index
