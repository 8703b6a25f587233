#include "platform/dao/tests/DaoFixture.h"

#include <sqlite3.h>
#include <string>
#include <vector>

namespace dao::testing {
namespace {

const char* const untrimmed = "Len([Project Name])<>Len(Trim([Project Name]))";
const char* const trim = "UPDATE Spectra SET Spectra.[Project Name] = (Trim([Project Name])) "
                         "WHERE(Len([Project Name])<>Len(Trim([Project Name])));";

class ConditionIndexTest : public DaoTest {
protected:
    ConditionIndexTest() {
        createTable("Spectra", {autoKey("ID"), {"Project Name", dbText, 255}, {"Flag", dbLong}});
    }

    std::vector<std::string> projects() {
        std::vector<std::string> out;
        for (auto rs = db()->OpenRecordset("SELECT * FROM Spectra ORDER BY ID"); !rs->Eof();
             rs->MoveNext())
            out.push_back(rs->Fields()("Project Name")->Value().toString());
        return out;
    }

    // The plan SQLite takes for the statement's question whether a row meets its condition.
    std::string probePlan() {
        sqlite3* raw = nullptr;
        EXPECT_EQ(sqlite3_open(path("test.mdb").c_str(), &raw), SQLITE_OK);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(raw,
                           "EXPLAIN QUERY PLAN SELECT EXISTS (SELECT rowid FROM Spectra WHERE "
                           "(length(\"Project Name\") <> length(Trim(\"Project Name\"))))",
                           -1, &s, nullptr);
        std::string plan;
        while (sqlite3_step(s) == SQLITE_ROW)
            plan += reinterpret_cast<const char*>(sqlite3_column_text(s, 3)) + std::string(";");
        sqlite3_finalize(s);
        sqlite3_close(raw);
        return plan;
    }
};

TEST_F(ConditionIndexTest, IsMadeOnceAndAnswersTheStatementsOfItsCondition) {
    addRow("Spectra", {{"Project Name", com::Variant("P ")}});
    EXPECT_TRUE(db()->KeepConditionIndex("spectra", "Untrimmed", "Project Name", untrimmed));
    EXPECT_FALSE(db()->KeepConditionIndex("Spectra", "Untrimmed", "Project Name", untrimmed));
    EXPECT_NE(probePlan().find("dao_cond_Spectra_Untrimmed"), std::string::npos) << probePlan();
    // None of the table's indexes; the rows it holds follow every write.
    auto table = db()->TableDefs()("Spectra");
    EXPECT_FALSE(table->Indexes().Contains("Untrimmed"));
    db()->Execute(trim);
    EXPECT_EQ(db()->RecordsAffected(), 1);
    addRow("Spectra", {{"Project Name", com::Variant(" Q")}});
    addRow("Spectra", {{"Project Name", com::Variant("R")}});
    db()->Execute(trim);
    EXPECT_EQ(db()->RecordsAffected(), 1);
    db()->Execute(trim);
    EXPECT_EQ(db()->RecordsAffected(), 0);
    db()->Close();
    db() = engine().OpenDatabase(path("test.mdb"));
    EXPECT_EQ(projects(), (std::vector<std::string>{"P", "Q", "R"}));
}

TEST_F(ConditionIndexTest, DeletingAFieldOfTheTableDropsItToBeKeptAgain) {
    ASSERT_TRUE(db()->KeepConditionIndex("Spectra", "Untrimmed", "Project Name", untrimmed));
    db()->TableDefs()("Spectra")->Fields().Delete("Project Name");
    EXPECT_EQ(daoError([&] {
                  db()->KeepConditionIndex("Spectra", "Untrimmed", "Project Name", untrimmed);
              }),
              errInvalidOperation); // the condition names no field now
    auto table = db()->TableDefs()("Spectra");
    table->Fields().Append(table->CreateField("Project Name", dbText, 255));
    EXPECT_TRUE(db()->KeepConditionIndex("Spectra", "Untrimmed", "Project Name", untrimmed));
    table->Fields().Delete("Flag");
    EXPECT_TRUE(db()->KeepConditionIndex("Spectra", "Untrimmed", "Project Name", untrimmed));
}

TEST_F(ConditionIndexTest, RefusesAConditionItCannotKeepAndIsNotMadeReadOnly) {
    EXPECT_EQ(daoError([&] { db()->KeepConditionIndex("None", "U", "Project Name", untrimmed); }),
              errItemNotFound);
    EXPECT_EQ(
        daoError([&] { db()->KeepConditionIndex("Spectra", "U", "Project Name", "[Which] = 1"); }),
        errInvalidOperation);
    db()->Close();
    auto reader = engine().OpenDatabase(path("test.mdb"), false, true);
    EXPECT_FALSE(reader->KeepConditionIndex("Spectra", "U", "Project Name", untrimmed));
    reader->Close();
    EXPECT_EQ(probePlan().find("dao_cond"), std::string::npos);
}

} // namespace
} // namespace dao::testing
