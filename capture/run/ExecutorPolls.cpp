// The 200 ms polls of a running region: the unscanned poll (UnScannedtimer) and the scanned poll
// (ScannedTimer) pull the points that changed from the run's controller into the counts buffer,
// hand them to the view (which keeps the recovery file and draws them), show the progress, and
// end the region when its reads or scans are done, its time is up or a stop was requested. A
// scanned region is saved as the spectrum the controller handed out with its last counted half
// scan (the controller sweeps on until the region is ended); an unscanned one takes, at its end,
// the reads the controller still holds. A region that ends because something failed is marked
// so on its spectrum before it is saved: it is never stored as if it had completed.
#include "capture/globals/GlobalModule.h"
#include "capture/globals/RunState.h"
#include "capture/globals/WaitWindow.h"
#include "capture/panel/NoticeWindows.h"
#include "capture/recipe/VezoScript.h"
#include "capture/run/Executor.h"
#include "capture/run/ExecutorHost.h"
#include "capture/run/ExecutorSupport.h"
#include "platform/com/Error.h"
#include "platform/com/SafeArray.h"
#include "platform/com/VariantArrays.h"
#include "platform/vb/Conversions.h"

#include <cmath>
#include <cstdio>
#include <optional>

namespace capture::run {

using namespace support;

namespace {

constexpr const char* FailedMark = "Acquisition failed: ";

std::string shortText(IDispatch* view, const char* name) {
    return std::to_string(vb::CInt(get(view, name)));
}

// The count rate written left-aligned into exactly nine characters.
std::string rateField(double rate) {
    std::string text = std::to_string(vb::CLng(rate));
    text.resize(9, ' ');
    return text;
}

// "hh:mm:ss" of a duration of a day or less (negative ones as 00:00:00).
std::string clockText(double days) {
    const int64_t total = days <= 0 ? 0 : int64_t(std::llround(days * 86400));
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld",
                  static_cast<long long>(total / 3600 % 24),
                  static_cast<long long>(total / 60 % 60), static_cast<long long>(total % 60));
    return text;
}

void markDirty(IDispatch* view) {
    const auto current = objectOf(get(view, "CSpectrum"));
    const auto list = objectOf(get(current.get(), "Properties"));
    com::passOverFailure([&] {
        call(list.get(), "Add", {com::Variant("isDirty"), com::Variant(true)});
    });
    com::passOverFailure([&] {
        const std::vector<com::Variant> key{com::Variant("isDirty")};
        com::putProperty(list.get(), "Item", com::Variant(true), key);
    });
}

} // namespace

void Executor::markRegionFailed(const std::string& reason) {
    m_regionFailure = reason;
    const com::ComPtr<IDispatch> v = view();
    com::passOverFailure([&] {
        const std::string comment = get(v.get(), "comment").toString();
        if (comment.rfind(FailedMark, 0) != 0)
            put(v.get(), "comment", com::Variant(FailedMark + reason + ". " + comment));
    });
    com::passOverFailure([&] {
        const auto current = objectOf(get(v.get(), "CSpectrum"));
        const auto list = objectOf(get(current.get(), "Properties"));
        com::passOverFailure([&] {
            call(list.get(), "Add", {com::Variant("AcquisitionFailed"), com::Variant(reason)});
        });
    });
    com::passOverFailure([&] { markDirty(v.get()); });
}

void Executor::saveInPlace(bool appendOnly) {
    com::passOverFailure(
        [this, appendOnly] { call(view().get(), "SaveCDocINPlace", {com::Variant(appendOnly)}); });
}

// ----- the unscanned poll

