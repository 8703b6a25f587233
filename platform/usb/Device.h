// The USB device of the spectrometer electronics as the transport drives it: bulk transfers on
// its endpoints, each with a time-out, and the reset of a pipe. Two backends stand behind it:
// libusb-1.0 for the real electronics and a Unix stream socket to the electronics simulator.
// One configuration text chooses the device:
//
//   usb:VID:PID        the first present USB device with these identifiers (hexadecimal)
//   sim:/path/socket   the simulator listening on that socket (an absolute path)
//
// Failures are system error codes (ENODEV: no such device or it was unplugged, ETIMEDOUT,
// EPIPE: the endpoint stalled, ECANCELED: the transfer was aborted by a reset of its pipe, ...).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace usb {

// The endpoints of the electronics: commands out, responses in, samples in.
inline constexpr uint8_t CommandPipe = 0x01;
inline constexpr uint8_t ResponsePipe = 0x81;
inline constexpr uint8_t SamplePipe = 0x82;

// Whether an endpoint address is one the host reads from.
constexpr bool isInEndpoint(uint8_t endpoint) {
    return (endpoint & 0x80) != 0;
}

struct TransferResult {
    std::error_code error; // empty on success
    std::size_t transferred = 0;
    explicit operator bool() const { return !error; }
};

class Device {
public:
    virtual ~Device() = default;
    // One bulk transfer: writes data to an OUT endpoint, or reads at most data.size() bytes from
    // an IN endpoint into data. A time-out of 0 waits without limit. Thread-safe; transfers on
    // different endpoints may run at the same time.
    virtual TransferResult bulkTransfer(uint8_t endpoint, std::span<uint8_t> data,
                                        std::chrono::milliseconds timeout) = 0;
    // Makes the pipe ready for a new exchange: a transfer in progress on it ends with ECANCELED,
    // and whatever the device had queued or scheduled for it before the reset is dropped.
    virtual void resetPipe(uint8_t endpoint) = 0;
    // False once the device has gone (unplugged, simulator ended); every later transfer fails.
    virtual bool connected() const = 0;
};

struct DeviceAddress {
    enum class Kind { Usb, Simulator };
    Kind kind = Kind::Usb;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    std::string socketPath;

    bool operator==(const DeviceAddress&) const = default;
};

// The address a configuration text names; none when the text is not one of the two forms.
std::optional<DeviceAddress> parseDeviceAddress(std::string_view text);
// The configuration text of an address ("usb:04b4:8613", "sim:/run/user/1000/veltro/sim.sock").
std::string formatDeviceAddress(const DeviceAddress& address);

// Opens the device; null with the reason in error when it cannot be opened.
std::shared_ptr<Device> openDevice(const DeviceAddress& address, std::error_code& error);

} // namespace usb
