// The scanned accumulation: the centre energy steps up through the window and back down, scan
// after scan, and every read is merged into the spectrum at the position where it was taken.
// Reads are pipelined over the two buffers: a read's counts are merged while the next one runs.
// Each half scan is posted to the owner thread; the end of the last scan posts the completion.
#pragma once

#include "VeltroCyUsbController/XAccumulatorBase.h"

namespace veltro {

class MergeScan : public XAccumulatorBase {
public:
    // A new run (started by AfterConstruction); raises for an invalid resolution or a detector
    // whose channels do not rise.
    MergeScan(const TAccumulationRequest& request, TAccumulatorHandlers handlers);
    // The run of a recovery file: paused, with the scan that was about to start when the file
    // was written next.
    explicit MergeScan(const TRecoveryImage& image);
    ~MergeScan() override;

    bool SetScanTarget(int32_t n) override;
    int32_t ScanTarget() override;
    int32_t Progress() override;
    int32_t ScansCompleted();
    bool IsDithered() override { return false; }

protected:
    // For the merge calculator: set up without the electronics and never started.
    MergeScan(const TAccumulationRequest& request, bool offline);
    // The setup of a new run from the request (again after the calculator's coefficients
    // changed).
    void Setup(const TAccumulationRequest& request);
    void Run() override;
    void FillClassPart(TRecoveryImage& image) override;
    const char* ClassName() const override { return MergeScanClass; }

    double m_startCentre = 0, m_endCentre = 0, m_centre = 0;
    int32_t m_scanTarget = 0;
    int32_t m_scansCompleted = 0;
    bool m_lastScanEnded = false;

private:
    static constexpr int32_t PauseCheckMs = 400; // between looks while paused
    // The log line of a run that ends on a failed read.
    static constexpr const char* IoAbortLog = "MergeScan::Execute(): IO_ABORT";

    // Begins a read at be, merges the previous one at mergeAt, completes the new one; false
    // (the run failed) when the read could not be begun or completed.
    bool readAndMerge(double be, int32_t mergeAt);
    void fail();
};

} // namespace veltro
