// The Scofield table of the program database as the view control keeps it: every row of
// "Select Scofield.* from Scofield order by scofield.element" in one two-dimensional array of
// variants, fields by rows (element (field, row)), as a recordset's GetRows gives them.
#pragma once

#include "platform/com/Variant.h"

namespace dao {
class Database;
}

namespace viewer {

inline constexpr const char* ScofieldQuery =
    "Select Scofield.* from Scofield order by scofield.element";

// Fails (the database's "No current record", 3021) when the table has no row.
com::Variant LoadScofieldTable(dao::Database& db);

} // namespace viewer
