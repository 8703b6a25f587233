// The Scofield table of the program database as the view control keeps it: every row of
// "Select Scofield.* from Scofield order by scofield.element" in one two-dimensional array of
// variants, fields by rows (element (field, row)), as a recordset's GetRows gives them.
#pragma once

#include "platform/com/Variant.h"

#include <cstdint>

namespace dao {
class Database;
}

namespace viewer {

inline constexpr const char* ScofieldQuery =
    "Select Scofield.* from Scofield order by scofield.element";

// Fails (the database's "No current record", 3021) when the table has no row.
com::Variant LoadScofieldTable(dao::Database& db);

// The fields of a row that the library reads.
namespace scofield {
enum Column : int32_t {
    LineName = 0,
    AtomicNumber = 1,
    LineEnergy = 2,
    CrossSection = 3,
    WindowLow = 4, // the binding-energy window of the line
    WindowHigh = 5,
    Symbol = 6,
    ElementName = 7
};
} // namespace scofield

// The rows of a table as LoadScofieldTable gives it. The table's variant must outlive the reader.
class ScofieldRows {
public:
    // "Type mismatch" (13) for anything but a two-dimensional array.
    explicit ScofieldRows(const VARIANT& table);
    int32_t first() const { return m_first; }
    int32_t last() const { return m_last; }
    // A field of a row; a column or row beyond the table fails as the array access does.
    com::Variant cell(int32_t column, int32_t row) const;

private:
    SAFEARRAY* m_rows = nullptr; // owned by the caller's variant
    int32_t m_first = 0;
    int32_t m_last = -1;
};

} // namespace viewer
