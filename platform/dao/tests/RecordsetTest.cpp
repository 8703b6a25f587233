/*
 * Drives recordsets against a real database file and checks key generation, cursor movement,
 * editing, value conversion and the range checks on stored values. A typical test adds rows with
 * addRow or SQL, works through AddNew or Edit, SetValue and Update, and reads the outcome back
 * through another recordset or a count, so that the stored state is checked and not just the
 * cursor's. Expected failures run inside daoError, whose result is compared with an error code.
 * Where a change has to come from outside the connection in use, the test opens the file a second
 * time, through the engine or through plain SQLite.
 */
#include "platform/com/Bstr.h"
#include "platform/dao/detail/Values.h"
#include "platform/dao/tests/DaoFixture.h"

#include <cmath>
#include <functional>
#include <limits>
#include <sqlite3.h>
#include <vector>

namespace dao::testing {
namespace {

// The table starts empty for each test, which the tests with literal key values rely on: the first
// key given is 1.
class RecordsetTest : public DaoTest {
protected:
    RecordsetTest() {
        createTable("Spectra", {autoKey("ID"),
                                {"name", dbText, 255},
                                {"DocID", dbLong},
                                {"obsolete", dbBoolean},
                                {"Lbe", dbDouble},
                                {"StartTime", dbDate},
                                {"Data", dbLongBinary}});
    }

