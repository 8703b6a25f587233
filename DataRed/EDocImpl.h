// A document: the unit in which the reduction server hands a set of spectra to its clients, with
// its name, date, description, identifier, path and flags, its spectra, property list and
// annotations. Clients create documents as MirlReduce.EDoc; the DOS-era import builds them.
#pragma once

#include "DataRed/AnnotationCollectionImpl.h"
#include "DataRed/DatasetCollectionImpl.h"
#include "DataRed/OwnedObject.h"
#include "DataRed/PropertyListImpl.h"
#include "DataRed/interfaces/MirlReduce.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Variant.h"

namespace mirl {

class TEDocImpl : public TOwnedObjectImpl<IEDoc, COCLASS_EDoc>,
                  public com::DispatchImpl<IEDoc>,
                  public com::SupportErrorInfoImpl<IEDoc> {
public:
    using Interfaces = com::InterfaceList<IEDoc, ISupportErrorInfo>;
    static constexpr const char* className = "TEDocImpl";

    TEDocImpl();
    ~TEDocImpl();

    HRESULT FinalConstruct();
    void FinalRelease();

    HRESULT get_DocName(BSTR* pVal) override;
    HRESULT put_DocName(BSTR newVal) override;
    HRESULT get_DocDate(DATE* pVal) override;
    HRESULT put_DocDate(DATE newVal) override;
    HRESULT get_DocDescription(BSTR* pVal) override;
    HRESULT put_DocDescription(BSTR newVal) override;
    HRESULT ReadRS(IUnknown* RSIn, LONG* RecID) override;
    HRESULT get_Datasets(IDatasetCollection** pVal) override;
    HRESULT WriteRS(IUnknown* Value, LONG* RecID) override;
    HRESULT get_DocID(LONG* pVal) override;
    HRESULT put_DocID(LONG newVal) override;
    HRESULT get_DocPath(BSTR* pVal) override;
    HRESULT put_DocPath(BSTR newVal) override;
    HRESULT get_Tag(VARIANT* pVal) override;
    HRESULT put_Tag(VARIANT newVal) override;
    HRESULT get_Properties(IPropertyList** pVal) override;
    HRESULT get_Visible(VARIANT_BOOL* pVal) override;
    HRESULT put_Visible(VARIANT_BOOL newVal) override;
    HRESULT get_ObjectRef(IDispatch** pVal) override;
    HRESULT put_ObjectRef(IDispatch* newVal) override;
    HRESULT get_Annotations(IAnnotationCollection** pVal) override;
    HRESULT get_IsDirty(VARIANT_BOOL* pVal) override;
    HRESULT put_IsDirty(VARIANT_BOOL newVal) override;

    TDatasetCollectionImpl* datasets() const { return m_Datasets.get(); }

private:
    LONG m_DocID;
    DATE m_DocDate; // no date until a client or the import gives one
    com::Bstr m_DocDescription;
    com::Bstr m_DocName;
    com::Bstr m_DocPath;
    com::Variant m_Tag;
    VARIANT_BOOL m_Visible = VARIANT_TRUE;
    VARIANT_BOOL m_IsDirty = VARIANT_FALSE;
    MemberChild<TDatasetCollectionImpl> m_Datasets;
    MemberChild<TPropertyListImpl> m_PropList;
    MemberChild<TAnnotationCollectionImpl> m_Annotations;
    com::ComPtr<IDispatch> m_ObjectRef;
};

} // namespace mirl
