#include "DataRed/CompositionGroupImpl.h"

#include "DataRed/MemberHelpers.h"
#include "DataRed/PeakImpl.h"
#include "DataRed/PeakSearchParamsImpl.h"
#include "DataRed/SpectrumDatasetImpl.h"
#include "DataRed/numeric/Background.h"
#include "DataRed/numeric/EnergyScale.h"
#include "DataRed/numeric/PeakSearch.h"
#include "common/DebugTrace.h"
#include "common/HrCheck.h"
#include "common/Rounding.h"
#include "platform/com/SafeArray.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace mirl {

namespace {

LONG s_groupCounter = 1; // process-wide: the first group gets 1

constexpr double FwhmPerSigma = 2.354820045;
constexpr const char* DataTypeMessage = "Long is the only data type supported at present";
constexpr const char* FittedRegionMessage =
    "TCompositionGroupImpl: use individual peaks for fitted region";

} // namespace

// ---- Moments and maxima ------------------------------------------------------------------------

std::optional<Moments> CalculateMoments(std::span<const LONG> y, double x0, double dx) {
    const std::size_t n = y.size();
    if (n < 1)
        return std::nullopt;
    int64_t s0 = 0;
    double s1 = 0;
    double s2 = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (y[i] <= 0)
            continue;
        const double x = x0 + double(i) * dx;
        s0 += y[i];
        s1 += y[i] * x;
        s2 += y[i] * x * x;
    }
    Moments m;
    if (s0 < 1) {
        m.sigma = 9999;
        m.mean = x0 + double(n) * dx * 0.5;
        m.height = 0;
        return m;
    }
    const double S0 = double(s0);
    const double v = (S0 * s2 - s1 * s1) / (S0 * S0);
    m.sigma = (std::fabs(v) <= std::numeric_limits<double>::min() || v <= 0) ? 0 : std::sqrt(v);
    m.mean = s1 / S0;
    const int32_t i = common::truncToInt32((m.mean - x0) / dx);
    MIRL_ASSERTE_TEXT(i >= 0 && std::size_t(i) < n, "i>=0 && i<npts");
    m.height = (i >= 0 && std::size_t(i) < n) ? double(y[std::size_t(i)]) : 0.0;
    return m;
}

CountMaximum FindCountMaximum(std::span<const LONG> values) {
    CountMaximum best;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i] > best.value) {
            best.value = values[i];
            best.offset = LONG(i);
        }
    }
    return best;
}

// ---- Creation ----------------------------------------------------------------------------------

TCompositionGroupImpl* groupImplOf(IUnknown* p) {
    return dynamic_cast<TCompositionGroupImpl*>(implOf(p));
}

HRESULT CreateCompositionGroup(ICompositionGroup** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    return createOwned<TCompositionGroupImpl>(nullptr, ICompositionGroup::uuid,
                                              reinterpret_cast<void**>(out));
}

TCompositionGroupImpl::TCompositionGroupImpl() : m_ID(s_groupCounter++) {}

TCompositionGroupImpl::~TCompositionGroupImpl() {
    common::debugTrace("~TCompositionGroupImpl(): %x", common::traceAddress(this));
}

HRESULT TCompositionGroupImpl::FinalConstruct() {
    if (const HRESULT hr = m_PropList.create(this, "m_PropList->m_dwRef==1 && this->m_dwRef==0");
        FAILED(hr))
        return hr;
    if (const HRESULT hr = m_PeakList.create(this, "m_PeakList->m_dwRef==1 && this->m_dwRef==0");
        FAILED(hr)) {
        m_PropList.release("m_PropList->m_dwRef==1");
        return hr;
    }
    m_PeakList->makeRestricted();
    return S_OK;
}

void TCompositionGroupImpl::FinalRelease() {
    m_background_array.clear();
    m_composite_array.clear();
    m_PropList.release("m_PropList->m_dwRef==1");
    m_PeakList.release("m_PeakList->m_dwRef==1");
}

// ---- Server-internal operations ----------------------------------------------------------------

