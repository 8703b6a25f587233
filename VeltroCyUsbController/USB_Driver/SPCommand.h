// The command objects of the electronics: TSPCommand holds a packet and a reference on the shared
// device; TSPSimpleCommand is answered by its response packet alone (Execute, on the caller's
// thread); TSupplyCommand (settle and dwell times) and TLoopbackCommand are its two kinds. Each
// constructor builds the whole packet except the tag, which sending gives it.
#pragma once

#include "VeltroCyUsbController/USB_Driver/AdapterHandle.h"
#include "VeltroCyUsbController/USB_Driver/SPPacket.h"

#include <chrono>
#include <cstdint>

namespace veltro {

// The time-out of one transfer, as the driver applies it.
inline constexpr std::chrono::milliseconds DriverTransferTimeout{10000};

class TSPCommand {
public:
    virtual ~TSPCommand() = default;
    const SPPacket& Packet() const { return m_packet; }

protected:
    TSPCommand() = default;
    SPPacket m_packet;
    AdapterFileHandle m_handle;
};

class TSPSimpleCommand : public TSPCommand {
public:
    // Sends the packet with a new tag and reads its response: the result code (1, or 2 for a
    // response of another tag, 6 without a device, 8 and 9 for failed transfers).
    virtual uint8_t Execute();
    // The response of the last Execute that read one.
    const SPPacket& Response() const { return m_response; }

private:
    SPPacket m_response;
};

// Command 0: the settle and dwell times of the next reads, in quarter milliseconds, each cut to
// 16 bits.
class TSupplyCommand : public TSPSimpleCommand {
public:
    TSupplyCommand(uint32_t settle, uint32_t dwell);
};

// Command 3: the loopback value 225 (flag set) or 228.
class TLoopbackCommand : public TSPSimpleCommand {
public:
    explicit TLoopbackCommand(bool flag);
};

} // namespace veltro
