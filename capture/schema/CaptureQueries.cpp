#include "capture/schema/CaptureQueries.h"

#include "platform/com/CaseInsensitive.h"
#include "platform/dao/Dao.h"
#include "platform/vb/Conversions.h"

namespace capture::schema {

namespace {

const char* const byCategoryAndName = "PARAMETERS pparm Text ( 255 ), eparm Text ( 255 ); ";
const char* const headerOfName =
    "(tblExperiment.[project name] = [pparm]) AND (tblExperiment.[experiment name] = [eparm])";

std::string kindQuery(const char* flag) {
    return std::string("SELECT tblExperiment.* FROM tblExperiment WHERE tblExperiment.") + flag +
           " = True ORDER BY tblExperiment.ID;";
}

std::vector<CaptureQuery> makeQueries() {
    using H = QueryHome;
    const std::string recipeHeaders = std::string(byCategoryAndName) +
                                      "SELECT tblExperiment.* FROM tblExperiment WHERE " +
                                      headerOfName + " ORDER BY tblExperiment.ID;";
    const std::string deleteLines =
        std::string(byCategoryAndName) +
        "DELETE FROM tblExpList WHERE tblExpList.experimentlink IN (SELECT tblExperiment.ID FROM "
        "tblExperiment WHERE " +
        headerOfName + ");";
    const std::string deleteHeaders =
        std::string(byCategoryAndName) + "DELETE FROM tblExperiment WHERE " + headerOfName + ";";
    return {
        // Recipe libraries and working copies.
        {"qrytblExperiment", H::Recipes,
         "SELECT tblExperiment.* FROM tblExperiment ORDER BY tblExperiment.ID;"},
        {"qrytblExpList", H::Recipes,
         "SELECT tblExpList.* FROM tblExpList ORDER BY tblExpList.experimentlink, tblExpList.Sort, "
         "tblExpList.ID;"},
        {"qryExperimentbyName", H::Recipes, recipeHeaders},
        {"qryexperimentbyid", H::Recipes,
         "PARAMETERS eparm Long; SELECT tblExperiment.* FROM tblExperiment WHERE "
         "tblExperiment.ID = [eparm];"},
        {"qryExplistByExperiment", H::Recipes,
         "PARAMETERS eparm Long; SELECT tblExpList.* FROM tblExpList WHERE "
         "tblExpList.experimentlink = [eparm] ORDER BY tblExpList.Sort, tblExpList.ID;"},
        // The rows of the first recipe of the category and name (the one the header query
        // returns first).
        {"qryExplistByExperimentName", H::Recipes,
         std::string(byCategoryAndName) +
             "SELECT tblExpList.* FROM tblExpList WHERE tblExpList.experimentlink = (SELECT "
             "Min(tblExperiment.ID) FROM tblExperiment WHERE " +
             headerOfName + ") ORDER BY tblExpList.Sort, tblExpList.ID;"},
        {"qryDelExpListByExperiment", H::Recipes,
         "PARAMETERS eparm Long; DELETE FROM tblExpList WHERE tblExpList.experimentlink = "
         "[eparm];"},
        {"qryDelExperimentById", H::Recipes,
         "PARAMETERS eparm Long; DELETE FROM tblExperiment WHERE tblExperiment.ID = [eparm];"},
        // A recipe is deleted with its rows: the rows first, then the header, in one transaction
        // of the caller. Both names delete by category and name.
        {"qryDelExpListbyNameAndExp", H::Recipes, deleteLines},
        {"qryDelExperimentbyNameAndExp", H::Recipes, deleteHeaders},
        {"qryDelExpListbyName", H::Recipes, deleteLines},
        {"qryDelExperimentbyName", H::Recipes, deleteHeaders},
        {"qryrecipelist", H::Recipes,
         "SELECT tblExperiment.ID, tblExperiment.[project name], tblExperiment.[experiment name], "
         "tblExperiment.[experiment desc] FROM tblExperiment ORDER BY tblExperiment.[project "
         "name], tblExperiment.ID;"},
        {"qryprojects", H::Recipes,
         "SELECT tblExperiment.[project name], tblExperiment.[experiment name], tblExperiment.ID "
         "FROM tblExperiment ORDER BY tblExperiment.[project name], tblExperiment.[experiment "
         "name], tblExperiment.ID;"},

        // The working copies of the program database.
        {"qryGetLastExperiment", H::Program, kindQuery("IsRunning")},
        {"qryGetLastQuick", H::Program, kindQuery("isquick")},
        {"qryGetLastRun", H::Program, kindQuery("islast")},
        {"qryGetlastRunning", H::Program, kindQuery("islast")},
        {"qryGetLastExperimentNoRun", H::Program,
         "SELECT tblExperiment.* FROM tblExperiment WHERE tblExperiment.IsRunning = True AND "
         "tblExperiment.islast = False ORDER BY tblExperiment.ID;"},
        {"qryGetLastRunByName", H::Program,
         std::string(byCategoryAndName) +
             "SELECT tblExperiment.* FROM tblExperiment WHERE tblExperiment.islast = True AND " +
             headerOfName + " ORDER BY tblExperiment.ID;"},
        {"qryDelLastRunLines", H::Program,
         "DELETE FROM tblExpList WHERE tblExpList.experimentlink IN (SELECT tblExperiment.ID FROM "
         "tblExperiment WHERE tblExperiment.islast = True);"},
        {"qryDelLastRun", H::Program,
         "DELETE FROM tblExperiment WHERE tblExperiment.islast = True;"},
        {"qrydelLocalLines", H::Program, "DELETE FROM tblExpList;"},
        {"qrydelLocal", H::Program, "DELETE FROM tblExperiment;"},
        {"qryGetOrderInsert", H::Program,
         "PARAMETERS nparm Short; SELECT tblGridLayout.ID, tblGridLayout.fname, "
         "tblGridLayout.[Row], "
         "tblGridLayout.Col, tblGridLayout.BndField, tblGridLayout.Caption, tblGridLayout.CapRow, "
         "tblGridLayout.Capcol, tblGridLayout.CapBorder, tblGridLayout.CapColor, "
         "tblGridLayout.FieldColor, tblGridLayout.FieldBorder, tblGridLayout.FieldEnabled, "
         "tblGridLayout.FieldType, tblGridLayout.WR, tblGridLayout.RowCnt, tblGridLayout.DDList "
         "FROM tblGridLayout WHERE tblGridLayout.LayoutSet = [nparm] ORDER BY "
         "tblGridLayout.LayoutOrder, tblGridLayout.ID;"},

        // The most-recent list of project databases (tblMostRecent, with qryMostRecent and its
        // trim qryMostRecentClean, written with the program database), newest first, to add to.
        {"qrytblMostRecent", H::Program,
         "SELECT tblMostRecent.* FROM tblMostRecent ORDER BY tblMostRecent.nbrsort DESC;"},

        // Templates and depth-profile regions of a project database.
        {"qrytemplateSet", H::Project,
         "PARAMETERS tparm Text ( 255 ); SELECT tblTemplate.* FROM tblTemplate WHERE "
         "tblTemplate.TemplateType = [tparm] ORDER BY tblTemplate.ID;"},
        {"qrytemplatesetAll", H::Project,
         "SELECT tblTemplate.* FROM tblTemplate ORDER BY tblTemplate.ID;"},
        {"qryTemplateById", H::Project,
         "PARAMETERS tid Long; SELECT tblTemplate.* FROM tblTemplate WHERE tblTemplate.ID = "
         "[tid];"},
        {"qrytemplate", H::Project,
         "PARAMETERS tparm Text ( 255 ); SELECT tblTemplate.* FROM tblTemplate WHERE "
         "tblTemplate.templateName = [tparm] ORDER BY tblTemplate.ID;"},
        {"qryTemplateInUse", H::Project,
         "PARAMETERS fparm Text ( 255 ); SELECT Count(tblExpList.FuncName) AS CountOfFuncName "
         "FROM tblExpList WHERE tblExpList.FuncName = [fparm];"},
        {"qryDepthProfile", H::Project,
         "PARAMETERS pname Text ( 255 ); SELECT tblDepthProfile.* FROM tblDepthProfile WHERE "
         "tblDepthProfile.tableName = [pname] ORDER BY tblDepthProfile.ID;"},
        // A depth-profile template's regions go with it when it is renamed or deleted.
        {"qryRenameDepthProfile", H::Project,
         "PARAMETERS newname Text ( 255 ), oldname Text ( 255 ); UPDATE tblDepthProfile SET "
         "tblDepthProfile.tableName = [newname] WHERE tblDepthProfile.tableName = [oldname];"},
        {"qryDelDepthProfile", H::Project,
         "PARAMETERS pname Text ( 255 ); DELETE FROM tblDepthProfile WHERE "
         "tblDepthProfile.tableName = [pname];"},
        {"qryDepthProfileRegion", H::Project,
         "PARAMETERS rid Long; SELECT tblDepthProfile.* FROM tblDepthProfile WHERE "
         "tblDepthProfile.ID = [rid];"},
        {"qryDelDepthProfileRegion", H::Project,
         "PARAMETERS rid Long; DELETE FROM tblDepthProfile WHERE tblDepthProfile.ID = [rid];"},
        {"qrytbldepthprofile", H::Project,
         "SELECT tblDepthProfile.* FROM tblDepthProfile ORDER BY tblDepthProfile.ID;"},
        // The regions of a depth-profile template in list order, updatable: a run writes its
        // state into them.
        {"qryGetDepthPFList", H::Project,
         "PARAMETERS pparm Text ( 255 ); SELECT tblDepthProfile.* FROM tblDepthProfile WHERE "
         "tblDepthProfile.tableName = [pparm] ORDER BY tblDepthProfile.ID;"},
        // Saved recipe copies.
        {"qrySavedExperimentbyexperiment", H::Project,
         std::string(byCategoryAndName) +
             "SELECT tblSavedExperiment.* FROM tblSavedExperiment WHERE "
             "(tblSavedExperiment.[cproject name] = [pparm]) AND "
             "(tblSavedExperiment.[cexperiment name] = [eparm]) ORDER BY tblSavedExperiment.ID;"},
        {"qrySaveexperimentbyid", H::Project,
         "PARAMETERS eparm Long; SELECT tblSavedExperiment.* FROM tblSavedExperiment WHERE "
         "tblSavedExperiment.ID = [eparm];"},
        {"qrySavedExplistByExperiment", H::Project,
         "PARAMETERS eparm Long; SELECT tblSavedExpList.* FROM tblSavedExpList WHERE "
         "tblSavedExpList.experimentlink = [eparm] ORDER BY tblSavedExpList.Sort, "
         "tblSavedExpList.ID;"},
        {"qrytblSavedExperimentOnly", H::Project,
         "SELECT tblSavedExperiment.* FROM tblSavedExperiment ORDER BY tblSavedExperiment.ID;"},
        // The saved copies for the project tree: the rows of one project together and, within
        // it, those of one saved experiment.
        {"qrytblSavedExperiment", H::Project,
         "SELECT tblSavedExperiment.ID, tblSavedExperiment.[cproject name], "
         "tblSavedExperiment.[cexperiment name] FROM tblSavedExperiment ORDER BY "
         "tblSavedExperiment.[cproject name], tblSavedExperiment.[cexperiment name], "
         "tblSavedExperiment.ID;"},
        // A project's saved copy of an experiment: its lines first, then the header, in one
        // transaction of the caller.
        {"qryDelSavedExpListbyProject", H::Project,
         "PARAMETERS pparm Text ( 255 ), eparm Text ( 255 ); DELETE FROM tblSavedExpList WHERE "
         "tblSavedExpList.experimentlink IN (SELECT tblSavedExperiment.ID FROM "
         "tblSavedExperiment WHERE (tblSavedExperiment.[cproject name] = [pparm]) AND "
         "(tblSavedExperiment.[cexperiment name] = [eparm]));"},
        {"qryDelSavedExperimentbyProject", H::Project,
         "PARAMETERS pparm Text ( 255 ), eparm Text ( 255 ); DELETE FROM tblSavedExperiment "
         "WHERE (tblSavedExperiment.[cproject name] = [pparm]) AND "
         "(tblSavedExperiment.[cexperiment name] = [eparm]);"},
        {"qrytblsavedexplist", H::Project,
         "SELECT tblSavedExpList.* FROM tblSavedExpList ORDER BY tblSavedExpList.ID;"},
        // Position tables, one row per table name, and the rows of one table.
        {"qryPositionTable", H::Project,
         "PARAMETERS tname Text ( 255 ); SELECT tblPositionTabls.* FROM tblPositionTabls WHERE "
         "tblPositionTabls.tableName = [tname] ORDER BY tblPositionTabls.Sort, "
         "tblPositionTabls.ID;"},
        // The headers of the position tables ("PT M" templates) in the order they were made,
        // and the header of one template type and name.
        {"qryPositionHeaders", H::Project,
         "SELECT tblTemplate.* FROM tblTemplate WHERE tblTemplate.TemplateType = 'PT M' ORDER BY "
         "tblTemplate.ID;"},
        {"qrytbltemplate", H::Project,
         "PARAMETERS tparm Text ( 255 ), nparm Text ( 255 ); SELECT tblTemplate.* FROM "
         "tblTemplate WHERE tblTemplate.TemplateType = [tparm] AND tblTemplate.templateName = "
         "[nparm] ORDER BY tblTemplate.ID;"},
        {"qryPositionRowById", H::Project,
         "PARAMETERS pid Long; SELECT tblPositionTabls.* FROM tblPositionTabls WHERE "
         "tblPositionTabls.ID = [pid];"},
        // Every position row, for the snapshot the position table editor's Cancel restores.
        {"qryAllPositionRows", H::Project,
         "SELECT tblPositionTabls.* FROM tblPositionTabls ORDER BY tblPositionTabls.ID;"},
        // A position row or header brought back with its own key by that Cancel.
        {"qryRestorePositionRow", H::Project,
         "PARAMETERS pid Long, pposition Text ( 255 ), precipe Text ( 255 ), ptable Text ( 255 ), "
         "psort Long, px Double, py Double, pz Double, pr Double; INSERT INTO "
         "tblPositionTabls (ID, position, Recipe, tableName, Sort, X, Y, Z, R) VALUES ([pid], "
         "[pposition], [precipe], [ptable], [psort], [px], [py], [pz], [pr]);"},
        {"qryRestorePositionHeader", H::Project,
         "PARAMETERS pid Long, pname Text ( 255 ), pdefault Bit, pdate DateTime, pxms Text ( 255 "
         "), pyms Text ( 255 ), pzms Text ( 255 ), prms Text ( 255 ); INSERT INTO tblTemplate (ID, "
         "TemplateType, templateName, [default], CreateDate, Xms, Yms, Zms, Rms, o1, o2, o3, ov1, "
         "ov2, ov3) VALUES ([pid], 'PT M', [pname], [pdefault], [pdate], [pxms], [pyms], [pzms], "
         "[prms], 'Recipe', 'Positions', '', '', '', '');"},
        {"qryUniqueTables", H::Project,
         "SELECT tblPositionTabls.tableName, Min(tblPositionTabls.Recipe) AS [project name] FROM "
         "tblPositionTabls GROUP BY tblPositionTabls.tableName ORDER BY "
         "tblPositionTabls.tableName;"},
    };
}

const CaptureQuery& queryOf(std::string_view name) {
    for (const CaptureQuery& query : CaptureQueries())
        if (com::equalsNoCase(query.name, name))
            return query;
    throw dao::Error(3265);
}

std::vector<QueryDefinition> storedIn(std::initializer_list<QueryHome> homes) {
    std::vector<QueryDefinition> result;
    for (const CaptureQuery& query : CaptureQueries())
        for (const QueryHome home : homes)
            if (query.home == home)
                result.push_back({query.name, query.sql});
    return result;
}

std::shared_ptr<dao::QueryDef> prepared(dao::Database& db, std::string_view name,
                                        QueryParameters parameters) {
    auto query = db.CreateQueryDef({}, queryOf(name).sql);
    for (const auto& [parameter, value] : parameters)
        query->Parameters()(parameter)->SetValue(value);
    return query;
}

} // namespace

const std::vector<CaptureQuery>& CaptureQueries() {
    static const std::vector<CaptureQuery> queries = makeQueries();
    return queries;
}

const std::string& QuerySql(std::string_view name) {
    return queryOf(name).sql;
}

std::vector<QueryDefinition> ProgramDatabaseQueries() {
    return storedIn({QueryHome::Recipes, QueryHome::Program});
}

std::vector<QueryDefinition> QuickDatabaseQueries() {
    return storedIn({QueryHome::Recipes});
}

std::shared_ptr<dao::Recordset> OpenQuery(dao::Database& db, std::string_view name,
                                          QueryParameters parameters, int32_t type) {
    return prepared(db, name, parameters)->OpenRecordset(type);
}

int32_t RunQuery(dao::Database& db, std::string_view name, QueryParameters parameters) {
    auto query = prepared(db, name, parameters);
    query->Execute(dao::dbFailOnError);
    return query->RecordsAffected();
}

bool HasRows(const dao::Recordset& rs) {
    return rs.RecordCount() > 0;
}

std::shared_ptr<dao::Database> OpenForReading(const std::string& path) {
    return dao::DBEngine::instance().DefaultWorkspace()->OpenDatabase(path, false, true);
}

std::string TextOf(const VARIANT& value) {
    return value.vt == VT_NULL || value.vt == VT_EMPTY ? std::string() : vb::CStr(value);
}

} // namespace capture::schema