HRESULT TCompositionGroupImpl::Initialize(const GroupSpectrum& spectrum, LONG LowBEIndex,
                                          LONG MidBEIndex, LONG HighBEIndex,
                                          LONG NumEndPointsToAverage,
                                          EnumBackgroundType BackgroundType, bool MultFlag) {
    return guarded([&]() -> HRESULT {
        const auto npts = LONG(spectrum.counts.size());
        if (spectrum.counts.empty() || MidBEIndex < HighBEIndex || LowBEIndex < MidBEIndex ||
            NumEndPointsToAverage < 0 || LowBEIndex >= npts || HighBEIndex < 0 ||
            BackgroundType < BckNone || BackgroundType > BckShirley)
            return E_INVALIDARG;
        m_NumEndPtsAveraged = NumEndPointsToAverage;
        m_MultFlag = MultFlag;
        m_LowBEIndex = LowBEIndex;
        m_MidBEIndex = MidBEIndex;
        m_HighBEIndex = HighBEIndex;
        m_BackgroundType = BackgroundType;
        m_npts = LowBEIndex - HighBEIndex + 1;
        m_startEnergy = BeOfIndex({spectrum.LowBe, spectrum.DBe, npts}, HighBEIndex);
        m_step = spectrum.DBe;
        const auto average = [&](LONG index) {
            return double(
                AverageAroundIndex(spectrum.counts, index, 0, npts - 1, NumEndPointsToAverage));
        };
        setEndValues(average(LowBEIndex), average(MidBEIndex), average(HighBEIndex));

        m_Area = 0;
        GroupBackground bg =
            CalculateGroupBackground(spectrum.counts, {HighBEIndex, MidBEIndex, LowBEIndex},
                                     NumEndPointsToAverage, BackgroundType);
        if (bg.background.size() == 1 && BackgroundType != BckNone)
            bg.background[0] = LONG(m_endHigh); // a one-channel region: its own end value
        m_background_array = std::move(bg.background);
        m_Area = bg.area;
        std::vector<LONG> net(static_cast<std::size_t>(m_npts));
        for (LONG i = 0; i < m_npts; ++i)
            net[std::size_t(i)] =
                common::truncToInt32(double(spectrum.counts[std::size_t(HighBEIndex + i)]) -
                                     double(m_background_array[std::size_t(i)]));

        if (!takeSearchResult(spectrum)) {
            common::debugTrace("TCompositionGroupImpl::Initialize: PeakSearch failed");
            if (const HRESULT hr = takeMoments(spectrum, net); FAILED(hr))
                return hr;
        }
        m_backgroundLoaded = true;
        return S_OK;
    });
}

void TCompositionGroupImpl::setEndValues(double low, double mid, double high) {
    m_endLow = low;
    m_endMid = mid;
    m_endHigh = high;
}

// The main peak from a peak search over the region with multiplets on; false when the search
// found no descriptor inside the region.
bool TCompositionGroupImpl::takeSearchResult(const GroupSpectrum& spectrum) {
    const auto npts = LONG(spectrum.counts.size());
    const LONG start = std::max<LONG>(m_HighBEIndex, 7);
    const LONG count = std::min<LONG>(m_LowBEIndex - start, npts - 8 - start);
    std::vector<TPeakSearch::PeakDescriptor> found;
    try {
        TPeakSearch search({spectrum.counts, spectrum.LowBe, spectrum.DBe, spectrum.Resolution},
                           peakSearchCoefficients());
        if (search.Search(start, count, true) < 0)
            return false;
        found = search.Descriptors();
    } catch (const Exception&) {
        return false; // a spectrum the search cannot read has its main peak from the moments
    }
    const EnergyScale scale{spectrum.LowBe, spectrum.DBe, npts};
    const auto channelOf = [&](const TPeakSearch::PeakDescriptor& d) {
        return IndexOfBe(scale, d.Mean);
    };
    const auto inRange = [&](int64_t c) { return c >= m_HighBEIndex && c < m_LowBEIndex; };
    if (std::none_of(found.begin(), found.end(),
                     [&](const auto& d) { return inRange(channelOf(d)); }))
        return false;
    std::size_t choice = 0;
    for (std::size_t k = 1; k < found.size(); ++k) {
        if (!inRange(channelOf(found[k])))
            continue;
        if (found[k].Height > found[choice].Height || !inRange(channelOf(found[choice])))
            choice = k;
    }
    const int64_t ipkmax = channelOf(found[choice]);
    MIRL_ASSERTE_TEXT(ipkmax >= m_HighBEIndex && ipkmax < m_LowBEIndex,
                      "ipkmax>=HighBEIndex && ipkmax<LowBEIndex");
    m_peakBe = found[choice].Mean;
    m_peakFwhm = found[choice].Fwhm;
    m_Maximum = common::roundHalfUpTrunc(found[choice].Height);
    m_MaxOffset = LONG(ipkmax - m_HighBEIndex);
    return true;
}

