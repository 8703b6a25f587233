// The 6K controller's fast-status record as it travels from the controller: 280 bytes,
// little-endian, eight axis slots. The controller (the simulator) writes it, the link hands it out
// byte for byte, and the motion code reads its fields by these offsets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace sixk {

inline constexpr std::size_t FastStatusSize = 280;
inline constexpr std::size_t FastStatusAxisSlots = 8;

using FastStatusBytes = std::array<uint8_t, FastStatusSize>;

namespace fastStatus {

// Offset 0 holds a sequence number that the simulator counts up; the motion code does not read it.
inline constexpr std::size_t Sequence = 0;
constexpr std::size_t commandedPosition(std::size_t axis) {
    return 4 + 4 * axis;
}
constexpr std::size_t encoderPosition(std::size_t axis) {
    return 36 + 4 * axis;
}
constexpr std::size_t velocity(std::size_t axis) {
    return 68 + 4 * axis;
} // counts/s, magnitude
constexpr std::size_t axisStatus(std::size_t axis) {
    return 100 + 4 * axis;
}
inline constexpr std::size_t SystemStatus = 132; // TSS
inline constexpr std::size_t ErrorStatus = 136;  // TER
inline constexpr std::size_t LimitStatus = 148; // axis n: bit 3n positive, 3n+1 negative, 3n+2 home
inline constexpr std::size_t Inputs = 152;

} // namespace fastStatus

// Bits of an axis status word.
namespace axisBit {
inline constexpr unsigned Moving = 0;
inline constexpr unsigned NegativeDirection = 1;
inline constexpr unsigned Accelerating = 2;
inline constexpr unsigned AtVelocity = 3;
inline constexpr unsigned Absolute = 5;
inline constexpr unsigned Continuous = 6;
inline constexpr unsigned Stall = 11;
inline constexpr unsigned DriveShutdown = 12;
inline constexpr unsigned DriveFault = 13;
inline constexpr unsigned PositiveLimit = 14;
inline constexpr unsigned NegativeLimit = 15;
inline constexpr unsigned InTargetZone = 23;
} // namespace axisBit

// Bits of the system status word (TSS) and the error status word (TER) that the simulator sets.
namespace systemBit {
inline constexpr unsigned Ready = 0;
inline constexpr unsigned ProgramRunning = 2;
} // namespace systemBit
namespace errorBit {
inline constexpr unsigned CommandError = 0; // a command failed since the last TCMDER
} // namespace errorBit

inline uint32_t readWord(std::span<const uint8_t> record, std::size_t offset) {
    return uint32_t(record[offset]) | uint32_t(record[offset + 1]) << 8 |
           uint32_t(record[offset + 2]) << 16 | uint32_t(record[offset + 3]) << 24;
}

inline void writeWord(std::span<uint8_t> record, std::size_t offset, uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i)
        record[offset + i] = uint8_t(value >> (8 * i));
}

} // namespace sixk
