// The template database "VezoTemplate.mdb": an empty project database of the current layout,
// made from the schema definition. New project databases are copies of it.
#pragma once

#include <string>

namespace dao {
class Database;
class TableDef;
} // namespace dao

namespace serialize::schema {

struct FieldDefinition;
struct TableDefinition;

// Appends a field of the definition (not an AutoNumber key) with all its settings.
void AppendField(dao::TableDef& table, const FieldDefinition& field);
// Creates the table of the definition, with its fields, keys and indexes, in the database.
void CreateTable(dao::Database& db, const TableDefinition& definition);

class TemplateDatabase {
public:
    static constexpr const char* fileName = "VezoTemplate.mdb";

    // Builds the whole layout in an empty database, in one transaction.
    static void Build(dao::Database& db);
    // Writes the template file at path, replacing one that is there; the file appears complete
    // or not at all.
    static void Create(const std::string& path);
};

} // namespace serialize::schema
