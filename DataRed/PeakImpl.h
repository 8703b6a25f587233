// A peak: one photoelectron line of a composition group, with its position, width, height, area,
// line-shape percentages, quantification values and, once fitted, its envelope over the group's
// interval. It belongs to the group whose peak list holds it and owns a property list, an
// annotation collection and a fit-constraint collection. The fit drivers and the area-peak
// creation fill it; the serializer reads and writes every field.
#pragma once

#include "DataRed/AnnotationCollectionImpl.h"
#include "DataRed/OwnedObject.h"
#include "DataRed/PeakFitConstraintCollectionImpl.h"
#include "DataRed/PropertyListImpl.h"
#include "DataRed/interfaces/MirlReduce.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Variant.h"

#include <vector>

namespace mirl {

class TPeakImpl : public TOwnedObjectImpl<IPeak, COCLASS_Peak>,
                  public com::DispatchImpl<IPeak>,
                  public com::SupportErrorInfoImpl<IPeak> {
public:
    using Interfaces = com::InterfaceList<IPeak, ISupportErrorInfo>;
    static constexpr const char* className = "TPeakImpl";

    TPeakImpl();
    ~TPeakImpl();
    TPeakImpl(const TPeakImpl&) = delete;
    TPeakImpl& operator=(const TPeakImpl&) = delete;

    HRESULT FinalConstruct();
    void FinalRelease();

    // IPeak
    HRESULT AddConstraint(EnumPkConstraintTypes Type, EnumPkParamTypes Param, IPeak* Master,
                          EnumPkParamTypes MasterParam, double Constant,
                          IPeakFitConstraint** Value) override;
    HRESULT get_Annotations(IAnnotationCollection** pVal) override;
    HRESULT get_Area(double* pVal) override;
    HRESULT put_Area(double newVal) override;
    HRESULT get_AsymmPct(double* pVal) override;
    HRESULT put_AsymmPct(double newVal) override;
    HRESULT get_Be(double* pVal) override;
    HRESULT put_Be(double newVal) override;
    HRESULT get_ChemicalID(BSTR* pVal) override;
    HRESULT put_ChemicalID(BSTR newVal) override;
    HRESULT get_Constraints(IPeakFitConstraintCollection** pVal) override;
    HRESULT get_DisplayName(BSTR* pVal) override;
    HRESULT put_DisplayName(BSTR newVal) override;
    HRESULT get_EnvDataType(EnumDataTypes* pVal) override;
    HRESULT put_EnvDataType(EnumDataTypes newVal) override;
    HRESULT get_EnvelopeArray(VARIANT* pVal) override;
    HRESULT put_EnvelopeArray(VARIANT newVal) override;
    HRESULT get_Fwhm(double* pVal) override;
    HRESULT put_Fwhm(double newVal) override;
    HRESULT get_GaussPct(double* pVal) override;
    HRESULT put_GaussPct(double newVal) override;
    HRESULT get_Height(double* pVal) override;
    HRESULT put_Height(double newVal) override;
    HRESULT get_ID(LONG* pVal) override;
    HRESULT put_ID(LONG newVal) override;
    HRESULT get_IsFitted(VARIANT_BOOL* pVal) override;
    HRESULT put_IsFitted(VARIANT_BOOL newVal) override;
    HRESULT get_Parent(ICompositionGroup** pVal) override;
    HRESULT get_PeakGroupID(LONG* pVal) override;
    HRESULT put_PeakGroupID(LONG newVal) override;
    HRESULT get_Properties(IPropertyList** pVal) override;
    HRESULT ReadRS(IUnknown* Value, LONG* RecID) override;
    HRESULT get_SensitivityFactor(double* pVal) override;
    HRESULT put_SensitivityFactor(double newVal) override;
    HRESULT get_SpreadsheetID(LONG* pVal) override;
    HRESULT put_SpreadsheetID(LONG newVal) override;
    HRESULT get_SpreadsheetRow(LONG* pVal) override;
    HRESULT put_SpreadsheetRow(LONG newVal) override;
    HRESULT get_SrcEnergy(double* pVal) override;
    HRESULT put_SrcEnergy(double newVal) override;
    HRESULT WriteRS(IUnknown* Value, LONG* RecID) override;
    HRESULT get_SensFactorExp(double* pVal) override;
    HRESULT put_SensFactorExp(double newVal) override;
    HRESULT get_Tag(VARIANT* pVal) override;
    HRESULT put_Tag(VARIANT newVal) override;
    HRESULT get_Visible(VARIANT_BOOL* pVal) override;
    HRESULT put_Visible(VARIANT_BOOL newVal) override;
    HRESULT get_ObjectRef(IDispatch** pVal) override;
    HRESULT put_ObjectRef(IDispatch* newVal) override;
    HRESULT get_IsIncluded(VARIANT_BOOL* pVal) override;
    HRESULT put_IsIncluded(VARIANT_BOOL newVal) override;

    // Server-internal operations.

    // Sets a new peak up: a fresh ID, the shape values, the fitted flag, SrcEnergy = the
    // reference energy, spreadsheet position 0 and SensFactorExp; an unfitted peak takes the
    // group's Area and drops its envelope, a fitted one keeps its Area.
    void InitPeak(double Be, double Fwhm, double Height, double GaussPct, double AsymmPct,
                  bool fitted, double SensFactorExp, ICompositionGroup* group);

    // The stored envelope (fitted counts over the group's interval, element 0 at HighBEIndex).
    const std::vector<LONG>& envelope() const { return m_EnvelopeArray; }
    void setEnvelope(std::vector<LONG> envelope) { m_EnvelopeArray = std::move(envelope); }

    bool isFitted() const { return m_IsFitted; }
    double be() const { return m_Be; }
    double fwhm() const { return m_Fwhm; }
    TPeakFitConstraintCollectionImpl* constraints() const { return m_Constraints.get(); }

private:
    LONG m_ID;
    com::Bstr m_DisplayName;
    com::Bstr m_ChemicalID;
    // Given by InitPeak or a put before use; zero until then.
    double m_SensitivityFactor = 0;
    double m_Be = 0;
    double m_Fwhm = 0;
    double m_Height = 0;
    double m_Area = 0;
    double m_GaussPct = 0;
    double m_AsymmPct = 0;
    double m_SrcEnergy = 0;
    double m_SensFactorExp = 0.7;
    std::vector<LONG> m_EnvelopeArray; // its size is the envelope length
    LONG m_SpreadsheetRow = 0;
    LONG m_SpreadsheetID = 0;
    bool m_IsFitted = false;
    LONG m_PeakGroupID = 0;
    com::Variant m_Tag;
    VARIANT_BOOL m_Visible = VARIANT_TRUE; // kept exactly as put
    VARIANT_BOOL m_IsIncluded = VARIANT_FALSE;
    MemberChild<TPropertyListImpl> m_PropList;
    MemberChild<TAnnotationCollectionImpl> m_Annotations;
    MemberChild<TPeakFitConstraintCollectionImpl> m_Constraints;
    com::ComPtr<IDispatch> m_ObjectRef;
};

// The implementation behind an interface pointer when it is one of this server's peaks, else null.
TPeakImpl* peakImplOf(IUnknown* p);

// A new free peak as a client gets it from the class factory (count 1 held by `out`).
HRESULT CreatePeak(IPeak** out);

} // namespace mirl
