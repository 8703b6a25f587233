// MdbRawDataUnitGrp: a raw document together with its spectrum groups. Through _MdbRawDataUnit
// it shows its inner unit (the raw document's own unit, Impl): every member forwards there, so
// both show the same values, collections and Tag. Its own interface adds sub-units to Groups and
// sets the inner unit's values. It has no ParentIndex of its own.
#pragma once

#include "serialize/ServerObject.h"
#include "serialize/index/ScanLifetime.h"
#include "serialize/interfaces/VDataSer.h"

namespace serialize::index {

class MdbRawDataUnit;
class MdbRawDataUnitCollection;

class MdbRawDataUnitGrp : public TServerObject<_MdbRawDataUnitGrp, COCLASS_MdbRawDataUnitGrp>,
                          public com::DispatchImpl<_MdbRawDataUnitGrp>,
                          public com::DispatchImpl<_MdbRawDataUnit>,
                          public com::SupportErrorInfoImpl<_MdbRawDataUnitGrp>,
                          public IndexObject {
public:
    using Interfaces = com::InterfaceList<_MdbRawDataUnitGrp, _MdbRawDataUnit, ISupportErrorInfo>;

    // Makes its inner unit and Groups.
    void created();

    MdbRawDataUnit& inner() const { return *m_inner; }
    MdbRawDataUnitCollection& groups() const { return *m_groups; }

    // _MdbRawDataUnitGrp, in slot order.
    HRESULT AddGroup(_MdbRawDataUnit* ru, VARIANT* pVal) override;
    HRESULT Impl(_MdbRawDataUnit** pVal) override;
    HRESULT get_Groups(_MdbRawDataUnitCollection** pVal) override;
    HRESULT put_expDate(DATE newVal) override;
    HRESULT put_Experiment(BSTR newVal) override;
    HRESULT put_GroupID(LONG newVal) override;
    HRESULT put_ID(LONG newVal) override;
    HRESULT put_Project(BSTR newVal) override;

    // _MdbRawDataUnit, forwarded to the inner unit.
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
    // Objects of this group's lifetime.
    MdbRawDataUnit* m_inner = nullptr;
    MdbRawDataUnitCollection* m_groups = nullptr;
};

} // namespace serialize::index
