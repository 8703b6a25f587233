#include "VeltroCyUsbController/MergeScan.h"

#include "common/DebugTrace.h"

#include <cmath>
#include <cstdio>

namespace veltro {

MergeScan::MergeScan(const TAccumulationRequest& request, TAccumulatorHandlers handlers)
    : XAccumulatorBase(request, std::move(handlers)) {
    Setup(request);
}

MergeScan::MergeScan(const TAccumulationRequest& request, bool offline)
    : XAccumulatorBase(request, {}, offline) {
    Setup(request);
}

MergeScan::MergeScan(const TRecoveryImage& image) : XAccumulatorBase(image) {
    m_scanTarget = image.scanTarget;
    m_scansCompleted = image.scansCompleted;
    m_startCentre = image.startCentre;
    m_endCentre = image.endCentre;
    m_centre = image.currentCentre;
}

MergeScan::~MergeScan() {
    Shutdown();
}

void MergeScan::Setup(const TAccumulationRequest& request) {
    SetResolution(request.resolution, false);
    m_resolution = request.resolution;
    m_lowBE = request.lowBE;
    m_width = request.width;
    m_npts = request.points;
    m_highBE = m_lowBE + m_width;
    m_step = m_width / m_npts;
    m_scanTarget = int32_t(request.count);
    m_scansCompleted = 0;
    m_signature = false; // a scanned accumulation never applies the signature
    if (!(m_step > 0) || !std::isfinite(m_step) || !std::isfinite(m_lowBE))
        throw Exception("MergeScan: the window must have a positive width");
    const double top = GetChannelOffset(64, m_resolution, m_linearisation);
    const double bottom = GetChannelOffset(-64, m_resolution, m_linearisation);
    if (!((m_width + top - bottom) / m_step < double(MaxSpectrumCells)))
        RefuseFineStep(); // before the positions are counted in 32 bits
    m_k0 = int32_t(std::ceil(-top / m_step));
    m_k1 = int32_t(std::floor((m_width - bottom) / m_step));
    m_k = m_k0;
    m_startCentre = m_lowBE + m_k0 * m_step - m_step / 2;
    m_endCentre = m_lowBE + m_k1 * m_step - m_step / 2;
    m_centre = m_startCentre;
    char window[128];
    std::snprintf(window, sizeof window, "The window from %g eV to %g eV", m_lowBE, m_highBE);
    RequireReachable(m_startCentre, m_endCentre, window);
    BuildSpectrum();
}

bool MergeScan::SetScanTarget(int32_t n) {
    const std::lock_guard lock(m_lock);
    if (n <= m_scansCompleted || m_lastScanEnded)
        return false;
    m_scanTarget = n;
    return true;
}

int32_t MergeScan::ScanTarget() {
    const std::lock_guard lock(m_lock);
    return m_scanTarget;
}

int32_t MergeScan::Progress() {
    return ScansCompleted();
}

int32_t MergeScan::ScansCompleted() {
    const std::lock_guard lock(m_lock);
    return m_scansCompleted;
}

void MergeScan::FillClassPart(TRecoveryImage& image) {
    image.scanTarget = m_scanTarget;
    image.scansCompleted = m_scansCompleted;
    image.startCentre = m_startCentre;
    image.endCentre = m_endCentre;
    image.currentCentre = m_centre;
}

void MergeScan::fail() {
    Fail(IoAbortLog);
}

bool MergeScan::readAndMerge(double be, int32_t mergeAt) {
    const ExchangeGuard exchange(ExchangeLock()); // no setter crosses the read
    if (!BeginRead(be))
        return false;
    {
        const std::lock_guard lock(m_lock);
        Merge(mergeAt);
    }
    return CompleteRead();
}

void MergeScan::Run() {
    int32_t dwell = 0;
    GetDwellTime(&dwell);
    const int32_t downSettle = SettleBetween(m_lowBE, m_lowBE - m_step);
    const int32_t upSettle = SettleBetween(m_lowBE, m_lowBE + m_step);
    if (!StartReads(m_centre, m_lowBE, upSettle, dwell, IoAbortLog))
        return; // stopped meanwhile (no completion, no dump), or failed

    while (!Terminated()) {
        {
            const std::lock_guard lock(m_lock);
            if (m_scansCompleted >= m_scanTarget)
                break;
        }
        if (m_state.load() == RunActive)
            WriteRecoveryFile();
        // Upward half scan.
        while (m_k < m_k1 && !Terminated()) {
            if (m_state.load() == RunPaused) {
                WaitWhilePaused(PauseCheckMs);
                continue;
            }
            if (!readAndMerge(m_centre + m_step, m_k))
                return fail();
            const std::lock_guard lock(m_lock);
            m_centre += m_step;
            ++m_k;
        }
        if (Terminated())
            break;
        m_centre = m_endCentre;
        if (!readAndMerge(m_centre, m_k))
            return fail();
        PostHalfScan(2 * ScansCompleted() + 1);
        common::debugTrace("MergeScan Execute: upward halfscan complete");
        if (TimingCommand(downSettle, dwell) != UsbOk)
            return fail();
        // Downward half scan.
        while (m_k > m_k0 && !Terminated()) {
            if (m_state.load() == RunPaused) {
                WaitWhilePaused(PauseCheckMs);
                continue;
            }
            if (!readAndMerge(m_centre - m_step, m_k))
                return fail();
            const std::lock_guard lock(m_lock);
            m_centre -= m_step;
            --m_k;
        }
        if (Terminated())
            break;
        // The bottom turn, under the lock: the scan count and the half scan agree.
        std::unique_lock lock(m_lock);
        m_centre = m_startCentre;
        if (m_scansCompleted + 1 < m_scanTarget) {
            if (TimingCommand(upSettle, dwell) != UsbOk || !readAndMerge(m_centre, m_k))
                return fail();
            PostHalfScan(2 * m_scansCompleted + 2);
            common::debugTrace("MergeScan Execute: downward halfscan complete");
        } else {
            Merge(m_k);
            m_lastScanEnded = true; // the run ends here: no target is raised any more
        }
        ++m_scansCompleted;
        if (m_lastScanEnded)
            break;
    }
    Finish();
}

} // namespace veltro
