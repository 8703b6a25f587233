// Channel-wise arithmetic of spectra on plain data: the phase test of two meshes, the sum or
// difference over a common range of channels, and a constant background or a factor applied to
// every count. Counts are 32-bit integers with wrap-around arithmetic.
#pragma once

#include <cstdint>
#include <vector>

namespace mirl {

// Whether a and b lie a whole number of steps apart (a fraction below 0.001).
bool SamePhase(double a, double step, double b);

// The channels of a combination: result channel k reads channel firstTop - (n - 1 - k) of the
// first operand and secondTop - (n - 1 - k) of the second.
struct ChannelWalk {
    int64_t firstTop = 0;  // index of the first operand at the lowest result channel
    int64_t secondTop = 0; // index of the second operand at the lowest result channel
    int64_t n = 0;         // result channels
};

// The walk limited to the channels that both operands hold: drops result channels at either end
// whose index falls outside an operand. lowDropped receives how many channels were dropped at the
// low-energy end (the last result channels).
ChannelWalk ClipWalk(const ChannelWalk& walk, int64_t firstNpts, int64_t secondNpts,
                     int64_t& lowDropped);

// The sum (isAdd) or difference of the operands along a clipped walk.
std::vector<int32_t> CombineCounts(const std::vector<int32_t>& first,
                                   const std::vector<int32_t>& second, const ChannelWalk& walk,
                                   bool isAdd);

// Every count less constant.
std::vector<int32_t> SubtractConstant(const std::vector<int32_t>& counts, int32_t constant);
// Every count times factor, plus one half, truncated toward zero.
std::vector<int32_t> ScaleCounts(const std::vector<int32_t>& counts, double factor);

} // namespace mirl
