// The unscanned accumulation: the analyser stays at one centre energy, or dithers around it
// over five positions, and reads are merged into one spectrum until the read target is reached
// or the run is stopped. The whole spectrum is pending after every merge; the recovery file is
// rewritten every UnscannedRecoveryWriteEveryNReads reads.
#pragma once

#include "VeltroCyUsbController/XAccumulatorBase.h"

namespace veltro {

class XAccumulator : public XAccumulatorBase {
public:
    // A new run (started by AfterConstruction); the request receives the spectrum's low binding
    // energy, points and width.
    XAccumulator(TAccumulationRequest& request, TAccumulatorHandlers handlers);
    // The run of a recovery file: paused, continuing its dither sequence from its reads.
    explicit XAccumulator(const TRecoveryImage& image);
    ~XAccumulator() override;

    // The label of the first delivered point: the centre of its cell, as a scanned run labels
    // its points. The cell of sum s collects the energies from LowBE + s step to one step above
    // (LowBE is where the reads are placed from), so the label lies half a step above LowBE.
    double GetLowBE() override { return XAccumulatorBase::GetLowBE() + m_step / 2; }
    bool SetScanTarget(int32_t n) override;
    int32_t ScanTarget() override;
    int32_t Progress() override;

protected:
    void Run() override;
    void FillClassPart(TRecoveryImage& image) override;
    const char* ClassName() const override { return XAccumulatorClass; }
    int32_t DeliveryOffset() const override { return m_ditherOffset; }
    void UpdatePendingRange(int32_t k) override;

private:
    static constexpr int32_t PauseCheckMs = 1000; // between looks while paused
    // The log line of a run that ends on a failed read.
    static constexpr const char* IoAbortLog = "XAccumulator::Execute(): IO_ABORT";

    double centreOf(int32_t position) const { return m_lowBE + (m_k0 + position) * m_step; }

    int32_t m_readTarget = 0;
    int32_t m_ditherOffset = 0;
};

} // namespace veltro
