// The satellite groups of the known X-ray sources, as the reduction engine and the DOS-era import
// hand them out.
#pragma once

#include "DataRed/interfaces/MirlReduceTypes.h"
#include "DataRed/numeric/SatelliteGroup.h"

#include <memory>

namespace mirl {

inline constexpr int BuiltinSatelliteGroupCount = 10;

// A new group for one row of the built-in table, by index 0 to 9 in the order Al, Mg, Ag, Mo, Si,
// Ti, Zr, HeI, HeII, Mono; none for another index.
std::unique_ptr<TSatelliteGroup> BuiltinSatelliteGroup(int index);

// The built-in row of a source: SrcMono is row 9, every other value v is row v - 1; -1 for a
// value outside the enumeration.
int BuiltinSatelliteIndex(EnumXraySources source);

} // namespace mirl
