// The rows of an open recordset and one position in them. The rows (with their row keys) are
// read when the recordset opens, which fixes its membership; a recordset and its clones share
// them, each with a position of its own. Rows of an updatable recordset are read again from
// the table when the position lands on them.
#pragma once

#include "platform/com/Variant.h"
#include "platform/dao/Constants.h"
#include "platform/dao/detail/Schema.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace dao::detail {

class Connection;
class Statement;

struct Column {
    std::string name;
    FieldInfo info;          // type, size and the table field's settings
    std::string sourceTable; // the table and field it comes from; empty for an expression
    std::string sourceField;
    bool updatable = false;
};

// The columns of a statement as described once, shared unchanged by the recordsets and readers
// that open it while its tables stand; a row set that changes its columns changes a copy of its
// own. Finds a column by name through the names folded to lower case when there are more than
// a dozen.
class Columns {
public:
    static constexpr std::size_t none = static_cast<std::size_t>(-1);

    Columns();
    explicit Columns(std::vector<Column> columns);

    const Column& operator[](std::size_t c) const { return m_shared->columns[c]; }
    std::size_t size() const { return m_shared->columns.size(); }
    bool empty() const { return m_shared->columns.empty(); }
    std::vector<Column>::const_iterator begin() const { return m_shared->columns.begin(); }
    std::vector<Column>::const_iterator end() const { return m_shared->columns.end(); }
    operator const std::vector<Column>&() const { return m_shared->columns; }

    // The first column of the name (without regard to letter case); `none` for none.
    std::size_t find(std::string_view name) const;
    // The columns to change (their settings, not their names), copied first while shared.
    std::vector<Column>& edit();
    // Tells descriptions apart: the same for the copies of one description.
    std::shared_ptr<const void> identity() const { return m_shared; }

private:
    struct Shared {
        std::vector<Column> columns;
        std::unordered_map<std::string, std::size_t> positions; // empty for few columns
    };
    std::shared_ptr<Shared> m_shared;
};

// The columns of a statement from `first` on (after its first step), described from the tables
// they come from; `base` is the table of an updatable recordset, whose columns are updatable.
Columns describeColumns(Connection& connection, const Statement& s, int first,
                        const TableInfo* base);

struct Row {
    // A stored value that cannot be read as its field's type is kept as VT_ERROR holding the
    // engine's error number, raised when the value is read.
    std::vector<com::Variant> values;
    int64_t key = 0; // the table's row key, in updatable recordsets
    bool deleted = false;
};

struct RowSet {
    uint64_t id = 0; // tells bookmarks of different recordsets apart
    std::shared_ptr<Connection> connection;
    std::string name;
    int32_t type = dbOpenDynaset;
    Columns columns;
    std::vector<Row> rows;
    std::size_t openedRows = 0; // rows read at the opening; rows past them were added since

    // Updatable recordsets: the table, and the statement that reads one row by its key
    // (":dao_rowid") with the parameter values of the opening.
    bool updatable = false;
    bool appendOnly = false;
    std::string table;
    std::string refreshSql;
    std::vector<std::pair<std::string, com::Variant>> parameters;
    // The statement that adds a row (each updatable column once, by its table field) and the
    // columns it binds in order; made at the first added row, as the columns never change, and
    // kept prepared while the rows are.
    std::string insertSql;
    std::vector<std::size_t> insertColumns;
    std::shared_ptr<Statement> insert;
    // The statements that reserve an AutoNumber key for an added row (the table's last key, the
    // entry that records it), kept prepared as the insert is.
    std::shared_ptr<Statement> lastKey;
    std::shared_ptr<Statement> enterKey;
    // The key these rows reserved last and the rowid of the table's entry in sqlite_sequence
    // (0: not known), and the statement that moves that entry on by one while it still holds the
    // table's last key: the next key is then that key and one, without looking for it.
    int64_t reservedKey = 0;
    int64_t sequenceRowid = 0;
    std::shared_ptr<Statement> moveKey;
};

struct Cursor {
    static constexpr std::ptrdiff_t noPosition = -2;

    std::shared_ptr<RowSet> set;
    std::ptrdiff_t position = -1; // -1 before the first row (BOF), rows.size() after the last (EOF)
    std::ptrdiff_t furthest = -1; // the furthest row visited
    int32_t editMode = dbEditNone;
    Row buffer;
    std::vector<bool> dirty;
    bool closed = false;

    // The value of a column in the current row or in the row being edited; raises the error of a
    // stored value that could not be read.
    const com::Variant& value(std::size_t column) const;
    // Assigns a column of the row being edited.
    void assign(std::size_t column, const VARIANT& value);
    // Raises "Object invalid or no longer set." for a closed recordset or database.
    void checkOpen() const;
};

} // namespace dao::detail
