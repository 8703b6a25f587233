#include "platform/dao/Recordset.h"

#include "platform/dao/Constants.h"
#include "platform/dao/Error.h"
#include "platform/dao/detail/Catalog.h"
#include "platform/dao/detail/Connection.h"
#include "platform/dao/detail/Criterion.h"
#include "platform/dao/detail/Cursor.h"
#include "platform/dao/detail/Sql.h"
#include "platform/dao/detail/Statement.h"
#include "platform/dao/detail/Text.h"
#include "platform/dao/detail/Values.h"

#include <atomic>
#include <limits>
#include <optional>
#include <sqlite3.h>
#include <utility>

namespace dao {

namespace detail {

namespace {

const com::Variant& readable(const com::Variant& value) {
    if (value.vt == VT_ERROR)
        throw Error(static_cast<int32_t>(value.scode));
    return value;
}

} // namespace

const com::Variant& Cursor::value(std::size_t column) const {
    checkOpen();
    if (editMode != dbEditNone)
        return readable(buffer.values[column]);
    if (position < 0 || position >= static_cast<std::ptrdiff_t>(set->rows.size()))
        throw Error(errNoCurrentRecord);
    const Row& row = set->rows[static_cast<std::size_t>(position)];
    if (row.deleted)
        throw Error(errRecordDeleted);
    return readable(row.values[column]);
}

void Cursor::assign(std::size_t column, const VARIANT& value) {
    checkOpen();
    if (editMode == dbEditNone)
        throw Error(errUpdateWithoutEdit);
    const Column& c = set->columns[column];
    if (!c.updatable || c.info.autoNumber())
        throw Error(errFieldNotUpdatable);
    buffer.values[column] = coerce(value, c.info.type);
    dirty[column] = true;
}

void Cursor::checkOpen() const {
    if (closed || !set->connection->isOpen())
        throw Error(errObjectInvalid);
}

// Beyond this many columns a name is found through the names folded to lower case (the rows of
// a document join have about ninety, read by name one by one).
constexpr std::size_t indexedColumns = 12;

Columns::Columns() : m_shared(std::make_shared<Shared>()) {}

Columns::Columns(std::vector<Column> columns) : m_shared(std::make_shared<Shared>()) {
    m_shared->columns = std::move(columns);
    const auto& all = m_shared->columns;
    if (all.size() > indexedColumns) {
        for (std::size_t c = 0; c < all.size(); ++c)
            m_shared->positions.emplace(toLower(all[c].name), c);
    }
}

std::size_t Columns::find(std::string_view name) const {
    const auto& all = m_shared->columns;
    if (!m_shared->positions.empty()) {
        const auto found = m_shared->positions.find(toLower(name));
        return found == m_shared->positions.end() ? none : found->second;
    }
    for (std::size_t c = 0; c < all.size(); ++c) {
        if (equalsNoCase(all[c].name, name))
            return c;
    }
    return none;
}

std::vector<Column>& Columns::edit() {
    if (m_shared.use_count() > 1)
        m_shared = std::make_shared<Shared>(*m_shared);
    return m_shared->columns;
}

namespace {

std::vector<Column> describedColumns(Connection& connection, const Statement& s, int first,
                                     const TableInfo* base);

} // namespace

// The columns of a statement, described from the tables they come from; kept by the connection
// for the next opening of the same statement while the tables stand as they were, and shared
// with every recordset that opens it.
Columns describeColumns(Connection& connection, const Statement& s, int first,
                        const TableInfo* base) {
    std::string key = s.sql();
    key += '\0';
    key += std::to_string(first);
    key += '\0';
    if (base)
        key += toLower(base->name);
    if (const auto* kept = connection.keptDescription(key))
        return *kept;
    Columns columns(describedColumns(connection, s, first, base));
    connection.keepDescription(key, columns);
    return columns;
}

namespace {

std::vector<Column> describedColumns(Connection& connection, const Statement& s, int first,
                                     const TableInfo* base) {
    std::vector<Column> columns;
    Catalog catalog(connection);
    std::vector<TableInfo> sources;
    auto sourceInfo = [&](const std::string& table) -> const TableInfo* {
        if (base && equalsNoCase(base->name, table))
            return base;
        for (const auto& t : sources) {
            if (equalsNoCase(t.name, table))
                return &t;
        }
        if (!catalog.tableName(table))
            return nullptr;
        sources.push_back(catalog.table(table));
        return &sources.back();
    };
    for (int c = first; c < s.columnCount(); ++c) {
        Column col;
        col.name = s.columnName(c);
        col.sourceTable = s.columnTable(c);
        col.sourceField = s.columnOrigin(c);
        const TableInfo* source = col.sourceTable.empty() ? nullptr : sourceInfo(col.sourceTable);
        const FieldInfo* field = source ? source->field(col.sourceField) : nullptr;
        if (field) {
            col.info = *field;
            col.sourceTable = source->name;
            col.sourceField = field->name;
            col.updatable = base && source == base;
        } else if (!col.sourceTable.empty()) {
            typeFromDeclared(s.columnDeclaredType(c), col.info.type, col.info.size);
        }
        col.info.name = col.name;
        columns.push_back(std::move(col));
    }
    // Jet names a column that two tables give under one name after its table.
    std::vector<std::string> names;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        std::string name = columns[i].name;
        for (std::size_t j = 0; j < columns.size(); ++j) {
            if (i != j && equalsNoCase(columns[i].name, columns[j].name) &&
                !columns[i].sourceTable.empty() && !columns[j].sourceTable.empty() &&
                !equalsNoCase(columns[i].sourceTable, columns[j].sourceTable)) {
                name = columns[i].sourceTable + "." + columns[i].name;
                break;
            }
        }
        names.push_back(name);
    }
    for (std::size_t i = 0; i < columns.size(); ++i)
        columns[i].name = columns[i].info.name = names[i];
    return columns;
}

} // namespace

} // namespace detail

