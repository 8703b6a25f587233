// Removal of the replicas that the satellite lines of a non-monochromatised X-ray source leave
// at lower binding energies. Counts are in channel order (index 0 is the highest binding energy).
#pragma once

#include "DataRed/numeric/SatelliteGroup.h"

#include <cstdint>
#include <vector>

namespace mirl {

// The channel shift of a satellite: the whole part, toward zero, of (separation + 0.5) / dBe.
long SatelliteChannelShift(double separation, double dBe);

// The counts with every satellite's replica subtracted, channel by channel in rising index
// order, so that each replica is taken from a channel already corrected; a result below zero
// becomes 0, others are truncated toward zero and limited to 2^31 - 1 (a negative intensity
// factor adds counts). A set in FilterModeMono changes nothing. Throws
// Exception for a filter mode the set does not know, before any channel is changed.
std::vector<int32_t> SubtractSatelliteLines(const std::vector<int32_t>& counts, double dBe,
                                            const TSatelliteGroup& satellites);

} // namespace mirl
