/*
 * Holds one measured spectrum, as integer counts on an even energy mesh plus its descriptive
 * properties, and derives new spectra, backgrounds, peaks and composition groups from it. Channel
 * 0 has the highest energy and the last channel sits at LowBe. The raw scale is moved by BEShift
 * in the S methods and by BEShift and XShift in the T methods. Most derived spectra start as a
 * Clone whose counts and history are then replaced. A lock makes the measured data and its
 * descriptive properties read-only, and guarded keeps exceptions from reaching COM callers.
 */
#include "DataRed/SpectrumDatasetImpl.h"

#include "DataRed/CompositionGroupCollectionImpl.h"
#include "DataRed/CompositionGroupImpl.h"
#include "DataRed/DaoArrays.h"
#include "DataRed/FitInterface.h"
#include "DataRed/InteractiveFit.h"
#include "DataRed/MemberHelpers.h"
#include "DataRed/PeakDescriptorCollectionImpl.h"
#include "DataRed/PeakImpl.h"
#include "DataRed/PeakSearchParamsImpl.h"
#include "DataRed/ReferenceEnergy.h"
#include "DataRed/XRaySatelliteGroupImpl.h"
#include "DataRed/numeric/Background.h"
#include "DataRed/numeric/EnergyScale.h"
#include "DataRed/numeric/PeakSearch.h"
#include "DataRed/numeric/SatelliteSubtraction.h"
#include "DataRed/numeric/Smoothing.h"
#include "DataRed/numeric/SpectrumArithmetic.h"
#include "common/DebugTrace.h"
#include "common/Exception.h"
#include "common/HrCheck.h"
#include "common/Rounding.h"
#include "platform/com/Activation.h"
#include "platform/com/Error.h"
#include "platform/com/SafeArray.h"
#include "platform/com/VariantArrays.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace mirl {

