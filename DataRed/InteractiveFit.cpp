#include "DataRed/InteractiveFit.h"

#include "DataRed/FitWindowHook.h"
#include "DataRed/SpectrumDatasetImpl.h"
#include "DataRed/numeric/EnergyScale.h"
#include "common/Assert.h"
#include "common/Exception.h"
#include "common/HrCheck.h"
#include "platform/com/Bstr.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"

#include <cstdlib>
#include <mutex>
#include <span>
#include <vector>

namespace mirl {

namespace {

constexpr const char* NoPeaksMessage = "PerformPeakFit: No peaks";
constexpr const char* DisplayRangeMessage =
    "PerformPeakFit: the display range must lie within the spectrum and hold the region";
constexpr const char* NoWindowMessage = "PerformPeakFit: no fitting window is available";

std::mutex hostMutex;
std::shared_ptr<TFitWindowHost> installedHost;

bool validArguments(const TFitRecord& r, const TDisplayRange& d, LONG npts) {
    return r.HighBEIndex <= r.MidBEIndex && r.MidBEIndex <= r.LowBEIndex &&
           r.NumEndPointsToAverage >= 0 && r.LowBEIndex < npts && r.HighBEIndex >= 0 &&
           r.BackgroundType >= BckNone && r.BackgroundType <= BckShirley &&
           d.DisplayLowbeIndex > d.DisplayHighbeIndex && d.DisplayHighCounts > d.DisplayLowCounts &&
           r.LowBEIndex - r.HighBEIndex <= d.DisplayLowbeIndex - d.DisplayHighbeIndex;
}

// The display must hold the region and stay within the counts.
bool validDisplay(const TFitRecord& r, const TDisplayRange& d, LONG npts) {
    return d.DisplayHighbeIndex >= 0 && d.DisplayHighbeIndex <= r.HighBEIndex &&
           r.LowBEIndex <= d.DisplayLowbeIndex && d.DisplayLowbeIndex < npts;
}

// The region's background from the dataset, element 0 at HighBEIndex.
std::vector<int32_t> regionBackground(TSpectrumDatasetImpl& dataset, const TFitRecord& r) {
    com::Variant vtBck;
    HRCHECK_THROW(dataset.CalculateBackground(r.LowBEIndex, r.MidBEIndex, r.HighBEIndex,
                                              r.NumEndPointsToAverage, r.BackgroundType,
                                              vtBck.out()));
    SAFEARRAY* sfa = (vtBck.vt & VT_ARRAY) ? vtBck.parray : nullptr;
    MIRL_ASSERTE_TEXT(sfa != nullptr, "sfa!=0");
    MIRL_ASSERTE_TEXT((vtBck.vt & VT_I4) != 0, "vtBck.vt & VT_I4");
    if (!sfa || !(vtBck.vt & VT_I4))
        throw Exception("CalculateBackground gave no array of longs");
    MIRL_ASSERTE_TEXT(SafeArrayGetDim(sfa) == 1, "SafeArrayGetDim(sfa)==1");
    LONG lb = 0;
    LONG ub = -1;
    HRCHECK_THROW(SafeArrayGetLBound(sfa, 1, &lb));
    HRCHECK_THROW(SafeArrayGetUBound(sfa, 1, &ub));
    LONG* src = nullptr;
    HRCHECK_THROW_TEXT(SafeArrayAccessData(sfa, reinterpret_cast<void**>(&src)),
                       "SafeArrayAccessData(sfa, (void**) &src)");
    std::vector<int32_t> background(src, src + (ub - lb + 1));
    SafeArrayUnaccessData(sfa);
    return background;
}

// Channels DisplayHighbeIndex..DisplayLowbeIndex in ascending energy.
std::vector<int32_t> displayCounts(const TSpectrumDatasetImpl& dataset, const TDisplayRange& d) {
    const auto& counts = dataset.counts();
    MIRL_ASSERTE_TEXT(!counts.empty(), "getDataPtr()!=0");
    if (counts.empty())
        throw Exception("Spectrum has no data");
    return std::vector<int32_t>(counts.rbegin() + (dataset.GetNpts() - 1 - d.DisplayLowbeIndex),
                                counts.rbegin() + (dataset.GetNpts() - d.DisplayHighbeIndex));
}

std::string datasetName(TSpectrumDatasetImpl& dataset) {
    com::Bstr name;
    com::check(dataset.get_Name(&name));
    return name.str();
}

TFitWindowRequest requestFor(TSpectrumDatasetImpl& dataset, const TFitRecord& record,
                             const TDisplayRange& display) {
    TFitWindowRequest request;
    request.background = regionBackground(dataset, record);
    request.counts = displayCounts(dataset, display);
    const LONG npts = dataset.GetNpts();
    request.start =
        BeOfIndex({dataset.GetLowBe(), dataset.GetDBe(), npts}, display.DisplayLowbeIndex);
    request.span = std::abs(dataset.GetDBe()) * static_cast<double>(request.counts.size());
    request.caption = datasetName(dataset);
    request.highCounts = display.DisplayHighCounts;
    request.lowCounts = display.DisplayLowCounts;
    request.firstFitPoint = display.DisplayLowbeIndex - record.LowBEIndex;
    request.lastFitPoint = display.DisplayLowbeIndex - record.HighBEIndex;
    MIRL_ASSERTE_TEXT(request.background.size() ==
                          std::size_t(1 + std::abs(request.firstFitPoint - request.lastFitPoint)),
                      "npts == (1+abs(ilowfit-ihighfit))");
    return request;
}

} // namespace

void setFitWindowHost(std::shared_ptr<TFitWindowHost> host) {
    const std::lock_guard lock(hostMutex);
    installedHost = std::move(host);
}

std::shared_ptr<TFitWindowHost> fitWindowHost() {
    const std::lock_guard lock(hostMutex);
    return installedHost;
}

HRESULT RunInteractiveFit(TSpectrumDatasetImpl& dataset, TInteractiveFitKind kind,
                          const TFitRecord& record, const TDisplayRange& display,
                          ICompositionGroup** Value) {
    const bool edit = kind == TInteractiveFitKind::Edit;
    if (!Value || (edit && !*Value) || (!edit && *Value))
        return E_POINTER;
    const LONG npts = dataset.GetNpts();
    if (!validArguments(record, display, npts))
        return E_INVALIDARG;
    if (!validDisplay(record, display, npts)) {
        com::reportError(ISpectrumDataset::uuid, COCLASS_SpectrumDataset.clsid,
                         DisplayRangeMessage);
        return E_INVALIDARG;
    }
    const std::shared_ptr<TFitWindowHost> host = fitWindowHost();
    if (!host)
        throw Exception(NoWindowMessage);
    host->CheckCanShow();

    const TFitWindowRequest request = requestFor(dataset, record, display);
    TLoadFitPeaks load;
    if (edit) {
        const com::ComPtr<ICompositionGroup> group(*Value);
        load = [group](PKFIT::TPeakList& list, TPeakVector& peaks,
                       std::vector<std::string>& messages) {
            LoadPeaksFromGroup(group, &list, peaks, messages);
        };
    }
    const TStoreFitPeaks store = [&](PKFIT::TPeakList* list) {
        if (!list || list->Count() == 0)
            throw Exception(NoPeaksMessage);
        return StoreFitResults(dataset, list, record, Value);
    };
    const TFitWindowResult result = host->ShowModal(request, load, store);
    switch (result.outcome) {
    case TFitWindowOutcome::Saved:
        return result.stored;
    case TFitWindowOutcome::Abandoned:
        return S_FALSE; // the group is as it was
    case TFitWindowOutcome::Cancelled:
        break;
    }
    return edit ? S_FALSE : S_OK; // cancelled: nothing changes
}

} // namespace mirl
