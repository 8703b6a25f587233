#include "VtSetup/calibration/V1Curve.h"

#include "VtSetup/ControlForm.h"
#include "VtSetup/ErrorReporting.h"
#include "common/DebugTrace.h"
#include "common/Exception.h"
#include "common/HrCheck.h"
#include "platform/thread/Clock.h"
#include "platform/thread/OwnerQueue.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace vtsetup {

namespace {

constexpr double NoV1Max = -1000.0;
// The poll of an outstanding detector read.
constexpr thread::Duration ReadPoll{10};

// Clears a flag on every way out of a scope.
class ClearOnExit {
public:
    explicit ClearOnExit(bool& flag) : m_flag(flag) {}
    ~ClearOnExit() { m_flag = false; }
    ClearOnExit(const ClearOnExit&) = delete;
    ClearOnExit& operator=(const ClearOnExit&) = delete;

private:
    bool& m_flag;
};

// The curve's connection to the controller's events for one run: on every way out it is
// disconnected, and whatever the controller accumulates is aborted.
class RunConnection {
public:
    RunConnection(ISpectrometerController* controller, TDIDetectorEvents& sink)
        : m_controller(controller), m_sink(sink) {}
    ~RunConnection() {
        common::debugTrace("V1 curve %p disconnectiing from spectrometer\n",
                           static_cast<void*>(&m_sink));
        m_sink.Disconnect();
        m_sink.OnReadComplete = nullptr;
        common::ignoreFailure(m_controller->AbortAccumulation()); // nothing may be left running
    }
    RunConnection(const RunConnection&) = delete;
    RunConnection& operator=(const RunConnection&) = delete;

private:
    ISpectrometerController* m_controller;
    TDIDetectorEvents& m_sink;
};

// The sum of a one-dimensional array of 4-byte counts; none for another buffer.
bool sumOfCounts(SAFEARRAY* psa, int32_t& sum) {
    if (!psa || SafeArrayGetDim(psa) != 1 || SafeArrayGetElemsize(psa) != 4)
        return false;
    LONG lb = 0, ub = -1;
    if (FAILED(SETUP_HRCHECK_TEXT(SafeArrayGetLBound(psa, 1, &lb),
                                  "SafeArrayGetLBound(psa, 1, &lb)")) ||
        FAILED(
            SETUP_HRCHECK_TEXT(SafeArrayGetUBound(psa, 1, &ub), "SafeArrayGetUBound(psa, 1, &ub)")))
        return false;
    int32_t* data = nullptr;
    if (FAILED(SETUP_HRCHECK_TEXT(SafeArrayAccessData(psa, reinterpret_cast<void**>(&data)),
                                  "SafeArrayAccessData(psa, (void**)&data)")))
        return false;
    int64_t total = 0;
    for (LONG i = 0; i <= ub - lb; ++i)
        total += data[i];
    SETUP_HRCHECK_TEXT(SafeArrayUnaccessData(psa), "SafeArrayUnaccessData(psa)");
    sum = int32_t(std::clamp<int64_t>(total, 0, std::numeric_limits<int32_t>::max()));
    return true;
}

} // namespace

void TV1Curve::Setup(double testBe, double v1Start, double v1End, double step) {
    m_testBe = testBe;
    m_v1Step = step;
    const double low = std::min(v1Start, v1End), high = std::max(v1Start, v1End);
    m_v1Start = low;
    if (SETUP_ASSERTE_TEXT(step != 0.0, "step!=0.0")) {
        const double points = std::trunc((high - low) / step + 1.0);
        m_numPoints = int32_t(std::clamp(points, 0.0, double(std::numeric_limits<int32_t>::max())));
    } else {
        m_numPoints = 0; // no sweep without a step
    }
    m_secsPerStep = DefaultSecsPerStep;
    m_resolution = DefaultResolution;
    m_spot = DefaultSpot;
    m_valid = false;
    m_locked = false;
    m_counts.clear();
}

void TV1Curve::SetVr(double volts) {
    if (m_locked || volts == m_vr)
        return;
    m_vr = volts;
    m_valid = false;
}

void TV1Curve::SetSecsPerStep(int32_t seconds) {
    if (m_locked || seconds == m_secsPerStep || seconds <= 0)
        return;
    m_secsPerStep = seconds;
    m_valid = false;
}

void TV1Curve::SetResolution(int32_t resolution) {
    if (m_locked || resolution == m_resolution || resolution < 0 || resolution > 3)
        return;
    m_resolution = resolution;
    m_valid = false;
}

void TV1Curve::SetSpot(int32_t spot) {
    if (m_locked || spot == m_spot || spot <= 0)
        return;
    m_spot = spot;
    m_valid = false;
}

int32_t TV1Curve::Count(int32_t i) const {
    if (i < 0 || i >= NumCounts())
        throw Exception("Invalid index in V1 curve");
    return m_counts[std::size_t(i)];
}

double TV1Curve::V1Max() const {
    if (!m_valid || m_counts.empty())
        return NoV1Max;
    const auto highest = std::max_element(m_counts.begin(), m_counts.end());
    return m_v1Start + double(highest - m_counts.begin()) * m_v1Step;
}

