#include "../../tests/StageFixture.h"
#include "MotorControlIP/interfaces/VeltroMotorControlLib.h"
#include "common/VtComm.h"
#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComPtr.h"
#include "platform/com/EventSink.h"
#include "platform/com/Unknown.h"
#include "platform/thread/OwnerQueue.h"

#include <cstdlib>

namespace {

std::string library() {
    return (testsupport::binDir() / "libVeltroMotorControlLib.so").string();
}

class MotorServerTest : public stagetest::StageFixture {
protected:
    MotorServerTest() {
        EXPECT_EQ(
            std::system(((testsupport::binDir() / "regsvr").string() + " -s " + library()).c_str()),
            0);
    }
    com::ComPtr<IIPMotorController2> controller() {
        return com::createInstance<IIPMotorController2>("VeltroMotorControlLib.VeltroMotorControl");
    }
    bool processUntil(const std::function<bool()>& done,
                      std::chrono::seconds bound = std::chrono::seconds(60)) {
        return thread::OwnerQueue::current()->waitUntil(done, thread::clock()->now() + bound,
                                                        thread::Serve::All);
    }
    // A bit of an axis's status word (1 to 4) as the simulator shows it: bits 1 to 32 in groups
    // of four.
    bool simBit(int n, int bit) {
        const std::string text = m_sim.control("axis " + std::to_string(n));
        return text.at(text.find("status ") + 7 + std::size_t(bit + bit / 4)) == '1';
    }
    bool simMoving(int n) { return simBit(n, 0); }
    // Lets the engine's threads run for `ms` of the process clock, serving its messages.
    void serve(int ms) {
        thread::OwnerQueue::current()->waitUntil([] { return false; },
                                                 thread::clock()->now() + thread::Duration(ms),
                                                 thread::Serve::All);
    }
    // The axis names of OnMotorError and OnMotorMotionComplete, as they come.
    struct Outcomes {
        std::vector<std::string> errors, completions;
        com::ComPtr<com::EventSink> sink;
        com::Connection connection;
    };
    std::unique_ptr<Outcomes> watch(IIPMotorController2* motor) {
        auto o = std::make_unique<Outcomes>();
        o->sink = com::EventSink::create(DI_IPMotorConrolEvents::info());
        o->sink->on("OnMotorError", [p = o.get()](com::EventArgs& args) {
            p->errors.push_back(args[0].toBstr().str());
        });
        o->sink->on("OnMotorMotionComplete", [p = o.get()](com::EventArgs& args) {
            p->completions.push_back(args[0].toBstr().str());
        });
        o->connection = o->sink->advise(motor);
        return o;
    }
    // A move of X that lasts: 0.5 rev/s over `steps`.
    void slowMoveX(IIPMotorController2& motor, double steps) {
        ASSERT_EQ(motor.put_MotorXSlew(12500), S_OK) << errorText();
        LONG estimate = 0;
        ASSERT_EQ(motor.MoveX(steps, &estimate), S_OK) << errorText();
        ASSERT_TRUE(simMoving(1));
    }
    // After a failure the axis is usable: a move back to 0 is watched to its end.
    void movesAgain(IIPMotorController2& motor, Outcomes& seen) {
        const std::size_t before = seen.completions.size();
        ASSERT_EQ(motor.put_MotorXSlew(62500), S_OK) << errorText(); // 2.5 rev/s again
        LONG estimate = 0;
        ASSERT_EQ(motor.MoveX(0, &estimate), S_OK) << errorText();
        ASSERT_TRUE(processUntil([&] { return seen.completions.size() > before; }))
            << "the next move is watched to its end";
        EXPECT_EQ(seen.completions.back(), "X");
        EXPECT_FALSE(simMoving(1));
        double x = -1;
        EXPECT_EQ(motor.get_X(&x), S_OK);
        EXPECT_EQ(x, 0);
    }
    std::string errorText() {
        com::ComPtr<IErrorInfo> info;
        if (GetErrorInfo(0, info.put()) != S_OK || !info)
            return {};
        com::Bstr text;
        info->GetDescription(&text);
        return text.str();
    }
};

TEST_F(MotorServerTest, AMoveRaisesMotionCompleteOnBothEventInterfaces) {
    auto motor = controller();
    std::vector<std::string> seen;
    auto sink = com::EventSink::create(DIMotorControlXEvents::info());
    sink->on("OnMotorMotionComplete", [&](com::EventArgs& args) {
        seen.push_back("X:" + args[0].toBstr().str() + std::to_string(args[1].toLong()));
    });
    auto sink2 = com::EventSink::create(DI_IPMotorConrolEvents::info());
    sink2->on("OnMotorMotionComplete", [&](com::EventArgs& args) {
        seen.push_back("IP:" + args[0].toBstr().str() + std::to_string(args[1].toLong()));
    });
    const com::Connection first = sink->advise(motor.get());
    const com::Connection second = sink2->advise(motor.get());
    LONG estimate = 0;
    ASSERT_EQ(motor->MoveX(25000, &estimate), S_OK) << errorText();
    EXPECT_GT(estimate, 402) << "one revolution: 402 ms and the two backlash legs";
    ASSERT_TRUE(processUntil([&] { return seen.size() >= 2; }));
    EXPECT_EQ(seen, (std::vector<std::string>{"X:X2", "IP:X2"}));
    double x = 0;
    EXPECT_EQ(motor->get_X(&x), S_OK);
    EXPECT_EQ(x, 25000);
    LONG result = -1;
    EXPECT_EQ(motor->WaitForXMotor(0, &result), S_OK);
    EXPECT_EQ(result, 0);
}

TEST_F(MotorServerTest, JoystickButtonsAndControllerInputsBecomeTheirEvents) {
    auto motor = controller();
    std::vector<std::string> seen;
    auto control = com::EventSink::create(DIMotorControlXEvents::info());
    control->on("OnJoystickButtonClicked", [&](com::EventArgs& args) {
        seen.push_back("X:clicked " + args[0].toBstr().str() + std::to_string(args[1].toLong()));
    });
    auto ip = com::EventSink::create(DI_IPMotorConrolEvents::info());
    ip->on("OnJoystickButtonClicked", [&](com::EventArgs& args) {
        seen.push_back("IP:clicked " + args[0].toBstr().str() + std::to_string(args[1].toLong()));
    });
    ip->on("OnExtraButtonPress", [&](com::EventArgs& args) {
        seen.push_back("IP:extra " + std::to_string(args[0].toLong()) + " " +
                       std::to_string(args[1].toLong()));
    });
    ip->on("OnControllerInputActivated", [&](com::EventArgs& args) {
        seen.push_back("IP:inputs " + std::to_string(args[1].toLong()));
    });
    const com::Connection first = control->advise(motor.get());
    const com::Connection second = ip->advise(motor.get());
    VARIANT_BOOL enabled = VARIANT_FALSE;
    ASSERT_EQ(motor->get_JoyStickMonitorEnabled(&enabled), S_OK) << errorText();
    EXPECT_EQ(enabled, VARIANT_TRUE);
    for (const auto& [button, stamp] : {std::pair{1, 4660u}, std::pair{3, 4661u}}) {
        TBtnMsg message;
        message.Button = button;
        message.Down = 1;
        message.TimeStamp = stamp;
        ASSERT_EQ(TMailslotBroadcaster<TBtnMsg>("MtrBtnJyPress").Send(message), 0);
    }
    ASSERT_TRUE(processUntil([&] { return seen.size() >= 3; }));
    m_sim.control("inputs 9");
    ASSERT_TRUE(processUntil([&] { return seen.size() >= 4; }));
    EXPECT_EQ(seen, (std::vector<std::string>{"X:clicked R1", "IP:clicked R1", "IP:extra 3 4661",
                                              "IP:inputs 9"}));
}

TEST_F(MotorServerTest, MembersCheckTheirArgumentsAndReportErrorsWithTheirTexts) {
    auto motor = controller();
    com::Bstr filled("not empty");
    BSTR response = filled.get();
    VARIANT_BOOL isError = VARIANT_FALSE;
    m_sim.control("history clear");
    EXPECT_EQ(motor->Command6K(com::Bstr("TVER").get(), &response, &isError), E_POINTER);
    EXPECT_EQ(history().find("TVER"), std::string::npos) << "nothing is sent";
    BSTR reply = nullptr;
    ASSERT_EQ(motor->Command6K(com::Bstr("FROB").get(), &reply, &isError), S_OK);
    EXPECT_EQ(com::toUtf8(reply), "INVALID COMMAND");
    EXPECT_EQ(isError, VARIANT_TRUE);
    SysFreeString(reply);
    VARIANT_BOOL bit = VARIANT_TRUE;
    EXPECT_EQ(motor->get_SystemStatusBit(1, &bit), S_OK);
    EXPECT_EQ(bit, VARIANT_TRUE) << "TSS bit 0";
    EXPECT_EQ(motor->get_SystemStatusBit(0, &bit), S_OK);
    EXPECT_EQ(bit, VARIANT_FALSE);
    EXPECT_EQ(motor->get_SystemStatusBit(33, &bit), S_OK);
    EXPECT_EQ(bit, VARIANT_FALSE);
    EXPECT_EQ(motor->HomeX(), S_OK);
    com::ComPtr<IMotorLimitStatus> limits;
    ASSERT_EQ(motor->get_LimitStatus(limits.put()), S_OK);
    EXPECT_EQ(limits->get_HomeLimit(7, &bit), S_OK);
    EXPECT_EQ(limits->get_PosLimit(8, &bit), E_INVALIDARG);
    EXPECT_EQ(limits->get_HomeLimit(0, &bit), S_OK);
    EXPECT_EQ(bit, VARIANT_TRUE) << "axis 1 sits on its home switch";
    com::ComPtr<IMotorAxisStatus> axis;
    EXPECT_EQ(motor->get_AxisStatus(8, axis.put()), E_INVALIDARG);
    LONG state = 0;
    EXPECT_EQ(motor->ReInitMotor(7), DISP_E_EXCEPTION);
    EXPECT_EQ(errorText(), "ReInitMotor: invalid motor index");
    com::ComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(motor->QueryInterface(ISupportErrorInfo::uuid, support.putVoid()), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IVeltroMotorControl::uuid), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IIPMotorController::uuid), S_FALSE);
    EXPECT_EQ(motor->get_MotorXState(&state), S_OK);
}

