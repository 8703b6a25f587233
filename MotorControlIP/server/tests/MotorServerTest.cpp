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
    bool processUntil(const std::function<bool()>& done) {
        return thread::OwnerQueue::current()->waitUntil(
            done, thread::clock()->now() + std::chrono::seconds(60), thread::Serve::All);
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

} // namespace