// The main peak from the moments of the net counts.
HRESULT TCompositionGroupImpl::takeMoments(const GroupSpectrum& spectrum,
                                           std::span<const LONG> net) {
    const std::optional<Moments> moments = CalculateMoments(net, m_startEnergy, -m_step);
    if (!moments)
        return error("TCompositionGroupImpl::Initialize: Invalid area interval");
    const auto npts = LONG(spectrum.counts.size());
    m_peakBe = moments->mean;
    const int64_t imax = IndexOfBe({spectrum.LowBe, spectrum.DBe, npts}, moments->mean);
    MIRL_ASSERTE_TEXT(imax < npts && imax >= 0, "imax<npts && imax>=0");
    const int64_t c = std::clamp<int64_t>(imax, 0, npts - 1);
    m_Maximum = spectrum.counts[std::size_t(c)];
    m_MaxOffset = LONG(c - m_HighBEIndex);
    m_peakFwhm = moments->sigma * FwhmPerSigma;
    return S_OK;
}

bool TCompositionGroupImpl::RegionFits(LONG npts) const {
    return 0 <= m_HighBEIndex && m_HighBEIndex <= m_MidBEIndex && m_MidBEIndex <= m_LowBEIndex &&
           m_LowBEIndex < npts;
}

void TCompositionGroupImpl::AttachToSpectrum(const TSpectrumDatasetImpl& sp) {
    const std::vector<LONG>& counts = sp.counts();
    if (!RegionFits(LONG(counts.size())))
        throw Exception("TCompositionGroupImpl::AttachToSpectrum: region outside the spectrum");
    m_npts = m_LowBEIndex - m_HighBEIndex + 1;
    MIRL_ASSERTE_TEXT(m_npts > 0, "m_npts>0");
    setEndValues(counts[std::size_t(m_LowBEIndex)], counts[std::size_t(m_MidBEIndex)],
                 counts[std::size_t(m_HighBEIndex)]);
    m_startEnergy = BeOfIndex({sp.GetLowBe(), sp.GetDBe(), sp.GetNpts()}, m_HighBEIndex);
    m_step = sp.GetDBe();
    const CountMaximum maximum = FindCountMaximum(
        std::span<const LONG>(counts).subspan(std::size_t(m_HighBEIndex), std::size_t(m_npts)));
    m_Maximum = maximum.value;
    m_MaxOffset = maximum.offset;
}

HRESULT TCompositionGroupImpl::InternalAddPeak(IPeak* peak) {
    if (!peak)
        return E_POINTER;
    m_PeakList->InternalAppend(peak);
    return S_OK;
}

HRESULT TCompositionGroupImpl::AttachPeak(IPeak* peak) {
    TPeakImpl* pkobj = peakImplOf(peak);
    if (!pkobj || pkobj->m_Owner || m_PeakList->contains(peak))
        return E_INVALIDARG;
    m_PeakList->InternalAppend(peak);
    AcceptChild(this, pkobj, pkobj->m_dwRef);
    return S_OK;
}

HRESULT TCompositionGroupImpl::InternalRemovePeak(IPeak* peak) {
    TPeakImpl* pkobj = peakImplOf(peak);
    if (!pkobj)
        return E_INVALIDARG;
    IUnknown* self = GetControllingUnknown();
    MIRL_ASSERTE_TEXT(pkobj->m_Owner == self, "pkobj->m_Owner == GetUnknown()");
    if (pkobj->m_Owner != self)
        return E_INVALIDARG;
    const LONG dwRef = pkobj->m_dwRef;
    MIRL_ASSERTE_TEXT(m_dwRef >= dwRef + 1, "m_dwRef >= dwRef+1");
    // The references the peak forwarded to this group go back; the list's entry was never
    // forwarded.
    for (LONG i = 1; i < dwRef; ++i)
        self->Release();
    pkobj->m_Owner = nullptr;
    m_PeakList->InternalRemoveAll(peak);
    return S_OK;
}

