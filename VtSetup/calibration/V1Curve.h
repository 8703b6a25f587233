// TV1Curve measures one V1 curve of the analyser: at the retardation voltage Vr that brings one
// test binding energy onto the detector at one resolution, it steps the focus voltage V1 and
// counts the detector for a fixed time at each step; the V1 of the highest count is V1Max. The V1
// curve manager owns ten of them and turns pairs of results into the V1 slope and intercept.
#pragma once

#include "VeltroCyUsbController/interfaces/VeltroController.h"
#include "platform/com/ComPtr.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace vtsetup {

class TV1Curve {
public:
    // The owner's notifications; `stop` asks the curve to end its run.
    using PointHandler = std::function<void(TV1Curve&, int32_t point, int32_t counts, bool& stop)>;
    using CountRateHandler = std::function<void(TV1Curve&, int32_t counts, bool& stop)>;
    using FinishedHandler = std::function<void(TV1Curve&)>;
    using IdleHandler = std::function<void(TV1Curve&, bool& stop)>;
    // How the curve lets the user interface run while it waits (the thread's message processing
    // unless the owner gives its own).
    using MessagePump = std::function<void()>;

    static constexpr int32_t DefaultSecsPerStep = 20;
    static constexpr int32_t DefaultResolution = 3;
    static constexpr int32_t DefaultSpot = 3; // XRay400

    TV1Curve() = default;
    TV1Curve(const TV1Curve&) = delete;
    TV1Curve& operator=(const TV1Curve&) = delete;

    // Sets the sweep from the lower of the two V1 values upwards in steps of `step`, which must
    // not be 0 (assertion "step!=0.0"); resets the counting time, resolution and spot and empties
    // the counts. Ignores Locked.
    void Setup(double testBe, double v1Start, double v1End, double step);
    // Each changes nothing while Locked or when the value is the current one; otherwise stores
    // an acceptable value and clears Valid.
    void SetVr(double volts);
    void SetSecsPerStep(int32_t seconds);   // more than 0
    void SetResolution(int32_t resolution); // 0 to 3
    void SetSpot(int32_t spot);             // more than 0

    int32_t NumCounts() const { return int32_t(m_counts.size()); }
    // Throws Exception "Invalid index in V1 curve" past the last count.
    int32_t Count(int32_t i) const;
    // The V1 of the first highest count; -1000 while not Valid or without counts.
    double V1Max() const;
    // Whether that count is the sweep's first or last point, so that the focus may lie beyond the
    // sweep; false while not Valid or without counts.
    bool V1MaxAtSweepEnd() const;

    // Measures the curve on the controller; returns when the sweep completed or the owner asked
    // it to stop, throws on failure. Every way out disconnects from the controller's events and
    // aborts any accumulation on it.
    void Run(const com::ComPtr<ISpectrometerController>& controller);
    // The controller's OnReadComplete while Run is under way.
    void ReadComplete(LONG resultCode, SAFEARRAY** buffer, LONG readId);

    double Vr() const { return m_vr; }
    double TestBe() const { return m_testBe; }
    double V1Start() const { return m_v1Start; }
    double V1Step() const { return m_v1Step; }
    int32_t NumPoints() const { return m_numPoints; }
    int32_t Resolution() const { return m_resolution; }
    int32_t SecsPerStep() const { return m_secsPerStep; }
    int32_t Spot() const { return m_spot; }
    bool Valid() const { return m_valid; }
    bool Locked() const { return m_locked; }

    PointHandler OnPoint;
    CountRateHandler OnCountRate;
    FinishedHandler OnFinished;
    IdleHandler OnIdle;
    MessagePump ProcessMessages;

private:
    // Waits for the started read, letting the user interface run; false when the owner asked
    // to stop.
    bool awaitRead(bool& stop);
    void sweep(IDetector* detector, IAnalyzer* analyzer, bool& stop);

    double m_vr = 0;
    double m_testBe = 0;
    double m_v1Start = 0;
    double m_v1Step = 0;
    int32_t m_numPoints = 0;
    int32_t m_resolution = 0;
    bool m_valid = false;
    bool m_locked = false;
    bool m_readDone = false;
    int32_t m_readResult = 0;
    int32_t m_pointCounts = 0;
    int32_t m_readCounts = 0;
    int32_t m_secsPerStep = 0;
    int32_t m_spot = 0;
    com::ComPtr<ISpectrometerController> m_controller;
    std::vector<int32_t> m_counts;
};

} // namespace vtsetup
