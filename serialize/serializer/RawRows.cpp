/*
 * Runs SQL with bound parameters and deletes raw spectra together with what hangs on them. The
 * other functions all reach the database through query, which binds the values. No transaction is
 * opened here, so a caller that needs several statements to succeed or fail together must open
 * one.
 */
#include "serialize/serializer/RawRows.h"

#include "platform/dao/Dao.h"

namespace serialize::rawrows {

std::shared_ptr<dao::QueryDef> query(dao::Database& db, const std::string& sql,
                                     std::initializer_list<Param> params) {
    // With an empty name DAO keeps the definition temporary and does not save it in the database.
    auto definition = db.CreateQueryDef({}, sql);
    for (const auto& p : params)
        definition->Parameters()(p.name)->SetValue(p.value);
    return definition;
}

void execute(dao::Database& db, const std::string& sql, std::initializer_list<Param> params) {
    // Without dbFailOnError, DAO would pass over rows it could not change without raising an
    // error.
    query(db, sql, params)->Execute(dao::dbFailOnError);
}

bool hasRows(dao::Database& db, const std::string& sql, std::initializer_list<Param> params) {
    return !query(db, sql, params)->OpenRecordset(dao::dbOpenSnapshot)->Eof();
}

void deleteRawSpectra(dao::Database& db, const std::string& parameters, const std::string& where,
                      std::initializer_list<Param> params) {
    const std::string spectra = "SELECT RawDataSets.ID FROM RawDataSets WHERE " + where;
    const std::string groups =
        "SELECT RawCompositionGroups.CompositionGroupID FROM RawCompositionGroups WHERE "
        "RawCompositionGroups.DatasetID IN (" +
        spectra + ")";
    // Peaks are found through their groups and groups through their spectra, so the deletion runs
    // from the bottom up; with the spectra gone first, these subqueries would select nothing.
    execute(db,
            parameters + "DELETE FROM RawPeakList WHERE RawPeakList.PeakGroupID IN (" + groups +
                ");",
            params);
    execute(db,
            parameters +
                "DELETE FROM RawCompositionGroups WHERE RawCompositionGroups.DatasetID IN (" +
                spectra + ");",
            params);
    execute(db, parameters + "DELETE FROM RawDataSets WHERE " + where + ";", params);
}

} // namespace serialize::rawrows