void TCompositionGroupImpl::AcceptPeak(TPeakImpl* peak, LONG refCount) {
    m_peakBe = peak->be();
    m_peakFwhm = peak->fwhm();
    AcceptChild(this, peak, refCount);
}

void TCompositionGroupImpl::DetachPeak(TPeakImpl* peak, LONG refCount) {
    DetachChild(this, peak, refCount);
}

void TCompositionGroupImpl::SetArrays(const LONG* background, const LONG* composite, LONG count) {
    const auto n = std::size_t(std::max<LONG>(count, 0));
    if (background)
        m_background_array.assign(background, background + n);
    if (composite)
        m_composite_array.assign(composite, composite + n);
    if (background || composite) {
        m_npts = LONG(n);
        m_backgroundLoaded = true;
    }
}

HRESULT TCompositionGroupImpl::GetAreaPeakBe(double* be) const {
    if (!be)
        return E_POINTER;
    if (m_WasFitted)
        return error(FittedRegionMessage);
    *be = m_peakBe;
    return S_OK;
}

HRESULT TCompositionGroupImpl::GetAreaPeakFwhm(double* fwhm) const {
    if (!fwhm)
        return E_POINTER;
    if (m_WasFitted)
        return error(FittedRegionMessage);
    *fwhm = m_peakFwhm;
    return S_OK;
}

TSpectrumDatasetImpl* TCompositionGroupImpl::spectrum() const {
    return dynamic_cast<TSpectrumDatasetImpl*>(implOf(m_Owner));
}

std::vector<LONG> TCompositionGroupImpl::regionCounts() const {
    const TSpectrumDatasetImpl* sp = spectrum();
    if (!sp)
        throw Exception("TCompositionGroupImpl: the group belongs to no spectrum");
    const std::vector<LONG>& counts = sp->counts();
    if (!RegionFits(LONG(counts.size())))
        throw Exception("TCompositionGroupImpl: region outside the spectrum");
    return {counts.begin() + m_HighBEIndex, counts.begin() + m_LowBEIndex + 1};
}

HRESULT TCompositionGroupImpl::arrayOut(const std::vector<LONG>& array, VARIANT* out) {
    com::SafeArray result(SafeArrayCreateVector(VT_I4, 0, ULONG(array.size())));
    if (!result.get())
        return E_OUTOFMEMORY;
    {
        com::SafeArrayData<LONG> data(result.get());
        if (FAILED(data.result()))
            return E_FAIL;
        std::copy(array.begin(), array.end(), data.data());
    }
    VariantClear(out);
    out->vt = VT_ARRAY | VT_I4;
    out->parray = result.detach();
    return S_OK;
}

// ---- ICompositionGroup -------------------------------------------------------------------------

HRESULT TCompositionGroupImpl::get_ID(LONG* pVal) {
    return getValue(pVal, m_ID);
}
HRESULT TCompositionGroupImpl::put_ID(LONG newVal) {
    return putValue(m_ID, newVal);
}
HRESULT TCompositionGroupImpl::get_Area(double* pVal) {
    return getValueOrInvalid(pVal, m_Area);
}
HRESULT TCompositionGroupImpl::put_Area(double newVal) {
    return putValue(m_Area, newVal);
}

HRESULT TCompositionGroupImpl::get_BackgroundDataType(EnumDataTypes* pVal) {
    return getValueOrInvalid(pVal, dtLong);
}
HRESULT TCompositionGroupImpl::put_BackgroundDataType(EnumDataTypes newVal) {
    return newVal == dtLong ? S_OK : error(DataTypeMessage);
}

HRESULT TCompositionGroupImpl::get_BackgroundType(EnumBackgroundType* pVal) {
    return getValue(pVal, m_BackgroundType);
}
HRESULT TCompositionGroupImpl::put_BackgroundType(EnumBackgroundType newVal) {
    return putValue(m_BackgroundType, newVal);
}