    // Reads from the current row onward and leaves the recordset at its end, so a caller that
    // wants the whole set must pass one standing on its first row.
    std::vector<std::string> names(const std::shared_ptr<Recordset>& rs) {
        std::vector<std::string> out;
        for (; !rs->Eof(); rs->MoveNext())
            out.push_back(rs->Fields()("name")->Value().toString());
        return out;
    }
};

// AddNew itself settles the key, so it can be read while the row is still unsaved, and Update must
// store the row under that same key.
TEST_F(RecordsetTest, AutoNumberIsReadableAfterAddNewBeforeUpdate) {
    auto rs = db()->OpenRecordset("Spectra", dbOpenTable, dbAppendOnly);
    rs->AddNew();
    const LONG first = rs->Fields()("ID")->Value().toLong();
    rs->Fields()("name")->SetValue(com::Variant("C 1s"));
    rs->Update();
    rs->AddNew();
    const LONG second = rs->Fields()("ID")->Value().toLong();
    // No field was assigned to this row; Update stores it all the same.
    rs->Update();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    auto check = db()->OpenRecordset("SELECT ID FROM Spectra WHERE name = 'C 1s'");
    ASSERT_FALSE(check->Eof());
    EXPECT_EQ(check->Fields()("ID")->Value().toLong(), first);
}

// Deleting the row with the highest key separates a lasting counter from a rule of highest key
// plus one: the latter would give 2 again here.
TEST_F(RecordsetTest, AutoNumberIsNeverGivenTwice) {
    const int32_t a = addRow("Spectra", {{"name", com::Variant("a")}}, "ID");
    const int32_t b = addRow("Spectra", {{"name", com::Variant("b")}}, "ID");
    db()->Execute("DELETE FROM Spectra WHERE ID = " + std::to_string(b));
    // A key taken by AddNew and then abandoned is not given again either.
    auto rs = db()->OpenRecordset("Spectra", dbOpenTable, dbAppendOnly);
    rs->AddNew();
    const LONG abandoned = rs->Fields()("ID")->Value().toLong();
    rs->CancelUpdate();
    const int32_t c = addRow("Spectra", {{"name", com::Variant("c")}}, "ID");
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(abandoned, 3);
    EXPECT_EQ(c, 4);
    // An INSERT statement draws on the same counter as AddNew, so after 1, 2, the abandoned 3 and
    // 4 it takes 5.
    db()->Execute("INSERT INTO Spectra (name) VALUES ('d')");
    EXPECT_EQ(count("SELECT max(ID) FROM Spectra"), 5);
}

// Keys taken inside a transaction (one recordset adding rows of different fields, as a save
// does) are as those taken outside one: readable at AddNew, abandoned ones not given again, and
// the committed rows read back from the reopened file under the keys AddNew showed.
TEST_F(RecordsetTest, AutoNumbersTakenInATransactionStayAfterTheCommit) {
    // Takes key 1 before the transaction begins, so the keys taken inside start at 2.
    addRow("Spectra", {{"name", com::Variant("before")}}, "ID");
    db()->BeginTrans();
    auto rs = db()->OpenRecordset("Spectra", dbOpenTable, dbAppendOnly);
    struct Added {
        const char* name;
        bool kept;
        com::Variant lbe;
    };
    const std::vector<Added> rows = {{"O 1s", true, com::Variant(531.5)},
                                     {"abandoned", false, com::Variant(1.0)},
                                     {"C 1s", true, com::Variant::null()},
                                     {"N 1s", true, com::Variant(399.25)}};
    std::vector<LONG> keys;
    for (const auto& row : rows) {
        rs->AddNew();
        keys.push_back(rs->Fields()("ID")->Value().toLong());
        rs->Fields()("name")->SetValue(com::Variant(row.name));
        // A null here means that Lbe is left unassigned, not set to null, so rows added one after
        // another through this recordset differ in the fields they write.
        if (!row.lbe.isNull())
            rs->Fields()("Lbe")->SetValue(row.lbe);
        if (row.kept)
            rs->Update();
        else
            rs->CancelUpdate();
    }
    db()->CommitTrans();
    // The abandoned row used up 3, so "C 1s" gets 4 and "N 1s" gets 5.
    EXPECT_EQ(keys, (std::vector<LONG>{2, 3, 4, 5}));
    // Closing and opening again makes the rows come from the file, not from anything the old
    // connection held.
    db()->Close();
    db() = engine().OpenDatabase(path("test.mdb"));
    auto check = db()->OpenRecordset("SELECT ID, name, Lbe FROM Spectra WHERE ID > 1 ORDER BY ID",
                                     dbOpenSnapshot);
    // The check cursor moves on only for kept rows, so it stays in step with them: it meets keys
    // 2, 4 and 5 while i runs from 0 to 3.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].kept)
            continue;
        ASSERT_FALSE(check->Eof()) << rows[i].name;
        EXPECT_EQ(check->Fields()("ID")->Value().toLong(), keys[i]);
        EXPECT_EQ(check->Fields()("name")->Value().toString(), rows[i].name);
        if (rows[i].lbe.isNull())
            EXPECT_TRUE(check->Fields()("Lbe")->Value().isNull());
        else
            EXPECT_DOUBLE_EQ(check->Fields()("Lbe")->Value().toDouble(), rows[i].lbe.toDouble());
        check->MoveNext();
    }
    // Reaching the end here shows that the row abandoned under key 3 was not stored.
    EXPECT_TRUE(check->Eof());
    EXPECT_EQ(addRow("Spectra", {{"name", com::Variant("after")}}, "ID"), 6);
}

// A recordset that adds rows one after another gives each the key after the table's last one,
// whatever was done between two of its rows: nothing, rows added by another connection to the
// file or by a statement with a key of its own, a rolled-back transaction that had taken keys.
// The rows read back from the reopened file under the keys AddNew showed.
TEST_F(RecordsetTest, AutoNumbersFollowWhatWasDoneBetweenTheRowsOfOneRecordset) {
    struct Case {
        const char* between;
        std::function<void()> act;
        LONG expected; // the key of the next row
    };
    // The connection is closed again before the lambda returns, so its row is in the file and no
    // second handle is open when the recordset next calls AddNew.
    const auto other = [&](const std::string& sql) {
        sqlite3* handle = nullptr;
        ASSERT_EQ(sqlite3_open(path("test.mdb").c_str(), &handle), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(handle);
        sqlite3_close(handle);
    };
    auto rs = db()->OpenRecordset("Spectra", dbOpenTable, dbAppendOnly);
    // The expected keys count on the cases running in this order after a first row with key 1. The
    // recordset's own rows take 2 and 3, the other connection's row takes 4, so the next is 5;
    // explicit keys 9 and 20 then lead to 10 and 21.
    const std::vector<Case> cases = {
        {"nothing", [] {}, 2},
        {"nothing again", [] {}, 3},
        {"another connection's row", [&] { other("INSERT INTO Spectra (name) VALUES ('x')"); }, 5},
        {"a row with its own key",
         [&] { db()->Execute("INSERT INTO Spectra (ID, name) VALUES (9, 'y')"); }, 10},
        {"another connection's key of its own",
         [&] { other("INSERT INTO Spectra (ID, name) VALUES (20, 'z')"); }, 21},
        {"a rolled-back transaction",
         [&] {
             // The same recordset takes 22 and 23 inside the transaction. Rollback gives both
             // back, unlike CancelUpdate, so the next row must get 22 again and the recordset may
             // not go on from the 23 it saw last.
             db()->BeginTrans();
             rs->AddNew();
             EXPECT_EQ(rs->Fields()("ID")->Value().toLong(), 22);
             rs->Update();
             rs->AddNew();
             rs->Update();
             db()->Rollback();
         },
         22},
    };
    rs->AddNew();
    EXPECT_EQ(rs->Fields()("ID")->Value().toLong(), 1);
    rs->Fields()("name")->SetValue(com::Variant("first"));
    rs->Update();
    std::vector<std::pair<LONG, std::string>> added{{1, "first"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.between);
        c.act();
        rs->AddNew();
        const LONG key = rs->Fields()("ID")->Value().toLong();
        EXPECT_EQ(key, c.expected);
        rs->Fields()("name")->SetValue(com::Variant(c.between));
        rs->Update();
        // Keeps the key that AddNew showed, not the expected one, so the reading back below tests
        // the row under the key a caller would have seen.
        added.emplace_back(key, c.between);
    }
    rs->Close();
    db()->Close();
    db() = engine().OpenDatabase(path("test.mdb"));
    for (const auto& [key, name] : added) {
        auto check = db()->OpenRecordset(
            "SELECT name FROM Spectra WHERE ID = " + std::to_string(key), dbOpenSnapshot);
        ASSERT_FALSE(check->Eof()) << key;
        EXPECT_EQ(check->Fields()("name")->Value().toString(), name);
    }
    // The recordset added seven rows, the first one and one for each of the six cases. The other
    // three are x, y and z, written by the cases themselves; the two rolled-back rows must not
    // count.
    EXPECT_EQ(count("SELECT count(*) FROM Spectra"), LONG(added.size() + 3));
}

// The last key a Long field holds is given; the one after it is refused with "Numeric field
// overflow.", in a transaction as outside one, and refusing it takes nothing.
TEST_F(RecordsetTest, AutoNumbersEndAtTheLargestLong) {
    // Each round has a table of its own, because the first round uses up its table's keys.
    for (const bool inTransaction : {false, true}) {
        const std::string table = inTransaction ? "InTransaction" : "Outside";
        SCOPED_TRACE(table);
        createTable(table, {autoKey("ID"), {"name", dbText, 255}});
        // An explicit key moves the counter close to its end with a single row, so the next AddNew
        // gives 2147483646.
        db()->Execute("INSERT INTO " + table + " (ID, name) VALUES (2147483645, 'near the end')");
        if (inTransaction)
            db()->BeginTrans();
        auto rs = db()->OpenRecordset(table, dbOpenTable, dbAppendOnly);
        rs->AddNew();
        EXPECT_EQ(rs->Fields()("ID")->Value().toLong(), 2147483646);
        rs->CancelUpdate();
        rs->AddNew();
        EXPECT_EQ(rs->Fields()("ID")->Value().toLong(), 2147483647);
        rs->Fields()("name")->SetValue(com::Variant("last"));
        rs->Update();
        // Asked twice, because the first refusal must neither wrap the counter nor leave a
        // half-begun row that would change the second answer.
        EXPECT_EQ(daoError([&] { rs->AddNew(); }), errNumericOverflow);
        EXPECT_EQ(daoError([&] { rs->AddNew(); }), errNumericOverflow);
        if (inTransaction)
            db()->CommitTrans();
        EXPECT_EQ(count("SELECT max(ID) FROM " + table), 2147483647);
        // The two rows have the keys 2147483645 and 2147483647; the one between them was
        // cancelled.
        EXPECT_EQ(count("SELECT count(*) FROM " + table), 2);
    }
}

// The value 99 is free and fits a Long, so the refusal is due to the field and not to the value.
// It comes at SetValue, before anything reaches Update.
TEST_F(RecordsetTest, AutoNumberFieldCannotBeAssigned) {
    auto rs = db()->OpenRecordset("Spectra", dbOpenTable, dbAppendOnly);
    rs->AddNew();
    EXPECT_EQ(daoError([&] { rs->Fields()("ID")->SetValue(com::Variant(LONG(99))); }),
              errFieldNotUpdatable);
}

// Setting DocID to 7 takes the row out of the WHERE condition during the walk. The dynaset must
// hold on to the rows it found: if the condition were applied again after each Update, the
// remaining rows would move up and MoveNext could pass over one.
TEST_F(RecordsetTest, DynasetEditingRowsOutOfItsConditionStillVisitsEveryRow) {
    for (const char* name : {"a", "b", "c", "d"})
        addRow("Spectra", {{"name", com::Variant(name)}, {"DocID", com::Variant(LONG(0))}});
    auto rs = db()->OpenRecordset("SELECT * FROM Spectra WHERE DocID = 0 ORDER BY name");
    std::vector<std::string> visited;
    for (; !rs->Eof(); rs->MoveNext()) {
        visited.push_back(rs->Fields()("name")->Value().toString());
        rs->Edit();
        rs->Fields()("DocID")->SetValue(com::Variant(LONG(7)));
        rs->Update();
        // The edited row stays the current row, with its new value.
        EXPECT_EQ(rs->Fields()("DocID")->Value().toLong(), 7);
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(count("SELECT count(*) FROM Spectra WHERE DocID = 7"), 4);
}

// A dynaset fixes which rows it has but fetches their values on arrival. The UPDATE runs while the
// cursor stands on "a", so reading 5 on "b" shows that the value was not kept from the opening.
TEST_F(RecordsetTest, DynasetRowsAreReadAgainWhenVisited) {
    addRow("Spectra", {{"name", com::Variant("a")}, {"DocID", com::Variant(LONG(1))}});
    addRow("Spectra", {{"name", com::Variant("b")}, {"DocID", com::Variant(LONG(1))}});
    auto rs = db()->OpenRecordset("SELECT name, DocID FROM Spectra ORDER BY name");
    db()->Execute("UPDATE Spectra SET DocID = 5 WHERE name = 'b'");
    rs->MoveNext();
    EXPECT_EQ(rs->Fields()("DocID")->Value().toLong(), 5);
    db()->Execute("DELETE FROM Spectra WHERE name = 'a'");
    // The deleted row keeps its place in the dynaset, so the move itself succeeds and the error
    // comes only when a field is read.
    rs->MoveFirst(); // the row is gone: it reads as deleted
    EXPECT_EQ(daoError([&] { rs->Fields()("name")->Value(); }), errRecordDeleted);
}

// Eof, Bof and RecordCount answer on an empty recordset, while moving, reading and editing raise
// an error. Callers therefore have to ask for Eof before they call MoveFirst.
TEST_F(RecordsetTest, EmptyRecordsetIsAtBothEnds) {
    auto rs = db()->OpenRecordset("SELECT * FROM Spectra");
    EXPECT_TRUE(rs->Eof());
    EXPECT_TRUE(rs->Bof());
    EXPECT_EQ(rs->RecordCount(), 0);
    EXPECT_EQ(daoError([&] { rs->MoveFirst(); }), errNoCurrentRecord);
    EXPECT_EQ(daoError([&] { rs->MoveNext(); }), errNoCurrentRecord);
    EXPECT_EQ(daoError([&] { rs->Fields()("name")->Value(); }), errNoCurrentRecord);
    EXPECT_EQ(daoMessage([&] { rs->Edit(); }), "No current record.");
}

TEST_F(RecordsetTest, MovingAndCounting) {
    for (const char* name : {"a", "b", "c"})
        addRow("Spectra", {{"name", com::Variant(name)}});
    auto rs = db()->OpenRecordset("SELECT * FROM Spectra ORDER BY name");
    EXPECT_FALSE(rs->Bof());
    EXPECT_EQ(rs->RecordCount(), 1); // rows visited so far, as the engine counts a dynaset
    // Going to the last row visits the rest, so the count becomes complete at 3.
    rs->MoveLast();
    EXPECT_EQ(rs->RecordCount(), 3);
    EXPECT_EQ(rs->Fields()("name")->Value().toString(), "c");
    rs->MovePrevious();
    EXPECT_EQ(rs->Fields()("name")->Value().toString(), "b");
    rs->MoveFirst();
    // One step back from the first row reaches Bof without an error; a second step has no row to
    // leave and fails. The end behaves alike, as the last line of this test shows.
    rs->MovePrevious();
    EXPECT_TRUE(rs->Bof());
    EXPECT_EQ(daoError([&] { rs->MovePrevious(); }), errNoCurrentRecord);
    // A bare table name opens a table recordset when no type is given. Its count is complete at
    // once, 3 before any move, where the dynaset above began with 1.
    auto table = db()->OpenRecordset("Spectra");
    EXPECT_EQ(table->Type(), dbOpenTable);
    EXPECT_EQ(table->RecordCount(), 3);
    // Reading the names runs the table to its end, which the two checks after this need.
    EXPECT_EQ(names(table), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(table->Eof());
    EXPECT_EQ(daoError([&] { table->MoveNext(); }), errNoCurrentRecord);
}

// The row is written under "NAME" and the table opened as "SPECTRA", so letter case is ignored
// when writing and in SQL too, not only when a field is looked up. An unknown name and a position
// past the last field give the same error.
TEST_F(RecordsetTest, FieldNamesIgnoreLetterCaseAndMissingOnesAreNotFound) {
    addRow("Spectra", {{"NAME", com::Variant("x")}});
    auto rs = db()->OpenRecordset("select * from SPECTRA");
    EXPECT_EQ(rs->Fields()("Name")->Value().toString(), "x");
    EXPECT_EQ(rs->Fields()("nAmE")->Value().toString(), "x");
    EXPECT_EQ(daoError([&] { rs->Fields()("nosuch"); }), errItemNotFound);
    EXPECT_EQ(daoMessage([&] { rs->Fields()("nosuch"); }), "Item not found in this collection.");
    EXPECT_EQ(daoError([&] { rs->Fields()(99); }), errItemNotFound);
}

TEST_F(RecordsetTest, TextComparisonIgnoresLetterCase) {
    addRow("Spectra", {{"name", com::Variant("Fe 2p3/2")}});
    EXPECT_EQ(count("SELECT count(*) FROM Spectra WHERE name = 'FE 2P3/2'"), 1);
    auto query = db()->CreateQueryDef("", "SELECT * FROM Spectra WHERE name = [n]");
    // Two things ignore letter case here: the parameter written as [n] is found as "N", and its
    // lowercase value matches the stored "Fe 2p3/2".
    query->Parameters()("N")->SetValue(com::Variant("fe 2p3/2"));
    EXPECT_FALSE(query->OpenRecordset()->Eof());
}

// A yes/no field holds no null: a null given through the recordset and one given by an INSERT both
// read back as False. DocID, which none of the rows sets, reads as null for contrast.
TEST_F(RecordsetTest, NullAndYesNoFields) {
    addRow("Spectra", {{"name", com::Variant("a")}, {"obsolete", com::Variant::null()}});
    db()->Execute("INSERT INTO Spectra (name, obsolete) VALUES ('b', Null)");
    db()->Execute("INSERT INTO Spectra (name, obsolete) VALUES ('c', True)");
    auto rs = db()->OpenRecordset("SELECT * FROM Spectra ORDER BY name");
    struct Case {
        const char* name;
        bool obsolete;
    };
    for (const Case c : {Case{"a", false}, Case{"b", false}, Case{"c", true}}) {
        ASSERT_FALSE(rs->Eof());
        const com::Variant v = rs->Fields()("obsolete")->Value();
        EXPECT_EQ(v.vt, VT_BOOL) << c.name;
        EXPECT_EQ(v.boolVal, c.obsolete ? VARIANT_TRUE : VARIANT_FALSE) << c.name;
        EXPECT_TRUE(rs->Fields()("DocID")->Value().isNull()) << c.name;
        rs->MoveNext();
    }
    // True must compare equal to -1, the value of VARIANT_TRUE, and not to 1.
    EXPECT_EQ(count("SELECT count(*) FROM Spectra WHERE obsolete = -1"), 1);
}

// The values are given in other types than the fields have, a fraction for a Long and text for a
// Double, and must read back in the type of the field.
TEST_F(RecordsetTest, ValuesKeepTheirTypes) {
    const DATE start(37623.5434375);
    addRow("Spectra", {{"name", com::Variant("a")},
                       {"DocID", com::Variant(7.5)},
                       {"Lbe", com::Variant("280.5")},
                       {"StartTime", com::Variant(start)}});
    auto rs = db()->OpenRecordset("Spectra");
    EXPECT_EQ(rs->Fields()("DocID")->Value().vt, VT_I4);
    EXPECT_EQ(rs->Fields()("DocID")->Value().toLong(), 8); // halves to even
    EXPECT_EQ(rs->Fields()("Lbe")->Value().vt, VT_R8);
    EXPECT_DOUBLE_EQ(rs->Fields()("Lbe")->Value().toDouble(), 280.5);
    EXPECT_EQ(rs->Fields()("StartTime")->Value().vt, VT_DATE);
    // Compared exactly, not within a tolerance: the fraction is the time of day and must come back
    // without rounding.
    EXPECT_EQ(static_cast<double>(rs->Fields()("StartTime")->Value().toDate()), 37623.5434375);
    rs->Edit();
    // Text that is no number is a conversion error, while a number beyond the Long range, such as
    // 1e12, is an overflow. Callers can tell the two apart by the code.
    EXPECT_EQ(daoError([&] { rs->Fields()("DocID")->SetValue(com::Variant("no number")); }),
              errConversion);
    EXPECT_EQ(daoError([&] { rs->Fields()("DocID")->SetValue(com::Variant(1e12)); }),
              errNumericOverflow);
}

TEST_F(RecordsetTest, PackedArraysKeepTheirBytesExactly) {
    // Odd lengths, zero bytes and byte pairs that are no valid UTF-16 must all survive.
    const std::vector<std::vector<uint8_t>> cases = {
        {1, 0, 0, 0, 2, 0, 0, 0}, {0xFF, 0xD8, 0x00, 0xDC, 0x41}, {0, 0, 0}, {}};
    // The index serves as the name, and ordering by ID below returns the rows as they were added,
    // so row and case stay paired.
    for (std::size_t i = 0; i < cases.size(); ++i)
        addRow("Spectra", {{"name", com::Variant(std::to_string(i))},
                           {"Data", detail::bytesVariant(cases[i])}});
    auto rs = db()->OpenRecordset("SELECT name, Data FROM Spectra ORDER BY ID");
    for (const auto& expected : cases) {
        ASSERT_FALSE(rs->Eof());
        const com::Variant v = rs->Fields()("Data")->Value();
        ASSERT_EQ(v.vt, VT_BSTR);
        // The length is taken in bytes because a BSTR's length in characters would lose the odd
        // last byte of the five-byte and three-byte cases. The empty case must still arrive as a
        // string of length 0, not as null.
        EXPECT_EQ(SysStringByteLen(v.bstrVal), expected.size());
        EXPECT_EQ(detail::bstrBytes(v.bstrVal), expected);
        rs->MoveNext();
    }
    // The same bytes travel as a statement parameter.
    auto query = db()->CreateQueryDef("", "UPDATE Spectra SET Data = [packed] WHERE name = '0'");
    // Puts five bytes in place of the eight that row "0" had, so nothing of the longer value may
    // remain behind them.
    query->Parameters()("packed")->SetValue(detail::bytesVariant(cases[1]));
    query->Execute();
    auto again = db()->OpenRecordset("SELECT Data FROM Spectra WHERE name = '0'");
    EXPECT_EQ(detail::bstrBytes(again->Fields()("Data")->Value().bstrVal), cases[1]);
}

// A clone shares the rows but has a position of its own, and it starts without a current row even
// though the original stands on "b". It has to be placed, here by the original's bookmark, before
// it can be read.
TEST_F(RecordsetTest, CloneAndBookmarkGiveASecondCursorOnTheSameRow) {
    for (const char* name : {"a", "b", "c"})
        addRow("Spectra", {{"name", com::Variant(name)}});
    auto rs = db()->OpenRecordset("SELECT * FROM Spectra ORDER BY name");
    rs->MoveNext();
    auto clone = rs->Clone();
    EXPECT_EQ(daoError([&] { clone->Fields()("name")->Value(); }), errNoCurrentRecord);
    clone->SetBookmark(rs->Bookmark());
    EXPECT_EQ(clone->Fields()("name")->Value().toString(), "b");
    clone->MoveNext();
    EXPECT_EQ(clone->Fields()("name")->Value().toString(), "c");
    // Moving the clone to "c" must leave the original where it was.
    EXPECT_EQ(rs->Fields()("name")->Value().toString(), "b");
    // A change through the clone is seen through the original.
    clone->Edit();
    clone->Fields()("name")->SetValue(com::Variant("C"));
    clone->Update();
    rs->MoveNext();
    EXPECT_EQ(rs->Fields()("name")->Value().toString(), "C");
    auto other = db()->OpenRecordset("SELECT * FROM Spectra");
    // The bookmark is refused although this recordset reads the same table: bookmarks pass between
    // a recordset and its clone, not between separate openings.
    EXPECT_EQ(daoError([&] { other->SetBookmark(rs->Bookmark()); }), errInvalidBookmark);
}

// Update after AddNew does not move the cursor to the new row. LastModified gives that row's
// bookmark, and setting it is how a caller gets there.
TEST_F(RecordsetTest, AddedRowJoinsADynasetAndDeleteRemovesIt) {
    addRow("Spectra", {{"name", com::Variant("a")}});
    auto rs = db()->OpenRecordset("SELECT * FROM Spectra WHERE name <> 'zzz'");
    rs->AddNew();
    rs->Fields()("name")->SetValue(com::Variant("b"));
    rs->Update();
    EXPECT_EQ(rs->Fields()("name")->Value().toString(), "a"); // the current row stays
    rs->SetBookmark(rs->LastModified());
    EXPECT_EQ(rs->Fields()("name")->Value().toString(), "b");
    rs->Delete();
    // After Delete the cursor still stands on the deleted row, so reading fails until the caller
    // moves away.
    EXPECT_EQ(daoError([&] { rs->Fields()("name")->Value(); }), errRecordDeleted);
    EXPECT_EQ(count("SELECT count(*) FROM Spectra"), 1);
}

// Assigning a field and calling Update both need an edit in progress, and they fail with the same
// error when there is none.
TEST_F(RecordsetTest, EditsNeedAddNewOrEdit) {
    addRow("Spectra", {{"name", com::Variant("a")}});
    auto rs = db()->OpenRecordset("SELECT * FROM Spectra");
    EXPECT_EQ(daoError([&] { rs->Fields()("name")->SetValue(com::Variant("b")); }),
              errUpdateWithoutEdit);
    EXPECT_EQ(daoError([&] { rs->Update(); }), errUpdateWithoutEdit);
    rs->Edit();
    rs->Fields()("name")->SetValue(com::Variant("b"));
    rs->MoveFirst(); // moving discards the edit
    EXPECT_EQ(rs->Fields()("name")->Value().toString(), "a");
}

TEST_F(RecordsetTest, ReadOnlyRecordsetsRefuseChanges) {
    createTable("Docs", {autoKey("DocID"), {"DocName", dbText, 50}});
    addRow("Docs", {{"DocName", com::Variant("d")}});
    addRow("Spectra", {{"name", com::Variant("a")}, {"DocID", com::Variant(LONG(1))}});
    auto join = db()->OpenRecordset("SELECT Docs.*, Spectra.* FROM Docs INNER JOIN Spectra ON "
                                    "Docs.DocID = Spectra.DocID",
                                    dbOpenDynaset, dbDenyWrite);
    // Updatable already answers false here, so a caller can ask first instead of meeting the error
    // from Edit.
    EXPECT_FALSE(join->Updatable());
    EXPECT_EQ(daoError([&] { join->Edit(); }), errReadOnly);
    // Jet names a field that both tables have after its table.
    EXPECT_EQ(join->Fields()("Docs.DocID")->Value().toLong(), 1);
    EXPECT_EQ(join->Fields()("Spectra.DocID")->Value().toLong(), 1);
    // The bare name is not settled in favour of either table; it is simply not found. DocName
    // exists in one table only and keeps its plain name.
    EXPECT_EQ(daoError([&] { join->Fields()("DocID"); }), errItemNotFound);
    EXPECT_EQ(join->Fields()("DocName")->Value().toString(), "d");
    // Aliases name the shared fields for the readers.
    auto aliased =
        db()->OpenRecordset("SELECT Docs.*, Spectra.*, Docs.DocID AS DocumentId FROM Docs "
                            "INNER JOIN Spectra ON Docs.DocID = Spectra.DocID WHERE "
                            "Docs.DocID = 1",
                            dbOpenDynaset, dbDenyWrite);
    // The alias adds a further column beside the two qualified ones, which gives the shared key a
    // name without a table in it.
    EXPECT_EQ(aliased->Fields()("DocumentId")->Value().toLong(), 1);
    EXPECT_EQ(aliased->Fields()("name")->Value().toString(), "a");
    // A snapshot refuses a new row even over a single table, where a dynaset would take it.
    auto snapshot = db()->OpenRecordset("SELECT * FROM Spectra", dbOpenSnapshot);
    EXPECT_EQ(daoError([&] { snapshot->AddNew(); }), errReadOnly);
}

// A table opened by name as a dynaset is the table's rows, changeable as a table's.
TEST_F(RecordsetTest, ATableOpenedByNameAsADynasetCanBeChanged) {
    // Giving the type replaces the table recordset that a bare name would otherwise open.
    auto rs = db()->OpenRecordset("spectra", dbOpenDynaset);
    EXPECT_TRUE(rs->Updatable());
    rs->AddNew();
    rs->Fields()("name")->SetValue(com::Variant("N 1s"));
    rs->Update();
    EXPECT_FALSE(db()->OpenRecordset("SELECT ID FROM Spectra WHERE name = 'N 1s'")->Eof());
}

// Spectra.* already brings ID and the list names it again. Both columns stand for one key, so
// AddNew may take only one number: had it taken one per column, the row added at the end would not
// get key + 1.
TEST_F(RecordsetTest, AKeyNamedTwiceInTheSelectListIsOneKey) {
    auto rs = db()->OpenRecordset("SELECT Spectra.*, ID FROM Spectra", dbOpenDynaset);
    rs->AddNew();
    const LONG key = rs->Fields()("ID")->Value().toLong();
    rs->Fields()("name")->SetValue(com::Variant("O 1s"));
    rs->Update();
    auto check = db()->OpenRecordset("SELECT ID FROM Spectra WHERE name = 'O 1s'");
    ASSERT_FALSE(check->Eof());
    EXPECT_EQ(check->Fields()("ID")->Value().toLong(), key);
    EXPECT_EQ(addRow("Spectra", {{"name", com::Variant("next")}}, "ID"), key + 1);
}

// Statements and table descriptions are kept between uses; a change of the table, by this
// connection or by another one, shows at the next use all the same.
TEST_F(RecordsetTest, ChangesOfATableShowInStatementsAndFieldsUsedBefore) {
    addRow("Spectra", {{"name", com::Variant("a")}}, "ID");
    // One string serves both openings, so the second uses exactly the text that was opened before
    // the change.
    const std::string everything = "SELECT Spectra.* FROM Spectra";
    EXPECT_FALSE(db()->OpenRecordset(everything)->Fields().Contains("Cycle"));
    auto spectra = db()->TableDefs()("Spectra");
    spectra->Fields().Append(spectra->CreateField("Cycle", dbLong));
    EXPECT_TRUE(db()->OpenRecordset(everything)->Fields().Contains("Cycle"));

    EXPECT_FALSE(db()->TableDefs()("Spectra")->Fields()("name")->Required());
    // A second connection to the same file makes the change, and the first must notice it without
    // being told.
    auto other = engine().OpenDatabase(path("test.mdb"));
    other->TableDefs()("Spectra")->Fields()("name")->SetRequired(true);
    EXPECT_TRUE(db()->TableDefs()("Spectra")->Fields()("name")->Required());
    // The row leaves name unset, so the error shows that writing follows the new requirement as
    // well as the field's description does.
    EXPECT_EQ(daoError([&] {
                  addRow("Spectra", {{"DocID", com::Variant(LONG(1))}}, "ID");
              }),
              errRequired);

    // The new field is visible inside the transaction that adds it. What was learned of the table
    // in between must be dropped at Rollback, or Region would still seem to be there.
    db()->BeginTrans();
    auto again = db()->TableDefs()("Spectra");
    again->Fields().Append(again->CreateField("Region", dbText, 50));
    EXPECT_TRUE(db()->TableDefs()("Spectra")->Fields().Contains("Region"));
    db()->Rollback();
    EXPECT_FALSE(db()->TableDefs()("Spectra")->Fields().Contains("Region"));
}

// A statement's names are resolved again once the schema changed: a parameter before the table
// had a field of that name, the field after.
TEST_F(RecordsetTest, ANameBecomesAFieldOnceTheTableHasOne) {
    addRow("Spectra", {{"name", com::Variant("a")}}, "ID");
    // With no field called Region, the name counts as a parameter without a value, hence the
    // error. After the field is added the same text opens, and it is empty because no row has 'x'
    // there.
    const std::string sql = "SELECT Spectra.name FROM Spectra WHERE Region = 'x'";
    EXPECT_EQ(daoError([&] { db()->OpenRecordset(sql); }), errTooFewParameters);
    auto spectra = db()->TableDefs()("Spectra");
    spectra->Fields().Append(spectra->CreateField("Region", dbText, 50));
    EXPECT_TRUE(db()->OpenRecordset(sql)->Eof());
}

// Closing the database also ends the recordsets opened from it: the second one was not closed
// itself and still fails. On a closed recordset even Eof raises an error instead of answering.
TEST_F(RecordsetTest, ClosedRecordsetAndDatabaseAreNoLongerSet) {
    auto rs = db()->OpenRecordset("SELECT * FROM Spectra");
    rs->Close();
    EXPECT_EQ(daoError([&] { rs->Eof(); }), errObjectInvalid);
    auto other = db()->OpenRecordset("Spectra");
    db()->Close();
    EXPECT_EQ(daoError([&] { other->MoveFirst(); }), errObjectInvalid);
    EXPECT_EQ(daoError([&] { db()->OpenRecordset("Spectra"); }), errObjectInvalid);
}

// A table of every numeric and date field type, with one row of values that fit.
class FieldRangeTest : public DaoTest {
protected:
    FieldRangeTest() {
        createTable("Numbers", {autoKey("ID"),
                                {"B", dbByte},
                                {"I", dbInteger},
                                {"L", dbLong},
                                {"S", dbSingle},
                                {"C", dbCurrency},
                                {"D", dbDate},
                                {"X", dbDouble}});
        // The values differ from field to field, so a write that lands in the wrong one shows.
        // Later checks compare with these numbers, and the row's ID of 1 is used as a query
        // parameter.
        addRow("Numbers", {{"B", com::Variant(LONG(1))},
                           {"I", com::Variant(LONG(2))},
                           {"L", com::Variant(LONG(3))},
                           {"S", com::Variant(4.0)},
                           {"C", com::Variant(5.0)},
                           {"D", com::Variant(DATE(6.0))},
                           {"X", com::Variant(7.0)}});
    }

    // Writes a value as another program could, past the engine's checks (one that dropped the
    // file's triggers, or wrote it before they were made).
    void writeRaw(const std::string& field, const std::string& literal) {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path("test.mdb").c_str(), &raw), SQLITE_OK);
        // The update trigger would refuse the value, so it goes first. It stays dropped for the
        // rest of the test, and IF EXISTS lets later calls pass. The UPDATE has no WHERE because
        // the table has a single row.
        const std::string sql = "DROP TRIGGER IF EXISTS dao_check_Numbers_update; UPDATE Numbers "
                                "SET " +
                                field + " = " + literal;
        char* message = nullptr;
        EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
            << (message ? message : "");
        // SQLite allocates the message only on an error; freeing a null pointer does nothing.
        sqlite3_free(message);
        sqlite3_close(raw);
    }
};

TEST_F(FieldRangeTest, AValueOutOfTheFieldsRangeOverflowsAndChangesNothing) {
    struct Case {
        const char* field;
        com::Variant value;
    };
    // Several values lie just past an edge: 256 and -1 for a Byte, and the days right after the
    // last date and right before the first. Text is turned into a number first, so "3000000000"
    // overflows a Long and is no conversion error. Infinity and NaN count as overflow even for a
    // Double.
    const Case cases[] = {
        {"B", com::Variant(256.0)},
        {"B", com::Variant(LONG(-1))},
        {"I", com::Variant(LONG(40000))},
        {"L", com::Variant(1e20)},
        {"L", com::Variant("3000000000")},
        {"S", com::Variant(1e300)},
        {"C", com::Variant(1e300)},
        {"C", com::Variant(-1e16)},
        {"D", com::Variant(DATE(1e300))},
        {"D", com::Variant(DATE(2958466.0))}, // 1 January 10000
        {"D", com::Variant(-657435.0)},       // before 1 January 100
        {"X", com::Variant(std::numeric_limits<double>::quiet_NaN())},
        {"X", com::Variant(-std::numeric_limits<double>::infinity())},
        {"S", com::Variant(std::numeric_limits<float>::infinity())},
    };
    for (const auto& c : cases) {
        auto rs = db()->OpenRecordset("Numbers");
        const std::string before = rs->Fields()(c.field)->Value().toString();
        rs->Edit();
        EXPECT_EQ(daoError([&] { rs->Fields()(c.field)->SetValue(c.value); }), errNumericOverflow)
            << c.field << " " << c.value.toString();
        // The refused assignment leaves the edit open, and Update must then succeed and store the
        // row with its old value.
        rs->Update();
        rs->AddNew();
        EXPECT_EQ(daoError([&] { rs->Fields()(c.field)->SetValue(c.value); }), errNumericOverflow)
            << c.field << " " << c.value.toString();
        // In a new row the refused field stays null instead of taking a clipped value.
        EXPECT_TRUE(rs->Fields()(c.field)->Value().isNull()) << c.field;
        rs->CancelUpdate();
        auto check = db()->OpenRecordset("Numbers");
        EXPECT_EQ(check->Fields()(c.field)->Value().toString(), before) << c.field;
        EXPECT_EQ(check->RecordCount(), 1);
    }
}

TEST_F(FieldRangeTest, TheEdgesOfEachRangeAreKept) {
    struct Case {
        const char* field;
        com::Variant value;
        const char* read;
    };
    const Case cases[] = {
        {"B", com::Variant(255.0), "255"},
        {"I", com::Variant(LONG(-32768)), "-32768"},
        {"L", com::Variant(2147483647.0), "2147483647"},
        {"S", com::Variant(-3.4e38), "-3.4E+38"},
        {"C", com::Variant(922337203685477.0), "922337203685477"},
        {"D", com::Variant(DATE(2958465.5)), "12/31/9999 12:00:00 PM"},
        {"D", com::Variant(DATE(-657434.0)), "1/1/0100"},
        {"X", com::Variant(1e300), "1E+300"},
    };
    for (const auto& c : cases) {
        auto rs = db()->OpenRecordset("Numbers");
        rs->Edit();
        rs->Fields()(c.field)->SetValue(c.value);
        rs->Update();
        // Read through a newly opened recordset, so the text comes from the stored value and not
        // from the edit.
        EXPECT_EQ(db()->OpenRecordset("Numbers")->Fields()(c.field)->Value().toString(), c.read)
            << c.field;
    }
}

// Statements and query definitions store no value that the recordset would refuse: the file's
// triggers check every write, with the recordset's errors, and leave the row as it was.
TEST_F(FieldRangeTest, StatementsAndQueriesStoreNoValueOutOfTheFieldsRange) {
    struct Case {
        const char* field;
        const char* literal;
        int32_t error;
    };
    // Whole-number fields round before the range is checked: -0.6 becomes -1, 255.5 becomes 256
    // and 32767.5 becomes 32768, each just outside. 4294967296 is 2 to the 32nd and would turn
    // into 0 if it were cut to 32 bits. Empty text is an error, not a zero. A well-formed date
    // outside the range overflows, while month 13 or hour 24 is a conversion error.
    const Case refused[] = {
        {"B", "256", errNumericOverflow},
        {"B", "-0.6", errNumericOverflow},
        {"B", "255.5", errNumericOverflow},
        {"I", "-40000", errNumericOverflow},
        {"I", "32767.5", errNumericOverflow},
        {"L", "1e20", errNumericOverflow},
        {"L", "4294967296", errNumericOverflow},
        {"L", "-2147483649", errNumericOverflow},
        {"L", "'abc'", errConversion},
        {"L", "''", errConversion},
        {"S", "1e300", errNumericOverflow},
        {"S", "'x'", errConversion},
        {"C", "1e300", errNumericOverflow},
        {"C", "922337203685478", errNumericOverflow},
        {"X", "9e999", errNumericOverflow},
        {"X", "'1.5.'", errConversion},
        {"D", "1e300", errNumericOverflow},
        {"D", "2958466", errNumericOverflow},
        {"D", "-657435", errNumericOverflow},
        {"D", "'12345-01-01 00:00:00'", errNumericOverflow},
        {"D", "#1/1/10000#", errNumericOverflow},
        {"D", "'0099-12-31'", errNumericOverflow},
        {"D", "'yesterday'", errConversion},
        {"D", "'2020-13-01'", errConversion},
        {"D", "'2020-01-01 24:00:00'", errConversion},
    };
    // The count of 1 shows that no refused INSERT left a row behind, and the four fields show that
    // no refused UPDATE got through.
    const auto unchanged = [&] {
        auto rs = db()->OpenRecordset("Numbers");
        EXPECT_EQ(rs->RecordCount(), 1);
        EXPECT_EQ(rs->Fields()("B")->Value().toLong(), 1);
        EXPECT_EQ(rs->Fields()("L")->Value().toLong(), 3);
        EXPECT_EQ(rs->Fields()("D")->Value().toDouble(), 6.0);
        EXPECT_EQ(rs->Fields()("X")->Value().toDouble(), 7.0);
    };
    for (const auto& c : refused) {
        const std::string field = c.field;
        const std::string literal = c.literal;
        // Each literal goes in by three ways, an UPDATE, an INSERT and a named query, and all
        // three must give the same error.
        EXPECT_EQ(daoError([&] { db()->Execute("UPDATE Numbers SET " + field + " = " + literal); }),
                  c.error)
            << field << " = " << literal;
        EXPECT_EQ(daoError([&] {
                      db()->Execute("INSERT INTO Numbers (" + field + ") VALUES (" + literal + ")");
                  }),
                  c.error)
            << field << " = " << literal;
        auto stored = db()->CreateQueryDef("Set" + field, "UPDATE Numbers SET " + field + " = " +
                                                              literal + " WHERE ID = [which]");
        // The parameter has to match the row's ID of 1. With no matching row nothing would be
        // written, and no error would arise.
        stored->Parameters()("which")->SetValue(com::Variant(LONG(1)));
        EXPECT_EQ(daoError([&] { stored->Execute(); }), c.error) << field << " = " << literal;
        // The name depends on the field alone, so the next case for the same field needs it free
        // again.
        db()->QueryDefs().Delete("Set" + field);
        unchanged();
    }
    // Parameters without a declared type carry their value's own.
    auto query = db()->CreateQueryDef("", "INSERT INTO Numbers (B, I, L, D) VALUES ([b], [i], [l], "
                                          "[d])");
    const std::pair<const char*, com::Variant> parameters[] = {
        {"b", com::Variant(LONG(300))},
        {"i", com::Variant(LONG(-40000))},
        {"l", com::Variant(3e9)},
        {"d", com::Variant("10000-01-01 00:00:00")}};
    for (const auto& [name, value] : parameters) {
        // Clears what the previous round set, so that only the parameter under test can cause the
        // overflow.
        for (const char* other : {"b", "i", "l", "d"})
            query->Parameters()(other)->SetValue(com::Variant::null());
        query->Parameters()(name)->SetValue(value);
        EXPECT_EQ(daoError([&] { query->Execute(); }), errNumericOverflow) << name;
    }
    unchanged();

    // What fits is stored, as the recordset would read it back.
    db()->Execute("UPDATE Numbers SET B = 255.4, I = -32768.5, L = '12', S = 3.4e38, C = "
                  "922337203685477, X = 1e308, D = #12/31/9999 23:59:59#");
    // 255.4 rounds down to 255 and fits. -32768.5 lies halfway and goes to the even -32768, which
    // fits too, while 32767.5 above went to 32768 and did not.
    auto rs = db()->OpenRecordset("Numbers");
    EXPECT_EQ(rs->Fields()("B")->Value().toLong(), 255);
    EXPECT_EQ(rs->Fields()("I")->Value().toLong(), -32768);
    EXPECT_EQ(rs->Fields()("L")->Value().toLong(), 12);
    EXPECT_EQ(rs->Fields()("D")->Value().toString(), "12/31/9999 11:59:59 PM");
    // Four accepted ways to write a date: a plain date, a leap day with a T and a fraction of a
    // second, a number with a time of day, and a negative number. The last one written is what the
    // check below reads.
    for (const char* date : {"'0100-01-01'", "'2024-02-29T12:30:00.5'", "2958465.5", "-657434"})
        db()->Execute(std::string("UPDATE Numbers SET D = ") + date);
    EXPECT_EQ(db()->OpenRecordset("Numbers")->Fields()("D")->Value().toString(), "1/1/0100");
}

// A bad value already in the file must not block the row: opening works, the other fields read,
// and the error comes only from Value on the field concerned, with the same code that writing such
// a value gives.
TEST_F(FieldRangeTest, AStoredValueThatDoesNotFitRaisesWhenReadAndTheRowCanBeMended) {
    struct Case {
        const char* field;
        const char* literal;
        int32_t error;
    };
    const Case cases[] = {
        {"B", "300", errNumericOverflow},
        {"B", "-0.6", errNumericOverflow},
        {"I", "-40000", errNumericOverflow},
        {"L", "1e20", errNumericOverflow},
        {"L", "4294967296", errNumericOverflow},
        {"L", "'abc'", errConversion},
        {"L", "x'00'", errConversion},
        {"S", "1e300", errNumericOverflow},
        {"C", "1e300", errNumericOverflow},
        {"C", "922337203685478", errNumericOverflow},
        {"D", "1e300", errNumericOverflow},
        {"D", "'12345-01-01 00:00:00'", errNumericOverflow},
        {"D", "'yesterday'", errConversion},
        {"X", "9e999", errNumericOverflow}, // SQLite reads it as infinity
    };
    for (const auto& c : cases) {
        writeRaw(c.field, c.literal);
        auto rs = db()->OpenRecordset("Numbers");
        EXPECT_EQ(daoError([&] { rs->Fields()(c.field)->Value(); }), c.error)
            << c.field << " = " << c.literal;
        EXPECT_EQ(rs->Fields()("ID")->Value().toLong(), 1); // the rest of the row reads
        // The same value reached through a one-column SELECT must fail in the same way, again at
        // reading and not at opening.
        auto query = db()->OpenRecordset(std::string("SELECT ") + c.field + " FROM Numbers");
        EXPECT_EQ(daoError([&] { query->Fields()(0)->Value(); }), c.error) << c.field;
        // Edit has to succeed despite the bad value, and SetValue must replace it without needing
        // to read it first. That is what makes the row repairable through the recordset.
        rs->Edit();
        EXPECT_EQ(daoError([&] { rs->Fields()(c.field)->Value(); }), c.error) << c.field;
        // The number 9 fits each of the fields in the cases, dates included, so one value mends
        // them all and leaves the row readable for the next case.
        rs->Fields()(c.field)->SetValue(com::Variant(LONG(9)));
        rs->Update();
        EXPECT_EQ(rs->Fields()(c.field)->Value().toLong(), 9) << c.field;
    }
}

} // namespace
} // namespace dao::testing