namespace {

LONG s_datasetCounter = 0; // process-wide: the first dataset gets 1

constexpr const char* InvalidBindMessage = "BindToData: Invalid arguments";

// A channel index of an energy; E_INVALIDARG for an energy that has none (not a number, or so far
// off the scale that its channel has no 32-bit index).
HRESULT getIndex(LONG* out, std::optional<int32_t> index) {
    // Passing the missing index on as a failure leaves the caller's LONG untouched, so no made-up
    // channel number can be mistaken for a real one.
    if (!index)
        return E_INVALIDARG;
    return getValue(out, LONG(*index));
}

// A child handed out through a result slot that must be present and empty.
template <typename I, typename T> HRESULT getChildIfAny(const MemberChild<T>& child, I** out) {
    // A filled slot is refused rather than overwritten, because overwriting it would lose the
    // reference it holds.
    if (!out || *out)
        return E_INVALIDARG;
    // A child that was not created is no error: the caller gets S_OK and the slot stays null, so
    // the pointer has to be tested as well as the result.
    if (!child.get())
        return S_OK;
    return child.copyTo(out);
}

// The raw scale, without BEShift and XShift. Callers working with shifted energies must take the
// shift off before asking for an index and add it after asking for an energy.
EnergyScale scaleOf(const TSpectrumDatasetImpl& dataset) {
    return {dataset.GetLowBe(), dataset.GetDBe(), dataset.GetNpts()};
}

// The shortest decimal text that reads back as value.
std::string shortestText(double value) {
    // The shortest round-trip text of a double needs at most 24 characters, so the conversion fits
    // with room to spare. For example, 0.1 becomes "0.1" and not "0.100000".
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

// Copies character by character without decoding, which is right for the ASCII digits and signs of
// the numbers put into history texts, but not for general UTF-8.
std::u16string widen(const std::string& text) {
    return {text.begin(), text.end()};
}

std::u16string historyOf(ISpectrumDataset* dataset) {
    BSTR history = nullptr;
    // The getter hands over a BSTR that the caller must free; attach takes it over on the next
    // line, and the returned string is a separate copy.
    HRCHECK_THROW(dataset->get_History(&history));
    return std::u16string(com::Bstr::attach(history).view());
}

// Replaces the counts (and so Npts) of a dataset.
void putCounts(ISpectrumDataset* dataset, const std::vector<LONG>& counts) {
    // The array stays owned by this function. The VARIANT below only borrows it and is therefore
    // not cleared, since clearing it would free the array a second time.
    com::SafeArray array(VT_I4, 0, ULONG(counts.size()));
    com::SafeArrayData<LONG> data(array.get());
    for (std::size_t i = 0; i < counts.size(); ++i)
        data[i] = counts[i];
    VARIANT value;
    value.vt = VT_ARRAY | VT_I4;
    value.parray = array.get();
    // Goes through the property, so a locked target refuses the counts and the failure is thrown.
    // Callers therefore run inside guarded.
    HRCHECK_THROW(dataset->put_Data(value));
}

// What AddOrSubtract reads of its second operand.
struct Operand {
    double dBe = 1.0;
    LONG npts = 0;
    double low = 0.0; // transformed energy of the last channel
    // One step above the highest channel, so that the range is half open. With low 10, step 1 and
    // 3 channels the energies are 10, 11 and 12, and the upper end is 13.
    double upper() const { return low + npts * dBe; }
};
Operand readOperand(ISpectrumDataset* dataset) {
    Operand op;
    HRCHECK_THROW(dataset->get_DBe(&op.dBe));
    HRCHECK_THROW(dataset->get_Npts(&op.npts));
    // Needs the Npts just read, as the last channel has the lowest energy. An operand without
    // channels asks for index -1, which TBEofIndex refuses, so the operation ends here.
    HRCHECK_THROW(dataset->TBEofIndex(op.npts - 1, &op.low));
    return op;
}

constexpr const char* OverlapMessage =
    "TSpectrumDatasetImpl::Subtract: spectra must have an area of overlap";

} // namespace

// Orders by recipe, then by end time, with missing times (NaN) last within a recipe. NaN compares
// false with everything, so without the separate branch it would look equal to every time and
// break the strict weak ordering that sorting needs. Two missing times count as equal: neither
// sorts before the other.
bool sortsBefore(const SpectrumSortKey& a, const SpectrumSortKey& b) {
    if (a.recipe != b.recipe)
        return a.recipe < b.recipe;
    const bool aMissing = std::isnan(a.endTime);
    const bool bMissing = std::isnan(b.endTime);
    if (aMissing || bMissing)
        return !aMissing && bMissing;
    return a.endTime < b.endTime;
}

// Takes the next number from the process-wide counter. The number is only a starting value, since
// put_ID can replace it.
TSpectrumDatasetImpl::TSpectrumDatasetImpl() : m_ID(++s_datasetCounter) {
    common::debugTrace("TSpectrumDatasetImpl(), %x", common::traceAddress(this));
}

TSpectrumDatasetImpl::~TSpectrumDatasetImpl() {
    common::debugTrace("~TSpectrumDatasetImpl(), %x", common::traceAddress(this));
}

// Creates the three child objects with this dataset as their owner. The first failure is returned
// at once and later children are not created; getChildIfAny copes with a child that is absent.
HRESULT TSpectrumDatasetImpl::FinalConstruct() {
    if (const HRESULT hr = m_PropList.create(this, "m_PropList->m_dwRef==1 && this->m_dwRef==0");
        FAILED(hr))
        return hr;
    if (const HRESULT hr =
            m_CGCollection.create(this, "m_CGCollection->m_dwRef==1 && this->m_dwRef==0");
        FAILED(hr))
        return hr;
    return m_Annotations.create(this, "m_Annotations->m_dwRef==1 && this->m_dwRef==0");
}

// Gives up the dataset's own reference to each child. The texts state the expectation that this is
// the last one, with a reference count of 1.
void TSpectrumDatasetImpl::FinalRelease() {
    m_PropList.release("m_PropList->m_dwRef==1");
    m_CGCollection.release("m_CGCollection->m_dwRef==1");
    m_Annotations.release("m_Annotations->m_dwRef==1");
}

TCompositionGroupCollectionImpl* TSpectrumDatasetImpl::compositionGroups() const {
    return m_CGCollection.get();
}

// Builds a group over a region, enters it in the collection and returns it. Value must point to an
// empty slot and is written only after every step has succeeded, so a failing call leaves it null.
HRESULT TSpectrumDatasetImpl::CreateAreaGroup(LONG LowBEIndex, LONG MidBEIndex, LONG HighBEIndex,
                                              LONG NumEndPointsToAverage,
                                              EnumBackgroundType BackgroundType,
                                              VARIANT_BOOL MultFlag, ICompositionGroup** Value) {
    if (!Value || *Value)
        return E_INVALIDARG;
    CComOwnedObject<TCompositionGroupImpl>* group = nullptr;
    if (const HRESULT hr = CComOwnedObject<TCompositionGroupImpl>::CreateInstance(&group);
        FAILED(hr))
        return hr;
    // Holds the new group from here on, so that the early returns below release it instead of
    // leaking it.
    com::ComPtr<ICompositionGroup> held(group);
    // The group gets the raw counts and the raw scale. BEShift, XShift, YOffset and YScale play no
    // part in its analysis.
    const GroupSpectrum spectrum{m_counts, m_LowBe, m_DBe, m_Resolution};
    if (const HRESULT hr =
            group->Initialize(spectrum, LowBEIndex, MidBEIndex, HighBEIndex, NumEndPointsToAverage,
                              BackgroundType, MultFlag != VARIANT_FALSE);
        FAILED(hr))
        return hr;
    if (const HRESULT hr = m_CGCollection->AddGroup(held.get()); FAILED(hr))
        return hr;
    // The collection's entry is not counted on the spectrum; the caller's reference is.
    AcceptChild(this, group, group->m_dwRef);
    *Value = held.detach();
    return S_OK;
}

// Takes in a group that already exists: ownership is set up with the references it has at this
// moment, and then the group is linked to this spectrum. Unlike CreateAreaGroup, no entry is added
// to the collection here.
void TSpectrumDatasetImpl::AcceptCompositionGroup(TCompositionGroupImpl* group) {
    AcceptChild(this, group, group->m_dwRef);
    group->AttachToSpectrum(*this);
}

// The common path of the plain setters: the lock is tested first, so a locked dataset keeps its
// value. T is deduced from both arguments, so the field and the new value must have exactly the
// same type.
template <typename T> HRESULT TSpectrumDatasetImpl::putUnlocked(T& field, const T& value) {
    if (m_Locked)
        return error(SpectrumLockedMessage);
    return putValue(field, value);
}

// The text counterpart of putUnlocked. The copy runs inside guarded, so an exception while the
// text is stored becomes a failure result.
HRESULT TSpectrumDatasetImpl::putTextUnlocked(com::Bstr& field, BSTR value) {
    if (m_Locked)
        return error(SpectrumLockedMessage);
    return guarded([&] { return putText(field, value); });
}

// Turns a VARIANT_BOOL into a bool before storing it; any nonzero value counts as true, not only
// VARIANT_TRUE.
HRESULT TSpectrumDatasetImpl::putFlagUnlocked(bool& field, VARIANT_BOOL value) {
    return putUnlocked(field, value != VARIANT_FALSE);
}

// ---- ISpectrumDataset --------------------------------------------------------------------------

HRESULT TSpectrumDatasetImpl::Add(ISpectrumDataset* Addend, ISpectrumDataset** Value) {
    return AddOrSubtract(Addend, true, Value);
}

// Combines two spectra channel by channel where their energies overlap. This spectrum enters with
// raw counts at energies moved by BEShift only, the second operand as transformed by all its
// shifts, offset and scale. If the meshes differ, the second operand is resampled onto this one's
// mesh; this spectrum is never resampled. The result is a new dataset that covers the overlap
// alone.
HRESULT TSpectrumDatasetImpl::AddOrSubtract(ISpectrumDataset* second, bool isAdd,
                                            ISpectrumDataset** Value) {
    return guarded([&]() -> HRESULT {
        if (!Value)
            return E_POINTER;
        if (!second)
            return E_INVALIDARG;
        // A counted pointer, because the operand may be replaced by a resampled copy below; the
        // caller's own object is not altered.
        com::ComPtr<ISpectrumDataset> other(second);
        Operand op = readOperand(other.get());
        const double l1 = m_LowBe + m_BEShift;
        const double u1 = l1 + m_Npts * m_DBe;
        // The ranges are half open, so spectra that merely touch do not overlap. With u1 at 110.5,
        // an operand starting at 110.5 is refused.
        if (op.low >= u1 || l1 >= op.upper())
            return error(OverlapMessage);
        // The channels can be paired directly only if the steps are equal and the meshes are in
        // phase. Equal steps alone are not enough: meshes starting at 100.0 and 100.2 with step
        // 0.5 have no energy in common.
        if (!(m_DBe == op.dBe && SamePhase(l1, m_DBe, op.low))) {
            // The lowest energy on this spectrum's mesh that is not below the operand's range.
            // With l1 100, step 0.5 and op.low 101.2, the quotient 2.4 rounds up to 3 and newLow
            // is 101.5.
            const double newLow = l1 >= op.low ? l1 : l1 + std::ceil((op.low - l1) / m_DBe) * m_DBe;
            com::ComPtr<ISpectrumDataset> copy;
            // The copy has both energy shifts worked into its scale, but its counts are still raw
            // and it keeps YOffset and YScale. get_TDPoint below therefore applies these two
            // exactly once.
            HRCHECK_THROW(other->ResampleSpectrum(newLow, m_DBe, VARIANT_TRUE, copy.put()));
            other = copy;
            // The step, channel count and low energy now belong to the copy; the old values would
            // lead to wrong indices and a wrong overlap.
            op = readOperand(other.get());
        }
        const double lo = std::max(l1, op.low);
        // The width of the overlap in channels. From 101.5 up to an upper end of 105.0 with step
        // 0.5 this gives 7. It is a double and can come out slightly off a whole number.
        const double c = (std::min(u1, op.upper()) - lo) / m_DBe;
        LONG ix2 = 0;
        // The same energy is looked up on two scales: the operand's index comes from its fully
        // shifted scale, while this spectrum's index, further down, needs BEShift taken off first.
        HRCHECK_THROW(other->TIndexofBE(lo, &ix2));
        // Read through the interface in one pass, so the second operand need not be of this class.
        // All channels are fetched, and the walk then picks those in the overlap.
        std::vector<LONG> transformed(std::size_t(op.npts));
        for (LONG i = 0; i < op.npts; ++i)
            HRCHECK_THROW(other->get_TDPoint(i, &transformed[std::size_t(i)]));
        // Channels whose index rounding puts outside either operand are dropped.
        int64_t lowDropped = 0;
        // The walk pairs a start index in each spectrum with a channel count. lowDropped receives
        // the number of channels cut off at the low-energy end, which the low energy of the result
        // must take into account.
        const ChannelWalk walk =
            ClipWalk({IndexOfBe(scaleOf(*this), lo - m_BEShift), ix2, int64_t(std::trunc(c))},
                     m_Npts, op.npts, lowDropped);
        const auto result = CombineCounts(m_counts, transformed, walk, isAdd);
        // If the operand was resampled, its history already says so, and the result reads like
        // SumOf(A,ResampledSpectrumOf(B)).
        const com::Bstr history((isAdd ? u"SumOf(" : u"DifferenceOf(") +
                                std::u16string(m_History.view()) + u"," + historyOf(other.get()) +
                                u")");
        com::ComPtr<IDataReductionEngine> engine;
        if (const HRESULT hr =
                CoCreateInstance(CLSID_DataReductionEngine, nullptr, CLSCTX_INPROC_SERVER,
                                 IDataReductionEngine::uuid, engine.putVoid());
            FAILED(hr))
            return hr;
        com::SafeArray array(VT_I4, 0, ULONG(result.size()));
        com::SafeArrayData<LONG> data(array.get());
        for (std::size_t i = 0; i < result.size(); ++i)
            data[i] = result[i];
        SAFEARRAY* psa = array.get();
        // Each channel dropped at the low end raises the starting energy by one step: with lo
        // 101.5, step 0.5 and one dropped channel the result starts at 102.0. BEShift is already
        // contained in lo. The scan count, dwell time and resolution are given as 0, since they
        // are not carried over from either operand.
        return engine->CreateSpectrumDataset(lo + double(lowDropped) * m_DBe, m_DBe,
                                             LONG(result.size()), 0, 0, 0, history.get(), &psa,
                                             Value);
    });
}

// A new composition group over the region, analysed by the group itself, with one area peak.
HRESULT TSpectrumDatasetImpl::AddAreaPeak(LONG LowBEIndex, LONG MidBEIndex, LONG HighBEIndex,
                                          LONG NumEndPointsToAverage,
                                          EnumBackgroundType BackgroundType, VARIANT_BOOL MultFlag,
                                          IPeak** Value) {
    return guarded([&]() -> HRESULT {
        if (!Value)
            return E_POINTER;
        common::debugTrace("Spectrum dataset %x: AddAreaPeak", common::traceAddress(this));
        com::ComPtr<ICompositionGroup> cg;
        // From here on the group is already in the collection, so a later failure has to take it
        // out again.
        if (const HRESULT hr =
                CreateAreaGroup(LowBEIndex, MidBEIndex, HighBEIndex, NumEndPointsToAverage,
                                BackgroundType, MultFlag, cg.put());
            FAILED(hr))
            return hr;
        TCompositionGroupImpl* group = groupImplOf(cg.get());
        MIRL_ASSERTE_TEXT(group != nullptr, "cg!=0");
        CComOwnedObject<TPeakImpl>* obj = nullptr;
        if (const HRESULT hr = CComOwnedObject<TPeakImpl>::CreateInstance(&obj); FAILED(hr)) {
            // The group is taken back as far as it goes; the creation's failure is the result.
            common::ignoreFailure(m_CGCollection->RemoveGroup(cg.get()));
            return hr;
        }
        // Zero is what the peak gets for a value whose getter fails without writing it.
        double be = 0;
        double fwhm = 0;
        LONG maximum = 0;
        // Their results are not checked: an area group is never fitted here.
        common::ignoreFailure(group->GetAreaPeakBe(&be));
        common::ignoreFailure(group->GetAreaPeakFwhm(&fwhm));
        common::ignoreFailure(group->get_Maximum(&maximum));
        // The group's own area analysis supplies the position, width and height, and the spectrum
        // supplies the sensitivity exponent.
        obj->InitPeak(be, fwhm, double(maximum), 0, 0, false, m_SensFactorExp, cg.get());
        IPeak* peak = obj;
        group->InternalAddPeak(peak); // the list holds the only reference
        MIRL_ASSERTE_TEXT(obj->m_dwRef == 1 && obj->m_Owner == nullptr,
                          "obj->m_dwRef==1 && obj->m_Owner==0");
        // Set after the list has taken its reference and before the caller's is taken, so the peak
        // already knows its owner when the next reference is added.
        obj->m_Owner = group->GetControllingUnknown();
        *Value = nullptr;
        return obj->QueryInterface(IPeak::uuid, reinterpret_cast<void**>(Value));
    });
}

HRESULT TSpectrumDatasetImpl::get_Annotations(IAnnotationCollection** pVal) {
    return getChildIfAny(m_Annotations, pVal);
}

// Subtracts the same constant from every channel of a clone; this spectrum is not changed. Value
// is written only at the end, when counts and history are both in place.
HRESULT TSpectrumDatasetImpl::BckgSubtract(LONG Constant, ISpectrumDataset** Value) {
    return guarded([&]() -> HRESULT {
        if (!Value)
            return E_POINTER;
        com::ComPtr<ISpectrumDataset> copy;
        if (FAILED(Clone(copy.put())))
            return error("BckgSubtract: error creating new spectrum object");
        putCounts(copy.get(), SubtractConstant(m_counts, Constant));
        const com::Bstr history(u"BackgroundSubtractOf(" + std::u16string(m_History.view()) +
                                u", " + widen(std::to_string(Constant)) + u")");
        // Replaces the CloneOf text that Clone has set, so the history names the operation and not
        // the copying behind it.
        HRCHECK_THROW(copy->put_History(history.get()));
        *Value = copy.detach();
        return S_OK;
    });
}

HRESULT TSpectrumDatasetImpl::get_CenterBE(double* pVal) {
    return getValue(pVal, m_CenterBE);
}
HRESULT TSpectrumDatasetImpl::put_CenterBE(double newVal) {
    return putUnlocked(m_CenterBE, newVal);
}

// Makes an independent copy through the engine: first counts and scale, then the other properties.
// The slot must be empty. Groups, peaks and annotations are not copied, and the copy gets an ID of
// its own.
HRESULT TSpectrumDatasetImpl::Clone(ISpectrumDataset** Value) {
    return guarded([&]() -> HRESULT {
        if (!Value || *Value)
            return E_INVALIDARG;
        com::Variant data;
        if (const HRESULT hr = get_Data(&data); FAILED(hr))
            return hr;
        com::ComPtr<IDataReductionEngine> engine;
        if (const HRESULT hr =
                CoCreateInstance(CLSID_DataReductionEngine, nullptr, CLSCTX_INPROC_SERVER,
                                 IDataReductionEngine::uuid, engine.putVoid());
            FAILED(hr))
            return hr;
        const com::Bstr history(u"CloneOf(" + std::u16string(m_History.view()) + u")");
        // Borrowed from data, which still owns the array and frees it at the end of the lambda.
        SAFEARRAY* counts = data.parray;
        com::ComPtr<ISpectrumDataset> copy;
        if (const HRESULT hr =
                engine->CreateSpectrumDataset(m_LowBe, m_DBe, m_Npts, m_NScans, m_DwellMs,
                                              m_Resolution, history.get(), &counts, copy.put());
            FAILED(hr))
            return hr;
        HRCHECK_THROW(copy->put_History(history.get()));
        // Throws if any property is refused. The half-filled copy is then released by its pointer,
        // and the caller's slot stays null.
        copyPropertiesTo(copy.get());
        *Value = copy.detach();
        return S_OK;
    });
}

// Carries the properties over through the copy's own setters. The lock is left out on purpose of
// use: BckgSubtract, Scale, Smooth and ResampleSpectrum all change the clone afterwards, which a
// locked one would refuse. Also not carried over are Tag, ObjectRef, IsTemp, DStatus and DRow. A
// new property that should survive cloning has to be added here.
void TSpectrumDatasetImpl::copyPropertiesTo(ISpectrumDataset* copy) const {
    HRCHECK_THROW(copy->put_Dither(toVariantBool(m_Dither)));
    HRCHECK_THROW(copy->put_Hlin(toVariantBool(m_Hlin)));
    HRCHECK_THROW(copy->put_Sig(toVariantBool(m_Sig)));
    HRCHECK_THROW(copy->put_IsScanned(toVariantBool(m_IsScanned)));
    HRCHECK_THROW(copy->put_EndTime(m_EndTime));
    HRCHECK_THROW(copy->put_StartTime(m_StartTime));
    HRCHECK_THROW(copy->put_CenterBE(m_CenterBE));
    HRCHECK_THROW(copy->put_NScans(m_NScans));
    HRCHECK_THROW(copy->put_DwellMs(m_DwellMs));
    HRCHECK_THROW(copy->put_ScriptLineNumber(m_ScriptLineNumber));
    HRCHECK_THROW(copy->put_SpotSize(m_SpotSize));
    HRCHECK_THROW(copy->put_Xray(m_Xray));
    HRCHECK_THROW(copy->put_Method(m_Method.get()));
    HRCHECK_THROW(copy->put_ExperimentName(m_ExperimentName.get()));
    HRCHECK_THROW(copy->put_Comment(m_Comment.get()));
    HRCHECK_THROW(copy->put_Name(m_Name.get()));
    HRCHECK_THROW(copy->put_ProjectName(m_ProjectName.get()));
    HRCHECK_THROW(copy->put_Template(m_Template.get()));
    HRCHECK_THROW(copy->put_Recipe(m_Recipe.get()));
    HRCHECK_THROW(copy->put_Region(m_Region.get()));
    HRCHECK_THROW(copy->put_SFunction(m_SFunction.get()));
    HRCHECK_THROW(copy->put_SOperator(m_SOperator.get()));
    HRCHECK_THROW(copy->put_XRayType(m_XRayType.get()));
    HRCHECK_THROW(copy->put_Cycle(m_Cycle));
    HRCHECK_THROW(copy->put_GroupID(m_GroupID));
    HRCHECK_THROW(copy->put_Resolution(m_Resolution)); // the raw value, also outside 1 to 5
    HRCHECK_THROW(copy->put_FGeV(m_FGeV));
    HRCHECK_THROW(copy->put_BEShift(m_BEShift));
    HRCHECK_THROW(copy->put_DetWidth(m_DetWidth));
    HRCHECK_THROW(copy->put_Visible(m_Visible));
    HRCHECK_THROW(copy->put_XShift(m_XShift));
    HRCHECK_THROW(copy->put_YOffset(m_YOffset));
    HRCHECK_THROW(copy->put_YScale(m_YScale));
    HRCHECK_THROW(copy->put_SensFactorExp(m_SensFactorExp));
    // These two properties belong to the second interface, so it has to be queried first. Carrying
    // the satellite flag over keeps a clone of a corrected spectrum from being corrected again.
    com::ComPtr<ISpectrumDataset2> copy2;
    HRCHECK_THROW(copy->QueryInterface(ISpectrumDataset2::uuid, copy2.putVoid()));
    HRCHECK_THROW(copy2->put_SatelliteSubtracted(toVariantBool(m_SatelliteSubtracted)));
    HRCHECK_THROW(copy2->put_SpotType(m_SpotType));
}

HRESULT TSpectrumDatasetImpl::get_Comment(BSTR* pVal) {
    return getText(pVal, m_Comment);
}
HRESULT TSpectrumDatasetImpl::put_Comment(BSTR newVal) {
    return putTextUnlocked(m_Comment, newVal);
}

HRESULT TSpectrumDatasetImpl::get_CompositionGroups(ICompositionGroupCollection** pVal) {
    return getChildIfAny(m_CGCollection, pVal);
}

HRESULT TSpectrumDatasetImpl::get_Data(VARIANT* pVal) {
    return guarded([&]() -> HRESULT {
        if (!pVal)
            return E_INVALIDARG;
        com::SafeArray array(SafeArrayCreateVector(VT_I4, 0, ULONG(m_counts.size())));
        if (!array.get())
            return E_OUTOFMEMORY;
        {
            // The inner scope ends the access to the array before the array is handed over to the
            // caller.
            com::SafeArrayData<LONG> data(array.get());
            if (FAILED(data.result()))
                return error("Spectrum Dataset: Error retrieving data");
            std::copy(m_counts.begin(), m_counts.end(), data.data());
        }
        // Frees what the VARIANT held before. The caller must therefore pass an initialised
        // VARIANT, as random content would be taken for something to free.
        VariantClear(pVal);
        pVal->vt = VT_ARRAY | VT_I4;
        pVal->parray = array.detach();
        return S_OK;
    });
}

// Replaces all counts and sets Npts from them. LowBe and DBe stay as they are, and since the last
// channel sits at LowBe, a longer array extends the spectrum towards higher energies.
HRESULT TSpectrumDatasetImpl::put_Data(VARIANT newVal) {
    return guarded([&]() -> HRESULT {
        if (m_Locked)
            return error(SpectrumLockedMessage);
        const std::optional<com::ArrayVector> vector = com::vectorOf(newVal);
        if (!vector)
            return E_INVALIDARG;
        SAFEARRAY* psa = vector->array;
        const VARTYPE type = vector->type;
        VARTYPE arrayType = VT_EMPTY;
        SafeArrayGetVartype(psa, &arrayType);
        const UINT size = packedElementSize(type); // the element types Data accepts
        // The type named by the VARIANT, the type recorded in the array and the actual element
        // size must all agree. A size of 0 marks an element type that is not accepted.
        if (size == 0 || arrayType != type || SafeArrayGetElemsize(psa) != size)
            return E_INVALIDARG;
        std::vector<LONG> counts;
        // Unpacked into a local vector first, so a failure leaves the present counts and Npts
        // untouched.
        if (const HRESULT hr = UnloadSafeArrayLongsInVariant(newVal, counts); FAILED(hr))
            return hr;
        m_counts = std::move(counts);
        m_Npts = LONG(m_counts.size());
        return S_OK;
    });
}

HRESULT TSpectrumDatasetImpl::get_DataType(EnumDataTypes* pVal) {
    return getValue(pVal, dtLong);
}
// Nothing is stored: the type is fixed, so setting dtLong succeeds without effect and any other
// value is refused.
HRESULT TSpectrumDatasetImpl::put_DataType(EnumDataTypes newVal) {
    if (newVal != dtLong)
        return error("Long is the only data type supported at present");
    return S_OK;
}

HRESULT TSpectrumDatasetImpl::get_DBe(double* pVal) {
    return getValue(pVal, m_DBe);
}
HRESULT TSpectrumDatasetImpl::put_DBe(double newVal) {
    if (m_Locked)
        return error(SpectrumLockedMessage);
    // Written as a negated comparison so that NaN is refused too; the test newVal <= 0.0 would let
    // it through.
    if (!(newVal > 0.0))
        return error("Spectrum stepsize must be positive");
    return putValue(m_DBe, newVal);
}

// Creates a dataset with new counts on this spectrum's LowBe and DBe. Unlike Clone it carries over
// no other properties, such as BEShift or the times. The pointer impl is not counted and is valid
// only as long as created holds the object.
HRESULT TSpectrumDatasetImpl::createOnMesh(const std::u16string& history,
                                           const std::vector<LONG>& counts,
                                           com::ComPtr<ISpectrumDataset>& created,
                                           TSpectrumDatasetImpl*& impl) {
    com::ComPtr<IDataReductionEngine> engine;
    if (const HRESULT hr =
            CoCreateInstance(CLSID_DataReductionEngine, nullptr, CLSCTX_INPROC_SERVER,
                             IDataReductionEngine::uuid, engine.putVoid());
        FAILED(hr))
        return hr;
    com::SafeArray array(VT_I4, 0, ULONG(counts.size()));
    com::SafeArrayData<LONG> data(array.get());
    for (std::size_t i = 0; i < counts.size(); ++i)
        data[i] = counts[i];
    SAFEARRAY* psa = array.get();
    const com::Bstr text(history);
    if (const HRESULT hr = engine->CreateSpectrumDataset(m_LowBe, m_DBe, LONG(counts.size()), 0, 0,
                                                         0, text.get(), &psa, created.put());
        FAILED(hr))
        return hr;
    HRCHECK_THROW(created->put_History(text.get()));
    // calculusStep writes to members that the interface does not offer, so the object behind it
    // must be of this class. Otherwise the step fails.
    impl = dynamic_cast<TSpectrumDatasetImpl*>(implOf(created.get()));
    return impl ? S_OK : E_UNEXPECTED;
}

// Looks for counts to restore among those stored by earlier integrations, and records its own
// source counts for a later Integrate. The two stacks swap roles between Differentiate and
// Integrate, and this is what makes each the inverse of the other.
HRESULT TSpectrumDatasetImpl::Differentiate(ISpectrumDataset** Value) {
    return calculusStep(Value,
                        "Derivative calculation requires a spectrum of at least five data points",
                        u"DerivativeOf(", &TSpectrumDatasetImpl::m_PreIntegralStack,
                        &TSpectrumDatasetImpl::m_PreDerivativeStack, &DerivativeCounts);
}

HRESULT TSpectrumDatasetImpl::get_Dither(VARIANT_BOOL* pVal) {
    return getFlag(pVal, m_Dither);
}
HRESULT TSpectrumDatasetImpl::put_Dither(VARIANT_BOOL newVal) {
    return putFlagUnlocked(m_Dither, newVal);
}

HRESULT TSpectrumDatasetImpl::get_DwellMs(LONG* pVal) {
    return getValueOrInvalid(pVal, m_DwellMs);
}
HRESULT TSpectrumDatasetImpl::put_DwellMs(LONG newVal) {
    return putUnlocked(m_DwellMs, newVal);
}

// Packs the region and the display range into two records and leaves the work to
// RunInteractiveFit. It differs from PerformPeakFit only in the kind it passes. In the record the
// flag comes before the background type, the reverse of the parameter order.
HRESULT TSpectrumDatasetImpl::EditPeakFit(LONG LowBEIndex, LONG MidBEIndex, LONG HighBEIndex,
                                          LONG NumEndPointsToAverage,
                                          EnumBackgroundType BackgroundType, VARIANT_BOOL MultFlag,
                                          LONG DisplayLowbeIndex, LONG DisplayHighbeIndex,
                                          LONG DisplayLowCounts, LONG DisplayHighCounts,
                                          ICompositionGroup** Value) {
    const TFitRecord record{LowBEIndex,    MidBEIndex,    HighBEIndex, NumEndPointsToAverage,
                            MultFlag != 0, BackgroundType};
    const TDisplayRange display{DisplayLowbeIndex, DisplayHighbeIndex, DisplayLowCounts,
                                DisplayHighCounts};
    return guarded([&] {
        return RunInteractiveFit(*this, TInteractiveFitKind::Edit, record, display, Value);
    });
}

HRESULT TSpectrumDatasetImpl::get_EndTime(DATE* pVal) {
    return getValue(pVal, m_EndTime);
}
HRESULT TSpectrumDatasetImpl::put_EndTime(DATE newVal) {
    return putUnlocked(m_EndTime, newVal);
}

HRESULT TSpectrumDatasetImpl::get_ExperimentName(BSTR* pVal) {
    return getText(pVal, m_ExperimentName);
}
HRESULT TSpectrumDatasetImpl::put_ExperimentName(BSTR newVal) {
    return putTextUnlocked(m_ExperimentName, newVal);
}

HRESULT TSpectrumDatasetImpl::get_GroupID(LONG* pVal) {
    return getValueOrInvalid(pVal, m_GroupID);
}
HRESULT TSpectrumDatasetImpl::put_GroupID(LONG newVal) {
    return putUnlocked(m_GroupID, newVal);
}

HRESULT TSpectrumDatasetImpl::get_History(BSTR* pVal) {
    return getText(pVal, m_History);
}
HRESULT TSpectrumDatasetImpl::put_History(BSTR newVal) {
    return putTextUnlocked(m_History, newVal);
}

HRESULT TSpectrumDatasetImpl::get_Hlin(VARIANT_BOOL* pVal) {
    return getFlag(pVal, m_Hlin);
}
HRESULT TSpectrumDatasetImpl::put_Hlin(VARIANT_BOOL newVal) {
    return putFlagUnlocked(m_Hlin, newVal);
}

HRESULT TSpectrumDatasetImpl::get_ID(LONG* pVal) {
    return getValueOrInvalid(pVal, m_ID);
}
HRESULT TSpectrumDatasetImpl::put_ID(LONG newVal) {
    return putUnlocked(m_ID, newVal);
}

// The mirror image of Differentiate. Integrating a derivative whose source counts are still stored
// gives back exactly these counts, including the constant that differentiation loses.
HRESULT TSpectrumDatasetImpl::Integrate(ISpectrumDataset** Value) {
    return calculusStep(Value,
                        "Ingegral calculation requires a spectrum of at least five data points",
                        u"IntegralOf(", &TSpectrumDatasetImpl::m_PreDerivativeStack,
                        &TSpectrumDatasetImpl::m_PreIntegralStack, &IntegralCounts);
}

HRESULT TSpectrumDatasetImpl::get_IsTemp(VARIANT_BOOL* pVal) {
    return getFlag(pVal, m_IsTemp);
}
HRESULT TSpectrumDatasetImpl::put_IsTemp(VARIANT_BOOL newVal) {
    return putFlagUnlocked(m_IsTemp, newVal);
}

HRESULT TSpectrumDatasetImpl::get_LowBe(double* pVal) {
    return getValue(pVal, m_LowBe);
}
// Moves the whole raw scale, because every channel's energy is counted up from LowBe. The counts
// are not touched.
HRESULT TSpectrumDatasetImpl::put_LowBe(double newVal) {
    return putUnlocked(m_LowBe, newVal);
}

HRESULT TSpectrumDatasetImpl::get_Method(BSTR* pVal) {
    return getText(pVal, m_Method);
}
HRESULT TSpectrumDatasetImpl::put_Method(BSTR newVal) {
    return putTextUnlocked(m_Method, newVal);
}

HRESULT TSpectrumDatasetImpl::get_Name(BSTR* pVal) {
    return getText(pVal, m_Name);
}
HRESULT TSpectrumDatasetImpl::put_Name(BSTR newVal) {
    return putTextUnlocked(m_Name, newVal);
}

HRESULT TSpectrumDatasetImpl::get_Npts(LONG* pVal) {
    return getValue(pVal, m_Npts);
}
// Npts has to match the length of the counts, so it can change only together with them. The
// refusal does not depend on the lock.
HRESULT TSpectrumDatasetImpl::put_Npts(LONG) {
    return error("Set the number of points by changing the Data property");
}

HRESULT TSpectrumDatasetImpl::get_NScans(LONG* pVal) {
    return getValueOrInvalid(pVal, m_NScans);
}
HRESULT TSpectrumDatasetImpl::put_NScans(LONG newVal) {
    return putUnlocked(m_NScans, newVal);
}

HRESULT TSpectrumDatasetImpl::get_Parent(IEDoc** pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = nullptr;
    // A dataset without an owner reports success with a null parent, so callers must test the
    // pointer and not just the result.
    if (!m_Owner)
        return S_OK;
    return m_Owner->QueryInterface(IEDoc::uuid, reinterpret_cast<void**>(pVal));
}

// Starts the interactive fit with the kind Perform; the packing of the arguments is the same as in
// EditPeakFit.
HRESULT TSpectrumDatasetImpl::PerformPeakFit(LONG LowBEIndex, LONG MidBEIndex, LONG HighBEIndex,
                                             LONG NumEndPointsToAverage,
                                             EnumBackgroundType BackgroundType,
                                             VARIANT_BOOL MultFlag, LONG DisplayLowbeIndex,
                                             LONG DisplayHighbeIndex, LONG DisplayLowCounts,
                                             LONG DisplayHighCounts, ICompositionGroup** Value) {
    const TFitRecord record{LowBEIndex,    MidBEIndex,    HighBEIndex, NumEndPointsToAverage,
                            MultFlag != 0, BackgroundType};
    const TDisplayRange display{DisplayLowbeIndex, DisplayHighbeIndex, DisplayLowCounts,
                                DisplayHighCounts};
    return guarded([&] {
        return RunInteractiveFit(*this, TInteractiveFitKind::Perform, record, display, Value);
    });
}

HRESULT TSpectrumDatasetImpl::get_ProjectName(BSTR* pVal) {
    return getText(pVal, m_ProjectName);
}
HRESULT TSpectrumDatasetImpl::put_ProjectName(BSTR newVal) {
    return putTextUnlocked(m_ProjectName, newVal);
}

HRESULT TSpectrumDatasetImpl::get_Properties(IPropertyList** pVal) {
    return getChildIfAny(m_PropList, pVal);
}

HRESULT TSpectrumDatasetImpl::ReadRS(IUnknown*, LONG*) {
    return E_NOTIMPL;
}

// Takes a peak out of its group, and a group left without peaks out of the spectrum.
HRESULT TSpectrumDatasetImpl::RemovePeak(IPeak* Value) {
    return guarded([&]() -> HRESULT {
        if (!Value)
            return E_INVALIDARG;
        com::ComPtr<ICompositionGroup> cg;
        com::ComPtr<ISpectrumDataset> sp;
        // Climbs from the peak to its group and on to the spectrum. The last comparison uses COM
        // identity, because two interface pointers to the same object can have different values.
        if (FAILED(Value->get_Parent(cg.put())) || !cg || FAILED(cg->get_Parent(sp.put())) || !sp ||
            com::identity(sp.get()) != GetControllingUnknown())
            return error("ISpectrumdataset RemovePeak: peak does not belong to this dataset");
        TCompositionGroupImpl* cgobj = groupImplOf(cg.get());
        MIRL_ASSERTE_TEXT(cgobj != nullptr, "cgobj!=0");
        if (!cgobj)
            return E_FAIL;
        // Each failure is reported by the check and the removal goes on.
        common::ignoreFailure(HRCHECK(cgobj->InternalRemovePeak(Value)));
        com::ComPtr<IPeakList> peaks;
        LONG count = 0;
        common::ignoreFailure(HRCHECK(cg->get_Peaks(peaks.put())));
        // get_Peaks may have failed without ending the removal, so the list is tested before it is
        // used.
        if (peaks)
            common::ignoreFailure(HRCHECK(peaks->get_Count(&count)));
        if (peaks && count == 0)
            common::ignoreFailure(HRCHECK(m_CGCollection->RemoveGroup(cg.get())));
        return S_OK;
    });
}

HRESULT TSpectrumDatasetImpl::get_Resolution(LONG* pVal) {
    return getValueOrInvalid(pVal, m_Resolution);
}
HRESULT TSpectrumDatasetImpl::put_Resolution(LONG newVal) {
    return putUnlocked(m_Resolution, newVal);
}

// Multiplies a clone's counts by the factor and leaves this spectrum as it is. The stored counts
// themselves change, unlike with YScale, which takes effect only when get_TDPoint reads them.
HRESULT TSpectrumDatasetImpl::Scale(double Factor, ISpectrumDataset** Value) {
    return guarded([&]() -> HRESULT {
        if (!Value)
            return E_POINTER;
        com::ComPtr<ISpectrumDataset> copy;
        if (FAILED(Clone(copy.put())))
            return error("Scale: error creating new spectrum object");
        putCounts(copy.get(), ScaleCounts(m_counts, Factor));
        // The factor is written with as many digits as it takes to read it back exactly, so a
        // factor of 0.1 gives ScaleOf(history, 0.1).
        const com::Bstr history(u"ScaleOf(" + std::u16string(m_History.view()) + u", " +
                                widen(shortestText(Factor)) + u")");
        HRCHECK_THROW(copy->put_History(history.get()));
        *Value = copy.detach();
        return S_OK;
    });
}

HRESULT TSpectrumDatasetImpl::get_ScriptLineNumber(LONG* pVal) {
    return getValue(pVal, m_ScriptLineNumber);
}
HRESULT TSpectrumDatasetImpl::put_ScriptLineNumber(LONG newVal) {
    return putUnlocked(m_ScriptLineNumber, newVal);
}

HRESULT TSpectrumDatasetImpl::get_Sig(VARIANT_BOOL* pVal) {
    return getFlag(pVal, m_Sig);
}
HRESULT TSpectrumDatasetImpl::put_Sig(VARIANT_BOOL newVal) {
    return putFlagUnlocked(m_Sig, newVal);
}

// Smooths a clone by one of two methods; any other type and a negative point count are refused
// before anything is created.
HRESULT TSpectrumDatasetImpl::Smooth(EnumSmoothType Type, LONG NumPoints,
                                     ISpectrumDataset** Value) {
    return guarded([&]() -> HRESULT {
        if (!Value)
            return E_POINTER;
        if (NumPoints < 0 || (Type != SmthNormal && Type != SmthSavitskyGolay))
            return E_INVALIDARG;
        com::ComPtr<ISpectrumDataset> copy;
        if (FAILED(Clone(copy.put())))
            return error("Smooth: error creating new spectrum object");
        const std::u16string source(m_History.view());
        std::u16string history;
        if (Type == SmthNormal) {
            putCounts(copy.get(), TriangularSmooth(m_counts, int(NumPoints)));
            history = u"Smoothed(" + source + u", " + widen(std::to_string(NumPoints)) + u" point)";
        } else {
            // The polynomial method works with at least 2 points. A request for 0 or 1 is raised
            // to 2, and the history states the raised number and not the requested one.
            const int m = std::max(int(NumPoints), 2);
            putCounts(copy.get(), PolynomialSmooth(m_counts, m));
            history = u"PolynomialSmoothed(" + source + u", " + widen(std::to_string(m)) +
                      u" pt interval, 4 order)";
        }
        HRCHECK_THROW(copy->put_History(com::Bstr(history).get()));
        *Value = copy.detach();
        return S_OK;
    });
}

HRESULT TSpectrumDatasetImpl::get_SpotSize(LONG* pVal) {
    return getValue(pVal, m_SpotSize);
}
HRESULT TSpectrumDatasetImpl::put_SpotSize(LONG newVal) {
    return putUnlocked(m_SpotSize, newVal);
}

HRESULT TSpectrumDatasetImpl::get_StartTime(DATE* pVal) {
    return getValue(pVal, m_StartTime);
}
HRESULT TSpectrumDatasetImpl::put_StartTime(DATE newVal) {
    return putUnlocked(m_StartTime, newVal);
}

HRESULT TSpectrumDatasetImpl::Subtract(ISpectrumDataset* Subtrahend, ISpectrumDataset** Value) {
    return AddOrSubtract(Subtrahend, false, Value);
}

HRESULT TSpectrumDatasetImpl::get_Tag(VARIANT* pVal) {
    return getVariant(pVal, m_Tag);
}
HRESULT TSpectrumDatasetImpl::put_Tag(VARIANT newVal) {
    if (m_Locked)
        return error(SpectrumLockedMessage);
    return putVariant(m_Tag, newVal);
}

HRESULT TSpectrumDatasetImpl::get_Template(BSTR* pVal) {
    return getText(pVal, m_Template);
}
HRESULT TSpectrumDatasetImpl::put_Template(BSTR newVal) {
    return putTextUnlocked(m_Template, newVal);
}

// Counts one step per channel, so it is one step more than the distance from the first to the last
// energy: 101 channels at step 0.1 give 10.1, not 10.0.
HRESULT TSpectrumDatasetImpl::get_WindowWidth(double* pVal) {
    return getValue(pVal, std::abs(m_DBe) * m_Npts);
}
HRESULT TSpectrumDatasetImpl::put_WindowWidth(double) {
    return error("Window Width is a derived property. Set Npts or Dbe");
}

HRESULT TSpectrumDatasetImpl::WriteRS(IUnknown*, LONG*) {
    return E_NOTIMPL;
}

HRESULT TSpectrumDatasetImpl::get_Xray(LONG* pVal) {
    return getValue(pVal, m_Xray);
}
HRESULT TSpectrumDatasetImpl::put_Xray(LONG newVal) {
    return putUnlocked(m_Xray, newVal);
}

// The linear or Shirley background under a region, element 0 at HighBEIndex.
HRESULT TSpectrumDatasetImpl::CalculateBackground(LONG LowBEIndex, LONG MidBEIndex,
                                                  LONG HighBEIndex, LONG NumEndPointsToAverage,
                                                  EnumBackgroundType BackgroundType,
                                                  VARIANT* Value) {
    return guarded([&]() -> HRESULT {
        if (!Value)
            return E_POINTER;
        // Energy falls as the index rises, so a valid region has HighBEIndex <= MidBEIndex <=
        // LowBEIndex, all within 0 to Npts - 1. The middle index may coincide with either end.
        if (m_counts.empty() || MidBEIndex < HighBEIndex || LowBEIndex < MidBEIndex ||
            NumEndPointsToAverage < 0 || LowBEIndex >= m_Npts || HighBEIndex < 0 ||
            BackgroundType < BckNone || BackgroundType > BckShirley)
            return E_INVALIDARG;
        // The namespace qualifier is needed: inside the class the unqualified name finds this
        // method and not the free function. The indices are passed in rising order, high energy
        // first.
        const std::vector<int32_t> background = mirl::CalculateBackground(
            m_counts, {HighBEIndex, MidBEIndex, LowBEIndex}, NumEndPointsToAverage, BackgroundType);
        com::SafeArray array(SafeArrayCreateVector(VT_I4, 0, ULONG(background.size())));
        if (!array.get())
            return E_OUTOFMEMORY;
        {
            com::SafeArrayData<LONG> data(array.get());
            if (FAILED(data.result()))
                return error("CalculateBackground: unable to access safearray!");
            std::copy(background.begin(), background.end(), data.data());
        }
        // As in get_Data, the previous content is freed, so the VARIANT must be initialised. This
        // happens only once the new array is complete, and earlier failures leave it alone.
        VariantClear(Value);
        Value->vt = VT_ARRAY | VT_I4;
        Value->parray = array.detach();
        return S_OK;
    });
}

HRESULT TSpectrumDatasetImpl::get_IsScanned(VARIANT_BOOL* pVal) {
    return getFlag(pVal, m_IsScanned);
}
HRESULT TSpectrumDatasetImpl::put_IsScanned(VARIANT_BOOL newVal) {
    return putFlagUnlocked(m_IsScanned, newVal);
}

HRESULT TSpectrumDatasetImpl::get_FGeV(double* pVal) {
    return getValue(pVal, m_FGeV);
}
HRESULT TSpectrumDatasetImpl::put_FGeV(double newVal) {
    return putUnlocked(m_FGeV, newVal);
}

HRESULT TSpectrumDatasetImpl::get_BEShift(double* pVal) {
    return getValue(pVal, m_BEShift);
}
HRESULT TSpectrumDatasetImpl::put_BEShift(double newVal) {
    return putUnlocked(m_BEShift, newVal);
}

// Returns the stored count without YOffset and YScale; get_TDPoint gives the transformed one. A
// missing data set is reported separately from an index out of range.
HRESULT TSpectrumDatasetImpl::get_DPoint(LONG Index, LONG* pVal) {
    if (!pVal)
        return E_POINTER;
    if (m_counts.empty())
        return error("Spectrum has no data");
    if (Index < 0 || Index >= m_Npts)
        return E_INVALIDARG;
    *pVal = m_counts[std::size_t(Index)];
    return S_OK;
}
HRESULT TSpectrumDatasetImpl::put_DPoint(LONG Index, LONG newVal) {
    if (m_Locked)
        return error(SpectrumLockedMessage);
    if (m_counts.empty())
        return error("Spectrum has no data");
    if (Index < 0 || Index >= m_Npts)
        return E_INVALIDARG;
    // Changes this one channel in place. Groups and peaks computed earlier from the old counts are
    // not recalculated here.
    m_counts[std::size_t(Index)] = newVal;
    return S_OK;
}

// Uses the raw scale and does not check the index, so an index outside 0 to Npts - 1 is passed on
// as it is. SBEofIndex and TBEofIndex refuse such an index.
HRESULT TSpectrumDatasetImpl::BEofIndex(LONG Index, double* BindingEnergy) {
    return getValue(BindingEnergy, BeOfIndex(scaleOf(*this), Index));
}

HRESULT TSpectrumDatasetImpl::IndexofBE(double BindingEnergy, LONG* Index) {
    return getIndex(Index, LimitedIndexOfBe(scaleOf(*this), BindingEnergy));
}

HRESULT TSpectrumDatasetImpl::get_Visible(VARIANT_BOOL* pVal) {
    return getValue(pVal, m_Visible);
}
HRESULT TSpectrumDatasetImpl::put_Visible(VARIANT_BOOL newVal) {
    return putUnlocked(m_Visible, newVal);
}

HRESULT TSpectrumDatasetImpl::get_ObjectRef(IDispatch** pVal) {
    return getObject(pVal, m_ObjectRef);
}
HRESULT TSpectrumDatasetImpl::put_ObjectRef(IDispatch* newVal) {
    if (m_Locked)
        return error(SpectrumLockedMessage);
    return putObject(m_ObjectRef, newVal);
}

HRESULT TSpectrumDatasetImpl::get_DetWidth(double* pVal) {
    return getValue(pVal, m_DetWidth);
}
HRESULT TSpectrumDatasetImpl::put_DetWidth(double newVal) {
    return putUnlocked(m_DetWidth, newVal);
}

HRESULT TSpectrumDatasetImpl::get_XShift(double* pVal) {
    return getValue(pVal, m_XShift);
}
HRESULT TSpectrumDatasetImpl::put_XShift(double newVal) {
    return putUnlocked(m_XShift, newVal);
}

HRESULT TSpectrumDatasetImpl::get_YOffset(double* pVal) {
    return getValue(pVal, m_YOffset);
}
HRESULT TSpectrumDatasetImpl::put_YOffset(double newVal) {
    return putUnlocked(m_YOffset, newVal);
}

HRESULT TSpectrumDatasetImpl::get_YScale(double* pVal) {
    return getValue(pVal, m_YScale);
}
HRESULT TSpectrumDatasetImpl::put_YScale(double newVal) {
    return putUnlocked(m_YScale, newVal);
}

// The energy with both shifts applied. With a raw energy of 100.0, BEShift 0.5 and XShift 0.2 it
// gives 100.7, where SBEofIndex gives 100.5.
HRESULT TSpectrumDatasetImpl::TBEofIndex(LONG Index, double* Value) {
    if (!Value || Index < 0 || Index >= m_Npts)
        return E_INVALIDARG;
    *Value = BeOfIndex(scaleOf(*this), Index) + m_BEShift + m_XShift;
    return S_OK;
}

HRESULT TSpectrumDatasetImpl::get_TDPoint(LONG Index, LONG* pVal) {
    // The offset is added before the scale is applied, and the fraction is cut off: a count of 100
    // with offset -1 and scale 0.5 gives 49.5 and so 49. For an index out of range the call still
    // returns S_OK and leaves the output as it was, so callers must initialise it or check the
    // index themselves.
    if (pVal && Index >= 0 && Index < m_Npts)
        *pVal = common::truncToInt32((m_counts[std::size_t(Index)] + m_YOffset) * m_YScale);
    return S_OK;
}

// Puts the counts on a new mesh with the given low energy and step. BEShift is always worked into
// the new scale, XShift only on request. YOffset and YScale are not applied to the counts; the
// result carries them as properties.
HRESULT TSpectrumDatasetImpl::ResampleSpectrum(double NewLBe, double NewDBe,
                                               VARIANT_BOOL RespectXShift,
                                               ISpectrumDataset** Value) {
    return guarded([&]() -> HRESULT {
        if (!Value)
            return E_POINTER;
        // NaN fails the first comparison, and an infinite step or start is caught by the other two
        // tests, so the channel calculation below sees finite values only.
        if (!(NewDBe > 0) || !std::isfinite(NewDBe) || !std::isfinite(NewLBe))
            return E_INVALIDARG;
        const bool respect = RespectXShift != VARIANT_FALSE;
        // The shifted energy of the last channel, where the old mesh starts. With LowBe 100,
        // BEShift 0.5 and XShift 0.2 this is 100.7 when XShift is respected and 100.5 when it is
        // not.
        const double lbe =
            BeOfIndex(scaleOf(*this), m_Npts - 1) + m_BEShift + (respect ? m_XShift : 0.0);
        // A step so fine that the new mesh has no 32-bit channel count.
        if (ResampledChannels(scaleOf(*this), lbe, NewLBe, NewDBe) > INT32_MAX)
            return E_INVALIDARG;
        const auto counts = ResampleCounts(scaleOf(*this), m_counts, lbe, NewLBe, NewDBe);
        com::ComPtr<ISpectrumDataset> copy;
        if (FAILED(Clone(copy.put())))
            return error("ResampleSpectrum: error creating new spectrum object");
        putCounts(copy.get(), counts);
        // The clone still has the old scale, so the new start and step must be set along with the
        // new counts.
        HRCHECK_THROW(copy->put_LowBe(NewLBe));
        HRCHECK_THROW(copy->put_DBe(NewDBe));
        // The shift is now part of the new energies; if it stayed on the copy as well, the S and T
        // methods would add it a second time.
        HRCHECK_THROW(copy->put_BEShift(0.0));
        // Without RespectXShift the shift was not worked in, so the copy keeps it and still
        // appears displaced by it.
        if (respect)
            HRCHECK_THROW(copy->put_XShift(0.0));
        const com::Bstr history(u"ResampledSpectrumOf(" + std::u16string(m_History.view()) + u")");
        HRCHECK_THROW(copy->put_History(history.get()));
        *Value = copy.detach();
        return S_OK;
    });
}

// The reverse of TBEofIndex: both shifts come off the energy before the raw scale is searched.
// With shifts of 0.5 and 0.2, an energy of 100.7 is looked up as 100.0.
HRESULT TSpectrumDatasetImpl::TIndexofBE(double Be, LONG* Value) {
    return getIndex(Value, Int32IndexOfBe(scaleOf(*this), Be - (m_XShift + m_BEShift)));
}

// Reads the counts at a shifted energy, taking off either BEShift alone or both shifts. The counts
// are raw, without YOffset and YScale.
double TSpectrumDatasetImpl::CountsAtBe(double Be, bool RespectXShift) const {
    const double e = Be - (RespectXShift ? m_XShift + m_BEShift : m_BEShift);
    return mirl::CountsAtBe(scaleOf(*this), m_counts, e);
}

// Sets YOffset and YScale of the other spectrum so that it matches this one at two energies. The
// other object is changed in place and the pointer is not replaced; this spectrum and the stored
// counts of both stay as they are.
HRESULT TSpectrumDatasetImpl::AlignSpectrum(double BeToMatch1, double BeToMatch2,
                                            ISpectrumDataset** SpectrumToChange) {
    return guarded([&]() -> HRESULT {
        if (!SpectrumToChange || !*SpectrumToChange)
            return E_POINTER;
        ISpectrumDataset* other = *SpectrumToChange;
        const auto* otherImpl = dynamic_cast<const TSpectrumDatasetImpl*>(implOf(other));
        // CountsAtBe is not part of the interface, so the other spectrum must be of this class.
        if (!otherImpl)
            return E_INVALIDARG;
        LONG npts2 = 0;
        double dbe2 = 0.0;
        double top2 = 0.0;
        double bottom2 = 0.0;
        HRCHECK_THROW(other->get_Npts(&npts2));
        HRCHECK_THROW(other->get_DBe(&dbe2));
        HRCHECK_THROW(other->TBEofIndex(0, &top2));
        HRCHECK_THROW(other->TBEofIndex(npts2 - 1, &bottom2));
        double top1 = 0.0;
        double bottom1 = 0.0;
        // This spectrum is measured with BEShift only, the other one with XShift too. The flags
        // given to CountsAtBe below follow the same choice, so the range check and the readings
        // refer to the same scales.
        HRCHECK_THROW(SBEofIndex(0, &top1));
        HRCHECK_THROW(SBEofIndex(m_Npts - 1, &bottom1));
        // An absolute tolerance: steps of 0.1 and 0.1005 are accepted as equal, steps of 0.1 and
        // 0.102 are not.
        if (std::abs(m_DBe - dbe2) > 0.001)
            return error("AlignSpectrum error: Spectra have different stepsizes. Resample one of "
                         "them first");
        // Index 0 gives the top and the last index the bottom of each range. Both energies must
        // lie within both spectra, ends included, so that each reading is taken inside measured
        // data.
        const auto inside = [&](double be) {
            return be >= bottom1 && be <= top1 && be >= bottom2 && be <= top2;
        };
        if (!inside(BeToMatch1) || !inside(BeToMatch2))
            return E_INVALIDARG;
        // All four readings are raw counts. Offset and scale already set on the other spectrum do
        // not enter, because the new values replace them instead of adding to them.
        const double y1 = CountsAtBe(BeToMatch1, false);
        const double y2 = CountsAtBe(BeToMatch2, false);
        const double s1 = otherImpl->CountsAtBe(BeToMatch1, true);
        const double s2 = otherImpl->CountsAtBe(BeToMatch2, true);
        const Alignment a = AlignmentFor(y1, y2, s1, s2);
        // The alignment succeeds whether or not the other spectrum takes it: a locked one keeps
        // its scale (the checked puts report the refusal).
        if (s1 == s2) {
            common::ignoreFailure(other->put_YOffset(a.yOffset));
            common::ignoreFailure(other->put_YScale(a.yScale));
            return S_OK;
        }
        common::ignoreFailure(HRCHECK(other->put_YScale(a.yScale)));
        common::ignoreFailure(HRCHECK(other->put_YOffset(a.yOffset)));
        return S_OK;
    });
}

// The peak candidates of the channels HighBeOffset to LowBeOffset.
HRESULT TSpectrumDatasetImpl::SearchForPeaks(LONG LowBeOffset, LONG HighBeOffset,
                                             VARIANT_BOOL FindMultiplets,
                                             IPeakDescriptorCollection** Value) {
    return guarded([&]() -> HRESULT {
        // LowBeOffset is the larger index. The region must span at least 5 channels and leave 7
        // channels free at each end of the spectrum. The smallest case is HighBeOffset 7 and
        // LowBeOffset 11, which needs 19 channels in all, since 11 must be below Npts - 7.
        if (!(LowBeOffset < m_Npts - 7 && HighBeOffset > 6 && LowBeOffset - HighBeOffset >= 4))
            return E_INVALIDARG;
        if (!Value)
            return E_POINTER;
        TPeakSearch search({m_counts, m_LowBe, m_DBe, m_Resolution}, peakSearchCoefficients());
        // The search takes a start channel and a length, and both ends belong to the region:
        // offsets 7 and 11 give 5 channels. A negative return means failure, while finding no
        // peaks leads to an empty collection.
        if (search.Search(HighBeOffset, LowBeOffset - HighBeOffset + 1,
                          FindMultiplets != VARIANT_FALSE) < 0)
            return E_FAIL;
        std::vector<PeakDescriptorRecord> records;
        records.reserve(search.Descriptors().size());
        for (const auto& d : search.Descriptors())
            records.push_back({d.Mean, d.Fwhm, d.Height, d.Area, d.Background, d.IndexofMaximum,
                               d.HighIndex, d.LowIndex, d.MidIndex, d.BackgroundType,
                               d.IsMultiplet});
        com::ComPtr<IPeakDescriptorCollection> collection;
        if (const HRESULT hr = createPeakDescriptorCollection(collection.put()); FAILED(hr))
            return hr;
        auto* impl = dynamic_cast<TPeakDescriptorCollectionImpl*>(collection.get());
        if (!impl)
            return E_FAIL;
        if (const HRESULT hr = impl->fillFromSearch(records); FAILED(hr))
            return hr;
        // Unlike most methods here, a filled slot is allowed and its old object is released. The
        // caller must therefore pass null or a valid pointer. The exchange comes last, so a failed
        // search leaves the old collection in place.
        if (*Value)
            (*Value)->Release();
        *Value = collection.detach();
        return S_OK;
    });
}

HRESULT TSpectrumDatasetImpl::PeakFitFromDescriptors(IPeakDescriptorCollection* PeakDescriptors,
                                                     ICompositionGroup** Value) {
    // The qualifier selects the free function of the same name, which receives this dataset; the
    // plain name would find this method itself.
    return guarded([&] { return mirl::PeakFitFromDescriptors(*this, PeakDescriptors, Value); });
}

HRESULT TSpectrumDatasetImpl::get_SensFactorExp(double* pVal) {
    return getValue(pVal, m_SensFactorExp);
}
HRESULT TSpectrumDatasetImpl::put_SensFactorExp(double newVal) {
    return putUnlocked(m_SensFactorExp, newVal);
}

HRESULT TSpectrumDatasetImpl::get_Recipe(BSTR* pVal) {
    return getText(pVal, m_Recipe);
}
HRESULT TSpectrumDatasetImpl::put_Recipe(BSTR newVal) {
    return putTextUnlocked(m_Recipe, newVal);
}

HRESULT TSpectrumDatasetImpl::get_SFunction(BSTR* pVal) {
    return getText(pVal, m_SFunction);
}
HRESULT TSpectrumDatasetImpl::put_SFunction(BSTR newVal) {
    return putTextUnlocked(m_SFunction, newVal);
}

HRESULT TSpectrumDatasetImpl::get_SOperator(BSTR* pVal) {
    return getText(pVal, m_SOperator);
}
HRESULT TSpectrumDatasetImpl::put_SOperator(BSTR newVal) {
    return putTextUnlocked(m_SOperator, newVal);
}

HRESULT TSpectrumDatasetImpl::get_XRayType(BSTR* pVal) {
    return getText(pVal, m_XRayType);
}
HRESULT TSpectrumDatasetImpl::put_XRayType(BSTR newVal) {
    return putTextUnlocked(m_XRayType, newVal);
}

HRESULT TSpectrumDatasetImpl::get_Region(BSTR* pVal) {
    return getText(pVal, m_Region);
}
HRESULT TSpectrumDatasetImpl::put_Region(BSTR newVal) {
    return putTextUnlocked(m_Region, newVal);
}

HRESULT TSpectrumDatasetImpl::get_Cycle(LONG* pVal) {
    return getValue(pVal, m_Cycle);
}
HRESULT TSpectrumDatasetImpl::put_Cycle(LONG newVal) {
    return putUnlocked(m_Cycle, newVal);
}

HRESULT TSpectrumDatasetImpl::get_Locked(VARIANT_BOOL* pVal) {
    return getFlag(pVal, m_Locked);
}
// Bypasses the lock test on purpose of need: if the lock guarded itself, a locked dataset could
// never be unlocked again.
HRESULT TSpectrumDatasetImpl::put_Locked(VARIANT_BOOL newVal) {
    return putFlag(m_Locked, newVal);
}

HRESULT TSpectrumDatasetImpl::get_Counts(double Be, double* pVal) {
    // The energy is taken on the raw scale with no shift removed, whereas CountsAtBe expects a
    // shifted energy.
    return getValue(pVal, InterpolatedCounts(scaleOf(*this), m_counts, Be, referenceEnergy()));
}

HRESULT TSpectrumDatasetImpl::get_DStatus(VARIANT_BOOL* pVal) {
    return getFlag(pVal, m_DStatus);
}
// Stored without looking at the lock, and so is DRow below; both can change while the spectrum
// itself is read-only.
HRESULT TSpectrumDatasetImpl::put_DStatus(VARIANT_BOOL newVal) {
    return putFlag(m_DStatus, newVal);
}

HRESULT TSpectrumDatasetImpl::get_DRow(LONG* pVal) {
    return getValue(pVal, m_DRow);
}
HRESULT TSpectrumDatasetImpl::put_DRow(LONG newVal) {
    return putValue(m_DRow, newVal);
}

// The energy with BEShift but without XShift, the scale on which this spectrum takes part in
// AddOrSubtract and AlignSpectrum.
HRESULT TSpectrumDatasetImpl::SBEofIndex(LONG Index, double* Value) {
    if (!Value || Index < 0 || Index >= m_Npts)
        return E_INVALIDARG;
    *Value = BeOfIndex(scaleOf(*this), Index) + m_BEShift;
    return S_OK;
}

HRESULT TSpectrumDatasetImpl::SIndexofBE(double Be, LONG* Value) {
    // Only BEShift is taken off, so this reverses SBEofIndex and not TBEofIndex.
    return getIndex(Value, Int32IndexOfBe(scaleOf(*this), Be - m_BEShift));
}

// ---- ISpectrumDataset2 -------------------------------------------------------------------------

HRESULT TSpectrumDatasetImpl::PeakFitNonInteractive(LONG LowBEIndex, LONG MidBEIndex,
                                                    LONG HighBEIndex, LONG NumEndPointsToAverage,
                                                    EnumBackgroundType BackgroundType,
                                                    VARIANT_BOOL MultFlag,
                                                    ICompositionGroup** Value) {
    // The same fit record as for the interactive fits, but without a display range, as nothing is
    // shown. Failures are handled on behalf of ISpectrumDataset2, the interface this method
    // belongs to.
    const TFitRecord record{LowBEIndex,    MidBEIndex,    HighBEIndex, NumEndPointsToAverage,
                            MultFlag != 0, BackgroundType};
    return guardedAs<ISpectrumDataset2>(
        [&] { return mirl::PeakFitNonInteractive(*this, record, Value); });
}

// In place. A locked spectrum is refused, and a spectrum already corrected is left as it is, so
// that the replicas are never subtracted twice.
HRESULT TSpectrumDatasetImpl::SubtractSatellites(IXRaySatelliteGroup* Satellites) {
    return guardedAs<ISpectrumDataset2>([&]() -> HRESULT {
        if (!Satellites)
            return E_INVALIDARG;
        // Keeps the group alive while the plain pointer taken from it below is in use.
        const com::ComPtr<IXRaySatelliteGroup> held(Satellites);
        if (m_Locked)
            throw Exception(SpectrumLockedMessage);
        // A repeated call succeeds without doing anything, so callers need not check the flag
        // first.
        if (m_SatelliteSubtracted)
            return S_OK;
        double dBe = 0;
        LONG npts = 0;
        HRCHECK_THROW(get_DBe(&dBe));
        HRCHECK_THROW(get_Npts(&npts));
        const TSatelliteGroup* satellites = satelliteSetOf(held.get());
        if (!satellites)
            throw Exception("Invalid Satellite group in SubtractSatellites");
        // The corrected counts are complete before they replace the old ones, so an exception
        // during the calculation changes neither counts nor flag. The flag is set only afterwards,
        // as it must not claim a correction that did not happen.
        m_counts = SubtractSatelliteLines(m_counts, dBe, *satellites);
        HRCHECK_THROW(put_SatelliteSubtracted(VARIANT_TRUE));
        return S_OK;
    });
}

HRESULT TSpectrumDatasetImpl::get_SatelliteSubtracted(VARIANT_BOOL* pVal) {
    return getFlag(pVal, m_SatelliteSubtracted);
}
HRESULT TSpectrumDatasetImpl::put_SatelliteSubtracted(VARIANT_BOOL newVal) {
    // Not subject to the lock. Clearing the flag does not bring the old counts back; it only lets
    // SubtractSatellites run again.
    return putFlag(m_SatelliteSubtracted, newVal);
}

HRESULT TSpectrumDatasetImpl::get_SpotType(LONG* pVal) {
    return getValue(pVal, m_SpotType);
}
HRESULT TSpectrumDatasetImpl::put_SpotType(LONG newVal) {
    return putValue(m_SpotType, newVal);
}

// ---- Server-internal operations ----------------------------------------------------------------

HRESULT TSpectrumDatasetImpl::BindToData(double LowBe, double DBe, LONG Npts, LONG NScans,
                                         LONG DwellMs, LONG Resolution, SAFEARRAY* Data,
                                         BSTR History) {
    // Fills the dataset with its counts and scale in one go. All arguments are checked and the
    // counts copied before the first member changes, so a refused call leaves the dataset as it
    // was. The lock is not consulted.
    return guarded([&]() -> HRESULT {
        LONG lb = 0;
        LONG ub = -1;
        if (Npts <= 0 || !(DBe > 0.0) || !Data || FAILED(SafeArrayGetLBound(Data, 1, &lb)) ||
            FAILED(SafeArrayGetUBound(Data, 1, &ub)))
            return error(InvalidBindMessage);
        // Computed in 64 bits, because the bounds are arbitrary 32-bit values and their difference
        // can overflow a LONG. The lower bound need not be 0: bounds 1 to 100 give 100 elements.
        const long long n = static_cast<long long>(ub) - lb + 1;
        if (n != Npts)
            return error("BindToData: buffer size doesn't match Npts argument");
        if (n < 2)
            return error("BindToData: buffer size must be at least 2");
        VARTYPE type = VT_EMPTY;
        SafeArrayGetVartype(Data, &type);
        // The size alone would not be enough, since a VT_R4 array also has four-byte elements and
        // its bits would be read as integers.
        if (SafeArrayGetDim(Data) != 1 || SafeArrayGetElemsize(Data) != sizeof(LONG) ||
            type != VT_I4)
            return error(InvalidBindMessage);
        std::vector<LONG> counts;
        {
            // The scope ends the access to the caller's array as soon as the counts are copied;
            // the dataset keeps no pointer to it.
            com::SafeArrayData<LONG> data(Data);
            if (FAILED(data.result()))
                return error(InvalidBindMessage);
            counts.assign(data.data(), data.data() + n);
        }
        m_counts = std::move(counts);
        m_History = com::Bstr::copyOf(History);
        m_Tag.clear();
        m_LowBe = LowBe;
        m_DBe = DBe;
        m_Npts = Npts;
        m_NScans = NScans;
        m_DwellMs = DwellMs;
        m_GroupID = 0;
        // Values from 1 to 5 are kept and others become 0, so 3 stays 3 and 6 becomes 0.
        // put_Resolution applies no such limit.
        m_Resolution = (Resolution >= 1 && Resolution <= 5) ? Resolution : 0;
        return S_OK;
    });
}

// Pairs the recipe with the end time for sortsBefore, which treats a NaN time as missing. The text
// is copied, so the key stays valid independently of the dataset.
SpectrumSortKey TSpectrumDatasetImpl::sortKey() const {
    return {std::u16string(m_Recipe.view()), m_EndTime.value};
}

bool TSpectrumDatasetImpl::SortsBefore(const TSpectrumDatasetImpl& other) const {
    return sortsBefore(sortKey(), other.sortKey());
}

// A derivative or an integral: the step undoes the inverse step whose source counts lie on top of
// `undoStack` (when they fit this mesh), otherwise computes; it records this spectrum's counts on
// `ownStack` of the result so that the inverse step can undo it.
HRESULT TSpectrumDatasetImpl::calculusStep(ISpectrumDataset** Value, const char* tooShortMessage,
                                           const char16_t* historyName, CountsStack undoStack,
                                           CountsStack ownStack,
                                           std::vector<LONG> (*compute)(const std::vector<LONG>&)) {
    // An example: integrating A gives B with A's counts on its pre-integral stack. Differentiating
    // B restores A's counts exactly, takes them off that stack and puts B's counts on the
    // pre-derivative stack, so that integrating once more gives B again.
    return guarded([&]() -> HRESULT {
        if (!Value)
            return E_POINTER;
        if (m_Npts < 5)
            return error(tooShortMessage);
        const auto& undoable = this->*undoStack;
        // The counts may have been replaced since they were stored, for example through put_Data.
        // Stored counts of another length do not fit this mesh, so the step is then computed. Only
        // the length is compared.
        const bool undo = !undoable.empty() && undoable.back().size() == m_counts.size();
        // Restoring avoids the rounding and edge losses of a computed inverse.
        const auto counts = undo ? StoredCounts(undoable.back()) : compute(m_counts);
        com::ComPtr<ISpectrumDataset> created;
        TSpectrumDatasetImpl* impl = nullptr;
        // historyName ends with the opening bracket, so only the closing one is added here.
        if (const HRESULT hr = createOnMesh(historyName + std::u16string(m_History.view()) + u")",
                                            counts, created, impl);
            FAILED(hr))
            return hr;
        // The result gets the remaining entries without the one just used, so several steps can be
        // undone one after another. After a computed step this stack is not handed on.
        if (undo)
            (impl->*undoStack).assign(undoable.begin(), undoable.end() - 1);
        // Copies the whole stack before the present counts go on top. Two derivatives in a row
        // thus leave the first source at the bottom and the first derivative above it, the order
        // in which two integrations need them.
        impl->*ownStack = this->*ownStack;
        (impl->*ownStack).push_back(ToDoubles(m_counts));
        *Value = created.detach();
        return S_OK;
    });
}

} // namespace mirl
