/*
 * Turns a configuration text into a device address and back, and opens an address with the backend
 * for its kind. A text with any malformed part gives no address at all.
 */
#include "platform/usb/Device.h"

#include "platform/usb/LibUsbDevice.h"
#include "platform/usb/SimDevice.h"

#include <charconv>
#include <cstdio>

namespace usb {

namespace {

std::optional<uint16_t> parseHexId(std::string_view text) {
    // Four digits at most keep the value within 16 bits, so the cast below loses nothing: 8613
    // gives 34323, while 10000 is refused.
    if (text.empty() || text.size() > 4)
        return std::nullopt;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // from_chars stops without an error at the first character that is no digit, so 12g4 is
    // refused only by the check of the end.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return uint16_t(value);
}

} // namespace

std::optional<DeviceAddress> parseDeviceAddress(std::string_view text) {
    DeviceAddress address;
    if (text.starts_with("sim:")) {
        address.kind = DeviceAddress::Kind::Simulator;
        address.socketPath = std::string(text.substr(4));
        if (!address.socketPath.starts_with('/') ||
            address.socketPath.find('\0') != std::string::npos)
            return std::nullopt;
        return address;
    }
    if (!text.starts_with("usb:"))
        return std::nullopt;
    text.remove_prefix(4);
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const auto vendor = parseHexId(text.substr(0, colon));
    // A second colon stays in this part and makes it fail as a number.
    const auto product = parseHexId(text.substr(colon + 1));
    if (!vendor || !product)
        return std::nullopt;
    address.kind = DeviceAddress::Kind::Usb;
    address.vendorId = *vendor;
    address.productId = *product;
    return address;
}

std::string formatDeviceAddress(const DeviceAddress& address) {
    if (address.kind == DeviceAddress::Kind::Simulator)
        return "sim:" + address.socketPath;
    // Prefix, two groups of four digits, colon and final null take 14 characters.
    char text[16];
    std::snprintf(text, sizeof text, "usb:%04x:%04x", address.vendorId, address.productId);
    return text;
}

std::shared_ptr<Device> openDevice(const DeviceAddress& address, std::error_code& error) {
    error.clear();
    if (address.kind == DeviceAddress::Kind::Simulator)
        return openSimDevice(address.socketPath, error);
    return openLibUsbDevice(address.vendorId, address.productId, error);
}

} // namespace usb
