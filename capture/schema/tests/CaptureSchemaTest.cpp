#include "capture/schema/CaptureDatabases.h"
#include "capture/schema/CaptureLayout.h"
#include "capture/schema/CaptureQueries.h"
#include "platform/dao/Dao.h"
#include "platform/testsupport/TestSupport.h"
#include "serialize/schema/TemplateDatabase.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace capture::schema;

// A copy of a file the build wrote into the program folder.
std::shared_ptr<dao::Database> openCopy(const testsupport::TempDir& dir, const char* name) {
    fs::copy_file(testsupport::binDir() / name, dir / name);
    return dao::DBEngine::instance().OpenDatabase((dir / name).string());
}

// A project database of the serializer's layout, with the capture's tables added.
std::shared_ptr<dao::Database> captureProject(const testsupport::TempDir& dir) {
    auto db = openCopy(dir, serialize::schema::TemplateDatabase::fileName);
    AddCaptureTables(*db);
    return db;
}

TEST(CaptureSchema, TheProgramDatabaseHoldsTheRecipeTablesTheLayoutAndTheQueries) {
    testsupport::TempDir dir;
    auto db = openCopy(dir, "programdb.mdb");
    for (const auto& table : RecipeTables())
        EXPECT_TRUE(db->TableDefs().Contains(table.name)) << table.name;
    for (const auto& query : ProgramDatabaseQueries()) {
        ASSERT_TRUE(db->QueryDefs().Contains(query.name)) << query.name;
        EXPECT_EQ(db->QueryDefs()(query.name)->SQL(), query.sql);
    }
    auto layout = OpenQuery(*db, "qryGetOrderInsert", {{"nparm", com::Variant(SHORT(1))}});
    ASSERT_TRUE(HasRows(*layout));
    layout->MoveNext();
    EXPECT_EQ(layout->Fields()("BndField")->Value().toString(), "FuncType");
    EXPECT_EQ(layout->Fields()("RowCnt")->Value().toLong(), 2);
    EXPECT_EQ(layout->Fields()("DDList")->Value().toString(), FunctionTypeList());
    EXPECT_NE(FunctionTypeList().find("Neutralizer\t"), std::string::npos);
}

TEST(CaptureSchema, TheQuickDatabaseHoldsTheQuickRecipes) {
    testsupport::TempDir dir;
    auto db = openCopy(dir, QuickDatabaseName);
    for (const char* name : QuickRecipes) {
        auto header =
            OpenQuery(*db, "qryExperimentbyName",
                      {{"pparm", com::Variant(QuickCategory)}, {"eparm", com::Variant(name)}});
        ASSERT_TRUE(HasRows(*header)) << name;
        auto lines =
            OpenQuery(*db, "qryExplistByExperimentName",
                      {{"pparm", com::Variant(QuickCategory)}, {"eparm", com::Variant(name)}});
        ASSERT_TRUE(HasRows(*lines)) << name;
        EXPECT_EQ(lines->Fields()("FuncType")->Value().toString(), "Survey");
        EXPECT_EQ(lines->Fields()("o4")->Value().toString(), "Scans");
    }
    EXPECT_EQ(db->QueryDefs().Count(), static_cast<int32_t>(QuickDatabaseQueries().size()));
}

TEST(CaptureSchema, TheCaptureTablesAreAddedOnceWithTheSavedCopiesColumns) {
    testsupport::TempDir dir;
    auto db = openCopy(dir, serialize::schema::TemplateDatabase::fileName);
    ASSERT_FALSE(db->TableDefs()(SavedExpListTable)->Fields().Contains("FuncType"));
    db->Execute("INSERT INTO tblSavedExperiment ([CProject Name]) VALUES ('kept')");
    EXPECT_TRUE(AddCaptureTables(*db));
    for (const auto& table : ProjectTables()) {
        ASSERT_TRUE(db->TableDefs().Contains(table.name)) << table.name;
        auto fields = db->TableDefs()(table.name)->Fields();
        for (const auto& field : table.fields)
            EXPECT_TRUE(fields.Contains(field.name)) << table.name << "." << field.name;
    }
    EXPECT_EQ(db->TableDefs()(SavedExperimentTable)->RecordCount(), 1);
    EXPECT_FALSE(AddCaptureTables(*db)) << "a second run adds nothing";
}

// Every statement of the program translates and runs against the tables it is written for:
// the selects open, the actions run in a transaction that is rolled back.
TEST(CaptureSchema, EveryStatementRunsAgainstItsTables) {
    testsupport::TempDir dir;
    auto project = captureProject(dir);
    auto program = openCopy(dir, "programdb.mdb");
    for (const CaptureQuery& query : CaptureQueries()) {
        dao::Database& db = query.home == QueryHome::Program ? *program : *project;
        auto definition = db.CreateQueryDef({}, query.sql);
        auto parameters = definition->Parameters();
        for (int32_t i = 0; i < parameters.Count(); ++i)
            parameters(i)->SetValue(com::Variant(LONG(1)));
        try {
            if (query.sql.find("DELETE") != std::string::npos ||
                query.sql.find("UPDATE") != std::string::npos ||
                query.sql.find("INSERT") != std::string::npos) {
                dao::Transaction transaction(db);
                definition->Execute(dao::dbFailOnError);
            } else {
                definition->OpenRecordset(dao::dbOpenDynaset);
            }
        } catch (const std::exception& e) {
            ADD_FAILURE() << query.name << ": " << e.what();
        }
    }
    EXPECT_THROW(QuerySql("qryNoSuchThing"), dao::Error);
    EXPECT_EQ(&QuerySql("QRYGETLASTRUN"), &QuerySql("qryGetlastRun"));
}

} // namespace
