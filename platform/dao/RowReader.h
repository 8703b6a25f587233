// The rows of a Jet SELECT read one by one, straight from the engine, each value as the type its
// reader asks for: no recordset, no rows kept, no Variant for a value stored as its field's type.
// For a reader that walks a large list once (the project index's lists of spectra). Every value
// reads as a read-only recordset's field would give it and as the run time's conversion (CLng,
// CDbl, CStr) would then convert it, with the same errors: a value stored otherwise (a Null, a
// text in a number field, a real in a Long field, a value out of its field's range) takes the
// recordset's road.
#pragma once

#include "platform/com/Variant.h"
#include "platform/dao/detail/Cursor.h"
#include "platform/dao/detail/Statement.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dao {

class Database;

namespace detail {
class Connection;
} // namespace detail

class RowReader {
public:
    // A SELECT without parameters; other statements fail as a recordset's opening does.
    RowReader(Database& db, const std::string& sql);
    ~RowReader();
    RowReader(const RowReader&) = delete;
    RowReader& operator=(const RowReader&) = delete;

    // Moves to the next row, the first at the first call; false after the last.
    bool next();

    // The column of a name (without regard to letter case); "Item not found in this
    // collection." (3265) for none.
    std::size_t column(std::string_view name) const;

    // The current row's value of a column as the field gives it (a stored value that does not
    // fit its field raises the field's error).
    com::Variant value(std::size_t column) const;
    bool isNull(std::size_t column) const;
    // As vb::CLng, vb::CDbl and vb::CStr convert the value (a Null: "Invalid use of Null").
    int32_t toLong(std::size_t column) const;
    double toDouble(std::size_t column) const;
    std::string toText(std::size_t column) const;
    // As toText, without a copy of a text stored as it reads: valid until the reader moves on
    // or reads the column again.
    std::string_view textView(std::size_t column) const;
    // As toLong, false where the conversion refuses the value (which the field does give).
    bool tryLong(std::size_t column, int32_t& out) const;
    bool tryDouble(std::size_t column, double& out) const;

private:
    void checkRow() const; // "No current record." before the first row and after the last
    // The column's cell of the current row. The last cell read is kept for the row, so that a
    // caller that asks two things of one value (isNull, then toText) reads it from the engine
    // once.
    const detail::Statement::Cell& cell(std::size_t column) const;
    // The value of a cell that its field gives as it is stored; false for any other.
    bool storedLong(std::size_t column, int32_t& out) const;
    bool storedDouble(std::size_t column, double& out) const;
    // The reads of every other value: the field's value, and its conversion.
    bool convertedIsNull(std::size_t column) const;
    bool convertedLong(std::size_t column, int32_t& out) const;
    bool convertedDouble(std::size_t column, double& out) const;
    std::string_view convertedText(std::size_t column) const;

    std::shared_ptr<detail::Connection> m_connection; // kept open while the statement is
    std::unique_ptr<detail::Statement> m_statement;
    detail::Columns m_columns;
    std::vector<int16_t> m_types; // the field type of each column
    bool m_started = false;
    bool m_row = false;
    bool m_current = false; // on a row: started and not past the last
    mutable std::size_t m_cellColumn = detail::Columns::none; // the column of m_cell
    mutable detail::Statement::Cell m_cell;
    mutable std::vector<std::string> m_texts; // by column, the converted texts textView gives
};

} // namespace dao