void Executor::UnScannedtimer_Timer() {
    if (m_unscannedPollBusy)
        return;
    m_unscannedPollBusy = true;
    ExecutorHost& host = executorHost();
    RunState& state = runState();
    try {
        if (!spectrometer)
            throw vb::Error(vb::errObjectNotSet);
        if (state.PauseRequested) {
            com::check(spectrometer->PauseDataAccumulation(VARIANT_TRUE));
            m_unscannedPollBusy = false;
            return;
        }
        VARIANT_BOOL paused = VARIANT_FALSE;
        com::check(spectrometer->get_SpectrometerInPause(&paused));
        if (paused != VARIANT_FALSE)
            com::check(spectrometer->PauseDataAccumulation(VARIANT_FALSE));
        EnumAcquisitionMode mode{};
        com::check(spectrometer->get_AcquisitionMode(&mode));
        if (mode == AcqModeNone) {
            endUnscannedRegion();
            return;
        }
        const com::ComPtr<IDispatch> v = view();
        IDispatch* pgraph = v.get();
        LONG returned = 0, begin = 0;
        com::check(spectrometer->AdviseNewData(128, &CountsBuffer.parray, &returned, &begin));
        put(pgraph, "SDateAquired", com::Variant(host.Now()));
        LONG rate = 0;
        LONG scanCount = 0;
        if (returned >= 1) {
            if (GlobalModule::IsFormLoaded(WaitWindow::Name)) {
                frmWaitRes().Unload();
                double energy = 0, exponent = 0;
                com::check(spectrometer->get_ReferenceEnergy(&energy));
                put(pgraph, "SrcEnergy", com::Variant(energy));
                com::check(spectrometer->get_SensitivityExponent(&exponent));
                put(pgraph, "SenFactorExp", com::Variant(exponent));
                put(pgraph, "user", com::Variant(host.OperatorName()));
                put(pgraph, "SOperator", com::Variant(host.OperatorName()));
                // The spectrum saved with its size and settings before any count streams: the
                // recovery file names a row of the spectrum it holds, also for the first region
                // of a new experiment.
                saveInPlace(true);
            }
            com::check(spectrometer->get_ScanCount(&scanCount));
            put(pgraph, "nscans", com::Variant(scanCount));
            markDirty(pgraph);
            const LONG npts = vb::CInt(get(pgraph, "npts"));
            call(pgraph, "UpData", {CountsBuffer, com::Variant(LONG(0)), com::Variant(npts - 1)});
            com::check(spectrometer->get_CountRate(&rate));
        }
        // The read target follows nscans (the Pause button may recompute it), after what this
        // tick took is stored. An unchanged target is not written again: the controller refuses
        // one that its reads have reached.
        LONG target = 0;
        com::check(spectrometer->get_NumScans(&target));
        if (target != vb::CLng(nscans))
            com::check(spectrometer->put_NumScans(vb::CLng(nscans)));
        LONG dwell = 0;
        com::check(spectrometer->get_DetectorDwell(&dwell));
        com::check(spectrometer->get_ScanCount(&scanCount));
        const int32_t elapsed = vb::CLng(dwell / 1000.0 * scanCount);
        if (nscans - scanCount <= 0) {
            m_unScannedTimer.SetEnabled(false);
            endUnscannedRegion();
            return;
        }
        host.DoEvents();
        if (!m_unScannedTimer.Enabled() || !spectrometer) {
            // Ended meanwhile (an abort, a lost interface).
            m_unscannedPollBusy = false;
            return;
        }
        if (rate > 0) {
            const std::string head = "Running:(" + get(pgraph, "Recipe").toString() + ") Line:(" +
                                     shortText(pgraph, "ScriptLineNumber") + ") CountRate:(" +
                                     std::to_string(rate);
            const std::string tail =
                std::to_string(TotalDwell - elapsed) + ") Cycle:" + shortText(pgraph, "cycle");
            host.SetStatusText(1, head + ") Remaining:(" + tail);
            panel::ShowOnBigDisplay(head + ") Remining:(" + tail);
        }
        if (state.StopRequestFlag && !state.StopAfterCycle) {
            endUnscannedRegion();
            return;
        }
        m_unscannedPollBusy = false;
    } catch (const std::exception& e) {
        LONG done = 0;
        com::passOverFailure([&] { com::check(spectrometer->get_ScanCount(&done)); });
        if (nscans - done > 0)
            markRegionFailed(errorDescription(e));
        endUnscannedRegion();
    }
}

// What the controller holds of an unscanned region reaches the view, with the reads it counts:
// the whole spectrum, since every read changes every point.
void Executor::takeUnscannedCounts() {
    const com::ComPtr<IDispatch> v = view();
    LONG returned = 0, begin = 0, reads = 0;
    com::check(spectrometer->AdviseNewData(128, &CountsBuffer.parray, &returned, &begin));
    if (returned < 1)
        return;
    com::check(spectrometer->get_ScanCount(&reads));
    put(v.get(), "nscans", com::Variant(reads));
    markDirty(v.get());
    const LONG npts = vb::CInt(get(v.get(), "npts"));
    call(v.get(), "UpData", {CountsBuffer, com::Variant(LONG(0)), com::Variant(npts - 1)});
}

