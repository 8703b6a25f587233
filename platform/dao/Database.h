// An open database: statements (Execute, RecordsAffected), recordsets, query definitions,
// the table definitions, relations and properties of the file, and transactions of its own.
// Opened through a workspace; its Name is the file's full path.
#pragma once

#include "platform/com/Variant.h"
#include "platform/dao/Collection.h"

#include <cstdint>
#include <memory>
#include <string>

namespace dao {

namespace detail {
class Connection;
}

class Property;
class QueryDef;
class Recordset;
class Relation;
class TableDef;

class Database {
public:
    explicit Database(std::shared_ptr<detail::Connection> connection);

    const std::string& Name() const;
    bool Updatable() const;

    // Runs an action statement (INSERT, UPDATE, DELETE); a name that is neither a field nor set
    // as a parameter fails with "Too few parameters. Expected n.".
    void Execute(const std::string& sql, int32_t options = 0);
    // The rows changed by the last Execute (of the database or of one of its queries).
    int32_t RecordsAffected() const;
    // Beyond the engine's model, for statements that the library runs at every open: keeps an
    // index of a field over the rows of a table that meet a Jet condition over its columns (no
    // parameters or subqueries), so that a conditioned UPDATE or DELETE of that very condition
    // learns that no row meets it without reading the rows. Made once, when the file lacks it;
    // it is none of the table's Indexes, and deleting a field of the table drops it (to be
    // kept again). True when it was made now; nothing on a database opened read-only.
    bool KeepConditionIndex(const std::string& table, const std::string& name,
                            const std::string& field, const std::string& condition);
    // Beyond the engine's model: a mark that the caller puts on the file's layout as this
    // connection sees it, such as "checked: nothing to add". It holds while the layout stands:
    // any change of tables, fields, indexes or relations (by any connection) or a rollback
    // forgets it.
    bool HasLayoutMark(const std::string& mark);
    void MarkLayout(const std::string& mark);

    // A table name (table type by default), a stored query's name, or a SELECT text (dynaset).
    std::shared_ptr<Recordset> OpenRecordset(const std::string& source, int32_t type = 0,
                                             int32_t options = 0);
    // With a name the query is stored in the database at once; with the empty name it is not.
    std::shared_ptr<QueryDef> CreateQueryDef(const std::string& name = {},
                                             const std::string& sql = {});
    std::shared_ptr<TableDef> CreateTableDef(const std::string& name = {});
    std::shared_ptr<Relation> CreateRelation(const std::string& name = {},
                                             const std::string& table = {},
                                             const std::string& foreignTable = {},
                                             int32_t attributes = 0);
    std::shared_ptr<Property> CreateProperty(const std::string& name = {}, int16_t type = 0,
                                             const VARIANT& value = com::Variant());

    dao::TableDefs TableDefs();
    dao::QueryDefs QueryDefs();
    dao::Relations Relations();
    dao::Properties Properties();

    void BeginTrans();
    void CommitTrans();
    void Rollback();
    // Discards pending work of an open transaction; later use of the database or of its
    // recordsets and definitions fails with "Object invalid or no longer set.".
    void Close();

    const std::shared_ptr<detail::Connection>& connection() const { return m_connection; }

private:
    std::shared_ptr<detail::Connection> m_connection;
};

} // namespace dao
