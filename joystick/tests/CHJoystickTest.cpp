// The joystick device of the joystick program against SDL's virtual joysticks: the name rule, the
// minimum the device must offer, the axis order of the positions, and what a button change sends.
#include "joystick/CHJoystick.h"

#include "common/Exception.h"
#include "common/VtComm.h"
#include "platform/ipc/NamedEvent.h"
#include "platform/testsupport/ChildProcess.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using joystick::ERangeError;
using joystick::TCHJoystick;

std::string constructionError() {
    try {
        TCHJoystick stick;
    } catch (const Exception& e) {
        return e.what();
    }
    return "no error";
}

class CHJoystickTest : public ::testing::Test {
protected:
    testsupport::ScopedIpcFolder m_folder;
};

TEST_F(CHJoystickTest, TheFirstDeviceWhoseNameHoldsCHAndASpaceIsUsed) {
    {
        joy::VirtualJoystick pad("Gamepad", 4, 6);
        joy::VirtualJoystick close("CHProducts Pad", 4, 6); // "CH" without the space
        EXPECT_EQ(constructionError(), "TCHJoystick constructor: CH Joystick not found");
        joy::VirtualJoystick stick("CH PRODUCTS Fighterstick", 4, 6);
        TCHJoystick device;
        EXPECT_EQ(device.GetDeviceName(), "CH PRODUCTS Fighterstick");
        EXPECT_EQ(device.GetAxisCount(), 4);
        EXPECT_EQ(device.GetButtonCount(), 6);
        EXPECT_EQ(device.GetAxisName(2), "Z Axis");
    }
    for (const auto& [axes, buttons] : {std::pair{2, 6}, std::pair{3, 3}}) {
        joy::VirtualJoystick small("CH Small", axes, buttons);
        EXPECT_EQ(constructionError(),
                  "TCHJoystick constructor: Joystick does not support minimum functionality")
            << axes << " axes, " << buttons << " buttons";
    }
}

TEST_F(CHJoystickTest, PositionsOfAxesTwoAndThreeTradePlaces) {
    joy::VirtualJoystick stick("CH PRODUCTS Fighterstick", 4, 6);
    TCHJoystick device;
    for (int i = 0; i < 4; ++i)
        device.SetAxisRange(i, 0, 65536);
    stick.setAxis(0, -32768);
    stick.setAxis(2, 32767);  // the third axis listed
    stick.setAxis(3, -32768); // the fourth
    EXPECT_EQ(device.GetAxisPosition(0), 0);
    EXPECT_EQ(device.GetAxisPosition(2), 0) << "from the fourth axis";
    EXPECT_EQ(device.GetAxisPosition(3), 65536) << "from the third axis";
    int32_t min = -1, max = -1;
    device.GetAxisRange(3, min, max);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 65536);
    try {
        device.GetAxisPosition(4);
        ADD_FAILURE() << "index 4 was read";
    } catch (const ERangeError& e) {
        EXPECT_STREQ(e.what(), "GetAxisPosition: invalid index");
    }
}

TEST_F(CHJoystickTest, AThreeAxisDeviceReadsItsThirdAxisWhereItIs) {
    joy::VirtualJoystick stick("CH Throttle", 3, 4);
    TCHJoystick device;
    for (int i = 0; i < 3; ++i)
        device.SetAxisRange(i, 0, 65536);
    stick.setAxis(2, 32767);
    // No fourth axis to trade with: not 0, which would be full deflection.
    EXPECT_EQ(device.GetAxisPosition(2), 65536);
}

TEST_F(CHJoystickTest, AFailedReadYieldsTheCentreOfTheRangeNotFullDeflection) {
    joy::VirtualJoystick stick("CH PRODUCTS Fighterstick", 4, 6);
    TCHJoystick device;
    for (int i = 0; i < 4; ++i)
        device.SetAxisRange(i, 0, 65536);
    stick.setAxis(0, 32767);
    ASSERT_EQ(device.GetAxisPosition(0), 65536);
    stick.detach(); // the cable is pulled
    EXPECT_EQ(device.GetAxisPosition(0), 32768) << "the centre, in the dead zone: no motion";
}

TEST_F(CHJoystickTest, EveryButtonChangeIsSentAndTheSecondButtonPulsesTheEvent) {
    TMailslotReader<TBtnMsg> server("MtrBtnJyPress"); // the motor server's monitor
    ipc::NamedEvent pushed("evtJoyButtonPushed", false);
    joy::VirtualJoystick stick("CH PRODUCTS Fighterstick", 4, 6);
    TCHJoystick device;
    std::vector<std::pair<int, bool>> changes;
    device.OnButtonEvent = [&](int b, bool down) { changes.emplace_back(b, down); };
    device.PollBufferedData(); // the first read acquires the device
    const uint32_t before = pushed.generation();
    stick.setButton(1, true);
    device.PollBufferedData();
    EXPECT_NE(pushed.generation(), before) << "button 2 went down: a pulse";
    EXPECT_FALSE(pushed.isSignalled()) << "a pulse leaves the event reset";
    const uint32_t pulsed = pushed.generation();
    stick.setButton(1, false);
    stick.setButton(4, true);
    device.PollBufferedData();
    EXPECT_EQ(pushed.generation(), pulsed) << "no pulse for a release or another button";
    EXPECT_EQ(changes, (std::vector<std::pair<int, bool>>{{1, true}, {1, false}, {4, true}}));
    std::vector<std::pair<int, int>> records;
    TBtnMsg message;
    int error = 0;
    while (server.Read(message, error) == 1)
        records.emplace_back(message.Button, message.Down);
    EXPECT_EQ(records, (std::vector<std::pair<int, int>>{{1, 1}, {1, 0}, {4, 1}}));
}

TEST_F(CHJoystickTest, ValuesAndIndicesAreCheckedInTheirOrder) {
    joy::VirtualJoystick stick("CH PRODUCTS Fighterstick", 4, 6);
    TCHJoystick device;
    const auto rangeError = [](auto call) {
        try {
            call();
        } catch (const ERangeError& e) {
            return std::string(e.what());
        }
        return std::string("no range error");
    };
    EXPECT_EQ(rangeError([&] { device.SetDeadZone(9, 1.5); }),
              "SetDeadZone: percent value out of range")
        << "the value is checked before the index";
    EXPECT_EQ(rangeError([&] { device.SetDeadZone(9, 0.5); }), "SetDeadZone: invalid index");
    EXPECT_EQ(rangeError([&] { device.GetAxisName(4); }), "GetAxisName: invalid index");
    EXPECT_EQ(rangeError([&] { device.GetButtonName(-1); }), "GetButtonName: invalid index");
    EXPECT_EQ(rangeError([&] { device.SetBufferSize(0); }), "SetBufferSize: invalid size");
    device.SetDeadZone(1, 0.1);
    EXPECT_DOUBLE_EQ(device.GetDeadZone(1), 0.1);
}

} // namespace