void Executor::endUnscannedRegion() {
    if (GlobalModule::IsFormLoaded(WaitWindow::Name))
        frmWaitRes().Unload();
    // The reads merged since the last tick are the region's too: its last ones among them.
    if (m_regionFailure.empty() && spectrometer)
        com::passOverFailure([this] { takeUnscannedCounts(); });
    AbortScan();
    saveInPlace(true);
    runState().LastHalfScanCount = -1;
    com::passOverFailure([this] { put(view().get(), "IsScanning", com::Variant(false)); });
    m_unscannedPollBusy = false;
}

// ----- the scanned poll

void Executor::ScannedTimer_Timer() {
    if (m_scannedPollBusy)
        return;
    m_scannedPollBusy = true;
    ExecutorHost& host = executorHost();
    RunState& state = runState();
    // The message loop, which may end the region meanwhile (an abort, a lost interface): the
    // tick then has nothing more to do.
    const auto letMessagesRun = [&] {
        host.DoEvents();
        if (m_scannedTimer.Enabled() && spectrometer)
            return true;
        m_scannedPollBusy = false;
        return false;
    };
    try {
        if (state.PauseRequested || !m_scannedTimer.Enabled()) {
            m_scannedPollBusy = false;
            return;
        }
        if (!spectrometer)
            throw vb::Error(vb::errObjectNotSet);
        // A controller that has stopped on its own ends the region: it will report no more.
        EnumAcquisitionMode mode{};
        com::check(spectrometer->get_AcquisitionMode(&mode));
        if (mode == AcqModeNone) {
            if (state.LastHalfScanCount < nscans && !state.StopRequestFlag)
                markRegionFailed("the spectrometer ended the accumulation after " +
                                 std::to_string(std::max<int32_t>(state.LastHalfScanCount, 0)) +
                                 " half scans");
            endScannedRegion();
            return;
        }
        if (!letMessagesRun())
            return;
        const com::ComPtr<IDispatch> v = view();
        IDispatch* pgraph = v.get();
        LONG returned = 0, begin = 0;
        if (state.LastHalfScanCount < nscans && spectrometer) {
            LONG upper = -1;
            SafeArrayGetUBound(CountsBuffer.parray, 1, &upper);
            com::check(
                spectrometer->AdviseNewData(upper + 1, &CountsBuffer.parray, &returned, &begin));
        }
        if (std::fabs(double(get(pgraph, "StartTime").toDate())) < 1e-6)
            put(pgraph, "StartTime", com::Variant(host.Now()));
        if (!letMessagesRun())
            return;
        put(pgraph, "MarkerLine", get(pgraph, "LowBE"));
        put(pgraph, "SDateAquired", com::Variant(host.Now()));
        LONG rate = 0;
        if (returned >= 1) {
            if (GlobalModule::IsFormLoaded(WaitWindow::Name)) {
                frmWaitRes().Unload();
                m_lastSavedScan = 0;
                put(pgraph, "nscans", com::Variant(LONG(0)));
                double energy = 0, exponent = 0;
                com::check(spectrometer->get_ReferenceEnergy(&energy));
                put(pgraph, "SrcEnergy", com::Variant(energy));
                com::check(spectrometer->get_SensitivityExponent(&exponent));
                put(pgraph, "SenFactorExp", com::Variant(exponent));
                put(pgraph, "user", com::Variant(host.OperatorName()));
                put(pgraph, "SOperator", com::Variant(host.OperatorName()));
                // The spectrum saved with its size and settings before any count streams: the
                // recovery file names a row of the spectrum it holds, also for the first region
                // of a new experiment.
                saveInPlace(true);
            }
            com::passOverFailure([&] { markDirty(pgraph); });
            call(pgraph, "UpData", {CountsBuffer, com::Variant(begin), com::Variant(returned)});
            com::check(spectrometer->get_CountRate(&rate));
        }
        if (!letMessagesRun())
            return;
        const std::string rateText = rateField(rate);
        const int32_t halfScans = state.LastHalfScanCount;
        if (m_lastSavedScan < halfScans) {
            storeHalfScanCounts();
            put(pgraph, "nscans", com::Variant(LONG(halfScans)));
            call(pgraph, "SaveCDocINPlace", {com::Variant(true)});
        }
        if (!state.StopRequestFlag || state.StopAfterCycle) {
            m_lastSavedScan = halfScans;
        } else if (m_lastSavedScan < halfScans) {
            // Stopped at the end of the half scan just saved.
            endScannedRegion();
            return;
        }
        if (!letMessagesRun())
            return;
        std::string name = state.ActiveRecipeName;
        if (recipe::VezoScript* script = host.Script())
            com::passOverFailure([&] { name = script->LastRunRecipeName(); });
        const std::string line = shortText(pgraph, "ScriptLineNumber");
        const std::string cycle = shortText(pgraph, "cycle");
        LONG scanCount = 0;
        com::check(spectrometer->get_ScanCount(&scanCount));
        const std::string head =
            "Running:(" + name + ") Line:(" + line + ") CountRate:(" + rateText;
        const std::string display =
            "Running:(" + name + ")\r\nLine:(" + line + ")\r\nCountRate:(" + rateText + ")\r\n";
        const auto number = [](double value) { return vb::CStr(value); };
        if (state.LastHalfScanCount > 0) {
            host.SetStatusText(1, head + ") SR:(" + number(nscans - state.LastHalfScanCount) +
                                      ") Cycle:" + cycle);
            panel::ShowOnBigDisplay(display + "Scan:(" + number(nscans - scanCount) +
                                    ") Cycle:" + cycle);
            if (state.LastHalfScanCount >= nscans) {
                m_scannedTimer.SetEnabled(false);
                endScannedRegion();
                return;
            }
        } else {
            host.SetStatusText(1,
                               head + ") SR:(" + number(nscans - scanCount) + ") Cycle:" + cycle);
            panel::ShowOnBigDisplay(display + "Time:(" + clockText(TimeEnd - host.Now()) +
                                    ") Cycle:" + cycle);
            if (host.Now() >= TimeEnd && scanCount > 0) {
                m_scannedTimer.SetEnabled(false);
                endScannedRegion();
                return;
            }
        }
        m_scannedPollBusy = false;
    } catch (const std::exception& e) {
        if (state.LastHalfScanCount < nscans)
            markRegionFailed(errorDescription(e));
        endScannedRegion();
    }
}

