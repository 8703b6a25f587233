#include "MotorControlIP/IpMotorControl.h"
#include "MotorControlIP/Monitors.h"
#include "StageFixture.h"
#include "common/VtComm.h"
#include "platform/thread/OwnerQueue.h"

#include <cstring>
#include <sstream>

namespace {

using namespace vmc;

struct Notice {
    std::string kind;
    std::string axis;
    int id;
};

class EngineTest : public stagetest::StageFixture {
protected:
    EngineTest() : StageFixture({"--limits", "2:-2000000:60000"}) {}
    ~EngineTest() override {
        while (TIpMotorControl::instance())
            TIpMotorControl::release();
    }

    TIpMotorControl& engine() {
        TIpMotorControl* e = TIpMotorControl::acquire("", nullptr);
        e->OnAxisMotionComplete = [this](const std::string& a, int id) {
            m_notices.push_back({"complete", a, id});
        };
        e->OnAxisLimitHit = [this](const std::string& a, int id) {
            m_notices.push_back({"limit", a, id});
        };
        e->OnAxisError = [this](const std::string& a, int id) {
            m_notices.push_back({"error", a, id});
        };
        e->OnJoystickButton = [this](int button, unsigned long tick) {
            m_notices.push_back({"button", std::to_string(button), int(tick)});
        };
        e->OnInputsActivated = [this](unsigned long tick, unsigned long inputs) {
            m_notices.push_back({"inputs", std::to_string(tick), int(inputs)});
        };
        return *e;
    }
    // Processes the engine's messages until `count` notices came (a generous bound).
    bool awaitNotices(std::size_t count) {
        const auto deadline = thread::clock()->now() + std::chrono::seconds(60);
        return thread::OwnerQueue::current()->waitUntil([&] { return m_notices.size() >= count; },
                                                        deadline, thread::Serve::All);
    }
    // Commanded and encoder position and whether it moves, from the simulator.
    std::string axis(int n) { return m_sim.control("axis " + std::to_string(n)); }
    long encoder(int n) {
        std::istringstream in(axis(n));
        std::string word;
        long commanded = 0, value = 0;
        in >> word >> commanded >> word >> value;
        return value;
    }
    // A bit of the axis status word, as the simulator shows it (bits 1 to 32, groups of four).
    bool statusBit(int n, int bit) {
        const std::string text = axis(n);
        return text.at(text.find("status ") + 7 + std::size_t(bit + bit / 4)) == '1';
    }
    bool moving(int n) { return statusBit(n, 0); }
    std::vector<std::string> commandsOf(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(history());
        for (std::string line; std::getline(in, line);)
            if (line.find(text) != std::string::npos)
                lines.push_back(line);
        return lines;
    }

    // A button record as the joystick program sends it.
    static void press(int button, bool down, uint32_t stamp) {
        TBtnMsg message;
        message.Button = button;
        message.Down = down ? 1 : 0;
        message.TimeStamp = stamp;
        ASSERT_EQ(TMailslotBroadcaster<TBtnMsg>("MtrBtnJyPress").Send(message), 0);
    }
    // Lets the monitors run a few of their 250 ms cycles, serving the engine's messages.
    void cycles(int count) {
        const auto until = thread::clock()->now() + thread::Duration(250 * count);
        thread::OwnerQueue::current()->waitUntil([] { return false; }, until, thread::Serve::All);
    }

