// Statements of the project side run with their values as bound parameters only.
#pragma once

#include "capture/schema/CaptureQueries.h"

#include <memory>
#include <string>

namespace dao {
class Database;
class Recordset;
} // namespace dao

namespace capture::project {

using schema::QueryParameters;

// Runs an action statement (with a PARAMETERS clause naming the values); the rows it changed.
int32_t Execute(dao::Database& db, const std::string& sql, QueryParameters parameters = {});
// Opens the rows of a statement (a snapshot unless told otherwise).
std::shared_ptr<dao::Recordset> Open(dao::Database& db, const std::string& sql,
                                     QueryParameters parameters = {},
                                     int32_t type = 4 /* dbOpenSnapshot */);

} // namespace capture::project
