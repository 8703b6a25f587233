#include "sim/sixk/testsupport/ScaledClock.h"

namespace sim6k {

ScaledClock::ScaledClock(double scale)
    : m_scale(scale), m_realStart(std::chrono::steady_clock::now()),
      m_start(thread::TimePoint(thread::Duration(1'000'000))) {}

thread::TimePoint ScaledClock::now() const {
    const std::chrono::duration<double, std::milli> real =
        std::chrono::steady_clock::now() - m_realStart;
    return m_start + thread::Duration(int64_t(real.count() * m_scale));
}

thread::SystemTime ScaledClock::systemDeadline(thread::TimePoint deadline) const {
    const double ms = double((deadline - m_start).count()) / m_scale;
    return m_realStart + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                             std::chrono::duration<double, std::milli>(ms));
}

} // namespace sim6k