TEST_F(MotorServerTest, AnUnreachableControllerFailsTheFirstCallButNotConnected) {
    vmc::WriteRegistryString("Port", "1");
    auto motor = controller();
    VARIANT_BOOL connected = VARIANT_TRUE;
    EXPECT_EQ(motor->get_Connected(&connected), S_OK);
    EXPECT_EQ(connected, VARIANT_FALSE);
    LONG state = 0;
    EXPECT_EQ(motor->get_MotorXState(&state), DISP_E_EXCEPTION);
    EXPECT_EQ(errorText().substr(0, 37), "Failure connecting to 6K controller C");
    vmc::WriteRegistryString("Port", std::to_string(m_sim.port()));
    EXPECT_EQ(motor->get_MotorXState(&state), S_OK) << "the next call tries again";
}

TEST_F(MotorServerTest, ASixthSinkIsRefusedAndADestroyedObjectGetsNoEvents) {
    auto first = controller();
    std::vector<com::Connection> connections;
    std::vector<com::ComPtr<com::EventSink>> sinks;
    int events = 0;
    for (int i = 0; i < 5; ++i) {
        sinks.push_back(com::EventSink::create(DIMotorControlXEvents::info()));
        sinks.back()->on("OnMotorMotionComplete", [&](com::EventArgs&) { ++events; });
        connections.push_back(sinks.back()->advise(first.get()));
    }
    auto sixth = com::EventSink::create(DIMotorControlXEvents::info());
    EXPECT_THROW(sixth->advise(first.get()), com::Error);
    LONG estimate = 0;
    ASSERT_EQ(first->MoveY(100, &estimate), S_OK);
    ASSERT_TRUE(processUntil([&] { return events == 5; }));
    // A second object installs its hooks; when it goes, the engine's events reach nobody.
    auto second = controller();
    LONG state = 0;
    ASSERT_EQ(second->get_MotorYState(&state), S_OK);
    ASSERT_EQ(second->MoveY(0, &estimate), S_OK);
    second = nullptr;
    LONG result = 0;
    EXPECT_EQ(first->WaitForYMotor(60000, &result), S_OK);
    thread::OwnerQueue::current()->pump();
    EXPECT_EQ(events, 5);
}

