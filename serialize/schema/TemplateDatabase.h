// The template database "VezoTemplate.mdb": an empty project database of the current layout,
// made from the schema definition. New project databases are copies of it.
#pragma once

#include <string>

namespace dao {
class Database;
}

namespace serialize::schema {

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
