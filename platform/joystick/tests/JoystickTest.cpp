#include "platform/joystick/Joystick.h"

#include <gtest/gtest.h>

namespace {

int32_t word(const joy::JoyState2& state, uint32_t offset) {
    return int32_t(uint32_t(state[offset]) | uint32_t(state[offset + 1]) << 8 |
                   uint32_t(state[offset + 2]) << 16 | uint32_t(state[offset + 3]) << 24);
}

class JoystickTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(joy::Input::create(m_input), joy::Ok);
        m_stick = std::make_unique<joy::VirtualJoystick>("CH PRODUCTS Test Stick", 4, 6);
    }
    std::unique_ptr<joy::Device> open() {
        for (const auto& d : m_input->enumerateDevices()) {
            if (d.productName == "CH PRODUCTS Test Stick") {
                std::unique_ptr<joy::Device> device;
                EXPECT_EQ(m_input->createDevice(d, device), joy::Ok);
                return device;
            }
        }
        ADD_FAILURE() << "the virtual joystick is not listed";
        return nullptr;
    }
    std::shared_ptr<joy::Input> m_input;
    std::unique_ptr<joy::VirtualJoystick> m_stick;
};

TEST_F(JoystickTest, TheDeviceListsItsAxesAndButtonsWithTheirOffsets) {
    auto device = open();
    ASSERT_TRUE(device);
    joy::Capabilities caps;
    device->getCapabilities(caps);
    EXPECT_TRUE(caps.attached);
    EXPECT_EQ(caps.axes, 4);
    EXPECT_EQ(caps.buttons, 6);
    const auto& objects = device->objects();
    ASSERT_EQ(objects.size(), 10u);
    EXPECT_EQ(objects[2].name, "Z Axis");
    EXPECT_EQ(objects[3].axisType, joy::AxisType::RotationX);
    EXPECT_EQ(objects[3].dataOffset, 12u);
    EXPECT_EQ(objects[5].dataOffset, joy::ButtonsOffset + 1);
    EXPECT_EQ(objects[5].name, "Button 1");
}

TEST_F(JoystickTest, TheStateReportsAxesInTheirRangeWithTheDeadZoneAtTheCentre) {
    auto device = open();
    ASSERT_TRUE(device);
    joy::JoyState2 state;
    EXPECT_EQ(device->getState(state), joy::NotAcquired);
    ASSERT_EQ(device->setRange(0, 0, 65536), joy::Ok);
    ASSERT_EQ(device->setRange(4, 0, 65536), joy::Ok);
    ASSERT_EQ(device->setDeadZone(4, 1000), joy::Ok);
    EXPECT_EQ(device->setRange(44, 0, 1), joy::NotFound);
    ASSERT_EQ(device->acquire(), joy::Ok);
    m_stick->setAxis(0, 32767);
    m_stick->setAxis(1, 3000); // inside 10 % of the middle
    m_stick->setButton(2, true);
    ASSERT_EQ(device->getState(state), joy::Ok);
    EXPECT_EQ(word(state, 0), 65536);
    EXPECT_EQ(word(state, 4), 32768);
    EXPECT_EQ(state[joy::ButtonsOffset + 2], 0x80);
    m_stick->setAxis(0, -32768);
    m_stick->setAxis(1, 3500);
    ASSERT_EQ(device->getState(state), joy::Ok);
    EXPECT_EQ(word(state, 0), 0);
    EXPECT_GT(word(state, 4), 32768);
}

TEST_F(JoystickTest, ButtonChangesWaitInTheBoundedBufferInOrder) {
    auto device = open();
    ASSERT_TRUE(device);
    device->setBufferSize(3);
    ASSERT_EQ(device->acquire(), joy::Ok);
    for (int i = 0; i < 3; ++i) {
        m_stick->setButton(i, true);
        device->poll();
    }
    m_stick->setButton(0, false); // a fourth event: the buffer is full
    device->poll();
    joy::BufferedEvent e;
    bool got = false;
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(device->getBufferedEvent(e, got), joy::Ok);
        ASSERT_TRUE(got);
        EXPECT_EQ(e.offset, joy::ButtonsOffset + i);
        EXPECT_EQ(e.value, 0x80);
    }
    ASSERT_EQ(device->getBufferedEvent(e, got), joy::Ok);
    EXPECT_FALSE(got);
}

TEST_F(JoystickTest, AnUnpluggedDeviceIsLostAndCannotBeAcquired) {
    auto device = open();
    ASSERT_TRUE(device);
    ASSERT_EQ(device->acquire(), joy::Ok);
    m_stick->detach();
    joy::JoyState2 state;
    EXPECT_EQ(device->getState(state), joy::InputLost);
    EXPECT_EQ(device->acquire(), joy::Unplugged);
    joy::BufferedEvent e;
    bool got = true;
    EXPECT_EQ(device->getBufferedEvent(e, got), joy::InputLost);
    EXPECT_FALSE(got);
}

} // namespace
