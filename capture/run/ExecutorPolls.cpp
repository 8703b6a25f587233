// The 200 ms polls of a running region: the unscanned poll (UnScannedtimer) and the scanned poll
// (ScannedTimer) pull the points that changed from the run's controller into the counts buffer,
// hand them to the view (which keeps the recovery file and draws them), show the progress, and
// end the region when its reads or scans are done, its time is up or a stop was requested. A
// region that ends because something failed is marked so on its spectrum before it is saved: it
// is never stored as if it had completed.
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
    skipFailure([&] { call(list.get(), "Add", {com::Variant("isDirty"), com::Variant(true)}); });
    skipFailure([&] {
        const std::vector<com::Variant> key{com::Variant("isDirty")};
        com::putProperty(list.get(), "Item", com::Variant(true), key);
    });
}

} // namespace

void Executor::markRegionFailed(const std::string& reason) {
    m_regionFailure = reason;
    const com::ComPtr<IDispatch> v = view();
    skipFailure([&] {
        const std::string comment = get(v.get(), "comment").toString();
        if (comment.rfind(FailedMark, 0) != 0)
            put(v.get(), "comment", com::Variant(FailedMark + reason + ". " + comment));
    });
    skipFailure([&] {
        const auto current = objectOf(get(v.get(), "CSpectrum"));
        const auto list = objectOf(get(current.get(), "Properties"));
        skipFailure([&] {
            call(list.get(), "Add", {com::Variant("AcquisitionFailed"), com::Variant(reason)});
        });
    });
    skipFailure([&] { markDirty(v.get()); });
}

void Executor::saveInPlace(bool appendOnly) {
    skipFailure(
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
        com::check(spectrometer->put_NumScans(vb::CLng(nscans)));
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
        skipFailure([&] { com::check(spectrometer->get_ScanCount(&done)); });
        if (nscans - done > 0)
            markRegionFailed(errorDescription(e));
        endUnscannedRegion();
    }
}

void Executor::endUnscannedRegion() {
    if (GlobalModule::IsFormLoaded(WaitWindow::Name))
        frmWaitRes().Unload();
    AbortScan();
    saveInPlace(true);
    runState().LastHalfScanCount = -1;
    skipFailure([this] { put(view().get(), "IsScanning", com::Variant(false)); });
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
            skipFailure([&] { markDirty(pgraph); });
            call(pgraph, "UpData", {CountsBuffer, com::Variant(begin), com::Variant(returned)});
            com::check(spectrometer->get_CountRate(&rate));
        }
        if (!letMessagesRun())
            return;
        const std::string rateText = rateField(rate);
        const int32_t halfScans = state.LastHalfScanCount;
        if (m_lastSavedScan < halfScans) {
            saveHalfScan(pgraph, halfScans);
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
            skipFailure([&] { name = script->LastRunRecipeName(); });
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

// The save after a half scan stores the spectrum as the controller had it at the end of that
// half scan, with its count: the polls may have brought reads of the next sweep already, and a
// sweep under way is no whole scan. Then the view shows the spectrum as it stands again.
void Executor::saveHalfScan(IDispatch* pgraph, int32_t halfScans) {
    const LONG npts = get(pgraph, "npts").toLong();
    const auto reported = com::vectorOf(m_halfScanSpectrum);
    const bool exact = m_halfScanNumber == halfScans && reported && reported->count == ULONG(npts);
    if (exact)
        call(pgraph, "UpData", {m_halfScanSpectrum, com::Variant(LONG(0)), com::Variant(npts)});
    put(pgraph, "nscans", com::Variant(LONG(halfScans)));
    call(pgraph, "SaveCDocINPlace", {com::Variant(true)});
    if (!exact)
        return;
    skipFailure([&] {
        SAFEARRAY* current = nullptr;
        com::check(spectrometer->GetSpectrumData(&current));
        com::Variant live = com::Variant::fromArray(current);
        current->rgsabound[0].lLbound = 0; // delivered from index 1
        call(pgraph, "UpData", {live, com::Variant(LONG(0)), com::Variant(npts)});
    });
}

void Executor::endScannedRegion() {
    if (m_regionFailure.empty() && spectrometer) {
        // What the controller holds of the region reaches the view, with the scans it counts,
        // before the accumulation stops.
        skipFailure([this] {
            const com::ComPtr<IDispatch> v = view();
            for (int batch = 0; batch < 16; ++batch) {
                LONG upper = -1, returned = 0, begin = 0;
                SafeArrayGetUBound(CountsBuffer.parray, 1, &upper);
                com::check(spectrometer->AdviseNewData(upper + 1, &CountsBuffer.parray, &returned,
                                                       &begin));
                if (returned < 1)
                    break;
                call(v.get(), "UpData",
                     {CountsBuffer, com::Variant(begin), com::Variant(returned)});
            }
            if (runState().LastHalfScanCount > 0)
                put(v.get(), "nscans", com::Variant(LONG(runState().LastHalfScanCount)));
        });
    }
    AbortScan();
    if (GlobalModule::IsFormLoaded(WaitWindow::Name))
        frmWaitRes().Unload();
    saveInPlace(true);
    runState().LastHalfScanCount = -1;
    skipFailure([this] { put(view().get(), "IsScanning", com::Variant(false)); });
    m_scannedPollBusy = false;
}

} // namespace capture::run
