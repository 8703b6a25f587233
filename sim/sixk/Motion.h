// The motion of one simulated axis: a piecewise constant-acceleration profile over simulated time
// (seconds), in steps. Preset moves are trapezoids (or triangles when the velocity is never
// reached), continuous moves ramp to a signed velocity and hold it, stops ramp down, kills halt at
// once. A profile may be cut short at a position (a limit switch): the axis halts there.
#pragma once

#include <limits>
#include <vector>

namespace sim6k {

struct MotionState {
    double position = 0; // steps
    double velocity = 0; // steps/s, signed
    double accel = 0;    // steps/s², signed
    bool moving = false;
};

class AxisProfile {
public:
    static constexpr double Forever = std::numeric_limits<double>::infinity();

    MotionState at(double t) const;
    // When the motion ends (Forever for a continuous move at a velocity other than 0).
    double endTime() const;
    bool movingAt(double t) const { return at(t).moving; }

    // Every planner starts from the state at time t.
    // A preset move to `target` with the velocity `speed` and the acceleration and deceleration
    // (steps/s, steps/s², both > 0). A moving axis first ramps down, then moves.
    void planPreset(double t, double target, double speed, double accel, double decel);
    // A continuous move: ramp (at accel) to the signed velocity and hold it.
    void planContinuous(double t, double velocity, double accel);
    // Ramp down to rest at decel.
    void planStop(double t, double decel);
    // Rest at once where the axis is.
    void kill(double t);
    // Moves the whole profile by `offset` steps (the position counter is redefined).
    void shift(double offset);

    // The first time after t at which the motion reaches `level` travelling towards it from below
    // (rising) or above (falling); Forever when it never does.
    double firstCrossing(double t, double level, bool rising) const;
    // Halts the axis at `position` at time `when` (a limit switch stopping it).
    void haltAt(double when, double position);

private:
    struct Piece {
        double duration;
        double accel;
    };
    void restart(double t);

    double m_t0 = 0;
    double m_p0 = 0;
    double m_v0 = 0;
    std::vector<Piece> m_pieces;
    double m_tail = 0; // velocity after the last piece
    double m_haltTime = Forever;
    double m_haltPosition = 0;
};

} // namespace sim6k
