// The engine's catalog inside a database file: what SQLite's own schema cannot say about the
// engine's objects (Required, AllowZeroLength, AutoNumber, indexes by name, relations, user
// properties, stored queries), kept in the tables dao_fields, dao_indexes, dao_relations,
// dao_properties and dao_queries, and the triggers that enforce field settings and relations on
// every write, whoever makes it.
#pragma once

#include "platform/dao/detail/Schema.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dao::detail {

class Connection;

class Catalog {
public:
    explicit Catalog(Connection& connection) : m_connection(connection) {}

    // Creates the catalog tables when the file lacks them.
    void ensure();
    static bool isInternalName(std::string_view name);

    // Tables, by the name as stored; lookups ignore letter case.
    std::vector<std::string> tableNames();
    std::optional<std::string> tableName(std::string_view name);
    // Raises "Item not found in this collection." for a missing table.
    TableInfo table(std::string_view name);
    // The column names of any table of the file, the catalog's own too; nullopt for none.
    std::optional<std::vector<std::string>> columnNames(std::string_view table);

    void createTable(const TableInfo& table);
    // Refused for a table that takes part in a relation.
    void dropTable(const std::string& table);
    void addField(const std::string& table, const FieldInfo& field);
    void dropField(const std::string& table, const std::string& field);
    void renameField(const std::string& table, const std::string& field,
                     const std::string& newName);
    void setFieldRules(const std::string& table, const std::string& field, bool required,
                       bool allowZeroLength);
    // A new default of a stored field (Empty for none), for rows added from now on.
    void setFieldDefault(const std::string& table, const std::string& field,
                         const com::Variant& value);
    void createIndex(const std::string& table, const IndexInfo& index);
    void dropIndex(const std::string& table, const std::string& index);
    // The engine's own index of a field over the rows of a table that meet a condition (an
    // SQLite expression over its columns), made when the file lacks it; none of the table's
    // Indexes. False when the file has it already.
    bool keepConditionIndex(const std::string& table, const std::string& name,
                            const std::string& field, const std::string& condition);

    std::vector<RelationInfo> relations();
    void createRelation(const RelationInfo& relation);
    void dropRelation(const std::string& name);

    // Properties of the database (table and field empty), a table (field empty) or a field.
    std::vector<PropertyInfo> properties(const std::string& table, const std::string& field);
    void addProperty(const std::string& table, const std::string& field, const PropertyInfo& p);
    void setProperty(const std::string& table, const std::string& field, const PropertyInfo& p);
    void deleteProperty(const std::string& table, const std::string& field,
                        const std::string& name);

    std::vector<std::pair<std::string, std::string>> queries(); // name, SQL
    void putQuery(const std::string& name, const std::string& sql);
    void deleteQuery(const std::string& name);

private:
    TableInfo readTable(std::string_view name);
    bool hasCatalog();
    void writeFieldRow(const std::string& table, const FieldInfo& field);
    void rebuildChecks(const TableInfo& table);
    void dropChecks(const std::string& table);
    void dropConditionIndexes(const std::string& table);
    bool isUniqueKey(const TableInfo& table, const std::vector<std::string>& fields) const;

    Connection& m_connection;
};

} // namespace dao::detail