HRESULT TCompositionGroupImpl::get_BackgroundXValues(VARIANT* pVal) {
    return guarded([&]() -> HRESULT {
        if (m_background_array.empty() || m_npts <= 0)
            return error("TCompositionGroupImpl::get_BackgroundXValues not initialized");
        if (!pVal)
            return E_INVALIDARG;
        com::SafeArray result(SafeArrayCreateVector(VT_R8, 0, ULONG(m_npts)));
        if (!result.get())
            return E_OUTOFMEMORY;
        {
            com::SafeArrayData<double> data(result.get());
            if (FAILED(data.result()))
                return E_FAIL;
            for (LONG i = 0; i < m_npts; ++i)
                data[std::size_t(i)] = m_startEnergy - double(i) * m_step;
        }
        VariantClear(pVal);
        pVal->vt = VT_ARRAY | VT_R8;
        pVal->parray = result.detach();
        return S_OK;
    });
}
HRESULT TCompositionGroupImpl::put_BackgroundXValues(VARIANT) {
    return error("TCompositionGroupImpl: XValues are calculated");
}

HRESULT TCompositionGroupImpl::get_BackgroundYValues(VARIANT* pVal) {
    return guarded([&]() -> HRESULT {
        if (m_background_array.empty())
            return error("TCompositionGroupImpl::get_BackgroundYValues not initialized");
        if (!pVal)
            return E_POINTER;
        return arrayOut(m_background_array, pVal);
    });
}
HRESULT TCompositionGroupImpl::put_BackgroundYValues(VARIANT newVal) {
    return guarded([&]() -> HRESULT {
        // A refused value is reported by the check and leaves the array as it was.
        std::vector<LONG> values;
        const HRESULT hr =
            HRCHECK_TEXT(UnloadSafeArrayLongsInVariant(newVal, values),
                         "UnloadSafeArrayLongsInVariant(Value, &m_background_array, &m_npts)");
        if (SUCCEEDED(hr) && !values.empty()) {
            m_background_array = std::move(values);
            m_npts = LONG(m_background_array.size());
        }
        m_backgroundLoaded = true;
        return S_OK;
    });
}

HRESULT TCompositionGroupImpl::get_Chisquare(double* pVal) {
    if (!m_WasFitted)
        return error("TCompositionGroupImpl: No chisquare. Not fitted");
    return getValue(pVal, m_Chisquare);
}
HRESULT TCompositionGroupImpl::put_Chisquare(double newVal) {
    return putValue(m_Chisquare, newVal);
}

HRESULT TCompositionGroupImpl::get_CompositeArray(VARIANT* pVal) {
    return guarded([&]() -> HRESULT {
        if (!m_WasFitted || m_composite_array.empty() || m_npts <= 0)
            return error(
                "TCompositionGroupImpl::get_CompositeArray: not fitted or data not loaded");
        if (!pVal)
            return E_POINTER;
        return arrayOut(m_composite_array, pVal);
    });
}
HRESULT TCompositionGroupImpl::put_CompositeArray(VARIANT newVal) {
    return guarded([&]() -> HRESULT {
        std::vector<LONG> values;
        const HRESULT hr =
            HRCHECK_TEXT(UnloadSafeArrayLongsInVariant(newVal, values),
                         "UnloadSafeArrayLongsInVariant(Value, &m_composite_array, &count)");
        if (FAILED(hr) || values.empty())
            return E_INVALIDARG; // the group is left as it was
        const auto count = LONG(values.size());
        if (!m_background_array.empty() && m_npts != count) {
            m_composite_array.clear();
            return error("TCompositionGroupImpl::CompositeArray: Incorrect number of points");
        }
        m_composite_array = std::move(values);
        m_npts = count;
        return S_OK;
    });
}

HRESULT TCompositionGroupImpl::get_CompositeDataType(EnumDataTypes* pVal) {
    return getValue(pVal, dtLong);
}
HRESULT TCompositionGroupImpl::put_CompositeDataType(EnumDataTypes newVal) {
    return newVal == dtLong ? S_OK : error(DataTypeMessage);
}

HRESULT TCompositionGroupImpl::get_HighBEIndex(LONG* pVal) {
    return getValue(pVal, m_HighBEIndex);
}
HRESULT TCompositionGroupImpl::put_HighBEIndex(LONG newVal) {
    return putValue(m_HighBEIndex, newVal);
}
HRESULT TCompositionGroupImpl::get_LowBEIndex(LONG* pVal) {
    return getValue(pVal, m_LowBEIndex);
}
HRESULT TCompositionGroupImpl::put_LowBEIndex(LONG newVal) {
    return putValue(m_LowBEIndex, newVal);
}
HRESULT TCompositionGroupImpl::get_MidBEIndex(LONG* pVal) {
    return getValue(pVal, m_MidBEIndex);
}
HRESULT TCompositionGroupImpl::put_MidBEIndex(LONG newVal) {
    return putValue(m_MidBEIndex, newVal);
}

