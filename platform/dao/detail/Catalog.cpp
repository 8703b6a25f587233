#include "platform/dao/detail/Catalog.h"

#include "platform/dao/Error.h"
#include "platform/dao/detail/Connection.h"
#include "platform/dao/detail/Statement.h"
#include "platform/dao/detail/Text.h"
#include "platform/dao/detail/Values.h"

#include <algorithm>

namespace dao::detail {

namespace {

// A change of the catalog: the connection's kept table descriptions are forgotten when it begins
// and again when it ends, so that none read in between stays.
class TablesChange {
public:
    explicit TablesChange(Connection& connection) : m_connection(connection) {
        m_connection.forgetTables();
    }
    TablesChange(const TablesChange&) = delete;
    TablesChange& operator=(const TablesChange&) = delete;
    ~TablesChange() { m_connection.forgetTables(); }

private:
    Connection& m_connection;
};

const char* const catalogSql = R"(
CREATE TABLE IF NOT EXISTS dao_fields (
    table_name TEXT NOT NULL COLLATE NOCASE,
    field_name TEXT NOT NULL COLLATE NOCASE,
    required INTEGER NOT NULL DEFAULT 0,
    allow_zero_length INTEGER NOT NULL DEFAULT 0,
    attributes INTEGER NOT NULL DEFAULT 0,
    default_value TEXT,
    PRIMARY KEY (table_name, field_name));
CREATE TABLE IF NOT EXISTS dao_indexes (
    table_name TEXT NOT NULL COLLATE NOCASE,
    index_name TEXT NOT NULL COLLATE NOCASE,
    fields TEXT NOT NULL,
    is_primary INTEGER NOT NULL DEFAULT 0,
    is_unique INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (table_name, index_name));
CREATE TABLE IF NOT EXISTS dao_relations (
    relation_name TEXT NOT NULL COLLATE NOCASE PRIMARY KEY,
    table_name TEXT NOT NULL,
    foreign_table TEXT NOT NULL,
    attributes INTEGER NOT NULL,
    fields TEXT NOT NULL,
    foreign_fields TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS dao_properties (
    table_name TEXT NOT NULL COLLATE NOCASE,
    field_name TEXT NOT NULL COLLATE NOCASE,
    property_name TEXT NOT NULL COLLATE NOCASE,
    type INTEGER NOT NULL,
    value,
    PRIMARY KEY (table_name, field_name, property_name));
CREATE TABLE IF NOT EXISTS dao_queries (
    query_name TEXT NOT NULL COLLATE NOCASE PRIMARY KEY,
    sql TEXT NOT NULL);
)";

std::string q(std::string_view name) {
    return quoteIdentifier(name);
}

std::string indexObjectName(const std::string& table, const std::string& index) {
    return table + "." + index;
}

std::string checkTriggerName(const std::string& table, const char* event) {
    return "dao_check_" + table + "_" + event;
}

std::string relationObjectName(const std::string& relation, const char* what) {
    return "dao_rel_" + relation + "_" + what;
}

std::string indexFieldsText(const IndexInfo& index) {
    std::vector<std::string> items;
    for (const auto& f : index.fields)
        items.push_back((f.descending ? "-" : "+") + f.name);
    return joinList(items);
}

std::vector<IndexField> parseIndexFields(std::string_view text) {
    std::vector<IndexField> fields;
    for (auto item : splitList(text)) {
        IndexField f;
        if (!item.empty() && (item[0] == '+' || item[0] == '-')) {
            f.descending = item[0] == '-';
            item.erase(0, 1);
        }
        f.name = item;
        fields.push_back(f);
    }
    return fields;
}

std::string columnDefinition(const FieldInfo& f) {
    std::string def = q(f.name) + " ";
    if (f.autoNumber())
        return def + "INTEGER PRIMARY KEY AUTOINCREMENT";
    def += declaredType(f.type, f.size);
    if (isTextType(f.type))
        def += " COLLATE NOCASE";
    if (f.type == dbBoolean) {
        // Yes/No is never Null: a Null written by any statement becomes the default.
        def += " NOT NULL ON CONFLICT REPLACE DEFAULT ";
        def += f.defaultValue.vt == VT_EMPTY ? "0" : sqlLiteral(f.defaultValue, f.type);
        return def;
    }
    if (f.defaultValue.vt != VT_EMPTY)
        def += " DEFAULT " + sqlLiteral(f.defaultValue, f.type);
    return def;
}

// The checks of one field, as trigger statements; in an update trigger they run only for a
// changed value.
std::string fieldChecks(const std::string& table, const FieldInfo& f, bool update) {
    if (f.autoNumber() || f.type == dbBoolean)
        return {};
    const std::string column = "NEW." + q(f.name);
    const std::string changed = update ? column + " IS NOT OLD." + q(f.name) + " AND " : "";
    const std::string where = " WHERE " + changed;
    const std::string qualified = table + "." + f.name;
    std::string sql;
    auto raise = [&](int number, const std::string& argument, const std::string& condition) {
        sql += "SELECT RAISE(ABORT, " +
               quoteLiteral("dao:" + std::to_string(number) + ":" + argument) + ")" + where +
               condition + ";\n";
    };
    if (f.required)
        raise(errRequired, qualified, column + " IS NULL");
    if (isTextType(f.type) && !f.allowZeroLength)
        raise(errZeroLength, qualified, column + " = ''");
    if ((f.type == dbText || f.type == dbBinary) && f.size > 0)
        raise(errFieldTooSmall, "", "length(" + column + ") > " + std::to_string(f.size));
    for (const StoredValueCheck& check : storedValueChecks(column, f.type))
        raise(check.error, "", "(" + check.condition + ")");
    return sql;
}

} // namespace

const FieldInfo* TableInfo::field(std::string_view fieldName) const {
    for (const auto& f : fields) {
        if (equalsNoCase(f.name, fieldName))
            return &f;
    }
    return nullptr;
}

const FieldInfo* TableInfo::autoNumberField() const {
    for (const auto& f : fields) {
        if (f.autoNumber())
            return &f;
    }
    return nullptr;
}

bool Catalog::isInternalName(std::string_view name) {
    return equalsNoCase(name.substr(0, 4), "dao_") || equalsNoCase(name.substr(0, 7), "sqlite_");
}

void Catalog::ensure() {
    if (!hasCatalog())
        m_connection.exec(catalogSql);
}

bool Catalog::hasCatalog() {
    Statement s(m_connection,
                "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'dao_queries'");
    return s.step() && s.columnInt(0) > 0;
}

std::vector<std::string> Catalog::tableNames() {
    std::vector<std::string> names;
    Statement s(m_connection, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid");
    while (s.step()) {
        std::string name = s.columnText(0);
        if (!isInternalName(name))
            names.push_back(std::move(name));
    }
    return names;
}

std::optional<std::string> Catalog::tableName(std::string_view name) {
    if (isInternalName(name))
        return std::nullopt;
    if (const TableInfo* kept = m_connection.keptTable(name))
        return kept->name;
    Statement s(m_connection,
                "SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE");
    s.bindText(1, name);
    if (!s.step())
        return std::nullopt;
    return s.columnText(0);
}

TableInfo Catalog::table(std::string_view name) {
    if (const TableInfo* kept = m_connection.keptTable(name))
        return *kept;
    TableInfo info = readTable(name);
    m_connection.keepTable(name, info);
    return info;
}

TableInfo Catalog::readTable(std::string_view name) {
    const auto canonical = tableName(name);
    if (!canonical)
        throw Error(errItemNotFound);
    TableInfo info;
    info.name = *canonical;
    {
        Statement s(m_connection,
                    "SELECT name, type, dflt_value, pk FROM pragma_table_info(?1) ORDER BY cid");
        s.bindText(1, info.name);
        while (s.step()) {
            FieldInfo f;
            f.name = s.columnText(0);
            typeFromDeclared(s.columnText(1), f.type, f.size);
            f.defaultValue = parseSqlLiteral(s.columnText(2), f.type);
            if (f.type == dbBoolean && s.columnText(2) == "0")
                f.defaultValue = com::Variant(); // the stored default of every Yes/No field
            f.ordinal = static_cast<int16_t>(info.fields.size());
            f.allowZeroLength = true; // until the catalog says otherwise
            info.fields.push_back(std::move(f));
        }
    }
    if (!hasCatalog())
        return info;
    {
        Statement s(m_connection, "SELECT field_name, required, allow_zero_length, attributes, "
                                  "default_value FROM dao_fields WHERE table_name = ?1");
        s.bindText(1, info.name);
        while (s.step()) {
            for (auto& f : info.fields) {
                if (!equalsNoCase(f.name, s.columnText(0)))
                    continue;
                f.required = s.columnInt(1) != 0;
                f.allowZeroLength = s.columnInt(2) != 0;
                f.attributes = static_cast<int32_t>(s.columnInt(3));
                f.defaultValue = parseSqlLiteral(s.columnText(4), f.type);
            }
        }
    }
    {
        Statement s(m_connection, "SELECT index_name, fields, is_primary, is_unique FROM "
                                  "dao_indexes WHERE table_name = ?1 ORDER BY rowid");
        s.bindText(1, info.name);
        while (s.step()) {
            IndexInfo index;
            index.name = s.columnText(0);
            index.fields = parseIndexFields(s.columnText(1));
            index.primary = s.columnInt(2) != 0;
            index.unique = s.columnInt(3) != 0;
            info.indexes.push_back(std::move(index));
        }
    }
    return info;
}

std::optional<std::vector<std::string>> Catalog::columnNames(std::string_view table) {
    if (const auto* kept = m_connection.keptColumns(table))
        return *kept;
    Statement s(m_connection, "SELECT name FROM pragma_table_info(?1) ORDER BY cid");
    s.bindText(1, table);
    std::vector<std::string> names;
    while (s.step())
        names.push_back(s.columnText(0));
    if (names.empty())
        return std::nullopt;
    m_connection.keepColumns(table, names);
    return names;
}

void Catalog::writeFieldRow(const std::string& table, const FieldInfo& f) {
    Statement s(m_connection, "INSERT OR REPLACE INTO dao_fields (table_name, field_name, "
                              "required, allow_zero_length, attributes, default_value) "
                              "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    s.bindText(1, table);
    s.bindText(2, f.name);
    s.bindInt(3, f.required ? 1 : 0);
    s.bindInt(4, f.allowZeroLength ? 1 : 0);
    s.bindInt(5, f.attributes & dbAutoIncrField);
    if (f.defaultValue.vt == VT_EMPTY)
        s.bindNull(6);
    else
        s.bindText(6, sqlLiteral(f.defaultValue, f.type));
    s.step();
}

void Catalog::createTable(const TableInfo& table) {
    const TablesChange change(m_connection);
    ensure();
    std::string sql = "CREATE TABLE " + q(table.name) + " (";
    for (std::size_t i = 0; i < table.fields.size(); ++i)
        sql += (i ? ",\n    " : "\n    ") + columnDefinition(table.fields[i]);
    sql += ")";
    m_connection.exec(sql);
    for (const auto& f : table.fields)
        writeFieldRow(table.name, f);
    rebuildChecks(table);
    for (const auto& index : table.indexes)
        createIndex(table.name, index);
}

void Catalog::dropTable(const std::string& table) {
    const TablesChange change(m_connection);
    const auto name = tableName(table);
    if (!name)
        throw Error(errItemNotFound);
    for (const auto& relation : relations()) {
        if (equalsNoCase(relation.table, *name) || equalsNoCase(relation.foreignTable, *name))
            throw Error(errInvalidOperation);
    }
    ensure();
    dropChecks(*name);
    m_connection.exec("DROP TABLE " + q(*name));
    for (const char* sql : {"DELETE FROM dao_fields WHERE table_name = ?1",
                            "DELETE FROM dao_indexes WHERE table_name = ?1",
                            "DELETE FROM dao_properties WHERE table_name = ?1"}) {
        Statement s(m_connection, sql);
        s.bindText(1, *name);
        s.step();
    }
}

void Catalog::addField(const std::string& table, const FieldInfo& field) {
    const TablesChange change(m_connection);
    ensure();
    m_connection.exec("ALTER TABLE " + q(table) + " ADD COLUMN " + columnDefinition(field));
    writeFieldRow(table, field);
    rebuildChecks(this->table(table));
}

void Catalog::dropField(const std::string& table, const std::string& field) {
    const TablesChange change(m_connection);
    const TableInfo info = this->table(table);
    const FieldInfo* f = info.field(field);
    if (!f)
        throw Error(errItemNotFound);
    for (const auto& index : info.indexes) {
        for (const auto& indexField : index.fields) {
            if (equalsNoCase(indexField.name, field))
                throw Error(errFieldInIndex);
        }
    }
    if (f->autoNumber())
        throw Error(errFieldInIndex);
    for (const auto& relation : relations()) {
        for (const auto& [primary, foreign] : relation.fields) {
            if ((equalsNoCase(relation.table, table) && equalsNoCase(primary, field)) ||
                (equalsNoCase(relation.foreignTable, table) && equalsNoCase(foreign, field)))
                throw Error(errFieldInRelation);
        }
    }
    ensure();
    dropChecks(info.name);
    // A condition may name the column; the indexes are made again by whoever keeps them.
    dropConditionIndexes(info.name);
    m_connection.exec("ALTER TABLE " + q(info.name) + " DROP COLUMN " + q(f->name));
    for (const char* sql :
         {"DELETE FROM dao_fields WHERE table_name = ?1 AND field_name = ?2",
          "DELETE FROM dao_properties WHERE table_name = ?1 AND field_name = ?2"}) {
        Statement s(m_connection, sql);
        s.bindText(1, info.name);
        s.bindText(2, f->name);
        s.step();
    }
    rebuildChecks(this->table(info.name));
}

void Catalog::renameField(const std::string& table, const std::string& field,
                          const std::string& newName) {
    const TablesChange change(m_connection);
    const TableInfo info = this->table(table);
    const FieldInfo* f = info.field(field);
    if (!f)
        throw Error(errItemNotFound);
    if (info.field(newName) && !equalsNoCase(field, newName))
        throw Error(errFieldDefinedTwice);
    ensure();
    dropChecks(info.name);
    m_connection.exec("ALTER TABLE " + q(info.name) + " RENAME COLUMN " + q(f->name) + " TO " +
                      q(newName));
    for (const char* sql :
         {"UPDATE dao_fields SET field_name = ?3 WHERE table_name = ?1 AND field_name = ?2",
          "UPDATE dao_properties SET field_name = ?3 WHERE table_name = ?1 AND field_name = ?2"}) {
        Statement s(m_connection, sql);
        s.bindText(1, info.name);
        s.bindText(2, f->name);
        s.bindText(3, newName);
        s.step();
    }
    for (auto index : info.indexes) {
        for (auto& indexField : index.fields) {
            if (equalsNoCase(indexField.name, field))
                indexField.name = newName;
        }
        Statement s(m_connection, "UPDATE dao_indexes SET fields = ?3 WHERE table_name = ?1 AND "
                                  "index_name = ?2");
        s.bindText(1, info.name);
        s.bindText(2, index.name);
        s.bindText(3, indexFieldsText(index));
        s.step();
    }
    for (auto relation : relations()) {
        bool changed = false;
        for (auto& [primary, foreign] : relation.fields) {
            if (equalsNoCase(relation.table, table) && equalsNoCase(primary, field)) {
                primary = newName;
                changed = true;
            }
            if (equalsNoCase(relation.foreignTable, table) && equalsNoCase(foreign, field)) {
                foreign = newName;
                changed = true;
            }
        }
        if (changed) {
            dropRelation(relation.name);
            createRelation(relation);
        }
    }
    rebuildChecks(this->table(info.name));
}

void Catalog::setFieldRules(const std::string& table, const std::string& field, bool required,
                            bool allowZeroLength) {
    const TablesChange change(m_connection);
    TableInfo info = this->table(table);
    for (auto& f : info.fields) {
        if (!equalsNoCase(f.name, field))
            continue;
        f.required = required;
        f.allowZeroLength = allowZeroLength;
        ensure();
        writeFieldRow(info.name, f);
        rebuildChecks(info);
        return;
    }
    throw Error(errItemNotFound);
}

void Catalog::setFieldDefault(const std::string& table, const std::string& field,
                              const com::Variant& value) {
    const TablesChange change(m_connection);
    TableInfo info = this->table(table);
    auto f = std::find_if(info.fields.begin(), info.fields.end(), [&](const FieldInfo& candidate) {
        return equalsNoCase(candidate.name, field);
    });
    if (f == info.fields.end())
        throw Error(errItemNotFound);
    f->defaultValue = value;
    ensure();
    writeFieldRow(info.name, *f);
    // Rows stored before the column was added hold no value of it and read the column's default:
    // they are written out in full first, so that they keep what they read now.
    m_connection.exec("UPDATE " + q(info.name) + " SET " + q(f->name) + " = " + q(f->name));
    // The column's DEFAULT clause: a default changes no stored row, so the table's statement is
    // rewritten in place (SQLite's procedure for changing defaults) and the schema's version is
    // raised, which makes every connection read it again.
    std::string sql = "CREATE TABLE " + q(info.name) + " (";
    for (std::size_t i = 0; i < info.fields.size(); ++i)
        sql += (i ? ",\n    " : "\n    ") + columnDefinition(info.fields[i]);
    sql += ")";
    int64_t version = 0;
    {
        Statement s(m_connection, "PRAGMA schema_version");
        if (s.step())
            version = s.columnInt(0);
    }
    m_connection.exec("PRAGMA writable_schema = ON");
    try {
        Statement s(m_connection,
                    "UPDATE sqlite_master SET sql = ?1 WHERE type = 'table' AND name = ?2");
        s.bindText(1, sql);
        s.bindText(2, info.name);
        s.step();
    } catch (...) {
        m_connection.exec("PRAGMA writable_schema = OFF");
        throw;
    }
    m_connection.exec("PRAGMA writable_schema = OFF");
    m_connection.exec("PRAGMA schema_version = " + std::to_string(version + 1));
}

void Catalog::dropChecks(const std::string& table) {
    for (const char* event : {"insert", "update"})
        m_connection.exec("DROP TRIGGER IF EXISTS " + q(checkTriggerName(table, event)));
}

void Catalog::rebuildChecks(const TableInfo& table) {
    dropChecks(table.name);
    for (const bool update : {false, true}) {
        std::string body;
        for (const auto& f : table.fields)
            body += fieldChecks(table.name, f, update);
        if (body.empty())
            continue;
        m_connection.exec("CREATE TRIGGER " +
                          q(checkTriggerName(table.name, update ? "update" : "insert")) +
                          (update ? " BEFORE UPDATE ON " : " BEFORE INSERT ON ") + q(table.name) +
                          "\nBEGIN\n" + body + "END");
    }
}

void Catalog::createIndex(const std::string& table, const IndexInfo& index) {
    const TablesChange change(m_connection);
    TableInfo info = this->table(table);
    if (index.fields.empty())
        throw Error(errNoFieldsDefined);
    for (const auto& existing : info.indexes) {
        if (equalsNoCase(existing.name, index.name))
            throw Error(errIndexExists);
        if (existing.primary && index.primary)
            throw Error(errPrimaryKeyExists);
    }
    std::vector<std::string> columns;
    for (const auto& f : index.fields) {
        const FieldInfo* field = info.field(f.name);
        if (!field)
            throw Error(errInvalidIndexField, f.name);
        columns.push_back(q(field->name) + (f.descending ? " DESC" : ""));
    }
    ensure();
    // The AutoNumber key is SQLite's own row key and needs no index of its own.
    const bool isRowKey =
        index.fields.size() == 1 && info.field(index.fields[0].name)->autoNumber();
    if (!isRowKey) {
        std::string sql =
            std::string(index.unique || index.primary ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") +
            q(indexObjectName(info.name, index.name)) + " ON " + q(info.name) + " (";
        for (std::size_t i = 0; i < columns.size(); ++i)
            sql += (i ? ", " : "") + columns[i];
        m_connection.exec(sql + ")");
    }
    Statement s(m_connection, "INSERT INTO dao_indexes (table_name, index_name, fields, "
                              "is_primary, is_unique) VALUES (?1, ?2, ?3, ?4, ?5)");
    s.bindText(1, info.name);
    s.bindText(2, index.name);
    s.bindText(3, indexFieldsText(index));
    s.bindInt(4, index.primary ? 1 : 0);
    s.bindInt(5, index.unique || index.primary ? 1 : 0);
    s.step();
}

namespace {

const char* const conditionIndexPrefix = "dao_cond_";

} // namespace

bool Catalog::keepConditionIndex(const std::string& table, const std::string& name,
                                 const std::string& field, const std::string& condition) {
    const TableInfo info = this->table(table);
    const FieldInfo* indexed = info.field(field);
    if (!indexed)
        throw Error(errInvalidIndexField, field);
    const std::string objectName = conditionIndexPrefix + info.name + "_" + name;
    {
        Statement s(m_connection, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND "
                                  "name = ?1 COLLATE NOCASE");
        s.bindText(1, objectName);
        if (s.step() && s.columnInt(0) > 0)
            return false;
    }
    const TablesChange change(m_connection);
    m_connection.exec("CREATE INDEX " + q(objectName) + " ON " + q(info.name) + " (" +
                      q(indexed->name) + ") WHERE " + condition);
    return true;
}

void Catalog::dropConditionIndexes(const std::string& table) {
    std::vector<std::string> names;
    {
        Statement s(m_connection, "SELECT name FROM sqlite_master WHERE type = 'index' AND "
                                  "tbl_name = ?1 COLLATE NOCASE AND substr(name, 1, 9) = ?2");
        s.bindText(1, table);
        s.bindText(2, conditionIndexPrefix);
        while (s.step())
            names.push_back(s.columnText(0));
    }
    for (const auto& name : names)
        m_connection.exec("DROP INDEX " + q(name));
}

void Catalog::dropIndex(const std::string& table, const std::string& index) {
    const TablesChange change(m_connection);
    const TableInfo info = this->table(table);
    const auto found =
        std::find_if(info.indexes.begin(), info.indexes.end(),
                     [&](const IndexInfo& i) { return equalsNoCase(i.name, index); });
    if (found == info.indexes.end())
        throw Error(errItemNotFound);
    ensure();
    m_connection.exec("DROP INDEX IF EXISTS " + q(indexObjectName(info.name, found->name)));
    Statement s(m_connection, "DELETE FROM dao_indexes WHERE table_name = ?1 AND index_name = ?2");
    s.bindText(1, info.name);
    s.bindText(2, found->name);
    s.step();
}

std::vector<RelationInfo> Catalog::relations() {
    std::vector<RelationInfo> out;
    if (!hasCatalog())
        return out;
    Statement s(m_connection, "SELECT relation_name, table_name, foreign_table, attributes, "
                              "fields, foreign_fields FROM dao_relations ORDER BY rowid");
    while (s.step()) {
        RelationInfo r;
        r.name = s.columnText(0);
        r.table = s.columnText(1);
        r.foreignTable = s.columnText(2);
        r.attributes = static_cast<int32_t>(s.columnInt(3));
        const auto fields = splitList(s.columnText(4));
        const auto foreign = splitList(s.columnText(5));
        for (std::size_t i = 0; i < fields.size() && i < foreign.size(); ++i)
            r.fields.emplace_back(fields[i], foreign[i]);
        out.push_back(std::move(r));
    }
    return out;
}

bool Catalog::isUniqueKey(const TableInfo& table, const std::vector<std::string>& fields) const {
    auto sameSet = [&](const std::vector<std::string>& other) {
        if (other.size() != fields.size())
            return false;
        return std::all_of(fields.begin(), fields.end(), [&](const std::string& f) {
            return std::any_of(other.begin(), other.end(),
                               [&](const std::string& o) { return equalsNoCase(o, f); });
        });
    };
    if (const FieldInfo* key = table.autoNumberField(); key && sameSet({key->name}))
        return true;
    for (const auto& index : table.indexes) {
        if (!index.unique && !index.primary)
            continue;
        std::vector<std::string> names;
        for (const auto& f : index.fields)
            names.push_back(f.name);
        if (sameSet(names))
            return true;
    }
    return false;
}

void Catalog::createRelation(const RelationInfo& relation) {
    const TablesChange change(m_connection);
    for (const auto& existing : relations()) {
        if (equalsNoCase(existing.name, relation.name))
            throw Error(errObjectExists, relation.name);
    }
    if (relation.fields.empty())
        throw Error(errRelationWithoutFields);
    const TableInfo primary = table(relation.table);
    const TableInfo foreign = table(relation.foreignTable);
    RelationInfo r = relation;
    r.table = primary.name;
    r.foreignTable = foreign.name;
    std::vector<std::string> keyFields;
    for (auto& [field, foreignField] : r.fields) {
        const FieldInfo* pf = primary.field(field);
        const FieldInfo* ff = foreign.field(foreignField);
        if (!pf)
            throw Error(errInvalidIndexField, field);
        if (!ff)
            throw Error(errInvalidIndexField, foreignField);
        field = pf->name;
        foreignField = ff->name;
        keyFields.push_back(pf->name);
    }
    const bool enforced = (r.attributes & dbRelationDontEnforce) == 0;
    ensure();
    std::string matchParent;  // the primary row that a foreign row (NEW) points at
    std::string matchChildOf; // the foreign rows of a primary row (OLD)
    std::string foreignNotNull;
    std::string foreignColumns;
    std::string setNewKey;
    std::string keyChanged;
    for (std::size_t i = 0; i < r.fields.size(); ++i) {
        const auto& [pf, ff] = r.fields[i];
        const std::string sep = i ? " AND " : "";
        matchParent += sep + q(pf) + " = NEW." + q(ff);
        matchChildOf += sep + q(ff) + " = OLD." + q(pf);
        foreignNotNull += sep + "NEW." + q(ff) + " IS NOT NULL";
        foreignColumns += (i ? ", " : "") + q(ff);
        setNewKey += (i ? ", " : "") + q(ff) + " = NEW." + q(pf);
        keyChanged += (i ? " OR " : "") + std::string("NEW.") + q(pf) + " IS NOT OLD." + q(pf);
    }
    if (enforced) {
        if (!isUniqueKey(primary, keyFields))
            throw Error(errNoUniqueIndex);
        // Existing rows must already obey the relation.
        std::string orphan = "SELECT 1 FROM " + q(r.foreignTable) + " AS NEW WHERE " +
                             foreignNotNull + " AND NOT EXISTS (SELECT 1 FROM " + q(r.table) +
                             " WHERE " + matchParent + ") LIMIT 1";
        Statement s(m_connection, orphan);
        if (s.step())
            throw Error(errIntegrityViolatedByData, r.foreignTable, r.table);
        const std::string required =
            quoteLiteral("dao:" + std::to_string(errRelatedRecordRequired) + ":" + r.table);
        const std::string related =
            quoteLiteral("dao:" + std::to_string(errRelatedRecordsExist) + ":" + r.foreignTable);
        const std::string orphaned = "WHEN " + foreignNotNull + " AND NOT EXISTS (SELECT 1 FROM " +
                                     q(r.table) + " WHERE " + matchParent + ")";
        m_connection.exec("CREATE TRIGGER " + q(relationObjectName(r.name, "insert")) +
                          " BEFORE INSERT ON " + q(r.foreignTable) + " " + orphaned +
                          " BEGIN SELECT RAISE(ABORT, " + required + "); END");
        m_connection.exec("CREATE TRIGGER " + q(relationObjectName(r.name, "update")) +
                          " BEFORE UPDATE OF " + foreignColumns + " ON " + q(r.foreignTable) + " " +
                          orphaned + " BEGIN SELECT RAISE(ABORT, " + required + "); END");
        const std::string hasChildren =
            "EXISTS (SELECT 1 FROM " + q(r.foreignTable) + " WHERE " + matchChildOf + ")";
        if (r.attributes & dbRelationDeleteCascade)
            m_connection.exec("CREATE TRIGGER " + q(relationObjectName(r.name, "delete")) +
                              " AFTER DELETE ON " + q(r.table) + " BEGIN DELETE FROM " +
                              q(r.foreignTable) + " WHERE " + matchChildOf + "; END");
        else
            m_connection.exec("CREATE TRIGGER " + q(relationObjectName(r.name, "delete")) +
                              " BEFORE DELETE ON " + q(r.table) + " WHEN " + hasChildren +
                              " BEGIN SELECT RAISE(ABORT, " + related + "); END");
        std::string keyColumns;
        for (std::size_t i = 0; i < r.fields.size(); ++i)
            keyColumns += (i ? ", " : "") + q(r.fields[i].first);
        if (r.attributes & dbRelationUpdateCascade)
            m_connection.exec("CREATE TRIGGER " + q(relationObjectName(r.name, "rekey")) +
                              " AFTER UPDATE OF " + keyColumns + " ON " + q(r.table) + " WHEN " +
                              keyChanged + " BEGIN UPDATE " + q(r.foreignTable) + " SET " +
                              setNewKey + " WHERE " + matchChildOf + "; END");
        else
            m_connection.exec("CREATE TRIGGER " + q(relationObjectName(r.name, "rekey")) +
                              " BEFORE UPDATE OF " + keyColumns + " ON " + q(r.table) + " WHEN (" +
                              keyChanged + ") AND " + hasChildren + " BEGIN SELECT RAISE(ABORT, " +
                              related + "); END");
    }
    // The foreign rows of a primary row are found through an index, as the engine keeps one.
    m_connection.exec("CREATE INDEX IF NOT EXISTS " + q(relationObjectName(r.name, "index")) +
                      " ON " + q(r.foreignTable) + " (" + foreignColumns + ")");
    std::vector<std::string> fields;
    std::vector<std::string> foreignFields;
    for (const auto& [pf, ff] : r.fields) {
        fields.push_back(pf);
        foreignFields.push_back(ff);
    }
    Statement s(m_connection, "INSERT INTO dao_relations (relation_name, table_name, "
                              "foreign_table, attributes, fields, foreign_fields) VALUES (?1, ?2, "
                              "?3, ?4, ?5, ?6)");
    s.bindText(1, r.name);
    s.bindText(2, r.table);
    s.bindText(3, r.foreignTable);
    s.bindInt(4, r.attributes);
    s.bindText(5, joinList(fields));
    s.bindText(6, joinList(foreignFields));
    s.step();
}

void Catalog::dropRelation(const std::string& name) {
    const TablesChange change(m_connection);
    std::string stored;
    for (const auto& r : relations()) {
        if (equalsNoCase(r.name, name))
            stored = r.name;
    }
    if (stored.empty())
        throw Error(errItemNotFound);
    for (const char* what : {"insert", "update", "delete", "rekey"})
        m_connection.exec("DROP TRIGGER IF EXISTS " + q(relationObjectName(stored, what)));
    m_connection.exec("DROP INDEX IF EXISTS " + q(relationObjectName(stored, "index")));
    Statement s(m_connection, "DELETE FROM dao_relations WHERE relation_name = ?1");
    s.bindText(1, stored);
    s.step();
}

std::vector<PropertyInfo> Catalog::properties(const std::string& table, const std::string& field) {
    std::vector<PropertyInfo> out;
    if (!hasCatalog())
        return out;
    Statement s(m_connection, "SELECT property_name, type, value FROM dao_properties WHERE "
                              "table_name = ?1 AND field_name = ?2 ORDER BY rowid");
    s.bindText(1, table);
    s.bindText(2, field);
    while (s.step()) {
        PropertyInfo p;
        p.name = s.columnText(0);
        p.type = static_cast<int16_t>(s.columnInt(1));
        p.value = readValue(s, 2, isKnownType(p.type) ? p.type : int16_t(0));
        out.push_back(std::move(p));
    }
    return out;
}

void Catalog::addProperty(const std::string& table, const std::string& field,
                          const PropertyInfo& p) {
    for (const auto& existing : properties(table, field)) {
        if (equalsNoCase(existing.name, p.name))
            throw Error(errAlreadyInCollection);
    }
    ensure();
    Statement s(m_connection, "INSERT INTO dao_properties (table_name, field_name, property_name, "
                              "type, value) VALUES (?1, ?2, ?3, ?4, ?5)");
    s.bindText(1, table);
    s.bindText(2, field);
    s.bindText(3, p.name);
    s.bindInt(4, p.type);
    bindValue(s, 5, p.value, isKnownType(p.type) ? p.type : int16_t(0));
    s.step();
}

void Catalog::setProperty(const std::string& table, const std::string& field,
                          const PropertyInfo& p) {
    ensure();
    Statement s(m_connection, "UPDATE dao_properties SET value = ?4 WHERE table_name = ?1 AND "
                              "field_name = ?2 AND property_name = ?3");
    s.bindText(1, table);
    s.bindText(2, field);
    s.bindText(3, p.name);
    bindValue(s, 4, p.value, isKnownType(p.type) ? p.type : int16_t(0));
    s.step();
    if (m_connection.changes() == 0)
        throw Error(errPropertyNotFound);
}

void Catalog::deleteProperty(const std::string& table, const std::string& field,
                             const std::string& name) {
    ensure();
    Statement s(m_connection, "DELETE FROM dao_properties WHERE table_name = ?1 AND field_name = "
                              "?2 AND property_name = ?3");
    s.bindText(1, table);
    s.bindText(2, field);
    s.bindText(3, name);
    s.step();
    if (m_connection.changes() == 0)
        throw Error(errPropertyNotFound);
}

std::vector<std::pair<std::string, std::string>> Catalog::queries() {
    std::vector<std::pair<std::string, std::string>> out;
    if (!hasCatalog())
        return out;
    Statement s(m_connection, "SELECT query_name, sql FROM dao_queries ORDER BY rowid");
    while (s.step())
        out.emplace_back(s.columnText(0), s.columnText(1));
    return out;
}

void Catalog::putQuery(const std::string& name, const std::string& sql) {
    ensure();
    Statement s(m_connection, "INSERT INTO dao_queries (query_name, sql) VALUES (?1, ?2) ON "
                              "CONFLICT (query_name) DO UPDATE SET sql = excluded.sql");
    s.bindText(1, name);
    s.bindText(2, sql);
    s.step();
}

void Catalog::deleteQuery(const std::string& name) {
    ensure();
    Statement s(m_connection, "DELETE FROM dao_queries WHERE query_name = ?1");
    s.bindText(1, name);
    s.step();
    if (m_connection.changes() == 0)
        throw Error(errItemNotFound);
}

} // namespace dao::detail