TEST_F(MotorServerTest, TheVelocityControllerDrivesAndStopsAnAxis) {
    auto velocity = com::createInstance<IMotorVelocityController>(
        "VeltroMotorControlLib.MotorVelocityController");
    ASSERT_EQ(velocity->put_ControllerEnabled(VARIANT_TRUE), S_OK);
    EXPECT_EQ(velocity->put_Acceleration(-500), S_OK);
    double a = 0;
    velocity->get_Acceleration(&a);
    EXPECT_EQ(a, 500);
    m_sim.control("history clear");
    ASSERT_EQ(velocity->put_Velocity(1, 0.00004), S_OK);
    EXPECT_NE(history().find("!2MC1:!2MA1:!2V0.000040:!2A500.000000:!2D1:!2GO"), std::string::npos);
    ASSERT_EQ(velocity->put_Velocity(1, 0.00003), S_OK);
    EXPECT_NE(history().find("!2K"), std::string::npos) << "below 0.00004 stops the axis";
    EXPECT_EQ(velocity->put_Velocity(4, 1), E_INVALIDARG);
    com::ComPtr<IMotorAxisStatus> status;
    ASSERT_EQ(velocity->get_AxisStatus(1, status.put()), S_OK);
    VARIANT_BOOL moving = VARIANT_TRUE;
    EXPECT_EQ(status->get_IsMoving(&moving), S_OK);
    EXPECT_EQ(moving, VARIANT_FALSE);
}

