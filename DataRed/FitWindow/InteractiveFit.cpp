/*
 * Runs a modal peak fit on one region of a spectrum and hands the accepted peaks to
 * StoreFitResults. The arguments are checked and the background and counts are fetched before a
 * window exists, so a failure there opens nothing. The window then gets its chart, its fit range
 * and, for an edit, the group's peaks, in that order, before it is shown. Dataset channels run
 * from high to low binding energy while the chart runs the other way, so dataset channel i is
 * chart point DisplayLowbeIndex - i. The last window position is shared by all calls and is
 * guarded by a mutex.
 */
#include "DataRed/FitWindow/InteractiveFit.h"

#include "DataRed/EnergyScale.h"
#include "DataRed/FitWindow/FormSpectrumChild.h"
#include "DataRed/FitWindow/SpecWndX.h"
#include "DataRed/SpectrumDatasetImpl.h"
#include "common/Assert.h"
#include "common/Exception.h"
#include "common/HrCheck.h"
#include "platform/com/Bstr.h"
#include "platform/com/Error.h"
#include "platform/com/Object.h"
#include "platform/com/Variant.h"

#include <QApplication>
#include <QScreen>
#include <QThread>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace mirl {

namespace {

constexpr const char* NoPeaksMessage = "PerformPeakFit: No peaks";
constexpr const char* DisplayRangeMessage =
    "PerformPeakFit: the display range must lie within the spectrum and hold the region";
constexpr const char* NoUserInterfaceMessage =
    "PerformPeakFit: the fitting window needs the application's user-interface thread";

std::mutex rectMutex;
TFitWindowRect lastRect;

// Checks order and bounds only; that the display really contains the region is left to
// validDisplay. An empty spectrum fails here, because no ordered region can satisfy both
// HighBEIndex >= 0 and LowBEIndex < npts. The strict display comparisons guarantee at least two
// channels and a count range that is not zero.
bool validArguments(const TFitRecord& r, const TDisplayRange& d, LONG npts) {
    return r.HighBEIndex <= r.MidBEIndex && r.MidBEIndex <= r.LowBEIndex &&
           r.NumEndPointsToAverage >= 0 && r.LowBEIndex < npts && r.HighBEIndex >= 0 &&
           r.BackgroundType >= BckNone && r.BackgroundType <= BckShirley &&
           d.DisplayLowbeIndex > d.DisplayHighbeIndex && d.DisplayHighCounts > d.DisplayLowCounts &&
           r.LowBEIndex - r.HighBEIndex <= d.DisplayLowbeIndex - d.DisplayHighbeIndex;
}

// The display must hold the region and stay within the counts.
bool validDisplay(const TFitRecord& r, const TDisplayRange& d, LONG npts) {
    // Together with validArguments this gives 0 <= DisplayHighbeIndex <= HighBEIndex <= LowBEIndex
    // <= DisplayLowbeIndex < npts. The iterator arithmetic in displayCounts and the chart indices
    // in RunInteractiveFit rely on that chain.
    return d.DisplayHighbeIndex >= 0 && d.DisplayHighbeIndex <= r.HighBEIndex &&
           r.LowBEIndex <= d.DisplayLowbeIndex && d.DisplayLowbeIndex < npts;
}

// The region's background from the dataset, element 0 at HighBEIndex.
std::vector<int32_t> regionBackground(TSpectrumDatasetImpl& dataset, const TFitRecord& r) {
    com::Variant vtBck;
    const HRESULT hr = HRCHECK(dataset.CalculateBackground(r.LowBEIndex, r.MidBEIndex,
                                                           r.HighBEIndex, r.NumEndPointsToAverage,
                                                           r.BackgroundType, vtBck.out()));
    com::check(hr);
    SAFEARRAY* sfa = (vtBck.vt & VT_ARRAY) ? vtBck.parray : nullptr;
    MIRL_ASSERTE_TEXT(sfa != nullptr, "sfa!=0");
    MIRL_ASSERTE_TEXT((vtBck.vt & VT_I4) != 0, "vtBck.vt & VT_I4");
    // The type is tested again after the assertions so that a wrong result ends in an exception
    // before the array is read.
    if (!sfa || !(vtBck.vt & VT_I4))
        throw Exception("CalculateBackground gave no array of longs");
    MIRL_ASSERTE_TEXT(SafeArrayGetDim(sfa) == 1, "SafeArrayGetDim(sfa)==1");
    // The initial bounds describe an empty array. The length is always taken as ub - lb + 1, so a
    // lower bound other than 0 works too: bounds 1 and 40 give 40 elements.
    LONG lb = 0;
    LONG ub = -1;
    com::check(::common::hrCheck(SafeArrayGetLBound(sfa, 1, &lb), "SafeArrayGetLBound(sfa, 1, &lb)",
                                 __FILE__, __LINE__));
    com::check(::common::hrCheck(SafeArrayGetUBound(sfa, 1, &ub), "SafeArrayGetUBound(sfa, 1, &ub)",
                                 __FILE__, __LINE__));
    LONG* src = nullptr;
    com::check(::common::hrCheck(SafeArrayAccessData(sfa, reinterpret_cast<void**>(&src)),
                                 "SafeArrayAccessData(sfa, (void**) &src)", __FILE__, __LINE__));
    // The values are copied while the array is locked; src must not be used after
    // SafeArrayUnaccessData.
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
    // Reverse iterators turn the channel order round. With 100 channels and a display from 20 to
    // 79, the copy starts at rbegin() + 20, which is channel 79, and stops before rbegin() + 80,
    // which is channel 19. That yields 60 counts, the last one from channel 20.
    return std::vector<int32_t>(counts.rbegin() + (dataset.GetNpts() - 1 - d.DisplayLowbeIndex),
                                counts.rbegin() + (dataset.GetNpts() - d.DisplayHighbeIndex));
}

std::string nameOf(TSpectrumDatasetImpl& dataset) {
    com::Bstr name;
    com::check(dataset.get_Name(&name));
    return name.str();
}

void placeWindow(TFormSpectrumChild& window) {
    const TFitWindowRect rect = LastFitWindowRect();
    // A width of 0 means that no window has been remembered yet. The window is then centred on the
    // primary screen at its own size, or left where it is when there is no screen.
    if (rect.Width == 0) {
        if (QScreen* screen = QApplication::primaryScreen()) {
            QRect frame(QPoint(0, 0), window.size());
            frame.moveCenter(screen->availableGeometry().center());
            window.move(frame.topLeft());
        }
        return;
    }
    window.resize(rect.Width, rect.Height);
    window.move(rect.Left, rect.Top);
}

void rememberWindow(const TFormSpectrumChild& window) {
    // x() and y() include the window frame while width() and height() do not. move() and resize()
    // in placeWindow use the same conventions, so the window does not drift from one opening to
    // the next.
    SetLastFitWindowRect({window.x(), window.y(), window.width(), window.height()});
}

} // namespace

