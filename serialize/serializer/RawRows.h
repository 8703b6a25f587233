// Statements of the serializer on the raw tables, shared by the raw save and the experiment
// deletion: parameter queries run with their values bound, and the deletion of raw spectra with
// the composition groups and peaks that belong to them.
#pragma once

#include "platform/com/Variant.h"

#include <initializer_list>
#include <memory>
#include <string>

namespace dao {
class Database;
class QueryDef;
} // namespace dao

namespace serialize::rawrows {

struct Param {
    const char* name;
    com::Variant value;
};

// An unnamed query definition of sql with its parameters set.
std::shared_ptr<dao::QueryDef> query(dao::Database& db, const std::string& sql,
                                     std::initializer_list<Param> params);
void execute(dao::Database& db, const std::string& sql, std::initializer_list<Param> params);
bool hasRows(dao::Database& db, const std::string& sql, std::initializer_list<Param> params);

// Deletes the RawDataSets rows that the condition selects, with their composition groups and
// peaks. parameters is the PARAMETERS clause of what the condition uses.
void deleteRawSpectra(dao::Database& db, const std::string& parameters, const std::string& where,
                      std::initializer_list<Param> params);

} // namespace serialize::rawrows