bool TV1Curve::V1MaxAtSweepEnd() const {
    if (!m_valid || m_counts.empty())
        return false;
    const auto highest = std::max_element(m_counts.begin(), m_counts.end());
    return highest == m_counts.begin() || highest == m_counts.end() - 1;
}

void TV1Curve::Run(const com::ComPtr<ISpectrometerController>& controller) {
    if (!controller)
        throw Exception("V1Curve: spectrometer controller not available");
    m_locked = true;
    const ClearOnExit unlock(m_locked);
    bool stop = false;
    m_controller = controller;

    TDIDetectorEvents sink;
    com::ComPtr<IUnknown> punk;
    SETUP_HRCHECK_TEXT(controller->QueryInterface(IUnknown::uuid, punk.putVoid()),
                       "sp->QueryInterface(IID_IUnknown, (void**)&punk)");
    if (!punk)
        throw Exception("V1Curve: spectrometer controller not available");
    sink.Connect(punk.get());
    common::debugTrace("V1 curve %p connecting to spectrometer %p\n", static_cast<void*>(&sink),
                       static_cast<void*>(controller.get()));
    const RunConnection connection(controller.get(), sink);

    EnumSpotSize spot = XRay400;
    CheckOle(controller->get_SpotSetting(&spot), controller.get(), ISpectrometerController::uuid);
    if (spot != m_spot) {
        com::ComPtr<IXRaySource> xrays;
        CheckOle(controller->GetXRaySource(xrays.put()), controller.get(),
                 ISpectrometerController::uuid);
        CheckOle(xrays->put_SpotSize(EnumSpotSize(m_spot)), xrays.get(), IXRaySource::uuid);
    }
    sink.OnReadComplete = [this](LONG result, SAFEARRAY** buffer, LONG id) {
        ReadComplete(result, buffer, id);
    };
    m_valid = false;

    com::ComPtr<IDetector> detector;
    CheckOle(controller->GetDetector(detector.put()), controller.get(),
             ISpectrometerController::uuid);
    com::ComPtr<IAnalyzer> analyzer;
    CheckOle(controller->GetAnalyzer(analyzer.put()), controller.get(),
             ISpectrometerController::uuid);
    CheckOle(analyzer->put_resolution(m_resolution), analyzer.get(), IAnalyzer::uuid);
    CheckOle(analyzer->CalculateV0(m_testBe, &m_vr), analyzer.get(), IAnalyzer::uuid);
    CheckOle(analyzer->put_V0(m_vr), analyzer.get(), IAnalyzer::uuid);

    sweep(detector.get(), analyzer.get(), stop);
    if (stop)
        return;
    m_valid = true;
    if (OnFinished)
        OnFinished(*this);
}

void TV1Curve::sweep(IDetector* detector, IAnalyzer* analyzer, bool& stop) {
    for (int32_t i = 0; i < m_numPoints; ++i) {
        CheckOle(analyzer->put_V1(m_v1Start + double(i) * m_v1Step), analyzer, IAnalyzer::uuid);
        m_pointCounts = 0;
        LONG dwell = 0;
        CheckOle(detector->get_DwellTime(&dwell), detector, IDetector::uuid);
        const int64_t reads = dwell > 0 ? int64_t(m_secsPerStep) * 1000 / dwell : 0;
        if (reads < 1)
            throw Exception("V1Curve: no detector read of " + std::to_string(dwell) +
                            " ms fits into the counting time of " + std::to_string(m_secsPerStep) +
                            " s per point");
        for (int64_t n = 0; n < reads; ++n) {
            m_readDone = false;
            LONG readId = 0;
            CheckOle(detector->ReadData(&readId), detector, IDetector::uuid);
            if (!awaitRead(stop))
                return;
            if (m_readResult != 0)
                throw Exception("Detector read error");
            if (OnCountRate) {
                OnCountRate(*this, m_readCounts, stop);
                if (stop)
                    return;
            }
        }
        m_counts.push_back(m_pointCounts);
        if (OnPoint) {
            OnPoint(*this, i, m_pointCounts, stop);
            if (stop)
                return;
        }
    }
}

bool TV1Curve::awaitRead(bool& stop) {
    const auto queue = thread::OwnerQueue::current();
    while (!m_readDone) {
        if (ProcessMessages)
            ProcessMessages();
        else
            thread::processMessages();
        if (OnIdle)
            OnIdle(*this, stop);
        if (stop)
            return false;
        if (!m_readDone)
            queue->waitUntil([this] { return m_readDone; }, thread::clock()->now() + ReadPoll,
                             thread::Serve::All);
    }
    return true;
}

void TV1Curve::ReadComplete(LONG resultCode, SAFEARRAY** buffer, LONG /*readId*/) {
    m_readResult = resultCode;
    int32_t sum = 0;
    if (resultCode == 0 && buffer && sumOfCounts(*buffer, sum)) {
        m_readCounts = sum;
        m_pointCounts += sum;
    }
    m_readDone = true;
}

} // namespace vtsetup
