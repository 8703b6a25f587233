// The 34-byte packet of the spectrometer electronics: every command sent on the command pipe and
// every response read from the response pipe. Multi-byte fields are big-endian.
//
//   0-1 command code, 2-3 tag, 4-7 length word, 8-33 payload
//
// The payload of a detector read is the settings block ("Supply": DAC_Index, DAC_Length and the
// 24-byte DAC area); the others carry their values and a filler.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace veltro {

inline constexpr std::size_t PacketSize = 34;
inline constexpr std::size_t PayloadOffset = 8;
inline constexpr std::size_t PayloadSize = PacketSize - PayloadOffset; // the settings block
inline constexpr std::size_t DacAreaOffset = 10;
inline constexpr std::size_t DacAreaSize = 24;

enum CommandCode : uint16_t {
    SupplyTimingCommand = 0,
    DetectorReadCommand = 1,
    LoopbackCommand = 3,
};

struct SPPacket {
    std::array<uint8_t, PacketSize> bytes{};

    uint16_t Code() const { return get16(0); }
    void SetCode(uint16_t code) { put16(0, code); }
    uint16_t Tag() const { return get16(2); }
    void SetTag(uint16_t tag) { put16(2, tag); }
    uint32_t LengthWord() const;
    void SetLengthWord(uint32_t length);
    // The 26 payload bytes (the settings block of a detector read).
    std::span<uint8_t, PayloadSize> Payload() { return std::span(bytes).subspan<PayloadOffset>(); }
    std::span<const uint8_t, PayloadSize> Payload() const {
        return std::span(bytes).subspan<PayloadOffset>();
    }
    uint8_t DacIndex() const { return bytes[8]; }
    uint8_t DacLength() const { return bytes[9]; }

    uint16_t get16(std::size_t offset) const {
        return uint16_t(bytes[offset] << 8 | bytes[offset + 1]);
    }
    void put16(std::size_t offset, uint16_t value) {
        bytes[offset] = uint8_t(value >> 8);
        bytes[offset + 1] = uint8_t(value);
    }
};

// Writes DAC_Index = zeroCount, DAC_Length = dataCount and the DAC area of a detector read: zero
// bytes, then the data bytes, then the filler (area byte i holds i). The caller has checked
// zeroCount + dataCount <= 24.
void FillDacArea(SPPacket& packet, const uint8_t* data, int zeroCount, int dataCount);

// The process-wide tag counter: the value the next command sent carries, then one more (65535
// wraps to 0). 0 when the server loads.
uint16_t TakeNextTag();

} // namespace veltro
