#include "sim/sixk/Motion.h"

#include <gtest/gtest.h>

namespace {

using sim6k::AxisProfile;

TEST(MotionTest, PresetMoveIsATrapezoidEndingAtRestOnTarget) {
    AxisProfile p;
    // 2.5 rev/s and 1000 rev/s² at 25000 steps/rev: 62500 steps/s, 25e6 steps/s².
    p.planPreset(0, 25000, 62500, 25e6, 25e6);
    const double ramp = 62500 / 25e6; // 2.5 ms
    EXPECT_NEAR(p.endTime(), 2 * ramp + (25000 - 62500 * ramp) / 62500, 1e-12);
    const auto cruising = p.at(0.2);
    EXPECT_TRUE(cruising.moving);
    EXPECT_NEAR(cruising.velocity, 62500, 1e-6);
    EXPECT_EQ(cruising.accel, 0);
    const auto done = p.at(1);
    EXPECT_FALSE(done.moving);
    EXPECT_NEAR(done.position, 25000, 1e-6);
    EXPECT_EQ(done.velocity, 0);
}

TEST(MotionTest, ShortMoveNeverReachesItsVelocity) {
    AxisProfile p;
    p.planPreset(1, -100, 1e6, 1e4, 1e4); // peak sqrt(100 * 1e4) = 1000 steps/s
    EXPECT_NEAR(p.endTime(), 1 + 0.2, 1e-12);
    EXPECT_NEAR(p.at(1.1).velocity, -1000, 1e-9);
    EXPECT_NEAR(p.at(5).position, -100, 1e-9);
}

TEST(MotionTest, ContinuousMoveRampsAndHoldsThenStops) {
    AxisProfile p;
    p.planContinuous(0, 1000, 10000);
    EXPECT_EQ(p.endTime(), AxisProfile::Forever);
    EXPECT_NEAR(p.at(0.05).velocity, 500, 1e-9);
    EXPECT_NEAR(p.at(1).velocity, 1000, 1e-9);
    p.planContinuous(1, -1000, 10000); // a change of direction on the fly
    EXPECT_NEAR(p.at(1.1).velocity, 0, 1e-9);
    EXPECT_NEAR(p.at(2).velocity, -1000, 1e-9);
    p.planStop(2, 5000);
    EXPECT_NEAR(p.endTime(), 2.2, 1e-12);
    EXPECT_FALSE(p.at(2.3).moving);
}

TEST(MotionTest, KillRestsAtOnceAndALimitHaltsTheAxisWhereItIs) {
    AxisProfile p;
    p.planContinuous(0, 1000, 1e9);
    const double at = p.firstCrossing(0, 500, true);
    EXPECT_NEAR(at, 0.5, 1e-6);
    EXPECT_EQ(p.firstCrossing(0, 500, false), AxisProfile::Forever);
    p.haltAt(at, 500);
    EXPECT_FALSE(p.at(0.6).moving);
    EXPECT_EQ(p.at(0.6).position, 500);
    AxisProfile q;
    q.planContinuous(0, -1000, 1e9);
    q.kill(0.25);
    EXPECT_NEAR(q.at(10).position, -250, 1e-3);
    EXPECT_FALSE(q.at(0.25).moving);
}

} // namespace