namespace {

std::atomic<uint64_t> nextSetId{1};

using detail::Column;
using detail::Cursor;
using detail::Row;
using detail::RowSet;

// The fields of a recordset, each made when it is first asked for and then kept, so that a
// field is the same object at every request.
class RecordsetFields : public detail::ItemList<Field> {
public:
    RecordsetFields(std::shared_ptr<Cursor> cursor,
                    std::shared_ptr<std::vector<std::shared_ptr<Field>>> fields)
        : m_cursor(std::move(cursor)), m_fields(std::move(fields)) {}
    std::vector<std::shared_ptr<Field>> items() override {
        for (std::size_t c = 0; c < m_fields->size(); ++c)
            field(c);
        return *m_fields;
    }
    std::shared_ptr<Field> find(std::string_view name) override {
        const std::size_t c = m_cursor->set->columns.find(name);
        return c == detail::Columns::none ? nullptr : field(c);
    }

private:
    const std::shared_ptr<Field>& field(std::size_t c) {
        auto& slot = (*m_fields)[c];
        if (!slot)
            slot = std::make_shared<Field>(m_cursor, c);
        return slot;
    }

    std::shared_ptr<Cursor> m_cursor;
    std::shared_ptr<std::vector<std::shared_ptr<Field>>> m_fields;
};

int16_t typeOfValue(const VARIANT& v) {
    switch (v.vt) {
    case VT_I4:
        return dbLong;
    case VT_R8:
        return dbDouble;
    case VT_BSTR:
        return dbMemo;
    default:
        return 0;
    }
}

// Whether a column before this one gives the same field of the table.
bool namedBefore(const std::vector<Column>& columns, std::size_t c) {
    for (std::size_t i = 0; i < c; ++i) {
        if (columns[i].updatable &&
            detail::equalsNoCase(columns[i].sourceField, columns[c].sourceField))
            return true;
    }
    return false;
}

// A stored value as its field's type; one that does not fit is kept as its error, so that the
// other values and rows stay readable and the row can still be changed or deleted.
com::Variant readCell(const detail::Statement& s, int column, int16_t type) {
    try {
        return detail::readValue(s, column, type);
    } catch (const Error& e) {
        return com::Variant::error(e.number());
    }
}

// The stored values of a row from column `first` on, each as its field's type (readCell), read
// in place.
void readCells(const detail::Statement& s, int first, const detail::Columns& columns,
               std::vector<com::Variant>& values) {
    values.resize(columns.size());
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const int column = static_cast<int>(c) + first;
        const int16_t type = columns[c].info.type;
        if (!detail::readStoredAsIs(s, column, type, values[c]))
            values[c] = readCell(s, column, type);
    }
}

