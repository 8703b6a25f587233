/*
 * Checks when a recordset's column description is reused and when it must be made again. The
 * fixture builds a small Spectra table with one row; the tests change that table through the
 * engine or through a separate SQLite connection to the same file, then open the same SQL text
 * again and look at its fields. Later tests compare layouts and field objects by identity, to tell
 * what recordsets share from what belongs to one alone.
 */
#include "platform/dao/tests/DaoFixture.h"

#include <functional>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace dao::testing {
namespace {

// A statement opened again after the tables changed describes its columns as they are now,
// however they changed.
class KeptDescriptionTest : public DaoTest {
protected:
    KeptDescriptionTest() {
        createTable("Spectra", {autoKey("ID"), {"Name", dbText, 255}, {"Counts", dbLong}});
        addRow("Spectra", {{"Name", com::Variant("a")}, {"Counts", com::Variant(LONG(7))}});
    }

    // The change passes by the engine's objects, so it can be noticed only from the file. A failed
    // ASSERT leaves this helper, not the calling test.
    void runElsewhere(const char* sql) {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path("test.mdb").c_str(), &raw), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        sqlite3_close(raw);
    }

    std::shared_ptr<Recordset> open(int32_t options = 0) {
        return db()->OpenRecordset("SELECT * FROM Spectra", dbOpenDynaset, options);
    }
};

TEST_F(KeptDescriptionTest, FollowsEveryChangeOfTheTables) {
    struct Case {
        const char* change;
        std::function<void()> make;
        std::function<bool(Recordset&)> seen;
    };
    // The cases build on one another and must keep their order: the second clears what the first
    // set, and the fourth replaces the Energy field the third added.
    const std::vector<Case> cases = {
        {"a field required",
         [this] { db()->TableDefs()("Spectra")->Fields()("Counts")->SetRequired(true); },
         [](Recordset& rs) { return rs.Fields()("Counts")->Required(); }},
        {"a field's setting changed elsewhere",
         [this] {
             // Only a row of dao_fields changes here; the columns of Spectra stay as they were, so
             // watching the table's own schema would not be enough.
             runElsewhere("UPDATE dao_fields SET required = 0 WHERE table_name = 'Spectra' AND "
                          "field_name = 'Counts'");
         },
         [](Recordset& rs) { return !rs.Fields()("Counts")->Required(); }},
        {"a field added",
         [this] {
             auto table = db()->TableDefs()("Spectra");
             table->Fields().Append(table->CreateField("Energy", dbDouble));
         },
         [](Recordset& rs) { return rs.Fields()("Energy")->Type() == dbDouble; }},
        {"a field of another type in its place",
         [this] {
             // Afterwards the names and the number of columns are as before; only the type tells
             // the two layouts apart.
             auto table = db()->TableDefs()("Spectra");
             table->Fields().Delete("Energy");
             table->Fields().Append(table->CreateField("Energy", dbText, 50));
         },
         [](Recordset& rs) { return rs.Fields()("Energy")->Type() == dbText; }},
        {"a column added elsewhere",
         [this] { runElsewhere("ALTER TABLE Spectra ADD COLUMN Extra INTEGER"); },
         [](Recordset& rs) { return rs.Fields().Contains("Extra"); }},
    };
    for (const int32_t options : {0, static_cast<int32_t>(dbReadOnly)}) {
        for (const auto& c : cases) {
            open(options); // the description as it was
            c.make();
            EXPECT_TRUE(c.seen(*open(options))) << c.change << " " << options;
        }
        // Back to the first layout for the read-only round.
        db()->TableDefs()("Spectra")->Fields().Delete("Energy");
        // Required is already false again after the second case, so removing the two added columns
        // is enough.
        db()->TableDefs()("Spectra")->Fields().Delete("Extra");
    }
}

// The recordsets of one statement share its description; one that changes its columns (a
// read-only table, an expression typed by its values) changes them for itself alone.
TEST_F(KeptDescriptionTest, RecordsetsShareTheDescriptionAndChangeOnlyTheirOwn) {
    const auto updatable = [](Recordset& rs) {
        return (rs.Fields()("Name")->Attributes() & dbUpdatableField) != 0;
    };
    const auto readOnlyTable = db()->OpenRecordset("Spectra", dbOpenTable, dbReadOnly);
    EXPECT_FALSE(updatable(*readOnlyTable));
    const auto table = db()->OpenRecordset("Spectra", dbOpenTable);
    EXPECT_TRUE(updatable(*table));
    // Both earlier recordsets are still open, so this pair shows that neither left its attributes
    // in the shared description.
    EXPECT_FALSE(updatable(*db()->OpenRecordset("Spectra", dbOpenTable, dbReadOnly)));
    EXPECT_TRUE(updatable(*db()->OpenRecordset("Spectra", dbOpenTable)));

    // With the row's Counts of 7 the expression is typed Long. Once the rows are deleted there is
    // no value to type it by and a new opening gives text, while the open recordset keeps Long.
    const std::string twice = "SELECT Counts * 2 AS Twice FROM Spectra";
    const auto counted = db()->OpenRecordset(twice, dbOpenSnapshot);
    EXPECT_EQ(counted->Fields()("Twice")->Type(), dbLong);
    db()->Execute("DELETE FROM Spectra");
    EXPECT_EQ(db()->OpenRecordset(twice, dbOpenSnapshot)->Fields()("Twice")->Type(), dbText);
    EXPECT_EQ(counted->Fields()("Twice")->Type(), dbLong);

    // Both recordsets live until the statement ends, so equal layouts cannot come from a reused
    // address.
    EXPECT_EQ(open()->Layout(), open()->Layout());
    EXPECT_NE(open()->Layout(), db()->OpenRecordset("SELECT Name FROM Spectra")->Layout());
}

// A field is made when it is first asked for and is the same object at every request, by name
// or position; CurrentValue reads the value of a position as the field does.
TEST_F(KeptDescriptionTest, FieldsAreMadeOnceAndReadInPlace) {
    addRow("Spectra", {{"Name", com::Variant("b")}, {"Counts", com::Variant(LONG(9))}});
    const auto rs = open();
    const auto name = rs->Fields()("name");
    EXPECT_EQ(rs->Fields()("NAME"), name);
    EXPECT_EQ(rs->Fields()(1), name);
    const auto all = rs->Fields().Items();
    // ID, Name and Counts stand at 0, 1 and 2, which makes 3 the first position out of range
    // below.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1], name);
    for (const auto& field : all)
        EXPECT_EQ(rs->Fields()(field->Name()), field);
    EXPECT_EQ(daoError([&] { rs->Fields()("Missing"); }), errItemNotFound);

    for (const char* expected : {"a", "b"}) {
        EXPECT_EQ(rs->CurrentValue(1).toString(), expected);
        // Comparing addresses shows that both calls refer to one stored value, and that a field
        // fetched before MoveNext follows the cursor.
        EXPECT_EQ(&rs->CurrentValue(1), &name->CurrentValue());
        rs->MoveNext();
    }
    EXPECT_EQ(daoError([&] { rs->CurrentValue(1); }), errNoCurrentRecord);
    // The cursor is past the last row by now, yet a bad position is still reported as a missing
    // item.
    EXPECT_EQ(daoError([&] { rs->CurrentValue(3); }), errItemNotFound);
}

} // namespace
} // namespace dao::testing
