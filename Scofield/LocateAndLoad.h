// The interactive load of a Scofield table (UISearchAndLoad of ILookup): the file remembered in
// the registry is loaded without asking when the user chose so, otherwise the dialog "Locate
// Scofield Table" asks for the file until a load succeeds or the user gives up, which leaves the
// built-in table. Failures are shown in message boxes "Error loading table"; the caller learns
// only whether a table was loaded from a database.
#pragma once

#include "Scofield/Lookup.h"

namespace scofield {

// True when the holder's table was loaded from a database, false when it holds the built-in one.
bool LocateAndLoad(TScofLookup& table);

} // namespace scofield