void bindSetParameters(detail::Statement& s, const RowSet& set) {
    for (const auto& [placeholder, value] : set.parameters) {
        const int index = s.parameterIndex(placeholder);
        if (index > 0)
            detail::bindValue(s, index, value, 0);
    }
}

// Reads every row of the opening statement. With a key, column 0 is the table's row key.
void load(RowSet& set, detail::Statement& s, bool keyed, const detail::TableInfo* base) {
    const int first = keyed ? 1 : 0;
    // Described after the first step: a kept statement is compiled again there when the schema
    // changed since, and only then shows the columns it gives now.
    bool more = s.step();
    set.columns = detail::describeColumns(*set.connection, s, first, base);
    for (; more; more = s.step()) {
        Row row;
        if (keyed)
            row.key = s.columnInt(0);
        readCells(s, first, set.columns, row.values);
        set.rows.push_back(std::move(row));
    }
    // Expressions take the type of the values they gave.
    for (std::size_t c = 0; c < set.columns.size(); ++c) {
        if (set.columns[c].info.type != 0)
            continue;
        auto& info = set.columns.edit()[c].info;
        for (const auto& row : set.rows) {
            if ((info.type = typeOfValue(row.values[c])) != 0)
                break;
        }
        if (info.type == 0)
            info.type = dbText;
    }
    set.openedRows = set.rows.size();
}

// Reads the row of the key again from the table; a row that is gone is marked deleted.
void refresh(RowSet& set, Row& row) {
    if (!set.updatable || row.deleted)
        return;
    detail::Statement s(*set.connection, set.refreshSql);
    bindSetParameters(s, set);
    s.bindInt(s.parameterIndex(":dao_rowid"), row.key);
    if (!s.step()) {
        row.deleted = true;
        return;
    }
    for (std::size_t c = 0; c < set.columns.size(); ++c)
        row.values[c] = readCell(s, static_cast<int>(c), set.columns[c].info.type);
}

std::shared_ptr<Recordset> makeRecordset(std::shared_ptr<RowSet> set) {
    auto cursor = std::make_shared<Cursor>();
    cursor->set = std::move(set);
    auto recordset = std::make_shared<Recordset>(cursor);
    if (!cursor->set->rows.empty()) {
        cursor->position = 0;
        cursor->furthest = 0;
        refresh(*cursor->set, cursor->set->rows[0]);
    }
    return recordset;
}

} // namespace

Recordset::Recordset(std::shared_ptr<detail::Cursor> cursor)
    : m_cursor(std::move(cursor)), m_fields(std::make_shared<std::vector<std::shared_ptr<Field>>>(
                                       m_cursor->set->columns.size())) {}

std::shared_ptr<Recordset> Recordset::openTable(std::shared_ptr<detail::Connection> connection,
                                                const std::string& table, int32_t type,
                                                int32_t options) {
    connection->checkOpen();
    detail::Catalog catalog(*connection);
    const detail::TableInfo info = catalog.table(table);
    auto set = std::make_shared<RowSet>();
    set->id = nextSetId++;
    set->connection = connection;
    set->name = info.name;
    set->type = type;
    set->table = info.name;
    const bool readOnly =
        connection->readOnly() || (options & dbReadOnly) || type == dbOpenSnapshot;
    set->updatable = !readOnly;
    set->appendOnly = (options & dbAppendOnly) != 0 && !readOnly;
    const std::string q = detail::quoteIdentifier(info.name);
    set->refreshSql = "SELECT * FROM " + q + " WHERE rowid = :dao_rowid";
    detail::Statement s(*connection, "SELECT rowid AS dao_rowid, * FROM " + q +
                                         (set->appendOnly ? " WHERE 0" : " ORDER BY rowid"));
    load(*set, s, true, &info);
    if (!set->updatable) {
        for (auto& c : set->columns.edit())
            c.updatable = false;
    }
    return makeRecordset(std::move(set));
}