// The spectrum as the controller handed it out with the region's last counted half scan, whole
// into the view. The controller goes on sweeping until the region is ended, so what it holds
// now is that spectrum plus part of a later sweep: only the half scan's own copy is as many
// scans as the region counts.
void Executor::storeHalfScanCounts() {
    const std::optional<com::ArrayVector> counts = com::vectorOf(m_halfScanCounts);
    if (!counts || counts->count == 0)
        return;
    call(view().get(), "UpData",
         {m_halfScanCounts, com::Variant(LONG(0)), com::Variant(LONG(counts->count))});
}

void Executor::endScannedRegion() {
    if (m_regionFailure.empty() && spectrometer) {
        // The region's half scans reach the view with their count before the accumulation
        // stops; a region that ended before its first half scan (by its time) keeps what the
        // controller holds.
        com::passOverFailure([this] {
            const com::ComPtr<IDispatch> v = view();
            const int32_t halfScans = runState().LastHalfScanCount;
            if (halfScans > 0) {
                storeHalfScanCounts();
                put(v.get(), "nscans", com::Variant(LONG(halfScans)));
                return;
            }
            LONG upper = -1, returned = 0, begin = 0;
            SafeArrayGetUBound(CountsBuffer.parray, 1, &upper);
            com::check(
                spectrometer->AdviseNewData(upper + 1, &CountsBuffer.parray, &returned, &begin));
            if (returned >= 1)
                call(v.get(), "UpData",
                     {CountsBuffer, com::Variant(begin), com::Variant(returned)});
        });
    }
    AbortScan();
    if (GlobalModule::IsFormLoaded(WaitWindow::Name))
        frmWaitRes().Unload();
    saveInPlace(true);
    runState().LastHalfScanCount = -1;
    com::passOverFailure([this] { put(view().get(), "IsScanning", com::Variant(false)); });
    m_scannedPollBusy = false;
}

} // namespace capture::run
