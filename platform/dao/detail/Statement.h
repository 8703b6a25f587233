// One prepared SQLite statement of a connection: binding by index or name, stepping, and the
// columns of the current row with their origin. Errors become the engine's errors.
#pragma once

#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct sqlite3_stmt;
struct sqlite3_value;

namespace dao::detail {

class Connection;

class Statement {
public:
    // A column of the current row as SQLite keeps it, taken from the statement once: its class
    // of storage and, when that class is a whole number or a real, its value (read from the
    // cell, which needs no conversion). The text of a text cell is read through the statement,
    // which makes it UTF-8 where the file keeps another encoding. Valid until the statement
    // steps or resets.
    class Cell {
    public:
        Cell() = default;                   // no cell yet (of type 0)
        int type() const { return m_type; } // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, ...
        // The number of a cell of that class (of another class, no value of the cell).
        int64_t integer() const { return m_number; }                    // SQLITE_INTEGER
        double real() const { return std::bit_cast<double>(m_number); } // SQLITE_FLOAT
        std::string_view text() const; // of an SQLITE_TEXT cell, else empty

    private:
        friend class Statement;
        Cell(sqlite3_stmt* stmt, int column, sqlite3_value* value, int type)
            : m_stmt(stmt), m_value(value), m_column(column), m_type(type) {}
        sqlite3_stmt* m_stmt = nullptr;
        sqlite3_value* m_value = nullptr;
        int m_column = 0;
        int m_type = 0;
        int64_t m_number = 0; // the whole number, or the bits of the real
    };

    Statement(Connection& connection, std::string_view sql);
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    ~Statement();

    // True when a row is ready, false when the statement is done.
    bool step();
    // Ready to run again; bindings are cleared.
    void reset();

    int parameterCount() const;
    // The 1-based index of a named parameter (":p1"), 0 when the statement has none of that name.
    int parameterIndex(const std::string& name) const;
    void bindNull(int index);
    void bindInt(int index, int64_t value);
    void bindDouble(int index, double value);
    void bindText(int index, std::string_view value);
    void bindBlob(int index, std::span<const uint8_t> value);

    int columnCount() const;
    // The column's cell of the current row; defined in StatementCell.h, inline for the engine's
    // readers of every cell of a list.
    inline Cell cell(int column) const;
    int columnType(
        int column) const; // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB, SQLITE_NULL
    int64_t columnInt(int column) const;
    double columnDouble(int column) const;
    std::string columnText(int column) const;
    // The same text without a copy: valid until the statement steps, resets or reads the column
    // as another type.
    std::string_view columnTextView(int column) const;
    std::span<const uint8_t> columnBlob(int column) const;
    std::string columnName(int column) const;
    // The declared type, table and column of a result column that names a table column; empty
    // for an expression.
    std::string columnDeclaredType(int column) const;
    std::string columnTable(int column) const;
    std::string columnOrigin(int column) const;

    bool isReadOnly() const;
    const std::string& sql() const { return m_sql; }

private:
    void check(int rc) const;

    Connection* m_connection;
    sqlite3_stmt* m_stmt = nullptr;
    std::string m_sql;
};

} // namespace dao::detail