TEST_F(MotorServerTest, ALinkLostDuringAMoveEndsItWithAnErrorAndReinitialisingKillsItOnTheNewLink) {
    auto motor = controller();
    auto seen = watch(motor.get());
    slowMoveX(*motor, 1200000);
    ASSERT_EQ(m_sim.control("drop"), "ok");
    ASSERT_TRUE(processUntil([&] { return !seen->errors.empty(); }))
        << "the lost link ends the move with an error";
    EXPECT_EQ(seen->errors, std::vector<std::string>{"X"});
    LONG result = -1;
    EXPECT_EQ(motor->WaitForXMotor(0, &result), S_OK);
    EXPECT_EQ(result, 0) << "nobody waits for ever";
    VARIANT_BOOL connected = VARIANT_TRUE;
    EXPECT_EQ(motor->get_Connected(&connected), S_OK);
    EXPECT_EQ(connected, VARIANT_FALSE);
    double x = 0;
    EXPECT_EQ(motor->get_X(&x), DISP_E_EXCEPTION) << "no stale position of a lost link";
    EXPECT_TRUE(simMoving(1)) << "the stage ran on: the link that could stop it was gone";

    m_sim.control("history clear");
    ASSERT_EQ(motor->Reinitialize(VARIANT_TRUE), S_OK) << errorText();
    EXPECT_NE(history().find("!1K"), std::string::npos) << history();
    EXPECT_FALSE(simMoving(1)) << "the replaced axis was killed over the new link";
    LONG state = -1;
    EXPECT_EQ(motor->get_MotorXState(&state), S_OK);
    EXPECT_EQ(state, 0) << "idle, as the controller has it";
    EXPECT_EQ(motor->get_Connected(&connected), S_OK);
    EXPECT_EQ(connected, VARIANT_TRUE);
    auto again = watch(motor.get());
    movesAgain(*motor, *again);
}

