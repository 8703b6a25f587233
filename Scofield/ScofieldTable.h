// The Scofield table of a database ("Scofield", in the program database among others): nine
// columns in a fixed order, read by their position. The table holder reads one into its entries;
// the generator of the program database writes one from the built-in rows, so that the viewer's
// line names, the element list and this server agree. A blank number is stored as Null and a Null
// number reads as blank.
#pragma once

#include "Scofield/DefaultScEntries.h"
#include "Scofield/Lookup.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace dao {
class Database;
}

namespace scofield {

inline constexpr const char* ScofieldTableName = "Scofield";

// One column as the table holds it and as the "Locate Scofield Table" dialog describes it.
struct ScofieldColumn {
    const char* name;
    int16_t daoType;
    const char* typeText; // the dialog's Type
    const char* useText;  // the dialog's Use
};

// The columns in their order: Element (the line name), Atomic, TipicalEv, CrossSec, Lbe, Ube,
// Symol, Name (the element's name) and Principle.
const std::array<ScofieldColumn, 9>& ScofieldColumns();

// Reads "Select * from Scofield" of the database file at path (its name matched without regard
// to case), handing each row in the engine's order to append as an entry with its line name
// normalised and Index 0. Values convert as VariantChangeType does, Atomic to the nearest integer
// with halves to even; a Null or unconvertible value leaves the field's default (blank for a
// number). Throws Exception "Scofield lookup: invalid path to scofield table: <path>" when no file
// is there, Exception naming the shape for a table without exactly nine columns, and the engine's
// errors (dao::Error) as they come.
void ReadScofieldTable(const std::string& path, const std::function<void(ScEntry)>& append);

// Writes a Scofield table holding the rows, in their order, into the database, replacing one that
// is there, in one transaction: on failure the database is left as it was.
void WriteScofieldTable(dao::Database& db, const TScEntries& rows = DefaultScEntries());

} // namespace scofield
