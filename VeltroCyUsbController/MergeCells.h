// The merge table: once per accumulation, which share of each of the 128 detector channels falls
// into which spectrum point relative to the read's position; merging a read then adds every
// channel's counts, split by those shares, into the spectrum. The accumulations and the offline
// merge calculator share it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace veltro {

inline constexpr int FirstChannel = -64; // detector channels are -64 to 63
inline constexpr int ChannelCount = 128;

// One cell; its 24-byte layout is the one the recovery file stores.
struct TMergeCell {
    double weight = 0; // the share of the channel in the point: 0 < weight <= 1
    uint8_t whole = 0; // 1 when the weight is exactly 1.0
    uint8_t zero[3]{};
    int32_t channel = 0; // -64 to 63
    int32_t offset = 0;  // the point relative to the read's position
    int32_t zero2 = 0;
};
static_assert(sizeof(TMergeCell) == 24, "the recovery file's cell layout");

struct TMergeTable {
    std::vector<TMergeCell> cells; // by channel, and within a channel by rising offset
    int32_t minOff = 0;            // floor(E(-64) / step)
    int32_t maxOff = 0;            // ceil(E(64) / step)
};

// The energy offset of channel edge c (-64 to 64) from the centre.
using ChannelEdge = std::function<double(int c)>;

// Builds the table for the step; raises "Detector ComputeMergeC: ichw < 0" when a channel's
// width is not positive.
TMergeTable ComputeMergeCells(const ChannelEdge& edge, double step);

// Writes "Det.txt" (the channels of the resolution, numbered from 1) and "merge.txt" (the cells)
// into the folder; a file that cannot be written is left out.
void WriteMergeDiagnostics(const std::string& folder, const TMergeTable& table,
                           const ChannelEdge& edge, double step, int resolutionNumber);

// What a merge does besides the table: the gate (channels from gateLeft inclusive to gateRight
// exclusive count) and the signature factors, when signature correction is on.
struct TMergeOptions {
    int gateLeft = 0;
    int gateRight = ChannelCount;
    const std::array<double, ChannelCount>* signature = nullptr;
};

// Gates the counts in place and adds them, cell by cell, to the spectrum cells around
// `position`: the cell of offset f lands in position[f]. The caller has made sure that every
// offset of the table lies inside the spectrum around it.
void MergeRead(const TMergeTable& table, std::array<uint32_t, ChannelCount>& counts,
               const TMergeOptions& options, double* position);

// Counts per second of a read: the sum of its counts times 1000 over the dwell (0 ms: the sum).
uint32_t CountRateOf(const std::array<uint32_t, ChannelCount>& counts, int32_t dwellMs);

} // namespace veltro
