// MdbRawDataUnit: one raw document of a project database, or one spectrum group of it, as the
// project index found it: its names, description, key, group number and date, its spectra and
// its analyses, and the index that built it. The browsers, summaries and the serializer read it
// through _MdbRawDataUnit; the setters and ParentIndex are the library's own (C++ only).
#pragma once

#include "serialize/ServerObject.h"
#include "serialize/index/ScanLifetime.h"
#include "serialize/index/TagValue.h"
#include "serialize/interfaces/VDataSer.h"
#include "serialize/repair/RawUnitValues.h"

#include <cstdint>
#include <string>

namespace serialize::index {

class MdbDatasetUnitCollection;
class MdbSpectrumCollection;

class MdbRawDataUnit : public TServerObject<_MdbRawDataUnit, COCLASS_MdbRawDataUnit>,
                       public com::DispatchImpl<_MdbRawDataUnit>,
                       public com::SupportErrorInfoImpl<_MdbRawDataUnit>,
                       public IndexObject {
public:
    using Interfaces = com::InterfaceList<_MdbRawDataUnit, ISupportErrorInfo>;

    // Library-internal.
    const RawUnitValues& values() const { return m_values; }
    void setValues(const RawUnitValues& values) { m_values = values; }
    void SetGroupID(int32_t value) { m_values.GroupID = value; }
    void SetID(int32_t value) { m_values.ID = value; }
    void SetexpDate(DATE value) { m_values.expDate = value; }
    void SetExperiment(const std::string& value) { m_values.Experiment = value; }
    void SetProject(const std::string& value) { m_values.Project = value; }
    void Setcomment(const std::string& value) { m_values.comment = value; }
    _MdbIndex* ParentIndex() const { return m_parentIndex.get(); }
    template <typename T> void SetParentIndex(T* index) { m_parentIndex.set(*this, index); }
    // Made on first use.
    MdbSpectrumCollection& spectra();
    MdbDatasetUnitCollection& children();

    // _MdbRawDataUnit, in slot order.
    HRESULT get_GroupID(LONG* pVal) override;
    HRESULT get_Spectra(_MdbSpectrumCollection** pVal) override;
    HRESULT get_Children(_MdbDatasetUnitCollection** pVal) override;
    HRESULT get_ID(LONG* pVal) override;
    HRESULT get_expDate(DATE* pVal) override;
    HRESULT get_Experiment(BSTR* pVal) override;
    HRESULT get_Project(BSTR* pVal) override;
    HRESULT get_Tag(VARIANT* pVal) override;
    HRESULT put_Tag(VARIANT newVal) override;
    HRESULT putref_Tag(VARIANT newVal) override;
    HRESULT get_comment(BSTR* pVal) override;
    HRESULT put_comment(BSTR newVal) override;

private:
    RawUnitValues m_values;
    Link<_MdbIndex> m_parentIndex;
    // Objects of this unit's lifetime.
    MdbSpectrumCollection* m_spectra = nullptr;
    MdbDatasetUnitCollection* m_children = nullptr;
    TagValue m_tag;
};

} // namespace serialize::index