HRESULT TCompositionGroupImpl::get_MultFlag(VARIANT_BOOL* pVal) {
    return getFlag(pVal, m_MultFlag);
}
HRESULT TCompositionGroupImpl::put_MultFlag(VARIANT_BOOL newVal) {
    return putFlag(m_MultFlag, newVal);
}

HRESULT TCompositionGroupImpl::get_NumIterations(LONG* pVal) {
    if (!m_WasFitted)
        return error("TCompositionGroupImpl::get_NumIterations: not fitted");
    return getValue(pVal, m_NumIterations);
}
HRESULT TCompositionGroupImpl::put_NumIterations(LONG newVal) {
    return putValue(m_NumIterations, newVal);
}

HRESULT TCompositionGroupImpl::get_Parent(ISpectrumDataset** pVal) {
    if (!pVal || *pVal)
        return E_POINTER;
    if (!m_Owner)
        return S_OK;
    m_Owner->QueryInterface(ISpectrumDataset::uuid, reinterpret_cast<void**>(pVal));
    return S_OK;
}

HRESULT TCompositionGroupImpl::get_Peaks(IPeakList** pVal) {
    common::debugTrace("TCompositionGroupImpl %x: get_Peaks", common::traceAddress(this));
    return m_PeakList.copyToEmpty(pVal);
}

HRESULT TCompositionGroupImpl::get_Properties(IPropertyList** pVal) {
    return m_PropList.copyToEmpty(pVal);
}

HRESULT TCompositionGroupImpl::ReadRS(IUnknown*, LONG*) {
    return E_NOTIMPL;
}

HRESULT TCompositionGroupImpl::get_Tag(VARIANT* pVal) {
    return guarded([&] { return getVariant(pVal, m_Tag); });
}
HRESULT TCompositionGroupImpl::put_Tag(VARIANT newVal) {
    return guarded([&] {
        m_Tag.clear();
        return putVariant(m_Tag, newVal);
    });
}

HRESULT TCompositionGroupImpl::get_WasFitted(VARIANT_BOOL* pVal) {
    return getFlag(pVal, m_WasFitted);
}
HRESULT TCompositionGroupImpl::put_WasFitted(VARIANT_BOOL newVal) {
    return putFlag(m_WasFitted, newVal);
}

HRESULT TCompositionGroupImpl::WriteRS(IUnknown*, LONG*) {
    return E_NOTIMPL;
}

HRESULT TCompositionGroupImpl::get_Npts(LONG* pVal) {
    return getValue(pVal, m_npts);
}

HRESULT TCompositionGroupImpl::get_Visible(VARIANT_BOOL* pVal) {
    return getValue(pVal, m_Visible);
}
HRESULT TCompositionGroupImpl::put_Visible(VARIANT_BOOL newVal) {
    return putValue(m_Visible, newVal);
}

HRESULT TCompositionGroupImpl::get_ObjectRef(IDispatch** pVal) {
    return getObject(pVal, m_ObjectRef);
}
HRESULT TCompositionGroupImpl::put_ObjectRef(IDispatch* newVal) {
    return putObject(m_ObjectRef, newVal);
}

HRESULT TCompositionGroupImpl::get_Maximum(LONG* pVal) {
    return getValue(pVal, m_Maximum);
}
HRESULT TCompositionGroupImpl::put_Maximum(LONG newVal) {
    return putValue(m_Maximum, newVal);
}
HRESULT TCompositionGroupImpl::get_MaxOffset(LONG* pVal) {
    return getValue(pVal, m_MaxOffset);
}
HRESULT TCompositionGroupImpl::put_MaxOffset(LONG newVal) {
    return putValue(m_MaxOffset, newVal);
}
HRESULT TCompositionGroupImpl::get_NumEndPtsAveraged(LONG* pVal) {
    return getValue(pVal, m_NumEndPtsAveraged);
}
HRESULT TCompositionGroupImpl::put_NumEndPtsAveraged(LONG newVal) {
    return putValue(m_NumEndPtsAveraged, newVal);
}

} // namespace mirl
