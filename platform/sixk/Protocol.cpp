#include "platform/sixk/Protocol.h"

#include <utility>

namespace sixk::ethernet {

void putWord(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(char(uint8_t(value >> shift)));
}

uint32_t getWord(const uint8_t* bytes) {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 |
           uint32_t(bytes[3]);
}

std::string statusRequestPacket() {
    std::string packet(VariablePacketSize, '\0');
    packet[SecondMaskOffset + 3] = char(TransmitStatusBit);
    return packet;
}

bool requestsStatus(std::span<const uint8_t> packet) {
    return packet.size() >= SecondMaskOffset + 4 &&
           (getWord(packet.data() + SecondMaskOffset) & TransmitStatusBit) != 0;
}

std::string statusEnablePacket(uint32_t intervalMs) {
    std::string packet;
    putWord(packet, intervalMs);
    return packet;
}

std::string encode(const WatchdogPacket& packet) {
    std::string out;
    for (const uint32_t field : {packet.id, packet.timerMs, packet.ticker, packet.address,
                                 packet.commandPort, packet.statusPort})
        putWord(out, field);
    return out;
}

WatchdogPacket decodeWatchdog(std::span<const uint8_t> bytes) {
    WatchdogPacket packet;
    packet.id = getWord(bytes.data());
    packet.timerMs = getWord(bytes.data() + 4);
    packet.ticker = getWord(bytes.data() + 8);
    packet.address = getWord(bytes.data() + 12);
    packet.commandPort = getWord(bytes.data() + 16);
    packet.statusPort = getWord(bytes.data() + 20);
    return packet;
}

std::vector<uint8_t> swapWords(std::span<const uint8_t> bytes) {
    std::vector<uint8_t> out(bytes.begin(), bytes.end());
    for (std::size_t at = 0; at + 4 <= out.size(); at += 4) {
        std::swap(out[at], out[at + 3]);
        std::swap(out[at + 1], out[at + 2]);
    }
    return out;
}

} // namespace sixk::ethernet
