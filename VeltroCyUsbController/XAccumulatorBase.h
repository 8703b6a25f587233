// What the two accumulations share: the spectrum buffer with its merge table, the pending range
// that the client polls, the run state, the recovery file and the handlers the controller
// installs. An accumulation adds many detector reads into one spectrum on a thread of its own;
// the controller makes one per run in place of its idle XDetector. XAccumulator (unscanned) and
// MergeScan (scanned) derive from it; their destructors call Shutdown first.
#pragma once

#include "VeltroCyUsbController/Detector.h"
#include "VeltroCyUsbController/MergeCells.h"
#include "VeltroCyUsbController/RecoveryFile.h"
#include "platform/com/SafeArray.h"
#include "platform/thread/Event.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace veltro {

// The record with which the controller starts an accumulation; the unscanned setup writes its
// results back.
struct TAccumulationRequest {
    uint16_t flags = 0;  // CF_SIGNATURE_CORRECT 1, CF_HORIZONTAL_LINEARIZATION 2, CF_DITHER 4
    uint32_t count = 0;  // scans, or reads (0: until stopped)
    uint16_t points = 0; // scanned: in; unscanned: out
    double lowBE = 0;    // eV; unscanned: out
    double width = 0;    // eV; unscanned: out
    int16_t resolution = 0;
    double centreBE = 0; // unscanned: in
};

inline constexpr uint16_t FlagSignature = 1;
inline constexpr uint16_t FlagLinearisation = 2;
inline constexpr uint16_t FlagDither = 4;

// The run states.
enum TRunState : int32_t {
    RunStopped = 0,
    RunActive = 1,
    RunPaused = 2,
    RunIOError = 3,
    RunComplete = 5,
};

// A start whose values the run cannot take (an energy the analyser supply cannot reach, a step
// too fine to merge): the controller refuses the start with this message.
class ERunValue : public Exception {
public:
    using Exception::Exception;
};

class XAccumulatorBase;

// The handlers the controller installs, each called on the owner thread with its owner.
struct TAccumulatorHandlers {
    using Completion = std::function<void(void* owner, XAccumulatorBase* accumulator)>;
    // The array holds the spectrum so far; it is destroyed after the handler returns.
    using HalfScan = std::function<void(void* owner, XAccumulatorBase* accumulator, int32_t number,
                                        SAFEARRAY** array)>;
    void* owner = nullptr;
    Completion completion;
    Completion failure;
    HalfScan halfScan; // scanned runs only
};

class XAccumulatorBase : public Detector {
public:
    ~XAccumulatorBase() override;

    // Sets the state of a run that has not ended to stopped, then the terminated flag (no
    // completion follows).
    virtual void Abort();
    // On the owner thread: terminates the thread and waits for its end, so that everything it
    // posts is queued; the state is left as the run left it.
    void EndThread();
    // (first, last) spectrum sums of the last merge.
    virtual std::pair<int32_t, int32_t> GetLastMergeRange();
    // Copies the points merged since the last call into buffer (at most size of them), in
    // delivered order from the lowest delivered index of the range on, and keeps what did not fit
    // pending for the next call. Returns (the delivered index of buffer[0], points copied).
    virtual std::pair<int32_t, int32_t> AdviseNewData(int32_t* buffer, int32_t size);
    virtual int32_t GetState();
    // 2 turns a running run into a paused one, 1 a paused one into a running one.
    virtual void PauseResume(int32_t request);
    // min(count, points) points: element i is the cell of sum n - 1 - i; how many.
    virtual int32_t GetSpectrumData(int32_t* buffer, int32_t count);
    // The binding energy of the first point.
    virtual double GetLowBE();
    // The cell of sum 0.
    virtual const double* SpectrumOrigin();
    virtual bool IsDithered();
    // Writes "spectrum.txt" into the diagnostics folder.
    virtual void DumpSpectrum();
    // Replaces the recovery file with the run's state; the run has written one from now on.
    virtual void WriteRecoveryFile();
    virtual int32_t IndexOfEnergy(double be);

    // NumScans put: scanned, a scan target above the scans completed; unscanned, a read target
    // of at least 0 above the reads merged. False (nothing changed) otherwise.
    virtual bool SetScanTarget(int32_t n) = 0;
    // The scan target (scanned) or the read target (unscanned).
    virtual int32_t ScanTarget() = 0;
    // Scans completed (scanned) or reads merged (unscanned).
    virtual int32_t Progress() = 0;

    // Installs the handlers (the run of a recovery file gets them once rebuilt).
    void SetHandlers(TAccumulatorHandlers handlers);
    // The hardware settings read back from a recovery file (empty when none), and freeing them.
    std::vector<std::string> HardwareList();
    void FreeHardwareList();
    // The hardware settings text of the detector as it is now.
    std::string HardwareText();

    double Step() const { return m_step; }
    double Width() const { return m_width; }
    double HighBE() const { return m_highBE; }
    int32_t Points() const { return m_npts; }
    bool Linearisation() const { return m_linearisation; }
    bool SignatureCorrection() const { return m_signature; }
    int32_t ReadsMerged();
    bool WroteRecoveryFile() const { return m_wroteRecoveryFile; }

protected:
    // A new run: the resolution set without applying it; the derived setup does the rest.
    XAccumulatorBase(const TAccumulationRequest& request, TAccumulatorHandlers handlers,
                     bool offline = false);
    // A run rebuilt from a recovery file: the resolution is applied at once, the geometry, the
    // merge table and the spectrum are the file's; the run is paused.
    explicit XAccumulatorBase(const TRecoveryImage& image);

