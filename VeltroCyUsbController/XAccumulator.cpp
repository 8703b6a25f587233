#include "VeltroCyUsbController/XAccumulator.h"

#include "common/DebugTrace.h"

#include <cmath>
#include <cstdio>

namespace veltro {

namespace {

// The dither sequence relative to k0: where read r is taken and where the read before it is
// merged (the position of the entry before).
struct DitherEntry {
    int32_t position;
    int32_t mergeIndex;
};
constexpr DitherEntry Dither[10] = {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {4, 4},
                                    {3, 4}, {2, 3}, {1, 2}, {0, 1}, {0, 0}};

} // namespace

XAccumulator::XAccumulator(TAccumulationRequest& request, TAccumulatorHandlers handlers)
    : XAccumulatorBase(request, std::move(handlers)) {
    const auto edge = [this](int c) { return GetChannelOffset(c, m_resolution, m_linearisation); };
    if (m_linearisation) {
        m_step = 0;
        for (int c = -64; c < 64; ++c)
            m_step = std::max(m_step, GetChannelWidth(c, m_resolution, true));
    } else {
        m_step = std::fabs(edge(1) - edge(0));
    }
    if (!(m_step > 0) || !std::isfinite(m_step))
        throw Exception("stepsize>0");
    const int32_t c = int32_t(std::ceil((edge(-64) - edge(0)) / m_step));
    const int32_t f = int32_t(std::floor((edge(64) - edge(0)) / m_step)) - 1;
    const int32_t d = f - c;
    const double centre = request.centreBE;
    if ((request.flags & FlagDither) != 0) {
        m_ditherOffset = 2;
        m_npts = d - 3;
        m_lowBE = centre + c * m_step;
        m_highBE = m_lowBE + (m_npts + 1) * m_step;
        m_k0 = -c - 2;
        m_k1 = -c + 2;
    } else {
        m_ditherOffset = 0;
        m_npts = d + 1;
        m_lowBE = centre + c * m_step;
        m_highBE = m_lowBE + (m_npts - 1) * m_step;
        m_k0 = m_k1 = -c;
    }
    if (m_npts < 1 || m_npts > 65535)
        throw Exception("SpectrumSize>npts");
    m_width = m_npts * m_step;
    request.lowBE = GetLowBE();
    request.points = uint16_t(m_npts);
    request.width = m_width;
    m_readTarget = int32_t(request.count);
    char what[96];
    std::snprintf(what, sizeof what, "The centre binding energy %g eV", centre);
    RequireReachable(centreOf(0), centreOf(m_k1 - m_k0), what);
    BuildSpectrum();
    m_k = m_k0;
}

XAccumulator::XAccumulator(const TRecoveryImage& image) : XAccumulatorBase(image) {
    m_readTarget = image.readTarget;
    m_ditherOffset = image.ditherOffset;
}

XAccumulator::~XAccumulator() {
    Shutdown();
}

bool XAccumulator::SetScanTarget(int32_t n) {
    const std::lock_guard lock(m_lock);
    if (n < 0 || n <= m_readsMerged || Terminated())
        return false;
    m_readTarget = n;
    return true;
}

int32_t XAccumulator::ScanTarget() {
    const std::lock_guard lock(m_lock);
    return m_readTarget;
}

int32_t XAccumulator::Progress() {
    return ReadsMerged();
}

void XAccumulator::FillClassPart(TRecoveryImage& image) {
    image.readTarget = m_readTarget;
    image.centreOfK0 = centreOf(0);
    image.ditherOffset = m_ditherOffset;
}

void XAccumulator::UpdatePendingRange(int32_t) {
    if (m_pendingFirst >= m_pendingEnd) {
        m_pendingFirst = 0;
        m_pendingEnd = m_npts;
        m_lastMerge = {0, m_npts};
    }
}

void XAccumulator::Run() {
    common::debugTrace("XAccumulator::Execute(): lbe %g, step %g, npts %d", m_lowBE, m_step,
                       int(m_npts));
    const bool dithered = IsDithered();
    // Where read r is taken and where the read before it is merged, relative to k0.
    const auto readPosition = [&](int32_t r) { return dithered ? Dither[r % 10].position : 0; };
    const auto mergePosition = [&](int32_t r) { return dithered ? Dither[r % 10].mergeIndex : 0; };
    int32_t dwell = 0;
    GetDwellTime(&dwell);
    const int32_t upSettle = SettleBetween(m_lowBE, m_lowBE + m_step);
    const int32_t perRead = dithered ? upSettle : 1;
    const int32_t before = ReadsMerged();
    const double firstCentre = centreOf(readPosition(before + 9)); // the entry before read r
    if (!StartReads(firstCentre, firstCentre, perRead, dwell, IoAbortLog))
        return;
    const auto ioAbort = [this] { Fail(IoAbortLog); };

    const int32_t every = m_constants.UnscannedRecoveryWriteEveryNReads;
    int32_t nextWrite = 0;
    if (every > 0 && m_state.load() == RunActive) {
        nextWrite = ReadsMerged() + every;
        WriteRecoveryFile();
    }
    while (!Terminated()) {
        if (m_state.load() == RunPaused) {
            WaitWhilePaused(PauseCheckMs);
            continue;
        }
        const ExchangeGuard exchange(ExchangeLock()); // no setter crosses the read
        const int32_t r = ReadsMerged();
        if (!BeginRead(centreOf(readPosition(r))))
            return ioAbort();
        if (every > 0 && r >= nextWrite) {
            nextWrite = r + every;
            WriteRecoveryFile();
        }
        {
            const std::lock_guard lock(m_lock);
            m_k = m_k0 + mergePosition(r);
            Merge(m_k);
            if (m_readTarget > 0 && m_readsMerged >= m_readTarget)
                Terminate();
        }
        if (!CompleteRead())
            return ioAbort();
    }
    char endLog[96];
    std::snprintf(endLog, sizeof endLog, "XAccumulator::Execute(): thread exiting %d/%d",
                  int(ReadsMerged()), int(ScanTarget()));
    Finish(endLog);
}

} // namespace veltro
