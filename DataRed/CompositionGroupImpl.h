// A composition group: one region of a spectrum quantified as a unit, given by three channels
// (HighBEIndex <= MidBEIndex <= LowBEIndex), with its background, net area, main peak, its peaks
// and, after a fit, the composite curve and fit statistics. A spectrum owns its groups through its
// CompositionGroups collection; the group owns a property list and a restricted peak list.
#pragma once

#include "DataRed/OwnedObject.h"
#include "DataRed/PeakListImpl.h"
#include "DataRed/PropertyListImpl.h"
#include "DataRed/interfaces/MirlReduce.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Variant.h"

#include <optional>
#include <span>
#include <vector>

namespace mirl {

class TPeakImpl;
class TSpectrumDatasetImpl;

// Moments of net counts y over the energies x0 + i * dx, using only the positive counts.
struct Moments {
    double mean = 0;
    double sigma = 0;
    double height = 0; // y at the mean's offset
};
// Refuses (empty) when y is empty. No positive counts: sigma 9999, mean x0 + n * dx / 2,
// height 0.
std::optional<Moments> CalculateMoments(std::span<const LONG> y, double x0, double dx);

// The largest value and its offset; the first of equal maxima wins; an empty or all-negative
// span gives value 0 at offset 0.
struct CountMaximum {
    LONG value = 0;
    LONG offset = 0;
};
CountMaximum FindCountMaximum(std::span<const LONG> values);

// What Initialize reads of the spectrum it analyses.
struct GroupSpectrum {
    std::span<const LONG> counts; // Npts counts, channel 0 at the highest binding energy
    double LowBe = 0;
    double DBe = 1;
    LONG Resolution = 0;
};

class TCompositionGroupImpl : public TOwnedObjectImpl<ICompositionGroup, COCLASS_CompositionGroup>,
                              public com::DispatchImpl<ICompositionGroup>,
                              public com::SupportErrorInfoImpl<ICompositionGroup> {
public:
    using Interfaces = com::InterfaceList<ICompositionGroup, ISupportErrorInfo>;
    static constexpr const char* className = "TCompositionGroupImpl";

    TCompositionGroupImpl();
    ~TCompositionGroupImpl();
    TCompositionGroupImpl(const TCompositionGroupImpl&) = delete;
    TCompositionGroupImpl& operator=(const TCompositionGroupImpl&) = delete;

    HRESULT FinalConstruct();
    void FinalRelease();

    // ICompositionGroup
    HRESULT get_ID(LONG* pVal) override;
    HRESULT put_ID(LONG newVal) override;
    HRESULT get_Area(double* pVal) override;
    HRESULT put_Area(double newVal) override;
    HRESULT get_BackgroundDataType(EnumDataTypes* pVal) override;
    HRESULT put_BackgroundDataType(EnumDataTypes newVal) override;
    HRESULT get_BackgroundType(EnumBackgroundType* pVal) override;
    HRESULT put_BackgroundType(EnumBackgroundType newVal) override;
    HRESULT get_BackgroundXValues(VARIANT* pVal) override;
    HRESULT put_BackgroundXValues(VARIANT newVal) override;
    HRESULT get_BackgroundYValues(VARIANT* pVal) override;
    HRESULT put_BackgroundYValues(VARIANT newVal) override;
    HRESULT get_Chisquare(double* pVal) override;
    HRESULT put_Chisquare(double newVal) override;
    HRESULT get_CompositeArray(VARIANT* pVal) override;
    HRESULT put_CompositeArray(VARIANT newVal) override;
    HRESULT get_CompositeDataType(EnumDataTypes* pVal) override;
    HRESULT put_CompositeDataType(EnumDataTypes newVal) override;
    HRESULT get_HighBEIndex(LONG* pVal) override;
    HRESULT put_HighBEIndex(LONG newVal) override;
    HRESULT get_LowBEIndex(LONG* pVal) override;
    HRESULT put_LowBEIndex(LONG newVal) override;
    HRESULT get_MidBEIndex(LONG* pVal) override;
    HRESULT put_MidBEIndex(LONG newVal) override;
    HRESULT get_MultFlag(VARIANT_BOOL* pVal) override;
    HRESULT put_MultFlag(VARIANT_BOOL newVal) override;
    HRESULT get_NumIterations(LONG* pVal) override;
    HRESULT put_NumIterations(LONG newVal) override;
    HRESULT get_Parent(ISpectrumDataset** pVal) override;
    HRESULT get_Peaks(IPeakList** pVal) override;
    HRESULT get_Properties(IPropertyList** pVal) override;
    HRESULT ReadRS(IUnknown* Value, LONG* RecID) override;
    HRESULT get_Tag(VARIANT* pVal) override;
    HRESULT put_Tag(VARIANT newVal) override;
    HRESULT get_WasFitted(VARIANT_BOOL* pVal) override;
    HRESULT put_WasFitted(VARIANT_BOOL newVal) override;
    HRESULT WriteRS(IUnknown* Value, LONG* RecID) override;
    HRESULT get_Npts(LONG* pVal) override;
    HRESULT get_Visible(VARIANT_BOOL* pVal) override;
    HRESULT put_Visible(VARIANT_BOOL newVal) override;
    HRESULT get_ObjectRef(IDispatch** pVal) override;
    HRESULT put_ObjectRef(IDispatch* newVal) override;
    HRESULT get_Maximum(LONG* pVal) override;
    HRESULT put_Maximum(LONG newVal) override;
    HRESULT get_MaxOffset(LONG* pVal) override;
    HRESULT put_MaxOffset(LONG newVal) override;
    HRESULT get_NumEndPtsAveraged(LONG* pVal) override;
    HRESULT put_NumEndPtsAveraged(LONG newVal) override;

    // Server-internal operations.

    // Sets a new group up from a region of a spectrum's counts: background, net area and main
    // peak. E_INVALIDARG, changing nothing, for a region outside the counts or out of order, a
    // negative number of end points or an unknown background type; fails with
    // "TCompositionGroupImpl::Initialize: Invalid area interval" when no main peak can be found.
    HRESULT Initialize(const GroupSpectrum& spectrum, LONG LowBEIndex, LONG MidBEIndex,
                       LONG HighBEIndex, LONG NumEndPointsToAverage,
                       EnumBackgroundType BackgroundType, bool MultFlag);
    // Binds a group that holds its indexes to a spectrum: point count, end values, start energy,
    // step, Maximum and MaxOffset from the spectrum's counts. Throws Exception when the region
    // does not lie within the spectrum's counts.
    void AttachToSpectrum(const TSpectrumDatasetImpl& spectrum);
    // Whether the group's region lies within npts channels in order.
    bool RegionFits(LONG npts) const;

    // Appends a peak to the list without touching its owner; the caller attaches it.
    HRESULT InternalAddPeak(IPeak* peak);
    // Appends a free peak of this server and makes the group its owner, taking over the
    // references its holders have (what an importer or a fit driver does with a new peak).
    // E_INVALIDARG for another implementation, a peak with an owner or one already in the list.
    HRESULT AttachPeak(IPeak* peak);
    // Takes one of this group's peaks out (references handed back, owner cleared, entries
    // removed). E_INVALIDARG for an object that is not one of this server's peaks.
    HRESULT InternalRemovePeak(IPeak* peak);
    // The restricted peak list's Add: copies the peak's Be and Fwhm, then accepts it as a child
    // with the given reference count.
    void AcceptPeak(TPeakImpl* peak, LONG refCount);
    // The restricted peak list's Remove: detaches the peak.
    void DetachPeak(TPeakImpl* peak, LONG refCount);

    // Replaces the background and/or composite array (each when given) by count elements; the
    // point count becomes count and the background counts as loaded. Used by the fit drivers.
    void SetArrays(const LONG* background, const LONG* composite, LONG count);

    // The main peak of an area group; fail with "TCompositionGroupImpl: use individual peaks for
    // fitted region" while the group is fitted.
    HRESULT GetAreaPeakBe(double* be) const;
    HRESULT GetAreaPeakFwhm(double* fwhm) const;

    // Direct reads for the rest of the server.
    LONG lowBEIndex() const { return m_LowBEIndex; }
    LONG midBEIndex() const { return m_MidBEIndex; }
    LONG highBEIndex() const { return m_HighBEIndex; }
    LONG numEndPtsAveraged() const { return m_NumEndPtsAveraged; }
    EnumBackgroundType backgroundType() const { return m_BackgroundType; }
    bool multFlag() const { return m_MultFlag; }
    bool wasFitted() const { return m_WasFitted; }
    LONG npts() const { return m_npts; }
    double area() const { return m_Area; }
    double startEnergy() const { return m_startEnergy; }
    double step() const { return m_step; }
    const std::vector<LONG>& backgroundArray() const { return m_background_array; }
    const std::vector<LONG>& compositeArray() const { return m_composite_array; }
    TPeakListImpl* peakList() const { return m_PeakList.get(); }
    // The owning spectrum's implementation, or null for a free group.
    TSpectrumDatasetImpl* spectrum() const;
    // The owning spectrum's counts from HighBEIndex to LowBEIndex. Throws Exception for a free
    // group or a region outside the spectrum.
    std::vector<LONG> regionCounts() const;

private:
    void setEndValues(double low, double mid, double high);
    bool takeSearchResult(const GroupSpectrum& spectrum);
    HRESULT takeMoments(const GroupSpectrum& spectrum, std::span<const LONG> net);
    static HRESULT arrayOut(const std::vector<LONG>& array, VARIANT* out);

    double m_Area = 0.0;
    EnumBackgroundType m_BackgroundType = BckNone;
    LONG m_LowBEIndex = 0;
    LONG m_MidBEIndex = 0;
    LONG m_HighBEIndex = 0;
    com::Variant m_Tag;
    double m_peakBe = 0;
    double m_peakFwhm = 0;
    LONG m_ID;
    std::vector<LONG> m_background_array; // element 0 at HighBEIndex; empty: none
    std::vector<LONG> m_composite_array;  // element 0 at HighBEIndex; empty: none
    LONG m_NumEndPtsAveraged = 0;
    double m_endLow = 0;  // background anchor at LowBEIndex
    double m_endMid = 0;  // at MidBEIndex
    double m_endHigh = 0; // at HighBEIndex
    bool m_backgroundLoaded = false;
    bool m_MultFlag = false;
    LONG m_npts = 0;          // LowBEIndex - HighBEIndex + 1; length of both arrays
    double m_startEnergy = 0; // binding energy of HighBEIndex
    double m_step = 0;        // the spectrum's DBe
    LONG m_Maximum = 0;
    LONG m_MaxOffset = 0;
    double m_Chisquare = 0.0;
    LONG m_NumIterations = 0;
    bool m_WasFitted = false;
    VARIANT_BOOL m_Visible = VARIANT_TRUE; // kept exactly as put
    MemberChild<TPropertyListImpl> m_PropList;
    MemberChild<TPeakListImpl> m_PeakList;
    com::ComPtr<IDispatch> m_ObjectRef;
};

// The implementation behind an interface pointer when it is one of this server's groups, else null.
TCompositionGroupImpl* groupImplOf(IUnknown* p);

// A new free group as a client gets it from the class factory.
HRESULT CreateCompositionGroup(ICompositionGroup** out);

} // namespace mirl