std::shared_ptr<Recordset> Recordset::openQuery(std::shared_ptr<detail::Connection> connection,
                                                const std::string& name,
                                                const JetTranslation& translation,
                                                const std::vector<com::Variant>& values,
                                                int32_t type, int32_t options) {
    connection->checkOpen();
    if (translation.kind != JetTranslation::Kind::Select)
        throw Error(errInvalidOperation);
    std::size_t unset = 0;
    for (std::size_t i = 0; i < translation.parameters.size(); ++i)
        unset += i >= values.size() || values[i].vt == VT_EMPTY ? 1 : 0;
    if (unset)
        throw Error(errTooFewParameters, std::to_string(unset));
    auto set = std::make_shared<RowSet>();
    set->id = nextSetId++;
    set->connection = connection;
    set->name = name;
    set->type = type == 0 ? dbOpenDynaset : type;
    // Declared parameters take their type; the others travel as they were given.
    for (std::size_t i = 0; i < translation.parameters.size(); ++i) {
        const auto& p = translation.parameters[i];
        set->parameters.emplace_back(p.placeholder, detail::isKnownType(p.type)
                                                        ? detail::coerce(values[i], p.type)
                                                        : com::Variant(values[i]));
    }
    const bool readOnly =
        connection->readOnly() || (options & dbReadOnly) || set->type == dbOpenSnapshot;
    detail::Catalog catalog(*connection);
    std::optional<detail::TableInfo> base;
    if (!readOnly && translation.singleTable && catalog.tableName(translation.singleTable->table))
        base = catalog.table(translation.singleTable->table);
    if (base) {
        const auto& t = *translation.singleTable;
        set->updatable = true;
        set->appendOnly = (options & dbAppendOnly) != 0;
        set->table = base->name;
        set->refreshSql = "SELECT " + t.selectList + " FROM " + t.from + " WHERE " + t.qualifier +
                          ".rowid = :dao_rowid";
        detail::Statement s(*connection, "SELECT " + t.qualifier + ".rowid AS dao_rowid, " +
                                             t.selectList + " FROM " + t.from + " " + t.rest);
        bindSetParameters(s, *set);
        load(*set, s, true, &*base);
    } else {
        detail::Statement s(*connection, translation.sql);
        bindSetParameters(s, *set);
        load(*set, s, false, nullptr);
    }
    return makeRecordset(std::move(set));
}

// ---------------------------------------------------------------------------------------------
// Position

bool Recordset::Eof() const {
    m_cursor->checkOpen();
    return m_cursor->set->rows.empty() ||
           m_cursor->position >= static_cast<std::ptrdiff_t>(m_cursor->set->rows.size());
}

bool Recordset::Bof() const {
    m_cursor->checkOpen();
    return m_cursor->set->rows.empty() || m_cursor->position == -1;
}

void Recordset::discardEdit() {
    m_cursor->editMode = dbEditNone;
    m_cursor->buffer = Row();
    m_cursor->dirty.clear();
}

void Recordset::land(std::ptrdiff_t position) {
    auto& set = *m_cursor->set;
    m_cursor->position = position;
    if (position >= 0 && position < static_cast<std::ptrdiff_t>(set.rows.size())) {
        m_cursor->furthest = std::max(m_cursor->furthest, position);
        refresh(set, set.rows[static_cast<std::size_t>(position)]);
    }
}

