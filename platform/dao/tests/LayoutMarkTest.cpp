#include "platform/dao/tests/DaoFixture.h"

#include <functional>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace dao::testing {
namespace {

const std::string checked = "checked";

class LayoutMarkTest : public DaoTest {
protected:
    LayoutMarkTest() { createTable("Spectra", {autoKey("ID"), {"Name", dbText, 255}}); }

    // A statement run on the file through a connection of its own, past the engine.
    void runElsewhere(const char* sql) {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path("test.mdb").c_str(), &raw), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        sqlite3_close(raw);
    }
};

TEST_F(LayoutMarkTest, HoldsWhileTheLayoutStands) {
    EXPECT_FALSE(db()->HasLayoutMark(checked));
    db()->MarkLayout(checked);
    EXPECT_TRUE(db()->HasLayoutMark(checked));
    EXPECT_FALSE(db()->HasLayoutMark("another"));
    // Rows come and go under it.
    addRow("Spectra", {{"Name", com::Variant("a")}});
    db()->Execute("UPDATE Spectra SET Name = 'b'");
    db()->BeginTrans();
    db()->Execute("DELETE FROM Spectra");
    db()->CommitTrans();
    runElsewhere("INSERT INTO Spectra (Name) VALUES ('c')");
    EXPECT_TRUE(db()->HasLayoutMark(checked));
    // Another open of the file finds it, as long as the layout is the one marked; a file of
    // another layout has none of it.
    db()->Close();
    db() = engine().OpenDatabase(path("test.mdb"));
    EXPECT_TRUE(db()->HasLayoutMark(checked));
    auto other = engine().CreateDatabase(path("other.mdb"));
    EXPECT_FALSE(other->HasLayoutMark(checked));
    other->Close();
}

TEST_F(LayoutMarkTest, AnyChangeOfTheLayoutForgetsIt) {
    struct Case {
        const char* change;
        std::function<void()> make;
    };
    const std::vector<Case> cases = {
        {"a field added",
         [this] {
             auto table = db()->TableDefs()("Spectra");
             table->Fields().Append(table->CreateField("Flag", dbLong));
         }},
        {"a field deleted", [this] { db()->TableDefs()("Spectra")->Fields().Delete("Flag"); }},
        {"an index added",
         [this] {
             auto table = db()->TableDefs()("Spectra");
             auto index = table->CreateIndex("ByName");
             index->Fields().Append(index->CreateField("Name"));
             table->Indexes().Append(index);
         }},
        {"a table added",
         [this] {
             createTable("Other", {{"X", dbLong}});
         }},
        {"a table deleted", [this] { db()->TableDefs().Delete("Other"); }},
        {"a field added elsewhere",
         [this] { runElsewhere("ALTER TABLE Spectra ADD COLUMN Extra INTEGER"); }},
        {"a table made elsewhere", [this] { runElsewhere("CREATE TABLE Gone (X INTEGER)"); }},
        {"a table dropped elsewhere", [this] { runElsewhere("DROP TABLE Gone"); }},
        // The layout marked within the transaction is gone with it, and the one made after it
        // is another (though the file numbers it as it did the one rolled back).
        {"a field rolled back, another added",
         [this] {
             db()->BeginTrans();
             auto table = db()->TableDefs()("Spectra");
             table->Fields().Append(table->CreateField("Later", dbLong));
             db()->MarkLayout(checked);
             db()->Rollback();
             runElsewhere("ALTER TABLE Spectra ADD COLUMN Again INTEGER");
         }},
    };
    // A mark of each case's own: a layout that comes back keeps what was marked on it before.
    for (const auto& c : cases) {
        const std::string mark = checked + " before " + c.change;
        db()->MarkLayout(mark);
        c.make();
        EXPECT_FALSE(db()->HasLayoutMark(mark)) << c.change;
    }
    EXPECT_FALSE(db()->TableDefs()("Spectra")->Fields().Contains("Later"));
}

} // namespace
} // namespace dao::testing