    std::vector<Notice> m_notices;
};

TEST_F(EngineTest, EveryAxisArrivesWithItsBacklashLegsAndCompletes) {
    TIpMotorControl& e = engine();
    const struct {
        int index;
        double target;
        long steps;
    } moves[] = {{0, 50000, 50000}, {1, -30000, -30000}, {2, 1000, 1000}};
    for (const auto& m : moves) {
        m_sim.control("history clear");
        unsigned long estimate = 0;
        e.MoveMotor(m.index, m.target, &estimate);
        EXPECT_GT(estimate, 0u);
        ASSERT_TRUE(awaitNotices(m_notices.size() + 1));
        EXPECT_EQ(m_notices.back().kind, "complete");
        EXPECT_EQ(m_notices.back().axis, std::string(1, "XYZR"[m.index]));
        EXPECT_EQ(m_notices.back().id, MTR_NOTIFY_MOTION_COMPLETE);
        const int n = m.index + 1;
        const std::string pattern = std::string("1XXX").substr(4 - n, 4);
        const auto legs = commandsOf("MC0:!" + std::to_string(n) + "MA1");
        ASSERT_EQ(legs.size(), 3u) << history();
        char expected[160];
        std::snprintf(expected, sizeof expected, "!%dMC0:!%dMA1:!%dV2.500000:!%dA1000.000000:!%dD",
                      n, n, n, n, n);
        for (const auto& leg : legs)
            EXPECT_EQ(leg.substr(0, std::strlen(expected)), expected);
        EXPECT_NE(legs[0].find("D" + std::to_string(m.steps) + ":"), std::string::npos);
        EXPECT_NE(legs[1].find("D" + std::to_string(m.steps + 80) + ":"), std::string::npos);
        EXPECT_NE(legs[2].find("D" + std::to_string(m.steps) + ":"), std::string::npos);
        EXPECT_EQ(encoder(n), m.steps);
        EXPECT_EQ(e.GetMotorState(m.index), MotorIdle);
        EXPECT_EQ(e.WaitForMotor(m.index, 0), WAIT_OBJECT_0);
    }
    EXPECT_EQ(e.GetAxisResolution(3), 36000);
    EXPECT_EQ(e.GetMotorMeasurementUnit(3), MMS_DEG);
}

TEST_F(EngineTest, AMoveIntoALimitFiresTheLimitHook) {
    TIpMotorControl& e = engine();
    e.MoveMotor(1, 100000, nullptr); // the positive switch of axis 2 sits at 60000
    ASSERT_TRUE(awaitNotices(1));
    EXPECT_EQ(m_notices[0].kind, "limit");
    EXPECT_EQ(m_notices[0].axis, "Y");
    EXPECT_EQ(m_notices[0].id, MTR_NOTIFY_HIT_LIMIT);
    EXPECT_EQ(e.GetMotorState(1), MotorIdle);
    bool a, b, negative, positive;
    e.QueryLimitSwitch(IDMotorY, a, b, negative, positive);
    EXPECT_TRUE(positive);
    EXPECT_FALSE(negative);
}

TEST_F(EngineTest, AStallEndsTheMoveWithAnErrorAndLeavesTheAxisInError) {
    TIpMotorControl& e = engine();
    e.MoveMotor(0, 2000000, nullptr);
    m_sim.control("stall 1");
    ASSERT_TRUE(awaitNotices(1));
    EXPECT_EQ(m_notices[0].kind, "error");
    EXPECT_EQ(e.GetMotorState(0), MotorInErrorState);
    EXPECT_THROW(e.MoveMotor(0, 0, nullptr), Exception) << "Move failed due to problem";
    EXPECT_FALSE(moving(1));
}

TEST_F(EngineTest, StopKillAndPanicLeaveEveryAxisAtRest) {
    TIpMotorControl& e = engine();
    for (int i = 0; i < 3; ++i)
        e.MoveMotor(i, 1000000, nullptr);
    e.RotateContinuous();
    EXPECT_EQ(e.GetMotorState(3), MotorInContinuousRotation);
    e.StopAllMotors();
    for (int n = 1; n <= 4; ++n)
        EXPECT_FALSE(moving(n)) << n;
    ASSERT_TRUE(awaitNotices(4)) << "each stop ends with a motion-complete notice";
    for (int i = 0; i < 3; ++i)
        e.MoveMotor(i, -1000000, nullptr);
    e.KillAllMotors(e.Connection(), true);
    for (int n = 1; n <= 4; ++n)
        EXPECT_FALSE(moving(n)) << n;
    e.MoveMotor(0, 1000000, nullptr);
    e.PanicKill(true);
    EXPECT_FALSE(moving(1));
    EXPECT_TRUE(statusBit(1, 12)) << "drive shut down";
    EXPECT_FALSE(e.GetMotorAvailable(0));
    e.RelayDRIVECommand(true);
    EXPECT_TRUE(e.GetMotorAvailable(0));
}

TEST_F(EngineTest, EstimatesAndSlewsFollowTheTrapezoidAndItsLimits) {
    TIpMotorControl& e = engine();
    // One revolution at 2.5 rev/s and 1000 rev/s²: 402 ms of main move.
    EXPECT_EQ(MoveTime(1.0, 2.5, 1000), 402);
    EXPECT_EQ(MoveTime(1.0, 0, 1000), -1);
    const TMotor& x = *e.Axis(0);
    const int legs = 2 * MoveTime(80.0 / 25000, 0.5, 1.0);
    EXPECT_EQ(x.EstimateMoveTime(1000), MoveTime(1000.0 / 25000, 2.5, 1000) + legs);
    EXPECT_EQ(x.EstimateMoveTime(-1000), MoveTime(1000.0 / 25000, 2.5, 1000)) << "no legs back";
    EXPECT_EQ(x.EstimateMoveTime(0), 0);
    e.SetMotorMeasurementUnit(0, MMS_MM);
    e.SetMotorSlew(0, 10); // 10 mm/s is above 3 rev/s
    EXPECT_DOUBLE_EQ(e.GetMotorSlew(0), 3.0 * 2.54);
    e.SetMotorSlew(0, 0);
    EXPECT_DOUBLE_EQ(e.GetMotorSlew(0), 2.54 / 3000);
    EXPECT_THROW(e.SetMotorMeasurementUnit(0, MotorMeasurementSystem(4)), Exception);
    EXPECT_EQ(e.GetMotorMeasurementUnit(0), MMS_MM);
}

TEST_F(EngineTest, AMoveToWhereTheAxisIsCompletesAtOnceWithoutACommand) {
    TIpMotorControl& e = engine();
    m_sim.control("history clear");
    unsigned long estimate = 99;
    e.MoveMotor(2, e.GetMotorPosition(2), &estimate);
    EXPECT_EQ(estimate, 0u);
    EXPECT_TRUE(commandsOf("MC0").empty()) << history();
    ASSERT_TRUE(awaitNotices(1));
    EXPECT_EQ(m_notices[0].kind, "complete");
    EXPECT_EQ(m_notices[0].axis, "Z");
}

TEST_F(EngineTest, KillAndTheEndOfARotationRaiseNoEventButAStopDoes) {
    TIpMotorControl& e = engine();
    e.RotateContinuous();
    EXPECT_TRUE(moving(4));
    e.StopRotation();
    EXPECT_FALSE(moving(4));
    e.MoveMotor(0, 2000000, nullptr);
    e.KillMotor(0);
    EXPECT_FALSE(moving(1));
    cycles(4);
    EXPECT_TRUE(m_notices.empty());
    EXPECT_EQ(e.GetMotorState(0), MotorIdle);
    e.MoveMotor(0, -2000000, nullptr);
    e.StopMotor(0);
    ASSERT_TRUE(awaitNotices(1));
    EXPECT_EQ(m_notices[0].kind, "complete");
    EXPECT_EQ(m_notices[0].axis, "X");
}

TEST_F(EngineTest, AMoveFromALimitFurtherInIsSentAndEndsWithTheLimit) {
    TIpMotorControl& e = engine();
    e.MoveMotor(1, 100000, nullptr); // the positive switch of axis 2 sits at 60000
    ASSERT_TRUE(awaitNotices(1));
    m_sim.control("history clear");
    e.MoveMotor(1, 200000, nullptr);
    EXPECT_EQ(commandsOf("MC0").size(), 1u) << "the move is sent";
    ASSERT_TRUE(awaitNotices(2));
    EXPECT_EQ(m_notices[1].kind, "limit");
    EXPECT_EQ(m_notices[1].axis, "Y");
}

TEST_F(EngineTest, MakingAHealthyAxisAvailableKeepsItAndAFaultedOneIsMadeAgain) {
    TIpMotorControl& e = engine();
    e.SetMotorSlew(0, 12500); // 0.5 rev/s: a new axis would have 2.5
    e.SetMotorAvailable(0, true);
    EXPECT_DOUBLE_EQ(e.GetMotorSlew(0), 12500) << "a healthy axis is kept";
    m_sim.control("fault 1");
    EXPECT_FALSE(e.GetMotorAvailable(0));
    e.SetMotorAvailable(0, true);
    EXPECT_DOUBLE_EQ(e.GetMotorSlew(0), 2.5 * 25000) << "a faulted axis is made again";
    EXPECT_EQ(e.GetMotorState(0), MotorInvalid) << "its drive is still faulted";
    m_sim.control("clear 1");
    e.SetMotorAvailable(0, false);
    EXPECT_THROW(e.GetMotorSlew(0), Exception) << "not installed";
    e.SetMotorAvailable(0, true);
    EXPECT_TRUE(e.GetMotorAvailable(0));
    EXPECT_EQ(e.GetMotorState(0), MotorIdle);
}

TEST_F(EngineTest, AStopThatTimesOutIsReportedAndLeavesTheAxisInError) {
    TIpMotorControl& e = engine();
    e.MoveMotor(0, 2000000, nullptr);
    m_sim.control("runaway 1"); // the drive no longer obeys S or K
    try {
        e.StopMotor(0);
        ADD_FAILURE() << "the stop reported success";
    } catch (const MotorStopException& ex) {
        EXPECT_STREQ(ex.what(), "Timed out waiting for motor to stop");
        EXPECT_EQ(ex.Axis(), 1);
        EXPECT_EQ(ex.Code(), 7);
    }
    EXPECT_EQ(e.GetMotorState(0), MotorInErrorState);
    EXPECT_TRUE(moving(1));
    m_sim.control("clear 1");
    e.KillMotor(0);
    EXPECT_FALSE(moving(1));
}

TEST_F(EngineTest, JoystickPressesAreReportedInOrderAndReleasesNot) {
    TIpMotorControl& e = engine();
    ASSERT_TRUE(e.GetMonitorStatus());
    press(2, true, 100);
    press(2, false, 101);
    press(0, true, 102);
    press(5, true, 103);
    ASSERT_TRUE(awaitNotices(3));
    cycles(4);
    ASSERT_EQ(m_notices.size(), 3u);
    const struct {
        const char* button;
        int stamp;
    } expected[] = {{"2", 100}, {"0", 102}, {"5", 103}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(m_notices[i].kind, "button");
        EXPECT_EQ(m_notices[i].axis, expected[i].button);
        EXPECT_EQ(m_notices[i].id, expected[i].stamp);
    }
}

TEST_F(EngineTest, PressesWhileTheMonitorIsDisabledAreNeverReported) {
    TIpMotorControl& e = engine();
    e.SetMonitorStatus(false);
    EXPECT_FALSE(e.GetMonitorStatus());
    cycles(2); // the monitor has parked
    press(1, true, 200);
    cycles(4);
    EXPECT_TRUE(m_notices.empty());
    e.SetMonitorStatus(true);
    EXPECT_TRUE(e.GetMonitorStatus());
    press(3, true, 201);
    ASSERT_TRUE(awaitNotices(1));
    cycles(4);
    ASSERT_EQ(m_notices.size(), 1u);
    EXPECT_EQ(m_notices[0].axis, "3");
}

TEST_F(EngineTest, EachNewInputPatternIsReportedOnce) {
    engine();
    const auto inputsSeen = [&](uint32_t word) { // the monitor's cycle has read the word
        for (int i = 0; i < 240; ++i, cycles(1))
            if (LastInputsWord() == word)
                return true;
        return false;
    };
    // The patterns 0, 4, 4, 0, 4 over successive cycles: 4 is reported twice.
    ASSERT_TRUE(inputsSeen(0));
    m_sim.control("inputs 4");
    ASSERT_TRUE(awaitNotices(1));
    cycles(4); // 4 stays 4: no new report
    m_sim.control("inputs 0");
    ASSERT_TRUE(inputsSeen(0));
    cycles(2);
    m_sim.control("inputs 4");
    ASSERT_TRUE(awaitNotices(2));
    m_sim.control("inputs 6");
    ASSERT_TRUE(awaitNotices(3));
    cycles(4);
    ASSERT_EQ(m_notices.size(), 3u);
    EXPECT_EQ(m_notices[0].kind, "inputs");
    EXPECT_EQ(m_notices[0].id, 4);
    EXPECT_EQ(m_notices[1].id, 4);
    EXPECT_EQ(m_notices[2].id, 6);
    EXPECT_GT(std::stoul(m_notices[1].axis), std::stoul(m_notices[0].axis)) << "tick counts";
}

TEST_F(EngineTest, TheRotationAxisTakesTheWayItIsTold) {
    TIpMotorControl& e = engine();
    const struct {
        double from;
        TxMotorDirection direction;
        double target;
        double by;
    } cases[] = {{350, DirShortest, 10, 20},
                 {10, DirShortest, 10, 0},
                 {10, DirPositive, 10, 360},
                 {10, DirNegative, 350, -20}};
    for (const auto& c : cases) {
        e.MoveMotorR(DirShortest, c.from, nullptr);
        ASSERT_EQ(e.WaitForMotor(3, 60000), WAIT_OBJECT_0);
        const double before = e.Axis(3)->GetPosition();
        e.MoveMotorR(c.direction, c.target, nullptr);
        ASSERT_EQ(e.WaitForMotor(3, 60000), WAIT_OBJECT_0);
        EXPECT_NEAR(e.Axis(3)->GetPosition() - before, c.by, 0.05) << c.from << " to " << c.target;
    }
}

TEST_F(EngineTest, IndexAndPresenceAreCheckedWithTheOperationsTexts) {
    TIpMotorControl& e = engine();
    auto text = [](auto call) {
        try {
            call();
        } catch (const Exception& ex) {
            return std::string(ex.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(text([&] { e.GetMotorState(-1); }), "GetMotorState: invalid motor index");
    EXPECT_EQ(text([&] { e.MoveMotor(4, 0, nullptr); }), "MoveMotor: invalid motor index");
    bool moving = false;
    EXPECT_EQ(text([&] { e.IsMotorMoving(4, moving); }), "IsMotorMoving:: invalid motor index");
    e.SetMotorAvailable(2, false);
    EXPECT_EQ(text([&] { e.HomeMotor(2); }), "HomeMotor: Motor 2 not available");
    EXPECT_EQ(text([&] { e.IsMotorMoving(2, moving); }), "IsMotorMoving : Motor 2 not available");
    e.SetMotorAvailable(2, true);
    EXPECT_EQ(text([&] { e.HomeMotor(2); }), "no error");
    EXPECT_FALSE(e.GetSystemStatusBit(32));
    EXPECT_TRUE(e.GetSystemStatusBit(0)) << "the simulator's ready bit";
}

TEST_F(EngineTest, ReleasingTheEngineKillsEveryAxisEvenWhenOneKillFails) {
    TIpMotorControl& e = engine();
    TIpMotorControl::acquire("", nullptr);
    for (int i = 0; i < 3; ++i)
        e.MoveMotor(i, 2000000, nullptr);
    EXPECT_EQ(TIpMotorControl::release(), 1) << "one holder left: the engine stays";
    EXPECT_TRUE(moving(1));
    m_sim.control("refuse !2K");
    EXPECT_EQ(TIpMotorControl::release(), 0);
    EXPECT_FALSE(TIpMotorControl::instance());
    EXPECT_FALSE(moving(1));
    EXPECT_FALSE(moving(3)) << "the axis after the failing one is killed too";
    m_sim.control("refuse clear");
    m_sim.control("history clear");
    thread::OwnerQueue::current()->pump();
    EXPECT_TRUE(m_notices.empty()) << "no notice of a destroyed engine";
}

} // namespace