TEST_F(MotorServerTest, AfterReinitialisingOverANewLinkTheVelocityControllerAndInputsFollowIt) {
    auto motor = controller();
    auto velocity = com::createInstance<IMotorVelocityController>(
        "VeltroMotorControlLib.MotorVelocityController");
    std::vector<LONG> inputs;
    auto sink = com::EventSink::create(DI_IPMotorConrolEvents::info());
    sink->on("OnControllerInputActivated",
             [&](com::EventArgs& args) { inputs.push_back(args[1].toLong()); });
    const com::Connection advised = sink->advise(motor.get());
    ASSERT_EQ(velocity->put_ControllerEnabled(VARIANT_TRUE), S_OK) << errorText();
    VARIANT_BOOL connected = VARIANT_FALSE;
    ASSERT_EQ(motor->get_Connected(&connected), S_OK) << errorText();
    ASSERT_EQ(connected, VARIANT_TRUE);
    ASSERT_EQ(m_sim.control("drop"), "ok");
    ASSERT_TRUE(processUntil(
        [&] { return motor->get_Connected(&connected) == S_OK && connected == VARIANT_FALSE; }));
    ASSERT_EQ(motor->Reinitialize(VARIANT_TRUE), S_OK) << errorText();

    // The joystick's velocity reaches the stage over the new link.
    m_sim.control("history clear");
    ASSERT_EQ(velocity->put_Velocity(0, 1), S_OK) << errorText();
    EXPECT_NE(history().find("!1V1.000000"), std::string::npos) << history();
    EXPECT_TRUE(simMoving(1));
    ASSERT_EQ(velocity->put_Velocity(0, 0), S_OK) << errorText();
    EXPECT_FALSE(simMoving(1)) << "and so does its stop";

    // A controller input is reported again.
    m_sim.control("inputs 4");
    ASSERT_TRUE(processUntil([&] { return !inputs.empty(); }))
        << "the input monitor reads over the new link";
    EXPECT_EQ(inputs, std::vector<LONG>{4});
    for (int n = 1; n <= 4; ++n)
        EXPECT_FALSE(simMoving(n)) << n;
}

TEST_F(MotorServerTest, AServerMadeAfterItsLinkWasLostConnectsAnew) {
    auto motor = controller();
    VARIANT_BOOL connected = VARIANT_FALSE;
    ASSERT_EQ(motor->get_Connected(&connected), S_OK) << errorText();
    ASSERT_EQ(connected, VARIANT_TRUE);
    ASSERT_EQ(m_sim.control("drop"), "ok");
    ASSERT_TRUE(processUntil(
        [&] { return motor->get_Connected(&connected) == S_OK && connected == VARIANT_FALSE; }));
    motor = nullptr; // the engine goes with its last holder

    // The process's link is lost: the next engine makes a new one rather than taking it up.
    motor = controller();
    ASSERT_EQ(motor->get_Connected(&connected), S_OK) << errorText();
    EXPECT_EQ(connected, VARIANT_TRUE);
    auto seen = watch(motor.get());
    LONG estimate = 0;
    ASSERT_EQ(motor->MoveX(25000, &estimate), S_OK) << errorText();
    ASSERT_TRUE(processUntil([&] { return !seen->completions.empty(); }));
    EXPECT_FALSE(simMoving(1));
    double x = 0;
    EXPECT_EQ(motor->get_X(&x), S_OK);
    EXPECT_EQ(x, 25000);
}

TEST_F(MotorServerTest, StopAllMotorsStopsEveryAxisWhenADriveIgnoresItsStop) {
    auto motor = controller();
    auto seen = watch(motor.get());
    slowMoveX(*motor, 1200000);
    ASSERT_EQ(motor->put_MotorYSlew(12500), S_OK);
    LONG estimate = 0;
    ASSERT_EQ(motor->MoveY(1200000, &estimate), S_OK);
    m_sim.control("runaway 1");
    m_sim.control("history clear");
    EXPECT_EQ(motor->StopAllMotors(), DISP_E_EXCEPTION);
    EXPECT_EQ(errorText(), "Timed out waiting for motor to stop");
    EXPECT_TRUE(simMoving(1)) << "the runaway drive ran on";
    EXPECT_FALSE(simMoving(2)) << "the axis after the failing one was stopped too";
    serve(2000); // time for a watch to start the backlash legs it must not start
    EXPECT_EQ(history().find("!2MC0"), std::string::npos) << history();
    EXPECT_FALSE(simMoving(2));
    LONG state = -1;
    EXPECT_EQ(motor->get_MotorYState(&state), S_OK);
    EXPECT_EQ(state, 0);
    ASSERT_EQ(motor->SendDRIVE(VARIANT_FALSE), S_OK) << errorText();
    for (int n = 1; n <= 4; ++n) {
        EXPECT_FALSE(simMoving(n)) << n;
        EXPECT_TRUE(simBit(n, 12)) << "drive " << n << " is off";
    }
}

