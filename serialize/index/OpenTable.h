// The sizing rule of the index's open-addressing tables (the maps by identifier and the positions
// of a collection's keys): a power of two slots, filled to three quarters at most, so that a probe
// in turn always ends at a free slot.
#pragma once

#include <cstddef>

namespace serialize::index::openTable {

// Whether a table of tableSize slots holds this many entries.
constexpr bool fits(std::size_t entries, std::size_t tableSize) {
    return 4 * entries <= 3 * tableSize;
}

// The slots of a table for this many entries: the least power of two from `least` that fits
// them.
constexpr std::size_t slotsFor(std::size_t entries, std::size_t least) {
    std::size_t tableSize = least;
    while (!fits(entries, tableSize))
        tableSize *= 2;
    return tableSize;
}

} // namespace serialize::index::openTable