TFitWindowRect LastFitWindowRect() {
    const std::lock_guard lock(rectMutex);
    return lastRect;
}

void SetLastFitWindowRect(const TFitWindowRect& rect) {
    const std::lock_guard lock(rectMutex);
    lastRect = rect;
}

// Peaks are first read into a local vector, so abandoning after load errors returns before the
// table is shown or a peak is added to the window.
bool LoadGroupIntoWindow(TFormSpectrumChild& window, const com::ComPtr<ICompositionGroup>& group) {
    MIRL_ASSERTE_TEXT(group, "Value!=0 && Value->IsBound()");
    if (!group || !window.FPklist())
        throw Exception("LoadGroupIntoWindow: no group or no peak list");
    TPeakVector peaks;
    std::vector<std::string> messages;
    LoadPeaksFromGroup(group, window.FPklist(), peaks, messages);
    if (!messages.empty() && !window.Session().Dialogs().ContinueAfterLoadErrors(messages))
        return false;
    window.ShowPeakTable();
    for (TPeakHolder& holder : peaks) {
        // Detach passes ownership of the peak on to the window; holders that give no peak are
        // skipped.
        if (auto peak = holder.Detach())
            window.AddFitPeak(std::move(peak));
    }
    window.FPklist()->SetConstraintsActive(false);
    return true;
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
    // Qt widgets may be used only on the thread of a QApplication. The cast also rejects a process
    // that runs just a QCoreApplication.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        throw Exception(NoUserInterfaceMessage);

    const std::vector<int32_t> background = regionBackground(dataset, record);
    const std::vector<int32_t> counts = displayCounts(dataset, display);
    const auto displayPoints = static_cast<int32_t>(counts.size());
    // The chart starts at the energy of DisplayLowbeIndex, the channel that displayCounts put
    // first. The span counts points, not the gaps between them: 60 points with a step of 0.1 or
    // -0.1 give 6.0.
    const double start =
        BeOfIndex({dataset.GetLowBe(), dataset.GetDBe(), npts}, display.DisplayLowbeIndex);
    const double span = std::abs(dataset.GetDBe()) * displayPoints;

    TFormSpectrumChild window;
    const std::string caption = nameOf(dataset);
    window.setWindowTitle(QString::fromStdString(caption));
    placeWindow(window);
    // Created without a parent because AttachChart makes the form its owner; it must not be
    // deleted here.
    auto* chart = new TSpecWndX(nullptr, counts, displayPoints, span, start, caption);
    window.AttachChart(chart);
    chart->SetView(0, displayPoints - 1, display.DisplayHighCounts, display.DisplayLowCounts, false,
                   false);

    // Converts the region to chart points. With DisplayLowbeIndex 79, LowBEIndex 69 and
    // HighBEIndex 30, the fit range is 10 to 49, and the background must hold 1 + |10 - 49| = 40
    // values.
    const LONG ilowfit = display.DisplayLowbeIndex - record.LowBEIndex;
    const LONG ihighfit = display.DisplayLowbeIndex - record.HighBEIndex;
    MIRL_ASSERTE_TEXT(background.size() == std::size_t(1 + std::abs(ilowfit - ihighfit)),
                      "npts == (1+abs(ilowfit-ihighfit))");
    if (!window.BeginPeakEdit(ilowfit, ihighfit, std::span<const int32_t>(background)))
        throw Exception("PerformPeakFit: the fitting window could not begin peak editing");

    if (edit && !LoadGroupIntoWindow(window, com::ComPtr<ICompositionGroup>(*Value)))
        return S_FALSE; // abandoned after the load errors: the group is as it was

    const int result = window.exec();
    // The position is stored before the result is examined, so a cancelled window is remembered as
    // well. A fit abandoned after load errors returns earlier and leaves the stored position
    // alone.
    rememberWindow(window);
    if (result != QDialog::Accepted)
        return edit ? S_FALSE : S_OK; // cancelled: nothing changes
    // The list comes from the window's session, so the results have to be stored while the window
    // still exists.
    PKFIT::TPeakList* list = window.FPklist();
    if (!list || list->Count() == 0)
        throw Exception(NoPeaksMessage);
    return StoreFitResults(dataset, list, record, Value);
}

} // namespace mirl
