// An annotation: a text label a user places on a spectrum plot, with its font, position, offsets,
// angle, colour, alignment and visibility, plus free slots for the client. Spectra, peaks and
// documents keep annotations in their Annotations collections.
#pragma once

#include "DataRed/OwnedObject.h"
#include "DataRed/interfaces/MirlReduce.h"
#include "platform/com/Bstr.h"
#include "platform/com/Variant.h"

namespace mirl {

class TAnnotationImpl : public TOwnedObjectImpl<IAnnotation, COCLASS_Annotation>,
                        public com::DispatchImpl<IAnnotation>,
                        public com::SupportErrorInfoImpl<IAnnotation> {
public:
    using Interfaces = com::InterfaceList<IAnnotation, ISupportErrorInfo>;
    static constexpr const char* className = "TAnnotationImpl";

    TAnnotationImpl();
    ~TAnnotationImpl();

    HRESULT get_BeCoord(double* pVal) override;
    HRESULT put_BeCoord(double newVal) override;
    HRESULT get_Caption(BSTR* pVal) override;
    HRESULT put_Caption(BSTR newVal) override;
    HRESULT get_FontName(BSTR* pVal) override;
    HRESULT put_FontName(BSTR newVal) override;
    HRESULT get_FontSize(LONG* pVal) override;
    HRESULT put_FontSize(LONG newVal) override;
    HRESULT get_Name(BSTR* pVal) override;
    HRESULT put_Name(BSTR newVal) override;
    HRESULT get_Parent(IDispatch** pVal) override;
    HRESULT get_ParentObjectType(LONG* pVal) override;
    HRESULT put_ParentObjectType(LONG newVal) override;
    HRESULT ReadRS(IUnknown* pRS, LONG* RecID) override;
    HRESULT get_Tag(VARIANT* pVal) override;
    HRESULT put_Tag(VARIANT newVal) override;
    HRESULT WriteRS(IUnknown* pRS, LONG* RecID) override;
    HRESULT get_YCoord(LONG* pVal) override;
    HRESULT put_YCoord(LONG newVal) override;
    HRESULT get_ObjectRef(IDispatch** pVal) override;
    HRESULT put_ObjectRef(IDispatch* newVal) override;
    HRESULT get_ID(LONG* pVal) override;
    HRESULT put_ID(LONG newVal) override;
    HRESULT get_Visible(VARIANT_BOOL* pVal) override;
    HRESULT put_Visible(VARIANT_BOOL newVal) override;
    HRESULT get_Angle(LONG* pVal) override;
    HRESULT put_Angle(LONG newVal) override;
    HRESULT get_Attribute(LONG* pVal) override;
    HRESULT put_Attribute(LONG newVal) override;
    HRESULT get_Color(LONG* pVal) override;
    HRESULT put_Color(LONG newVal) override;
    HRESULT get_Alignment(LONG* pVal) override;
    HRESULT put_Alignment(LONG newVal) override;
    HRESULT get_XOffset(double* pVal) override;
    HRESULT put_XOffset(double newVal) override;
    HRESULT get_YOffset(LONG* pVal) override;
    HRESULT put_YOffset(LONG newVal) override;

private:
    LONG m_ID;
    double m_BeCoord = 0;
    LONG m_YCoord = 0;
    double m_XOffset = 0;
    LONG m_YOffset = 0;
    com::Bstr m_Caption;
    com::Bstr m_FontName;
    LONG m_FontSize = 10;
    com::Bstr m_Name;
    LONG m_ParentObjectType = 0;
    com::Variant m_Tag;
    VARIANT_BOOL m_Visible = VARIANT_TRUE;
    // No initial value is prescribed for these; clients set them before use.
    LONG m_Angle = 0;
    LONG m_Attribute = 0;
    LONG m_Color = 0;
    LONG m_Alignment = 0;
    com::ComPtr<IDispatch> m_ObjectRef;
};

} // namespace mirl
