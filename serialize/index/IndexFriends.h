// What the rest of the library may do with the index objects beyond their published interfaces:
// read a raw unit's index, make a raw unit from the values of a raw document, and read or write
// those values back. Clients cannot reach any of it.
#pragma once

#include "platform/com/ComPtr.h"
#include "serialize/interfaces/VDataSer.h"
#include "serialize/repair/RawUnitValues.h"

namespace serialize::index {

// A new index, as clients create it.
com::ComPtr<_MdbIndex> newMdbIndex();

// The index that built a raw unit (ParentIndex); none when it has none. vb::Error 13 for an
// object that is no raw unit, 97 for one that is not a plain raw unit (a group: read its Impl).
com::ComPtr<_MdbIndex> parentIndexOf(IUnknown* rawUnit);

// A plain raw unit with these values and index (none for none). It joins the index's lifetime,
// so each keeps the other alive.
com::ComPtr<_MdbRawDataUnit> makeRawUnit(const RawUnitValues& values, _MdbIndex* index);

// The values a raw unit (plain or group) shows; vb::Error 91 for none.
RawUnitValues rawUnitValuesOf(_MdbRawDataUnit* rawUnit);
// Sets the values of a plain raw unit; vb::Error 13 or 97 as parentIndexOf.
void setRawUnitValues(IUnknown* rawUnit, const RawUnitValues& values);

} // namespace serialize::index
