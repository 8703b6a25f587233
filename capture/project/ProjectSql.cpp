#include "capture/project/ProjectSql.h"

#include "platform/dao/Dao.h"

namespace capture::project {

namespace {

std::shared_ptr<dao::QueryDef> prepared(dao::Database& db, const std::string& sql,
                                        QueryParameters parameters) {
    auto query = db.CreateQueryDef({}, sql);
    for (const auto& [name, value] : parameters)
        query->Parameters()(name)->SetValue(value);
    return query;
}

} // namespace

int32_t Execute(dao::Database& db, const std::string& sql, QueryParameters parameters) {
    auto query = prepared(db, sql, parameters);
    query->Execute(dao::dbFailOnError);
    return query->RecordsAffected();
}

std::shared_ptr<dao::Recordset> Open(dao::Database& db, const std::string& sql,
                                     QueryParameters parameters, int32_t type) {
    return prepared(db, sql, parameters)->OpenRecordset(type);
}

} // namespace capture::project
