// The reading of a statement's cells, inline for the engine's readers that take every cell of a
// large list (the row reader, a recordset's rows): a cell costs SQLite's own reads and no more.
// For the engine's sources only: it holds SQLite's interface.
#pragma once

#include "platform/dao/Constants.h"
#include "platform/dao/detail/Statement.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sqlite3.h>

namespace dao::detail {

// The cell is SQLite's own value of the row, which the statement does not guard: it is read
// (sqlite3_value_*) only where that reads it as it is kept, a whole number of an integer cell,
// a real of a real cell, and the length of a text the statement has read as UTF-8. Anything that
// may convert it or allocate (a text, which may be made UTF-8 or given its terminating zero)
// goes through the statement's reads.
inline Statement::Cell Statement::cell(int column) const {
    sqlite3_value* value = sqlite3_column_value(m_stmt, column);
    Cell cell(m_stmt, column, value, sqlite3_value_type(value));
    if (cell.m_type == SQLITE_INTEGER)
        cell.m_number = sqlite3_value_int64(value);
    else if (cell.m_type == SQLITE_FLOAT)
        cell.m_number = std::bit_cast<int64_t>(sqlite3_value_double(value));
    return cell;
}

// Whether a field of the type reads a stored cell as it is (a Null is not): a text of a text field,
// a whole number of a Yes/No field or, within its range, of a Long field, a finite real of a Double
// field. readValue neither converts nor refuses those.
inline bool storedAsIs(const Statement::Cell& cell, int16_t type) {
    switch (type) {
    case dbText:
    case dbMemo:
        return cell.type() == SQLITE_TEXT;
    case dbBoolean:
        return cell.type() == SQLITE_INTEGER;
    case dbLong:
        return cell.type() == SQLITE_INTEGER &&
               cell.integer() >= std::numeric_limits<int32_t>::min() &&
               cell.integer() <= std::numeric_limits<int32_t>::max();
    case dbDouble:
        return cell.type() == SQLITE_FLOAT && std::isfinite(cell.real());
    default:
        return false;
    }
}

} // namespace dao::detail
