// A spectrum dataset: one photoelectron spectrum of the reduction server, counts on an equally
// spaced binding-energy scale with the acquisition properties that travel with it, its display
// transform and its child objects. Every client of the suite reads and writes spectra through
// ISpectrumDataset and ISpectrumDataset2; the reduction engine creates and binds them.
#pragma once

#include "DataRed/AnnotationCollectionImpl.h"
#include "DataRed/OwnedObject.h"
#include "DataRed/PropertyListImpl.h"
#include "DataRed/interfaces/MirlReduce.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Variant.h"

#include <string>
#include <vector>

namespace mirl {

class TCompositionGroupCollectionImpl;
class TCompositionGroupImpl;

// What orders the spectra of a document: the Recipe text code unit by code unit (an empty text
// first), then the earlier EndTime. A missing EndTime value (not a number) sorts last.
struct SpectrumSortKey {
    std::u16string recipe;
    double endTime = 0.0;
};
bool sortsBefore(const SpectrumSortKey& a, const SpectrumSortKey& b);

inline constexpr const char* SpectrumLockedMessage =
    "SpectrumDataset is locked. Write access denied.";

class TSpectrumDatasetImpl : public TOwnedObjectImpl<ISpectrumDataset, COCLASS_SpectrumDataset>,
                             public com::DispatchImpl<ISpectrumDataset2>,
                             public com::SupportErrorInfoImpl<ISpectrumDataset> {
public:
    // ISpectrumDataset2 extends ISpectrumDataset: one dispatch interface serves both.
    using Interfaces = com::InterfaceList<ISpectrumDataset2, ISupportErrorInfo>;
    static constexpr const char* className = "TSpectrumDatasetImpl";

    TSpectrumDatasetImpl();
    ~TSpectrumDatasetImpl();

    HRESULT FinalConstruct();
    void FinalRelease();

    // ISpectrumDataset
    HRESULT Add(ISpectrumDataset* Addend, ISpectrumDataset** Value) override;
    HRESULT AddAreaPeak(LONG LowBEIndex, LONG MidBEIndex, LONG HighBEIndex,
                        LONG NumEndPointsToAverage, EnumBackgroundType BackgroundType,
                        VARIANT_BOOL MultFlag, IPeak** Value) override;
    HRESULT get_Annotations(IAnnotationCollection** pVal) override;
    HRESULT BckgSubtract(LONG Constant, ISpectrumDataset** Value) override;
    HRESULT get_CenterBE(double* pVal) override;
    HRESULT put_CenterBE(double newVal) override;
    HRESULT Clone(ISpectrumDataset** Value) override;
    HRESULT get_Comment(BSTR* pVal) override;
    HRESULT put_Comment(BSTR newVal) override;
    HRESULT get_CompositionGroups(ICompositionGroupCollection** pVal) override;
    HRESULT get_Data(VARIANT* pVal) override;
    HRESULT put_Data(VARIANT newVal) override;
    HRESULT get_DataType(EnumDataTypes* pVal) override;
    HRESULT put_DataType(EnumDataTypes newVal) override;
    HRESULT get_DBe(double* pVal) override;
    HRESULT put_DBe(double newVal) override;
    HRESULT Differentiate(ISpectrumDataset** Value) override;
    HRESULT get_Dither(VARIANT_BOOL* pVal) override;
    HRESULT put_Dither(VARIANT_BOOL newVal) override;
    HRESULT get_DwellMs(LONG* pVal) override;
    HRESULT put_DwellMs(LONG newVal) override;
    HRESULT EditPeakFit(LONG LowBEIndex, LONG MidBEIndex, LONG HighBEIndex,
                        LONG NumEndPointsToAverage, EnumBackgroundType BackgroundType,
                        VARIANT_BOOL MultFlag, LONG DisplayLowbeIndex, LONG DisplayHighbeIndex,
                        LONG DisplayLowCounts, LONG DisplayHighCounts,
                        ICompositionGroup** Value) override;
    HRESULT get_EndTime(DATE* pVal) override;
    HRESULT put_EndTime(DATE newVal) override;
    HRESULT get_ExperimentName(BSTR* pVal) override;
    HRESULT put_ExperimentName(BSTR newVal) override;
    HRESULT get_GroupID(LONG* pVal) override;
    HRESULT put_GroupID(LONG newVal) override;
    HRESULT get_History(BSTR* pVal) override;
    HRESULT put_History(BSTR newVal) override;
    HRESULT get_Hlin(VARIANT_BOOL* pVal) override;
    HRESULT put_Hlin(VARIANT_BOOL newVal) override;
    HRESULT get_ID(LONG* pVal) override;
    HRESULT put_ID(LONG newVal) override;
    HRESULT Integrate(ISpectrumDataset** Value) override;
    HRESULT get_IsTemp(VARIANT_BOOL* pVal) override;
    HRESULT put_IsTemp(VARIANT_BOOL newVal) override;
    HRESULT get_LowBe(double* pVal) override;
    HRESULT put_LowBe(double newVal) override;
    HRESULT get_Method(BSTR* pVal) override;
    HRESULT put_Method(BSTR newVal) override;
    HRESULT get_Name(BSTR* pVal) override;
    HRESULT put_Name(BSTR newVal) override;
    HRESULT get_Npts(LONG* pVal) override;
    HRESULT put_Npts(LONG newVal) override;
    HRESULT get_NScans(LONG* pVal) override;
    HRESULT put_NScans(LONG newVal) override;
    HRESULT get_Parent(IEDoc** pVal) override;
    HRESULT PerformPeakFit(LONG LowBEIndex, LONG MidBEIndex, LONG HighBEIndex,
                           LONG NumEndPointsToAverage, EnumBackgroundType BackgroundType,
                           VARIANT_BOOL MultFlag, LONG DisplayLowbeIndex, LONG DisplayHighbeIndex,
                           LONG DisplayLowCounts, LONG DisplayHighCounts,
                           ICompositionGroup** Value) override;
    HRESULT get_ProjectName(BSTR* pVal) override;
    HRESULT put_ProjectName(BSTR newVal) override;
    HRESULT get_Properties(IPropertyList** pVal) override;
    HRESULT ReadRS(IUnknown* RSIn, LONG* ID) override;
    HRESULT RemovePeak(IPeak* Value) override;
    HRESULT get_Resolution(LONG* pVal) override;
    HRESULT put_Resolution(LONG newVal) override;
    HRESULT Scale(double Factor, ISpectrumDataset** Value) override;
    HRESULT get_ScriptLineNumber(LONG* pVal) override;
    HRESULT put_ScriptLineNumber(LONG newVal) override;
    HRESULT get_Sig(VARIANT_BOOL* pVal) override;
    HRESULT put_Sig(VARIANT_BOOL newVal) override;
    HRESULT Smooth(EnumSmoothType Type, LONG NumPoints, ISpectrumDataset** Value) override;
    HRESULT get_SpotSize(LONG* pVal) override;
    HRESULT put_SpotSize(LONG newVal) override;
    HRESULT get_StartTime(DATE* pVal) override;
    HRESULT put_StartTime(DATE newVal) override;
    HRESULT Subtract(ISpectrumDataset* Subtrahend, ISpectrumDataset** Value) override;
    HRESULT get_Tag(VARIANT* pVal) override;
    HRESULT put_Tag(VARIANT newVal) override;
    HRESULT get_Template(BSTR* pVal) override;
    HRESULT put_Template(BSTR newVal) override;
    HRESULT get_WindowWidth(double* pVal) override;
    HRESULT put_WindowWidth(double newVal) override;
    HRESULT WriteRS(IUnknown* Value, LONG* RecID) override;
    HRESULT get_Xray(LONG* pVal) override;
    HRESULT put_Xray(LONG newVal) override;
    HRESULT CalculateBackground(LONG LowBEIndex, LONG MidBEIndex, LONG HighBEIndex,
                                LONG NumEndPointsToAverage, EnumBackgroundType BackgroundType,
                                VARIANT* Value) override;
    HRESULT get_IsScanned(VARIANT_BOOL* pVal) override;
    HRESULT put_IsScanned(VARIANT_BOOL newVal) override;
    HRESULT get_FGeV(double* pVal) override;
    HRESULT put_FGeV(double newVal) override;
    HRESULT get_BEShift(double* pVal) override;
    HRESULT put_BEShift(double newVal) override;
    HRESULT get_DPoint(LONG Index, LONG* pVal) override;
    HRESULT put_DPoint(LONG Index, LONG newVal) override;
    HRESULT BEofIndex(LONG Index, double* BindingEnergy) override;
    HRESULT IndexofBE(double BindingEnergy, LONG* Index) override;
    HRESULT get_Visible(VARIANT_BOOL* pVal) override;
    HRESULT put_Visible(VARIANT_BOOL newVal) override;
    HRESULT get_ObjectRef(IDispatch** pVal) override;
    HRESULT put_ObjectRef(IDispatch* newVal) override;
    HRESULT get_DetWidth(double* pVal) override;
    HRESULT put_DetWidth(double newVal) override;
    HRESULT get_XShift(double* pVal) override;
    HRESULT put_XShift(double newVal) override;
    HRESULT get_YOffset(double* pVal) override;
    HRESULT put_YOffset(double newVal) override;
    HRESULT get_YScale(double* pVal) override;
    HRESULT put_YScale(double newVal) override;
    HRESULT TBEofIndex(LONG Index, double* Value) override;
    HRESULT get_TDPoint(LONG Index, LONG* pVal) override;
    HRESULT ResampleSpectrum(double NewLBe, double NewDBe, VARIANT_BOOL RespectXShift,
                             ISpectrumDataset** Value) override;
    HRESULT TIndexofBE(double Be, LONG* Value) override;
    HRESULT AlignSpectrum(double BeToMatch1, double BeToMatch2,
                          ISpectrumDataset** SpectrumToChange) override;
    HRESULT SearchForPeaks(LONG LowBeOffset, LONG HighBeOffset, VARIANT_BOOL FindMultiplets,
                           IPeakDescriptorCollection** Value) override;
    HRESULT PeakFitFromDescriptors(IPeakDescriptorCollection* PeakDescriptors,
                                   ICompositionGroup** Value) override;
    HRESULT get_SensFactorExp(double* pVal) override;
    HRESULT put_SensFactorExp(double newVal) override;
    HRESULT get_Recipe(BSTR* pVal) override;
    HRESULT put_Recipe(BSTR newVal) override;
    HRESULT get_SFunction(BSTR* pVal) override;
    HRESULT put_SFunction(BSTR newVal) override;
    HRESULT get_SOperator(BSTR* pVal) override;
    HRESULT put_SOperator(BSTR newVal) override;
    HRESULT get_XRayType(BSTR* pVal) override;
    HRESULT put_XRayType(BSTR newVal) override;
    HRESULT get_Region(BSTR* pVal) override;
    HRESULT put_Region(BSTR newVal) override;
    HRESULT get_Cycle(LONG* pVal) override;
    HRESULT put_Cycle(LONG newVal) override;
    HRESULT get_Locked(VARIANT_BOOL* pVal) override;
    HRESULT put_Locked(VARIANT_BOOL newVal) override;
    HRESULT get_Counts(double Be, double* pVal) override;
    HRESULT get_DStatus(VARIANT_BOOL* pVal) override;
    HRESULT put_DStatus(VARIANT_BOOL newVal) override;
    HRESULT get_DRow(LONG* pVal) override;
    HRESULT put_DRow(LONG newVal) override;
    HRESULT SBEofIndex(LONG Index, double* Value) override;
    HRESULT SIndexofBE(double Be, LONG* Value) override;

    // ISpectrumDataset2
    HRESULT PeakFitNonInteractive(LONG LowBEIndex, LONG MidBEIndex, LONG HighBEIndex,
                                  LONG NumEndPointsToAverage, EnumBackgroundType BackgroundType,
                                  VARIANT_BOOL MultFlag, ICompositionGroup** Value) override;
    HRESULT SubtractSatellites(IXRaySatelliteGroup* Satellites) override;
    HRESULT get_SatelliteSubtracted(VARIANT_BOOL* pVal) override;
    HRESULT put_SatelliteSubtracted(VARIANT_BOOL newVal) override;
    HRESULT get_SpotType(LONG* pVal) override;
    HRESULT put_SpotType(LONG newVal) override;

    // Server-internal operations.

    // Fills a freshly created dataset from raw values: Npts > 0, DBe > 0 and a one-dimensional
    // array of exactly Npts (at least 2) 32-bit integers, copied. Failures are reported as the
    // dataset's error information (DISP_E_EXCEPTION).
    HRESULT BindToData(double LowBe, double DBe, LONG Npts, LONG NScans, LONG DwellMs,
                       LONG Resolution, SAFEARRAY* Data, BSTR History);
    // Whether this dataset comes before `other` when a document sorts its spectra.
    bool SortsBefore(const TSpectrumDatasetImpl& other) const;
    SpectrumSortKey sortKey() const;

    LONG GetNpts() const { return m_Npts; }
    double GetLowBe() const { return m_LowBe; }
    double GetDBe() const { return m_DBe; }
    const std::vector<LONG>& counts() const { return m_counts; }
    // The count at a shifted (RespectXShift false) or transformed energy; throws Exception
    // "CountsAtBe: range error" outside the spectrum.
    double CountsAtBe(double Be, bool RespectXShift) const;

    // A new composition group over a region of this spectrum, analysed by its Initialize,
    // appended to the spectrum's groups and owned by the spectrum; returned in Value, which must
    // be present and empty (else E_INVALIDARG). A failure leaves no group behind.
    HRESULT CreateAreaGroup(LONG LowBEIndex, LONG MidBEIndex, LONG HighBEIndex,
                            LONG NumEndPointsToAverage, EnumBackgroundType BackgroundType,
                            VARIANT_BOOL MultFlag, ICompositionGroup** Value);
    // The collection's Add: accepts the group as a child and binds it to this spectrum's counts.
    void AcceptCompositionGroup(TCompositionGroupImpl* group);
    LONG GetResolution() const { return m_Resolution; }
    TCompositionGroupCollectionImpl* compositionGroups() const;

private:
    // put of a property that Locked guards.
    template <typename T> HRESULT putUnlocked(T& field, const T& value);
    HRESULT putTextUnlocked(com::Bstr& field, BSTR value);
    HRESULT putFlagUnlocked(bool& field, VARIANT_BOOL value);
    // The sum (isAdd) or difference of this spectrum and `second` over their common range.
    HRESULT AddOrSubtract(ISpectrumDataset* second, bool isAdd, ISpectrumDataset** Value);
    // Copies every property that Clone carries over into `copy`.
    void copyPropertiesTo(ISpectrumDataset* copy) const;
    // A new spectrum on this one's mesh with the given History and counts, other properties at
    // their initial values; impl receives its implementation.
    using CountsStack = std::vector<std::vector<double>> TSpectrumDatasetImpl::*;
    HRESULT calculusStep(ISpectrumDataset** Value, const char* tooShortMessage,
                         const char16_t* historyName, CountsStack undoStack, CountsStack ownStack,
                         std::vector<LONG> (*compute)(const std::vector<LONG>&));
    HRESULT createOnMesh(const std::u16string& history, const std::vector<LONG>& counts,
                         com::ComPtr<ISpectrumDataset>& created, TSpectrumDatasetImpl*& impl);

    // Acquisition and bookkeeping flags.
    bool m_Dither = false;
    bool m_Hlin = false;
    bool m_IsTemp = true; // a new spectrum is temporary until a client clears it
    bool m_Sig = false;
    bool m_IsScanned = false;
    DATE m_EndTime;
    DATE m_StartTime;
    double m_LowBe = 0.0;    // eV of the last channel (the lowest binding energy)
    double m_CenterBE = 0.0; // eV; kept for clients, not read by the server
    double m_DBe = 1.0;      // eV per channel, always positive
    LONG m_Npts = 2;
    LONG m_NScans = 0;
    LONG m_DwellMs = 0;
    LONG m_ScriptLineNumber = 0;
    LONG m_SpotSize = 0;
    LONG m_Xray = 0;
    com::Bstr m_Method;
    com::Bstr m_ExperimentName;
    com::Bstr m_History;
    com::Bstr m_Comment;
    com::Bstr m_Name;
    com::Bstr m_ProjectName;
    com::Bstr m_Template;
    com::Bstr m_Recipe;
    com::Bstr m_Region;
    com::Bstr m_SFunction;
    com::Bstr m_SOperator;
    com::Bstr m_XRayType;
    LONG m_Cycle = 1;
    com::Variant m_Tag;
    std::vector<LONG> m_counts{0, 0}; // Npts counts; index 0 is the highest binding energy
    // The counts each integral or derivative step was made from, the latest last; Clone and
    // every other operation start empty, so Differentiate undoes Integrate exactly and back.
    std::vector<std::vector<double>> m_PreIntegralStack;
    std::vector<std::vector<double>> m_PreDerivativeStack;
    LONG m_ID;
    LONG m_GroupID = 0;
    LONG m_Resolution = 0; // analyser resolution 1 to 5; 0 unknown
    LONG m_DRow = 0;
    double m_FGeV = 0.0;
    double m_BEShift = 0.0; // eV added to every binding energy of the shifted scales
    double m_DetWidth = 0.0;
    VARIANT_BOOL m_Visible = VARIANT_TRUE; // kept exactly as put
    double m_XShift = 0.0;
    double m_YOffset = 0.0;
    double m_YScale = 1.0;
    double m_SensFactorExp = 0.7;
    bool m_Locked = false;
    bool m_DStatus = false;
    bool m_SatelliteSubtracted = false;
    LONG m_SpotType = 0; // 0: not a monochromated configuration; 1 to 5: spot or line profiles
    MemberChild<TPropertyListImpl> m_PropList;
    MemberChild<TCompositionGroupCollectionImpl> m_CGCollection;
    MemberChild<TAnnotationCollectionImpl> m_Annotations;
    com::ComPtr<IDispatch> m_ObjectRef;
};

} // namespace mirl
