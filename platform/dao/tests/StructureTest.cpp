/*
 * Runs table, field, index, property and relation definitions against a real database file and
 * checks that the rules they set hold for recordsets and for SQL statements alike. Two fixtures
 * build the starting tables: one holds a single table with differing field rules, the other a
 * parent and a child table that tests join through a helper. Tests change the structure through
 * collection objects, then read it back by a new lookup or provoke an error and compare its
 * number. Each definition object is filled first and takes effect once it is appended to its
 * collection; setters on an already stored field act at once.
 */
#include "platform/dao/tests/DaoFixture.h"

#include <sqlite3.h>

namespace dao::testing {
namespace {

class StructureTest : public DaoTest {
protected:
    // The fields differ on purpose: Project is required, refuses empty text and has a default,
    // Short holds at most 6 characters, DocType is a required number with default 0, and Notes has
    // no default. The row counts and error numbers in the tests depend on these choices.
    StructureTest() {
        createTable("Docs", {autoKey("DocID"),
                             {"Project", dbText, 255, true, false, com::Variant("Unknown Project")},
                             {"Short", dbText, 6},
                             {"DocType", dbLong, 0, true, true, com::Variant(LONG(0))},
                             {"Notes", dbMemo}});
    }
};

TEST_F(StructureTest, TableAndFieldNamesIgnoreLetterCase) {
    // Any spelling finds the item, but Name gives back the spelling used at creation, so "DOCS"
    // yields "Docs".
    EXPECT_EQ(db()->TableDefs()("DOCS")->Name(), "Docs");
    EXPECT_EQ(db()->TableDefs()("docs")->Fields()("project")->Name(), "Project");
    EXPECT_EQ(daoError([&] { db()->TableDefs()("Nothing"); }), errItemNotFound);
    EXPECT_EQ(daoError([&] { db()->TableDefs()("Docs")->Fields()("Nothing"); }), errItemNotFound);
    EXPECT_EQ(daoError([&] { db()->Relations()("Nothing"); }), errItemNotFound);
    EXPECT_EQ(daoError([&] { db()->QueryDefs()("Nothing"); }), errItemNotFound);
    // A missing property has its own error number, unlike a missing table, field, relation or
    // query, so callers can tell the two apart.
    EXPECT_EQ(daoError([&] { db()->Properties()("Nothing"); }), errPropertyNotFound);
    // The catalog of the engine is no table of the database.
    for (const auto& table : db()->TableDefs().Items())
        EXPECT_NE(table->Name().rfind("dao_", 0), 0u) << table->Name();
    // Docs is the one table the fixture made, so a higher count would mean that an internal table
    // leaks into the collection.
    EXPECT_EQ(db()->TableDefs().Count(), 1);
}

TEST_F(StructureTest, FieldsReportTheirDefinition) {
    auto fields = db()->TableDefs()("Docs")->Fields();
    struct Case {
        const char* name;
        int16_t type;
        int32_t size;
        bool required;
        bool allowZeroLength;
        bool autoNumber;
    };
    // The reported values differ from the given ones in places: DocType was created with size 0
    // and zero length allowed, yet a Long reports its storage size of 4 and no zero length. Notes
    // reports size 0, since a memo has no set limit.
    const Case cases[] = {{"DocID", dbLong, 4, false, false, true},
                          {"Project", dbText, 255, true, false, false},
                          {"Short", dbText, 6, false, true, false},
                          {"DocType", dbLong, 4, true, false, false},
                          {"Notes", dbMemo, 0, false, true, false}};
    ASSERT_EQ(fields.Count(), 5);
    for (const auto& c : cases) {
        auto f = fields(c.name);
        EXPECT_EQ(f->Type(), c.type) << c.name;
        EXPECT_EQ(f->Size(), c.size) << c.name;
        EXPECT_EQ(f->Required(), c.required) << c.name;
        EXPECT_EQ(f->AllowZeroLength(), c.allowZeroLength) << c.name;
        // Attributes is a set of bits, so the test masks out the one for automatic numbering
        // instead of comparing the whole number.
        EXPECT_EQ((f->Attributes() & dbAutoIncrField) != 0, c.autoNumber) << c.name;
    }
    EXPECT_EQ(fields("Project")->DefaultValue().toString(), "Unknown Project");
    EXPECT_EQ(fields("DocType")->DefaultValue().toLong(), 0);
    // A field without a default reports Empty, which stays distinct from a default of 0 or of
    // empty text.
    EXPECT_TRUE(fields("Notes")->DefaultValue().isEmpty());
    // The automatic key field brings its own index, named PrimaryKey, though the fixture never
    // appends one.
    auto key = db()->TableDefs()("Docs")->Indexes()("PrimaryKey");
    EXPECT_TRUE(key->Primary());
    EXPECT_TRUE(key->Unique());
    EXPECT_EQ(key->Fields()(0)->Name(), "DocID");
}

TEST_F(StructureTest, DefaultsFillANewRow) {
    auto rs = db()->OpenRecordset("Docs", dbOpenTable, dbAppendOnly);
    rs->AddNew();
    // The defaults are already in the row buffer after AddNew, before anything is stored, so a
    // form can show them to the user.
    EXPECT_EQ(rs->Fields()("Project")->Value().toString(), "Unknown Project");
    EXPECT_EQ(rs->Fields()("DocType")->Value().toLong(), 0);
    rs->Update();
    // The statement names neither Project nor DocType, so both must come from the defaults. With
    // the row added above this makes the 2 rows counted below.
    db()->Execute("INSERT INTO Docs (Notes) VALUES ('by statement')");
    EXPECT_EQ(count("SELECT count(*) FROM Docs WHERE Project = 'Unknown Project' AND DocType = 0"),
              2);
}

TEST_F(StructureTest, FieldRulesAreEnforcedAtUpdateWithTheEngineError) {
    struct Case {
        const char* field;
        // Each case changes one field of a new row and leaves the others at their defaults, so
        // just the rule under test can fail. An error of 0 means the row must be stored, and a
        // null message means its wording is not compared.
        com::Variant value;
        int32_t error;
        const char* message;
    };
    const Case cases[] = {
        {"Project", com::Variant::null(), errRequired,
         "The field 'Docs.Project' cannot contain a Null value because the Required property for "
         "this field is set to True.  Enter a value in this field."},
        {"Project", com::Variant(""), errZeroLength,
         "Field 'Docs.Project' cannot be a zero-length string."},
        {"DocType", com::Variant::null(), errRequired, nullptr},
        {"Short", com::Variant("Fe 2p3/2"), errFieldTooSmall, nullptr},
        {"Short", com::Variant("C 1s"), 0, nullptr},
        {"Short", com::Variant(""), 0, nullptr},
    };
    for (const auto& c : cases) {
        // A new recordset for each case keeps a refused row from affecting the next one.
        auto rs = db()->OpenRecordset("Docs", dbOpenTable, dbAppendOnly);
        rs->AddNew();
        rs->Fields()(c.field)->SetValue(c.value); // accepted here, refused at Update
        int32_t error = 0;
        std::string message;
        // The error is caught by hand because both its number and its text are needed from a
        // single Update; a second attempt could meet a different state.
        try {
            rs->Update();
        } catch (const dao::Error& e) {
            error = e.number();
            message = e.what();
        }
        EXPECT_EQ(error, c.error) << c.field;
        if (c.message) {
            EXPECT_EQ(message, c.message);
        }
        if (c.error) {
            EXPECT_EQ(rs->EditMode(), dbEditAdd); // the refused row can be corrected
            rs->CancelUpdate();
        }
    }
    // Of the six cases two are stored: "C 1s" with 4 characters and the empty text, both in Short.
    // "Fe 2p3/2" has 8 characters and exceeds the limit of 6.
    EXPECT_EQ(count("SELECT count(*) FROM Docs"), 2);
    // Statements meet the same rules, and an existing row cannot be edited into breaking them.
    EXPECT_EQ(daoError([&] { db()->Execute("INSERT INTO Docs (Project) VALUES ('')"); }),
              errZeroLength);
    // These updates need the two rows stored above: on an empty table they would touch no row and
    // so raise no error.
    EXPECT_EQ(daoError([&] { db()->Execute("UPDATE Docs SET Project = Null"); }), errRequired);
    EXPECT_EQ(daoError([&] { db()->Execute("UPDATE Docs SET Short = 'longer text'"); }),
              errFieldTooSmall);
    auto rs = db()->OpenRecordset("SELECT * FROM Docs");
    // Edit starts from a stored, valid row. As with a new row, the bad value is taken into the
    // buffer and refused only when Update tries to store it.
    rs->Edit();
    rs->Fields()("Project")->SetValue(com::Variant(""));
    EXPECT_EQ(daoError([&] { rs->Update(); }), errZeroLength);
}

TEST_F(StructureTest, RulesOfAStoredFieldCanChange) {
    // This object stands for a field of a stored table, so its setters change the database
    // directly and no Append follows.
    auto notes = db()->TableDefs()("Docs")->Fields()("Notes");
    notes->SetAllowZeroLength(false);
    EXPECT_EQ(daoError([&] { db()->Execute("INSERT INTO Docs (Notes) VALUES ('')"); }),
              errZeroLength);
    notes->SetRequired(true);
    // The field is looked up again, so the check reads the stored rule through the collection
    // instead of relying on the object just changed.
    EXPECT_TRUE(db()->TableDefs()("Docs")->Fields()("Notes")->Required());
    // Notes is left out and has no default, so it would become Null, which the new rule forbids.
    EXPECT_EQ(daoError([&] { db()->Execute("INSERT INTO Docs (Short) VALUES ('x')"); }),
              errRequired);
}

TEST_F(StructureTest, TheDefaultOfAStoredFieldCanChangeForStatementsAndRecordsets) {
    // This row gives Notes explicitly and is stored before the default changes. It serves as the
    // control that a new default does not rewrite old rows.
    addRow("Docs", {{"Notes", com::Variant("before")}});
    auto notes = db()->TableDefs()("Docs")->Fields()("Notes");
    notes->SetDefaultValue(com::Variant("later"));
    EXPECT_EQ(db()->TableDefs()("Docs")->Fields()("Notes")->DefaultValue().toString(), "later");
    // One row comes from a statement and one from the helper, so the new default must reach both
    // ways of adding. Together they make the count of 2.
    db()->Execute("INSERT INTO Docs (Short) VALUES ('s')");
    addRow("Docs", {{"Short", com::Variant("r")}});
    EXPECT_EQ(count("SELECT count(*) FROM Docs WHERE Notes = 'later'"), 2);
    EXPECT_EQ(count("SELECT count(*) FROM Docs WHERE Notes = 'before'"), 1)
        << "stored rows keep their values";
    // Another connection to the file reads the new default too.
    auto other = engine().OpenDatabase(path("test.mdb"));
    EXPECT_EQ(other->TableDefs()("Docs")->Fields()("Notes")->DefaultValue().toString(), "later");
    other->Execute("INSERT INTO Docs (Short) VALUES ('o')");
    // The row inserted through the second connection brings the count from 2 to 3, and the first
    // connection sees it.
    EXPECT_EQ(count("SELECT count(*) FROM Docs WHERE Notes = 'later'"), 3);
    // Setting an Empty value removes the default, so the next row that omits Notes gets Null and
    // not the text "later".
    notes->SetDefaultValue(com::Variant());
    db()->Execute("INSERT INTO Docs (Short) VALUES ('n')");
    EXPECT_EQ(count("SELECT count(*) FROM Docs WHERE Notes IS NULL"), 1);
    // A field appended later: the rows stored before it stay Null when it gets a default.
    auto table = db()->TableDefs()("Docs");
    // The field is appended without a default, and the default is set afterwards on the stored
    // field. That order matters here, because the rows must stay Null although a default exists
    // later.
    table->Fields().Append(table->CreateField("Added", dbDouble));
    table->Fields()("Added")->SetDefaultValue(com::Variant(2.5));
    // Five rows were stored before this field got its default: "before", "s", "r", "o" and "n".
    // The row inserted next is the first to take 2.5.
    EXPECT_EQ(count("SELECT count(*) FROM Docs WHERE Added IS NULL"), 5);
    db()->Execute("INSERT INTO Docs (Short) VALUES ('a')");
    EXPECT_EQ(count("SELECT count(*) FROM Docs WHERE Added = 2.5"), 1);
}

TEST_F(StructureTest, FieldsAreAddedRenamedAndDeletedOnAStoredTable) {
    auto table = db()->TableDefs()("Docs");
    // A row is stored before any change to the table, so the test can show that its data survive
    // both the added field and the rename.
    addRow("Docs", {{"Notes", com::Variant("kept")}});
    auto flag = table->CreateField("Flag", dbBoolean);
    flag->SetDefaultValue(com::Variant(false));
    table->Fields().Append(flag);
    // The property is appended after the field has joined the stored table, so it must be written
    // to the database at once. The next line finds it through the collection.
    flag->Properties().Append(flag->CreateProperty("Description", dbText, com::Variant("a flag")));
    EXPECT_EQ(table->Fields()("Flag")->Properties()("Description")->Value().toString(), "a flag");
    // Field names are compared without letter case, so "flag" collides with "Flag" even though the
    // types differ.
    EXPECT_EQ(daoError([&] { table->Fields().Append(table->CreateField("flag", dbLong)); }),
              errFieldDefinedTwice);
    table->Fields()("Notes")->SetName("Remarks");
    // The old row answers to the new name with its text intact, and its Flag reads as False
    // although the row was stored before that field existed.
    EXPECT_EQ(count("SELECT count(*) FROM Docs WHERE Remarks = 'kept' AND Flag = False"), 1);
    table->Fields().Delete("Flag");
    EXPECT_EQ(daoError([&] { table->Fields()("Flag"); }), errItemNotFound);
    // DocID belongs to the primary key index, and a field used by an index cannot be deleted while
    // that index stands.
    EXPECT_EQ(daoError([&] { table->Fields().Delete("DocID"); }), errFieldInIndex);
    // One field was added and one deleted, and the refused deletion changed nothing, so the
    // original number of 5 remains.
    EXPECT_EQ(table->Fields().Count(), 5);
}

TEST_F(StructureTest, AUniqueIndexRefusesDuplicates) {
    auto table = db()->TableDefs()("Docs");
    auto index = table->CreateIndex("ByShort");
    // The index gets its fields and its unique flag before it is appended, since Append is what
    // builds it over the table.
    index->Fields().Append(index->CreateField("Short"));
    index->SetUnique(true);
    table->Indexes().Append(index);
    addRow("Docs", {{"Short", com::Variant("abc")}});
    // The unique index compares text without letter case, so "ABC" counts as a duplicate of "abc".
    EXPECT_EQ(daoError([&] { addRow("Docs", {{"Short", com::Variant("ABC")}}); }), errDuplicateKey);
    auto second = table->CreateIndex("Other");
    second->Fields().Append(second->CreateField("Short"));
    // The table already has a primary key on DocID and can have only one, so Append refuses this
    // index whatever field it covers.
    second->SetPrimary(true);
    EXPECT_EQ(daoError([&] { table->Indexes().Append(second); }), errPrimaryKeyExists);
}

TEST_F(StructureTest, PropertiesOfTheDatabaseAndOfFields) {
    auto version = db()->CreateProperty("NorvaneDataVersion", dbText, com::Variant("2.0.2"));
    db()->Properties().Append(version);
    EXPECT_EQ(db()->Properties()("norvanedataversion")->Value().toString(), "2.0.2");
    // SetValue on an appended property writes through to the database; the property is not
    // appended again.
    db()->Properties()("NorvaneDataVersion")->SetValue(com::Variant("2.0.3"));
    EXPECT_EQ(db()->Properties()("NorvaneDataVersion")->Value().toString(), "2.0.3");
    // Property names also ignore letter case, so a second Append under another spelling is an
    // error and does not overwrite the value.
    EXPECT_EQ(daoError([&] {
                  db()->Properties().Append(
                      db()->CreateProperty("NORVANEDATAVERSION", dbText, com::Variant("x")));
              }),
              errAlreadyInCollection);
    EXPECT_EQ(
        daoError([&] { db()->Properties()("NorvaneDataVersion")->SetValue(com::Variant::null()); }),
        errNullProperty);
    auto field = db()->TableDefs()("Docs")->Fields()("DocType");
    // The property is created by the field it will belong to, then changed after it is stored. The
    // lookup that follows uses other spellings and must give the later text.
    field->Properties().Append(field->CreateProperty("Description", dbText, com::Variant("type")));
    field->Properties()("Description")->SetValue(com::Variant("For future use"));
    EXPECT_EQ(db()->TableDefs()("Docs")
                  ->Fields()("doctype")
                  ->Properties()("description")
                  ->Value()
                  .toString(),
              "For future use");
    // Properties belong to a single field: the Description given to DocType does not appear on
    // Project.
    EXPECT_EQ(daoError([&] {
                  db()->TableDefs()("Docs")->Fields()("Project")->Properties()("Description");
              }),
              errPropertyNotFound);
}

TEST_F(StructureTest, PropertiesGivenBeforeTheTableIsAppended) {
    auto table = db()->CreateTableDef("Positions");
    auto key = table->CreateField("DocId", dbLong);
    key->SetRequired(true);
    // The table is not yet part of the database, so the field and its property are only held in
    // memory. Appending the table must write all of them, or the description would be lost.
    table->Fields().Append(key);
    key->Properties().Append(key->CreateProperty("Description", dbText, com::Variant("the key")));
    db()->TableDefs().Append(table);
    EXPECT_EQ(db()->TableDefs()("Positions")
                  ->Fields()("DocId")
                  ->Properties()("Description")
                  ->Value()
                  .toString(),
              "the key");
    // This second table has no fields either, yet the error is about the name. The check for an
    // existing name therefore comes before the check for fields.
    EXPECT_EQ(daoError([&] { db()->TableDefs().Append(db()->CreateTableDef("positions")); }),
              errTableExists);
    EXPECT_EQ(daoError([&] { db()->TableDefs().Append(db()->CreateTableDef("Empty")); }),
              errNoFieldsDefined);
}

class RelationTest : public DaoTest {
protected:
    // DocID in DataSets is a plain Long that may be Null, matching the automatic key of tblDoc. No
    // relation exists yet; each test makes the one it needs.
    RelationTest() {
        createTable("tblDoc", {autoKey("DocID"), {"DocName", dbText, 255}});
        createTable("DataSets", {autoKey("ID"), {"DocID", dbLong}, {"name", dbText, 255}});
    }
    // Joins tblDoc.DocID, the key side, to DataSets.DocID, the foreign side, with the given
    // attributes. The names are deliberately spelled in another letter case than the stored ones,
    // so a successful call also shows that they are matched regardless of case. It throws when the
    // relation cannot be made, and tests rely on that.
    void relate(int32_t attributes) {
        auto relation = db()->CreateRelation("TblDocDatasets", "TblDoc", "Datasets", attributes);
        auto field = relation->CreateField("DocId");
        field->SetForeignName("DocId");
        relation->Fields().Append(field);
        db()->Relations().Append(relation);
    }
    // The flags are 256, 4096 and 16777216, which add up to the 16781568 that the description test
    // expects.
    static constexpr int32_t cascade =
        dbRelationUpdateCascade | dbRelationDeleteCascade | dbRelationLeft;
};

TEST_F(RelationTest, CascadeDeleteTakesTheSpectraOfADeletedDocument) {
    relate(cascade);
    const int32_t a = addRow("tblDoc", {{"DocName", com::Variant("a")}}, "DocID");
    const int32_t b = addRow("tblDoc", {{"DocName", com::Variant("b")}}, "DocID");
    // Document a gets two rows and b gets one, so deleting a must leave exactly 1 of the 3.
    for (const int32_t doc : {a, a, b})
        addRow("DataSets", {{"DocID", com::Variant(LONG(doc))}});
    db()->Execute("DELETE FROM tblDoc WHERE DocID = " + std::to_string(a));
    // The count covers the deleted document alone, not the two rows that the cascade removed with
    // it.
    EXPECT_EQ(db()->RecordsAffected(), 1);
    EXPECT_EQ(count("SELECT count(*) FROM DataSets"), 1);
    auto rs = db()->OpenRecordset("SELECT * FROM tblDoc");
    // Document b is the only row left, so the recordset stands on it. This repeats the cascade
    // through a recordset instead of a statement.
    rs->Delete();
    EXPECT_EQ(count("SELECT count(*) FROM DataSets"), 0);
}

TEST_F(RelationTest, NullIsAllowedButAKeyWithoutDocumentIsRefused) {
    relate(cascade);
    addRow("DataSets", {{"name", com::Variant("detached")}}); // DocID Null
    EXPECT_EQ(daoError([&] {
                  addRow("DataSets", {{"DocID", com::Variant(LONG(0))}});
              }),
              errRelatedRecordRequired);
    EXPECT_EQ(daoMessage([&] { db()->Execute("INSERT INTO DataSets (DocID) VALUES (12)"); }),
              "You cannot add or change a record because a related record is required in table "
              "'tblDoc'.");
    const int32_t doc = addRow("tblDoc", {{"DocName", com::Variant("d")}}, "DocID");
    addRow("DataSets", {{"DocID", com::Variant(LONG(doc))}});
    // The rule also guards changes to existing child rows, not just insertions.
    EXPECT_EQ(daoError([&] { db()->Execute("UPDATE DataSets SET DocID = 0"); }),
              errRelatedRecordRequired);
    // The detached row and the one pointing to a document remain; each refused insertion left
    // nothing behind.
    EXPECT_EQ(count("SELECT count(*) FROM DataSets"), 2);
}

TEST_F(RelationTest, CascadeUpdateFollowsANewKey) {
    relate(cascade);
    const int32_t doc = addRow("tblDoc", {{"DocName", com::Variant("d")}}, "DocID");
    addRow("DataSets", {{"DocID", com::Variant(LONG(doc))}});
    // The statement has no condition, which works because a single document exists; with two, both
    // would receive key 40.
    db()->Execute("UPDATE tblDoc SET DocID = 40");
    EXPECT_EQ(count("SELECT count(*) FROM DataSets WHERE DocID = 40"), 1);
}

TEST_F(RelationTest, WithoutCascadeRelatedRowsProtectTheirDocument) {
    // Attributes of 0 still give an enforced relation, but deletions are refused where a cascade
    // would have removed the child rows.
    relate(0);
    const int32_t doc = addRow("tblDoc", {{"DocName", com::Variant("d")}}, "DocID");
    addRow("DataSets", {{"DocID", com::Variant(LONG(doc))}});
    EXPECT_EQ(daoError([&] { db()->Execute("DELETE FROM tblDoc"); }), errRelatedRecordsExist);
}

TEST_F(RelationTest, RelationIsDescribedDroppedAndMadeAgain) {
    relate(cascade);
    auto relation = db()->Relations()("tbldocdatasets");
    // Names come back in the spelling of the tables and fields themselves, not in the one that was
    // passed when the relation was made.
    EXPECT_EQ(relation->Table(), "tblDoc");
    EXPECT_EQ(relation->ForeignTable(), "DataSets");
    EXPECT_EQ(relation->Attributes(), 16781568);
    EXPECT_EQ(relation->Fields()(0)->Name(), "DocID");
    EXPECT_EQ(relation->Fields()(0)->ForeignName(), "DocID");
    EXPECT_EQ(daoError([&] { relate(cascade); }), errObjectExists);
    db()->Relations().Delete("TblDocDatasets");
    EXPECT_EQ(db()->Relations().Count(), 0);
    addRow("DataSets", {{"DocID", com::Variant(LONG(0))}}); // no longer enforced
    // Making a relation checks the rows already stored. The row with DocID 0, accepted while no
    // relation existed, now blocks it until the table is emptied.
    EXPECT_EQ(daoError([&] { relate(cascade); }), errIntegrityViolatedByData);
    db()->Execute("DELETE FROM DataSets");
    relate(cascade);
    EXPECT_EQ(db()->Relations().Count(), 1);
    // The foreign field holds the relation up, so it cannot be deleted while the relation exists.
    EXPECT_EQ(daoError([&] { db()->TableDefs()("DataSets")->Fields().Delete("DocID"); }),
              errFieldInRelation);
}

TEST_F(RelationTest, EnforcedRelationNeedsAUniqueKey) {
    // The roles are swapped here: DataSets is the key side through its field name, which has no
    // unique index. An enforced relation needs one, or a child row could match several parents.
    auto relation = db()->CreateRelation("ByName", "DataSets", "tblDoc", 0);
    auto field = relation->CreateField("name");
    field->SetForeignName("DocName");
    relation->Fields().Append(field);
    EXPECT_EQ(daoError([&] { db()->Relations().Append(relation); }), errNoUniqueIndex);
}

TEST_F(RelationTest, ThePersonReadingTheFileSeesTheTablesAndTheRulesHold) {
    relate(cascade);
    addRow("tblDoc", {{"DocName", com::Variant("d")}});
    // The engine's own connection is closed first, so whatever is enforced from here on comes from
    // the file and not from this library.
    db()->Close();
    // Another client of the file meets the same rules: they are part of the file.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path("test.mdb").c_str(), &raw), SQLITE_OK);
    char* message = nullptr;
    // The raw connection is given no settings or functions, and document 99 does not exist, so the
    // insertion must fail by rules stored in the schema.
    EXPECT_NE(
        sqlite3_exec(raw, "INSERT INTO DataSets (DocID) VALUES (99)", nullptr, nullptr, &message),
        SQLITE_OK);
    // The message carries an error number and the name of the table that lacks the record, 3201
    // being the number for a required related record.
    EXPECT_STREQ(message, "dao:3201:tblDoc");
    // SQLite allocates the message, so it must be released with its own function.
    sqlite3_free(message);
    EXPECT_EQ(sqlite3_exec(raw, "SELECT DocName FROM tblDoc", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
}

} // namespace
} // namespace dao::testing
