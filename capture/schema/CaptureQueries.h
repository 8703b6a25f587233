// The capture program's statements over its tables, written once and kept here: the stored
// queries of the program database and of aquick.mdb are made from these texts, and the program
// runs these texts itself against the base tables of every database it opens, so that no stored
// query of a project database or a database picked for browsing or import is ever run. Values
// travel as bound parameters only. Names compare without regard to case; the spellings the
// recipe code uses for one query (qryGetlastRun, qrygetlastrun) are one name.
#pragma once

#include "platform/com/Variant.h"
#include "serialize/schema/ProjectSchema.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dao {
class Database;
class Recordset;
} // namespace dao

namespace capture::schema {

using serialize::schema::QueryDefinition;

// Where a query is stored as well as run.
enum class QueryHome {
    Recipes, // every recipe database: the program database, aquick.mdb, project databases
    Program, // the program database's working copies and grid layout
    Project, // a project database's templates, depth-profile regions and saved copies
};

struct CaptureQuery {
    const char* name;
    QueryHome home;
    std::string sql;
};

const std::vector<CaptureQuery>& CaptureQueries();

// The text of a query; dao::Error 3265 for a name that is none of them.
const std::string& QuerySql(std::string_view name);

// The stored queries of the program database (Recipes and Program) and of aquick.mdb (Recipes).
std::vector<QueryDefinition> ProgramDatabaseQueries();
std::vector<QueryDefinition> QuickDatabaseQueries();

using QueryParameters = std::initializer_list<std::pair<const char*, com::Variant>>;

// Opens the query's rows in db (a dynaset unless told otherwise), its parameters set by name.
std::shared_ptr<dao::Recordset> OpenQuery(dao::Database& db, std::string_view name,
                                          QueryParameters parameters = {},
                                          int32_t type = 2 /* dbOpenDynaset */);
// Runs an action query in db; the number of rows it changed.
int32_t RunQuery(dao::Database& db, std::string_view name, QueryParameters parameters = {});

// Whether a recordset holds a row: its record count right after opening is above 0.
bool HasRows(const dao::Recordset& rs);

// A database picked for browsing or import, opened read-only through the engine's default
// workspace.
std::shared_ptr<dao::Database> OpenForReading(const std::string& path);
// A field's value as text, Null and Empty as the empty text.
std::string TextOf(const VARIANT& value);

} // namespace capture::schema
