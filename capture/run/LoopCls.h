// The loop counter of one "BLoop" row of a run: the row it belongs to and the passes made through
// its loop so far. A run keeps its own counters (LoopCounters); a nested run has its own.
#pragma once

#include <cstdint>
#include <vector>

namespace capture::run {

struct LoopCls {
    int32_t RecID = 0; // the ID of the BLoop row
    int32_t Count = 1; // passes made; 1 when the counter is made
};

using LoopCounters = std::vector<LoopCls>;

} // namespace capture::run
