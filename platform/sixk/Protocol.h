// The 6K controller's Ethernet interface as its maker publishes it for those who write their own
// drivers: four ports on the controller (the controller is the server), multi-byte fields most
// significant byte first. README.md beside this file names the sources and the choices made where
// they leave a detail open.
//   variable port (5001, TCP): 192-byte packets; bit 0 of the second mask asks for the status,
//       which the controller sends back on this connection
//   command port (5002, TCP): the ASCII command language both ways, no framing
//   status port (5003, UDP): the status at an interval that the client enables and sets
//   watchdog port (5004, TCP): 24-byte watchdog packets that the controller echoes
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sixk::ethernet {

inline constexpr uint16_t VariablePort = 5001;
inline constexpr uint16_t CommandPort = 5002;
inline constexpr uint16_t StatusPort = 5003;
inline constexpr uint16_t WatchdogPort = 5004;

// The ports' places beside the command port (the one the configuration names).
inline constexpr int VariableOffset = VariablePort - CommandPort;
inline constexpr int StatusOffset = StatusPort - CommandPort;
inline constexpr int WatchdogOffset = WatchdogPort - CommandPort;
// Whether every port of the set around `commandPort` is a port (1..65535).
constexpr bool commandPortUsable(unsigned commandPort) {
    return commandPort + VariableOffset >= 1 && commandPort + WatchdogOffset <= 65535;
}

// The variable port's packet: the variable mask (bytes 0..3), eight reserved bytes, the second
// mask (bytes 12..15, bit 0: transmit the status), then the variables' memory.
inline constexpr std::size_t VariablePacketSize = 192;
inline constexpr std::size_t SecondMaskOffset = 12;
inline constexpr uint32_t TransmitStatusBit = 1u << 0;
// A packet that sets no variable and asks for the status.
std::string statusRequestPacket();
// Whether a variable-port packet asks for the status.
bool requestsStatus(std::span<const uint8_t> packet);

// The status port's enable packet: one 32-bit interval in milliseconds, 0 to stop.
inline constexpr std::size_t StatusEnableSize = 4;
std::string statusEnablePacket(uint32_t intervalMs);

// The watchdog packet: six 32-bit fields.
inline constexpr std::size_t WatchdogPacketSize = 24;
inline constexpr uint32_t WatchdogRequestId = 1;
struct WatchdogPacket {
    uint32_t id = WatchdogRequestId;
    uint32_t timerMs = 0; // 0 disables the watchdog
    uint32_t ticker = 0;  // intervals without a packet before the controller closes
    uint32_t address = 0; // the client's IPv4 address, as the number a.b.c.d reads
    uint32_t commandPort = 0;
    uint32_t statusPort = 0;
};
std::string encode(const WatchdogPacket& packet);
WatchdogPacket decodeWatchdog(std::span<const uint8_t> bytes); // at least 24 bytes

// The status record travels as 32-bit words, most significant byte first; the record the motion
// code reads (FastStatusRecord.h) holds them least significant byte first. Converts either way;
// bytes after the last whole word stay as they are.
std::vector<uint8_t> swapWords(std::span<const uint8_t> bytes);

void putWord(std::string& out, uint32_t value);
uint32_t getWord(const uint8_t* bytes);

// The prompts that end the controller's answer to a line (ERROK and ERRBAD as the command layer
// sets them up).
inline constexpr std::string_view ReadyPrompt = "\r\n> ";
inline constexpr std::string_view ErrorPrompt = "\r\n? ";

} // namespace sixk::ethernet