void Recordset::MoveFirst() {
    m_cursor->checkOpen();
    discardEdit();
    const auto& rows = m_cursor->set->rows;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].deleted) {
            land(static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
    throw Error(errNoCurrentRecord);
}

void Recordset::MoveLast() {
    m_cursor->checkOpen();
    discardEdit();
    const auto& rows = m_cursor->set->rows;
    for (std::size_t i = rows.size(); i-- > 0;) {
        if (!rows[i].deleted) {
            land(static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
    throw Error(errNoCurrentRecord);
}

void Recordset::MoveNext() {
    m_cursor->checkOpen();
    const auto size = static_cast<std::ptrdiff_t>(m_cursor->set->rows.size());
    if (m_cursor->position >= size || size == 0)
        throw Error(errNoCurrentRecord);
    discardEdit();
    std::ptrdiff_t p = m_cursor->position == Cursor::noPosition ? 0 : m_cursor->position + 1;
    while (p < size && m_cursor->set->rows[static_cast<std::size_t>(p)].deleted)
        ++p;
    land(p);
}

void Recordset::MovePrevious() {
    m_cursor->checkOpen();
    if (m_cursor->position == -1 || m_cursor->set->rows.empty())
        throw Error(errNoCurrentRecord);
    discardEdit();
    const auto size = static_cast<std::ptrdiff_t>(m_cursor->set->rows.size());
    std::ptrdiff_t p = m_cursor->position == Cursor::noPosition ? size - 1 : m_cursor->position - 1;
    while (p >= 0 && m_cursor->set->rows[static_cast<std::size_t>(p)].deleted)
        --p;
    land(p);
}

// ---------------------------------------------------------------------------------------------
// Finds

void Recordset::find(const std::string& criteria, std::ptrdiff_t start, std::ptrdiff_t step) {
    auto& set = *m_cursor->set;
    if (set.type == dbOpenTable)
        throw Error(errNotSupported);
    if (!m_criterion || m_criterion->text() != criteria)
        m_criterion = std::make_shared<detail::Criterion>(*set.connection, set.columns, criteria);
    discardEdit();
    const std::ptrdiff_t before = m_cursor->position;
    const auto size = static_cast<std::ptrdiff_t>(set.rows.size());
    for (std::ptrdiff_t p = start; p >= 0 && p < size; p += step) {
        const Row& row = set.rows[static_cast<std::size_t>(p)];
        if (row.deleted || !m_criterion->matches(row.values))
            continue;
        land(p);
        if (!row.deleted && m_criterion->matches(row.values)) {
            m_noMatch = false;
            return;
        }
    }
    m_cursor->position = before;
    m_noMatch = true;
}

void Recordset::FindFirst(const std::string& criteria) {
    m_cursor->checkOpen();
    find(criteria, 0, 1);
}

void Recordset::FindLast(const std::string& criteria) {
    m_cursor->checkOpen();
    find(criteria, static_cast<std::ptrdiff_t>(m_cursor->set->rows.size()) - 1, -1);
}

void Recordset::FindNext(const std::string& criteria) {
    m_cursor->checkOpen();
    const std::ptrdiff_t p = m_cursor->position;
    find(criteria, p < 0 ? 0 : p + 1, 1);
}

void Recordset::FindPrevious(const std::string& criteria) {
    m_cursor->checkOpen();
    const std::ptrdiff_t p = m_cursor->position;
    const auto size = static_cast<std::ptrdiff_t>(m_cursor->set->rows.size());
    find(criteria, p == Cursor::noPosition || p >= size ? size - 1 : p - 1, -1);
}

bool Recordset::NoMatch() const {
    m_cursor->checkOpen();
    return m_noMatch;
}

int32_t Recordset::RecordCount() const {
    m_cursor->checkOpen();
    const auto& set = *m_cursor->set;
    if (set.type == dbOpenTable && set.appendOnly) {
        detail::Statement s(*set.connection,
                            "SELECT count(*) FROM " + detail::quoteIdentifier(set.table));
        return s.step() ? static_cast<int32_t>(s.columnInt(0)) : 0;
    }
    int32_t count = 0;
    for (std::size_t i = 0; i < set.rows.size(); ++i) {
        const bool counted = set.type == dbOpenTable || i >= set.openedRows ||
                             static_cast<std::ptrdiff_t>(i) <= m_cursor->furthest;
        if (counted && !set.rows[i].deleted)
            ++count;
    }
    return count;
}

dao::Fields Recordset::Fields() {
    m_cursor->checkOpen();
    return dao::Fields(std::make_shared<RecordsetFields>(m_cursor, m_fields));
}

const com::Variant& Recordset::CurrentValue(std::size_t position) const {
    if (position >= m_cursor->set->columns.size())
        throw Error(errItemNotFound);
    return m_cursor->value(position);
}

std::shared_ptr<const void> Recordset::Layout() const {
    return m_cursor->set->columns.identity();
}

// ---------------------------------------------------------------------------------------------
// Changes

void Recordset::checkCurrent() const {
    const auto& rows = m_cursor->set->rows;
    if (m_cursor->position < 0 || m_cursor->position >= static_cast<std::ptrdiff_t>(rows.size()))
        throw Error(errNoCurrentRecord);
    if (rows[static_cast<std::size_t>(m_cursor->position)].deleted)
        throw Error(errRecordDeleted);
}

namespace {

// Leaves a kept statement ready for its next use whatever happens to this one; its bound values
// are let go.
struct Ready {
    detail::Statement& s;
    ~Ready() { s.reset(); }
};

// A statement of a recordset's rows, prepared at its first use and kept with them.
detail::Statement& keptStatement(std::shared_ptr<detail::Statement>& kept,
                                 detail::Connection& connection, const std::string& sql) {
    if (!kept)
        kept = std::make_shared<detail::Statement>(connection, sql);
    return *kept;
}

} // namespace

// The next AutoNumber key of the table, taken now so that it can be read before Update and is
// never given twice, not even to another process.
int64_t Recordset::reserveKey() {
    auto& connection = *m_cursor->set->connection;
    const std::string table = m_cursor->set->table;
    // Within a transaction the write lock is held already and the one write below is undone on
    // its own if it fails; outside one, the read and the write are made one.
    std::optional<detail::Transaction> transaction;
    if (!connection.inTransaction())
        transaction.emplace(connection);
    auto& set = *m_cursor->set;
    if (const int64_t key = nextOfReserved(); key != 0) {
        if (transaction)
            transaction->commit();
        return key;
    }
    int64_t last = 0;
    {
        detail::Statement& s =
            keptStatement(set.lastKey, connection,
                          "SELECT max(coalesce((SELECT seq FROM sqlite_sequence WHERE name = ?1), "
                          "0), coalesce((SELECT max(rowid) FROM " +
                              detail::quoteIdentifier(table) +
                              "), 0)), (SELECT rowid FROM sqlite_sequence WHERE name = ?1)");
        const Ready ready{s};
        s.bindText(1, table);
        if (s.step()) {
            last = s.columnInt(0);
            set.sequenceRowid = s.columnInt(1);
        }
    }
    const int64_t key = last + 1;
    if (key > std::numeric_limits<int32_t>::max())
        throw Error(errNumericOverflow);
    set.reservedKey = key;
    {
        detail::Statement& s = keptStatement(set.enterKey, connection,
                                             "UPDATE sqlite_sequence SET seq = ?2 WHERE name = ?1");
        const Ready ready{s};
        s.bindText(1, table);
        s.bindInt(2, key);
        s.step();
    }
    if (connection.changes() == 0) {
        detail::Statement s(connection, "INSERT INTO sqlite_sequence (name, seq) VALUES (?1, ?2)");
        s.bindText(1, table);
        s.bindInt(2, key);
        s.step();
    }
    if (transaction)
        transaction->commit();
    return key;
}

// The key after the one these rows reserved last, taken as reserveKey takes it, when the table's
// entry in sqlite_sequence still holds that key and the table no greater one: the entry, found by
// its rowid, moves on by one in one statement. 0 when that does not hold (the key is then looked
// for): another connection or statement took keys or added rows, a rollback undid the
// reservation, or the keys are spent.
int64_t Recordset::nextOfReserved() {
    auto& set = *m_cursor->set;
    const int64_t last = set.reservedKey;
    if (last <= 0 || set.sequenceRowid <= 0 || last >= std::numeric_limits<int32_t>::max())
        return 0;
    detail::Statement& s = keptStatement(
        set.moveKey, *set.connection,
        "UPDATE sqlite_sequence SET seq = ?3 + 1 WHERE rowid = ?2 AND name = ?1 AND seq = ?3 AND "
        "coalesce((SELECT max(rowid) FROM " +
            detail::quoteIdentifier(set.table) + "), 0) <= ?3");
    {
        const Ready ready{s};
        s.bindText(1, set.table);
        s.bindInt(2, set.sequenceRowid);
        s.bindInt(3, last);
        s.step();
    }
    if (set.connection->changes() == 0) {
        set.reservedKey = 0;
        return 0;
    }
    set.reservedKey = last + 1;
    return last + 1;
}

void Recordset::AddNew() {
    m_cursor->checkOpen();
    auto& set = *m_cursor->set;
    if (!set.updatable)
        throw Error(errReadOnly);
    discardEdit();
    Row buffer;
    for (const auto& c : set.columns) {
        com::Variant v =
            c.info.defaultValue.vt == VT_EMPTY ? com::Variant::null() : c.info.defaultValue;
        if (c.info.type == dbBoolean && v.vt == VT_NULL)
            v = com::Variant(false);
        if (c.updatable && c.info.autoNumber()) {
            // A key that the select list names twice ("t.*, ID") is one key.
            if (buffer.key == 0)
                buffer.key = reserveKey();
            v = com::Variant(static_cast<LONG>(buffer.key));
        }
        buffer.values.push_back(std::move(v));
    }
    m_cursor->buffer = std::move(buffer);
    m_cursor->dirty.assign(set.columns.size(), false);
    m_cursor->editMode = dbEditAdd;
}

void Recordset::Edit() {
    m_cursor->checkOpen();
    auto& set = *m_cursor->set;
    if (!set.updatable)
        throw Error(errReadOnly);
    discardEdit();
    checkCurrent();
    Row& row = set.rows[static_cast<std::size_t>(m_cursor->position)];
    refresh(set, row);
    if (row.deleted)
        throw Error(errRecordDeleted);
    m_cursor->buffer = row;
    m_cursor->dirty.assign(set.columns.size(), false);
    m_cursor->editMode = dbEditInProgress;
}

void Recordset::insertBuffer() {
    auto& set = *m_cursor->set;
    if (set.insertSql.empty()) {
        std::string columns;
        std::string values;
        for (std::size_t c = 0; c < set.columns.size(); ++c) {
            if (!set.columns[c].updatable || namedBefore(set.columns, c))
                continue;
            const std::string sep = set.insertColumns.empty() ? "" : ", ";
            columns += sep + detail::quoteIdentifier(set.columns[c].sourceField);
            values += sep + "?" + std::to_string(set.insertColumns.size() + 1);
            set.insertColumns.push_back(c);
        }
        const std::string table = detail::quoteIdentifier(set.table);
        set.insertSql = set.insertColumns.empty()
                            ? "INSERT INTO " + table + " DEFAULT VALUES"
                            : "INSERT INTO " + table + " (" + columns + ") VALUES (" + values + ")";
    }
    detail::Statement& s = keptStatement(set.insert, *set.connection, set.insertSql);
    const Ready ready{s};
    for (std::size_t i = 0; i < set.insertColumns.size(); ++i) {
        const auto c = set.insertColumns[i];
        detail::bindValue(s, static_cast<int>(i) + 1, m_cursor->buffer.values[c],
                          set.columns[c].info.type);
    }
    s.step();
    if (set.appendOnly)
        return;
    Row row = m_cursor->buffer;
    row.key = set.connection->lastInsertRowid();
    refresh(set, row);
    row.deleted = false;
    m_lastModified = {set.id, set.rows.size()};
    set.rows.push_back(std::move(row));
}

void Recordset::updateBuffer() {
    auto& set = *m_cursor->set;
    std::string assignments;
    std::vector<std::size_t> bound;
    for (std::size_t c = 0; c < set.columns.size(); ++c) {
        if (!m_cursor->dirty[c])
            continue;
        assignments += (bound.empty() ? "" : ", ") +
                       detail::quoteIdentifier(set.columns[c].sourceField) + " = ?" +
                       std::to_string(bound.size() + 1);
        bound.push_back(c);
    }
    const auto position = static_cast<std::size_t>(m_cursor->position);
    Row& row = set.rows[position];
    m_lastModified = {set.id, position};
    if (bound.empty())
        return;
    detail::Statement s(*set.connection, "UPDATE " + detail::quoteIdentifier(set.table) + " SET " +
                                             assignments + " WHERE rowid = ?" +
                                             std::to_string(bound.size() + 1));
    for (std::size_t i = 0; i < bound.size(); ++i) {
        const auto c = bound[i];
        detail::bindValue(s, static_cast<int>(i) + 1, m_cursor->buffer.values[c],
                          set.columns[c].info.type);
    }
    s.bindInt(static_cast<int>(bound.size()) + 1, row.key);
    s.step();
    if (set.connection->changes() == 0) {
        row.deleted = true;
        throw Error(errRecordDeleted);
    }
    row.values = m_cursor->buffer.values;
    refresh(set, row);
}

void Recordset::Update() {
    m_cursor->checkOpen();
    if (m_cursor->editMode == dbEditNone)
        throw Error(errUpdateWithoutEdit);
    // A refused row keeps the edit, so the caller can correct it or cancel.
    if (m_cursor->editMode == dbEditAdd)
        insertBuffer();
    else
        updateBuffer();
    discardEdit();
}

void Recordset::CancelUpdate() {
    m_cursor->checkOpen();
    if (m_cursor->editMode == dbEditNone)
        throw Error(errUpdateWithoutEdit);
    discardEdit();
}

void Recordset::Delete() {
    m_cursor->checkOpen();
    auto& set = *m_cursor->set;
    if (!set.updatable || set.appendOnly)
        throw Error(errReadOnly);
    discardEdit();
    checkCurrent();
    Row& row = set.rows[static_cast<std::size_t>(m_cursor->position)];
    detail::Statement s(*set.connection,
                        "DELETE FROM " + detail::quoteIdentifier(set.table) + " WHERE rowid = ?1");
    s.bindInt(1, row.key);
    s.step();
    row.deleted = true;
}

void Recordset::Close() {
    m_cursor->checkOpen();
    discardEdit();
    m_cursor->closed = true;
}

// ---------------------------------------------------------------------------------------------
// Clones and bookmarks

std::shared_ptr<Recordset> Recordset::Clone() {
    m_cursor->checkOpen();
    auto cursor = std::make_shared<Cursor>();
    cursor->set = m_cursor->set;
    cursor->position = Cursor::noPosition;
    cursor->furthest = m_cursor->furthest;
    return std::make_shared<Recordset>(cursor);
}

dao::Bookmark Recordset::Bookmark() const {
    m_cursor->checkOpen();
    checkCurrent();
    return {m_cursor->set->id, static_cast<std::size_t>(m_cursor->position)};
}

void Recordset::SetBookmark(const dao::Bookmark& bookmark) {
    m_cursor->checkOpen();
    const auto& rows = m_cursor->set->rows;
    if (bookmark.set != m_cursor->set->id || bookmark.row >= rows.size())
        throw Error(errInvalidBookmark);
    if (rows[bookmark.row].deleted)
        throw Error(errRecordDeleted);
    discardEdit();
    land(static_cast<std::ptrdiff_t>(bookmark.row));
}

dao::Bookmark Recordset::LastModified() const {
    m_cursor->checkOpen();
    if (m_lastModified.set == 0)
        throw Error(errNoCurrentRecord);
    return m_lastModified;
}

const std::string& Recordset::Name() const {
    return m_cursor->set->name;
}
int32_t Recordset::Type() const {
    return m_cursor->set->type;
}
bool Recordset::Updatable() const {
    return m_cursor->set->updatable;
}
int32_t Recordset::EditMode() const {
    return m_cursor->editMode;
}

} // namespace dao