TEST_F(MotorServerTest, AReplyLaterThanTheExchangeWaitsEndsTheMoveWithAnErrorNotTheWatch) {
    auto motor = controller();
    auto seen = watch(motor.get());
    slowMoveX(*motor, 250000);
    m_sim.control("late 60000"); // the backlash leg's reply
    // The exchange gives up after its 20 reads; the stop after it waits out the late reply.
    ASSERT_TRUE(processUntil([&] { return !seen->errors.empty(); }, std::chrono::seconds(600)))
        << "the failed exchange ends the move with an error";
    EXPECT_EQ(seen->errors, std::vector<std::string>{"X"});
    EXPECT_TRUE(seen->completions.empty());
    LONG result = -1;
    EXPECT_EQ(motor->WaitForXMotor(0, &result), S_OK);
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(simMoving(1));
    movesAgain(*motor, *seen);
}

TEST_F(MotorServerTest, AShortStatusRecordDuringAMoveEndsItWithAnErrorAndTheNextMoveIsWatched) {
    auto motor = controller();
    auto seen = watch(motor.get());
    slowMoveX(*motor, 250000);
    m_sim.control("short-status 1");
    ASSERT_TRUE(processUntil([&] { return !seen->errors.empty(); }));
    EXPECT_EQ(seen->errors, std::vector<std::string>{"X"});
    ASSERT_TRUE(processUntil([&] { return !simMoving(1); })) << "the axis was stopped";
    LONG result = -1;
    EXPECT_EQ(motor->WaitForXMotor(0, &result), S_OK);
    EXPECT_EQ(result, 0);
    movesAgain(*motor, *seen);
}

TEST_F(MotorServerTest, AStartWhoseReplyTimesOutIsStoppedAndGivesTheJoystickBack) {
    auto motor = controller();
    ASSERT_EQ(motor->put_MotorXSlew(12500), S_OK); // the move outlasts the late reply
    auto velocity = com::createInstance<IMotorVelocityController>(
        "VeltroMotorControlLib.MotorVelocityController");
    ASSERT_EQ(velocity->put_ControllerEnabled(VARIANT_TRUE), S_OK);
    VARIANT_BOOL joystick = VARIANT_FALSE;
    ASSERT_EQ(velocity->get_ControllerEnabled(&joystick), S_OK);
    ASSERT_EQ(joystick, VARIANT_TRUE);
    m_sim.control("late 60000"); // the start's reply
    LONG estimate = 0;
    EXPECT_EQ(motor->MoveX(1200000, &estimate), DISP_E_EXCEPTION);
    EXPECT_NE(errorText().find("Communications timeout"), std::string::npos) << errorText();
    EXPECT_FALSE(simMoving(1)) << "a start of unknown outcome is stopped";
    double x = 0;
    EXPECT_EQ(motor->get_X(&x), S_OK);
    EXPECT_GT(x, 0) << "it had started";
    EXPECT_LT(x, 1200000) << "and was stopped on its way";
    LONG result = -1;
    EXPECT_EQ(motor->WaitForXMotor(0, &result), S_OK);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(velocity->get_ControllerEnabled(&joystick), S_OK);
    EXPECT_EQ(joystick, VARIANT_TRUE) << "the joystick has the axes back";
    auto seen = watch(motor.get());
    movesAgain(*motor, *seen);
}

} // namespace