    // The thread: a rebuilt run waits for its resume, then the run's body; an exception of the
    // body ends the run as a failure does, so that the client hears of it.
    void Execute() override;
    virtual void Run() = 0;

    // Terminates the thread, waits for it and runs what it queued for the owner thread; the
    // derived destructors call it first, while their parts still exist.
    void Shutdown();

    // Builds the merge table and the zeroed buffer for positions k0 to k1 (the derived setup
    // sets them first); ERunValue for a step too fine to merge.
    void BuildSpectrum();
    // ERunValue: the run's step is too fine to merge.
    [[noreturn]] void RefuseFineStep() const;
    // The most positions a run's spectrum may hold.
    static constexpr int64_t MaxSpectrumCells = int64_t(1) << 22;
    // ERunValue with the text unless the supply codes of every read centre from `from` to `to`
    // lie in the supply's range at the run's resolution.
    void RequireReachable(double from, double to, const std::string& what);
    double* CellOfSum(int32_t sum) {
        return &m_buffer[std::size_t(sum - m_k0 - m_table.minOff + 2)];
    }
    // Merges the last completed read at position k (under the lock).
    void Merge(int32_t k);
    // Merges the counts of a read of that dwell at position k (under the lock); they are gated in
    // place.
    void MergeCounts(int32_t k, std::array<uint32_t, 128>& counts, int32_t dwellMs);
    // After a merge at k: the last-merge range and the pending range widened.
    virtual void UpdatePendingRange(int32_t k);
    // The class's own values of the recovery file.
    virtual void FillClassPart(TRecoveryImage& image) = 0;
    virtual const char* ClassName() const = 0;
    // The offset of delivered point 0 from sum 0 (the unscanned dither offset).
    virtual int32_t DeliveryOffset() const { return 0; }

    // The dwell of a read that is thrown away, in quarter milliseconds.
    static constexpr int32_t ThrowAwayDwellMs = 10;

    // What the threads share: waits and the supply timing.
    bool WaitForResolutionSettle(); // false when terminated meanwhile
    uint8_t TimingCommand(int32_t settleMs, int32_t dwellQuarterMs);
    int32_t SettleBetween(double fromBE, double toBE);
    int32_t InitialSettle(double toBE);
    // The start of a run's reads: the analyser set to the first read's energy, the resolution's
    // settle waited for, a read thrown away at that energy while the supply still settles towards
    // settleTo (InitialSettle, counted from the call), then the first timed read there after
    // firstSettleMs at the run's dwell. False when the run ended meanwhile: stopped, or failed
    // (Fail) with ioAbortLog when a read failed.
    bool StartReads(double energy, double settleTo, int32_t firstSettleMs, int32_t dwell,
                    const char* ioAbortLog);
    // Begins a read at be on the next buffer and completes the one begun before it.
    bool BeginRead(double be);
    bool CompleteRead();
    // A run rebuilt from a recovery file starts paused and reaches for the electronics only when
    // it is resumed, after its instrument settings have been restored, so that its reads count
    // at the saved dwell and a recovery inquiry changes nothing. False when it was stopped first.
    bool WaitForResume();
    // The wait of a paused run: until it is resumed or stopped, at most `ms`.
    void WaitWhilePaused(int32_t ms);
    // State 3, the log line, the failure posted; a failure of a run already stopped ends it as
    // stopped (Finish), since the stop, not the electronics, ended it.
    void Fail(const char* logText);
    // The end of a run: state 5 unless stopped, the completion posted for 5, the recovery file
    // deleted when this run wrote it, the dump.
    void Finish(const char* endLog = nullptr);
    void PostCompletion();
    // Queues the handler (completion or failure) for the owner thread, when one is installed.
    void post(TAccumulatorHandlers::Completion TAccumulatorHandlers::*which);
    void PostHalfScan(int32_t number);
    void DeleteOwnRecoveryFile();

    std::recursive_mutex m_lock; // the buffer, the ranges, the targets, pause and resume
    const TInstrumentConstants m_constants = InstrumentConstants(); // gate and signature of the run

    double m_lowBE = 0, m_highBE = 0, m_step = 0, m_width = 0;
    int32_t m_npts = 0;
    bool m_linearisation = false, m_signature = false, m_gating = true;
    int32_t m_resolution = 0;
    int32_t m_readsMerged = 0;
    int32_t m_k0 = 0, m_k1 = 0, m_k = 0;
    TMergeTable m_table;
    std::vector<double> m_buffer;
    std::pair<int32_t, int32_t> m_lastMerge{0, 0};
    int32_t m_pendingFirst = 0, m_pendingEnd = 0; // [first, end) in sums of delivered points
    std::atomic<int32_t> m_state{RunActive};
    thread::Event m_wake{false, false}; // a paused run resumed or stopped
    bool m_wroteRecoveryFile = false;
    std::vector<std::string> m_hardware;
    TAccumulatorHandlers m_handlers;
};

// Applies the instrument settings of a hardware list (none: the one the accumulator read back from
// its recovery file) to the detector: resolution, dwell, aperture, interlock, flood gun, ion gun,
// X-ray spot and operate, in that order. The first failure raises and the rest is not applied.
void SetHardwareFromStringList(XAccumulatorBase& detector,
                               const std::vector<std::string>* list = nullptr);

// A spectrum cell as a delivered count: truncated toward zero, held to the 32-bit range.
int32_t CountOfCell(double cell);

} // namespace veltro
