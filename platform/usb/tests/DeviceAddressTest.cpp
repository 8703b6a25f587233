#include "platform/usb/Device.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

using usb::DeviceAddress;

TEST(DeviceAddressTest, ConfigurationTextsParseAndFormatBack) {
    struct Case {
        std::string text;
        std::optional<DeviceAddress> expected;
        std::string formatted;
    };
    const Case cases[] = {
        {"usb:04b4:8613", DeviceAddress{DeviceAddress::Kind::Usb, 0x04b4, 0x8613, ""},
         "usb:04b4:8613"},
        {"usb:4B4:1", DeviceAddress{DeviceAddress::Kind::Usb, 0x04b4, 0x0001, ""}, "usb:04b4:0001"},
        {"sim:/run/user/1000/veltro/spectrometer.sock",
         DeviceAddress{DeviceAddress::Kind::Simulator, 0, 0,
                       "/run/user/1000/veltro/spectrometer.sock"},
         "sim:/run/user/1000/veltro/spectrometer.sock"},
        {"", std::nullopt, ""},
        {"usb:04b4", std::nullopt, ""},
        {"usb:04b4:", std::nullopt, ""},
        {"usb:104b4:0001", std::nullopt, ""},
        {"usb:04g4:0001", std::nullopt, ""},
        {"usb:04b4:0001:2", std::nullopt, ""},
        {"sim:relative.sock", std::nullopt, ""},
        {"sim:", std::nullopt, ""},
        {"USB:04b4:0001", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = usb::parseDeviceAddress(c.text);
        EXPECT_EQ(parsed, c.expected);
        if (parsed) {
            EXPECT_EQ(usb::formatDeviceAddress(*parsed), c.formatted);
        }
    }
}

TEST(DeviceAddressTest, AMissingDeviceFailsToOpenWithItsReason) {
    std::error_code error;
    const DeviceAddress socket{DeviceAddress::Kind::Simulator, 0, 0, "/nonexistent/veltro.sock"};
    EXPECT_EQ(usb::openDevice(socket, error), nullptr);
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

} // namespace
