// MdbDatesetUnit: one analysis of a project database (a tblDoc row) as the index found it: its
// names and key, the raw unit it was made from and its spectra. Its setters are the library's own
// (C++ only). GroupID and expDate are set by no operation: they read 0 and the zero date.
#pragma once

#include "serialize/ServerObject.h"
#include "serialize/index/ScanLifetime.h"
#include "serialize/index/TagValue.h"
#include "serialize/interfaces/VDataSer.h"

#include <cstdint>
#include <string>

namespace serialize::index {

class MdbSpectrumCollection;

class MdbDatesetUnit : public TServerObject<_MdbDatesetUnit, COCLASS_MdbDatesetUnit>,
                       public com::DispatchImpl<_MdbDatesetUnit>,
                       public com::SupportErrorInfoImpl<_MdbDatesetUnit>,
                       public IndexObject {
public:
    using Interfaces = com::InterfaceList<_MdbDatesetUnit, ISupportErrorInfo>;

    // Makes its Spectra collection.
    void created();

    // Library-internal.
    void SetGroupID(int32_t value) { m_groupId = value; }
    void SetID(int32_t value) { m_id = value; }
    void SetexpDate(DATE value) { m_expDate = value; }
    template <typename T> void SetParent(T* parent) { m_parent.set(*this, parent); }
    void SetDocName(const std::string& value) { m_docName = value; }
    void SetExperiment(const std::string& value) { m_experiment = value; }
    void SetProject(const std::string& value) { m_project = value; }
    int32_t ID() const { return m_id; }
    _MdbRawDataUnit* Parent() const { return m_parent.get(); }
    MdbSpectrumCollection& spectra();

    // _MdbDatesetUnit, in slot order.
    HRESULT get_Spectra(_MdbSpectrumCollection** pVal) override;
    HRESULT get_GroupID(LONG* pVal) override;
    HRESULT get_ID(LONG* pVal) override;
    HRESULT get_expDate(DATE* pVal) override;
    HRESULT get_Parent(_MdbRawDataUnit** pVal) override;
    HRESULT get_DocName(BSTR* pVal) override;
    HRESULT get_Experiment(BSTR* pVal) override;
    HRESULT get_Project(BSTR* pVal) override;
    HRESULT get_Tag(VARIANT* pVal) override;
    HRESULT put_Tag(VARIANT newVal) override;
    HRESULT putref_Tag(VARIANT newVal) override;

private:
    std::string m_project;
    std::string m_experiment;
    std::string m_docName;
    int32_t m_id = 0;
    int32_t m_groupId = 0;
    DATE m_expDate{};
    Link<_MdbRawDataUnit> m_parent;
    MdbSpectrumCollection* m_spectra = nullptr; // of this unit's lifetime
    TagValue m_tag;
};

} // namespace serialize::index
