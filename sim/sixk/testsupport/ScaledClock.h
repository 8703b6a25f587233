// For tests against the simulator: the process clock running `scale` times faster than real time,
// as the simulator's own clock does, so that the motion code's sleeps, polls and time-outs pass
// at the simulator's pace and no test waits out real motion.
#pragma once

#include "platform/thread/Clock.h"

namespace sim6k {

class ScaledClock final : public thread::Clock {
public:
    explicit ScaledClock(double scale);
    thread::TimePoint now() const override;
    thread::SystemTime systemDeadline(thread::TimePoint deadline) const override;

private:
    double m_scale;
    thread::SystemTime m_realStart;
    thread::TimePoint m_start;
};

} // namespace sim6k
