/*
 * Runs one interactive fit from request to outcome: ShowModal checks the thread, places the
 * window, attaches the chart, begins peak editing, loads the peaks, runs the window modally and
 * stores the peaks if the user accepted. The window's last rectangle is shared by all calls in
 * this process and guarded by a mutex.
 */
#include "DataRed/FitWindow/QtFitWindowHost.h"

#include "DataRed/FitWindow/FormSpectrumChild.h"
#include "DataRed/FitWindow/SpecWndX.h"
#include "common/Assert.h"
#include "common/Exception.h"

#include <QApplication>
#include <QScreen>
#include <QThread>
#include <mutex>
#include <span>
#include <vector>

namespace mirl {

namespace {

constexpr const char* NoUserInterfaceMessage =
    "PerformPeakFit: the fitting window needs the application's user-interface thread";

std::mutex rectMutex;
TFitWindowRect lastRect;

// A width of 0 means that no window has been remembered yet, so the window is centred: 800 x 600
// on an available area of 1920 x 1040 at the origin goes to (560, 220).
void placeWindow(TFormSpectrumChild& window) {
    const TFitWindowRect rect = LastFitWindowRect();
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

bool LoadPeaksIntoWindow(TFormSpectrumChild& window, const TLoadFitPeaks& load) {
    if (!window.FPklist())
        throw Exception("LoadPeaksIntoWindow: the window has no peak list");
    TPeakVector peaks;
    std::vector<std::string> messages;
    load(*window.FPklist(), peaks, messages);
    // The user is asked only if there are messages. A refusal returns before any loaded peak is
    // added to the window.
    if (!messages.empty() && !window.Session().Dialogs().ContinueAfterLoadErrors(messages))
        return false;
    window.ShowPeakTable();
    for (TPeakHolder& holder : peaks) {
        // Holders that have no peak to give are skipped.
        if (auto peak = holder.Detach())
            window.AddFitPeak(std::move(peak));
    }
    window.FPklist()->SetConstraintsActive(false);
    return true;
}

void TQtFitWindowHost::CheckCanShow() {
    // The cast also yields null without an application object or with a QCoreApplication only,
    // neither of which can show widgets.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        throw Exception(NoUserInterfaceMessage);
}

TFitWindowResult TQtFitWindowHost::ShowModal(const TFitWindowRequest& request,
                                             const TLoadFitPeaks& load,
                                             const TStoreFitPeaks& store) {
    CheckCanShow();
    const auto displayPoints = static_cast<int32_t>(request.counts.size());
    TFormSpectrumChild window;
    window.setWindowTitle(QString::fromStdString(request.caption));
    placeWindow(window);
    auto* chart = new TSpecWndX(nullptr, request.counts, displayPoints, request.span, request.start,
                                request.caption);
    window.AttachChart(chart);
    chart->SetView(0, displayPoints - 1, request.highCounts, request.lowCounts, false, false);

    if (!window.BeginPeakEdit(request.firstFitPoint, request.lastFitPoint,
                              std::span<const int32_t>(request.background)))
        throw Exception("PerformPeakFit: the fitting window could not begin peak editing");

    // Loading needs the peak list, so it follows BeginPeakEdit. Abandoning here leaves the
    // remembered rectangle as it was, since the window was never run.
    if (load && !LoadPeaksIntoWindow(window, load))
        return {TFitWindowOutcome::Abandoned};

    const int result = window.exec();
    // Remembered after a cancel as well as after a save.
    rememberWindow(window);
    if (result != QDialog::Accepted)
        return {TFitWindowOutcome::Cancelled};
    // The store callback works on the window's own list, so it has to run before the local window
    // is destroyed.
    return {TFitWindowOutcome::Saved, store(window.FPklist())};
}

void installQtFitWindow() {
    setFitWindowHost(std::make_shared<TQtFitWindowHost>());
}

} // namespace mirl

// C linkage keeps the exported name unmangled for lookup by name. An exception that escapes the
// installation ends the process because of noexcept.
extern "C" void MirlInstallFitWindow() noexcept {
    mirl::installQtFitWindow();
}
