// The reduction of a detector read's sample stream to its 128 channel counts: each byte is one
// counted event; bit 7 carries nothing, so byte values 127 - k and 255 - k count in channel k.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace veltro {

inline constexpr std::size_t DetectorChannels = 128;

// Counts the bytes into the 256 counters and writes count[k] = n(127 - k) + n(255 - k) for
// k = 0 to 127 into the first 128 values of counts. A destination of fewer than 128 values is an
// internal error (assertion "hcount>=128"); nothing is written then.
void ChannelCountsOf(std::span<const uint8_t> samples, std::array<uint32_t, 256>& counters,
                     std::span<uint32_t> counts);

} // namespace veltro
