#include "sim/sixk/Motion.h"

#include <cmath>

namespace sim6k {

MotionState AxisProfile::at(double t) const {
    if (t >= m_haltTime)
        return {m_haltPosition, 0, 0, false};
    double p = m_p0;
    double v = m_v0;
    double left = t - m_t0;
    if (left < 0)
        left = 0;
    for (const Piece& piece : m_pieces) {
        if (left < piece.duration) {
            return {p + v * left + 0.5 * piece.accel * left * left, v + piece.accel * left,
                    piece.accel, true};
        }
        p += v * piece.duration + 0.5 * piece.accel * piece.duration * piece.duration;
        v += piece.accel * piece.duration;
        left -= piece.duration;
    }
    return {p + m_tail * left, m_tail, 0, m_tail != 0};
}

double AxisProfile::endTime() const {
    if (m_haltTime != Forever)
        return m_haltTime;
    if (m_tail != 0)
        return Forever;
    double end = m_t0;
    for (const Piece& piece : m_pieces)
        end += piece.duration;
    return end;
}

void AxisProfile::restart(double t) {
    const MotionState now = at(t);
    m_t0 = t;
    m_p0 = now.position;
    m_v0 = now.velocity;
    m_pieces.clear();
    m_tail = now.velocity;
    m_haltTime = Forever;
}

void AxisProfile::planStop(double t, double decel) {
    restart(t);
    if (m_v0 == 0 || decel <= 0) {
        m_v0 = m_tail = 0;
        return;
    }
    const double sign = m_v0 > 0 ? -1 : 1;
    m_pieces.push_back({std::fabs(m_v0) / decel, sign * decel});
    m_tail = 0;
}

void AxisProfile::kill(double t) {
    restart(t);
    m_v0 = m_tail = 0;
}

void AxisProfile::planContinuous(double t, double velocity, double accel) {
    restart(t);
    if (accel <= 0) {
        m_v0 = m_tail = velocity;
        return;
    }
    const double change = velocity - m_v0;
    if (change != 0)
        m_pieces.push_back({std::fabs(change) / accel, change > 0 ? accel : -accel});
    m_tail = velocity;
}

void AxisProfile::planPreset(double t, double target, double speed, double accel, double decel) {
    planStop(t, decel);
    // From rest at the end of the ramp down (at once when the axis stood still).
    double from = m_p0;
    for (const Piece& piece : m_pieces)
        from += m_v0 * piece.duration + 0.5 * piece.accel * piece.duration * piece.duration;
    const double distance = target - from;
    if (distance == 0 || speed <= 0 || accel <= 0 || decel <= 0)
        return;
    const double sign = distance > 0 ? 1 : -1;
    const double s = std::fabs(distance);
    // Distance used by ramping up to `speed` and down again.
    const double ramps = 0.5 * speed * speed / accel + 0.5 * speed * speed / decel;
    double peak = speed;
    double cruise = 0;
    if (ramps > s)
        peak = std::sqrt(2 * s * accel * decel / (accel + decel));
    else
        cruise = (s - ramps) / speed;
    m_pieces.push_back({peak / accel, sign * accel});
    if (cruise > 0)
        m_pieces.push_back({cruise, 0});
    m_pieces.push_back({peak / decel, -sign * decel});
    m_tail = 0;
}

void AxisProfile::shift(double offset) {
    m_p0 += offset;
    m_haltPosition += offset;
}

double AxisProfile::firstCrossing(double t, double level, bool rising) const {
    double start = m_t0;
    double p = m_p0;
    double v = m_v0;
    const auto solve = [&](double a, double duration) -> double {
        // p + v·τ + a·τ²/2 = level for the smallest τ in (0, duration] where the motion heads the
        // right way.
        const double c = p - level;
        double roots[2];
        int count = 0;
        if (a == 0) {
            if (v != 0)
                roots[count++] = -c / v;
        } else {
            const double disc = v * v - 2 * a * c;
            if (disc >= 0) {
                const double r = std::sqrt(disc);
                roots[count++] = (-v - r) / a;
                roots[count++] = (-v + r) / a;
            }
        }
        double best = Forever;
        for (int i = 0; i < count; ++i) {
            const double tau = roots[i];
            if (tau <= 0 || tau > duration)
                continue;
            const double velocity = v + a * tau;
            if ((rising && velocity > 0) || (!rising && velocity < 0))
                best = std::fmin(best, tau);
        }
        return best;
    };
    for (const Piece& piece : m_pieces) {
        const double tau = solve(piece.accel, piece.duration);
        if (tau != Forever && start + tau > t)
            return start + tau;
        p += v * piece.duration + 0.5 * piece.accel * piece.duration * piece.duration;
        v += piece.accel * piece.duration;
        start += piece.duration;
    }
    const double tau = solve(0, Forever);
    if (tau != Forever && start + tau > t)
        return start + tau;
    return Forever;
}

void AxisProfile::haltAt(double when, double position) {
    if (when < m_haltTime) {
        m_haltTime = when;
        m_haltPosition = position;
    }
}

} // namespace sim6k
