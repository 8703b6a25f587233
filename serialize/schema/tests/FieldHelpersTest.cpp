#include "serialize/schema/FieldHelpers.h"

#include "platform/dao/Dao.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/vb/Error.h"
#include "serialize/schema/ProjectSchema.h"
#include "serialize/schema/TemplateDatabase.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace MdbUtils {
namespace {

struct Raised {
    int32_t number = 0;
    std::string description;
    std::string source;
};

Raised raisedBy(const std::function<void()>& f) {
    try {
        f();
    } catch (const vb::Error& e) {
        return {e.number(), e.description(), e.source()};
    }
    return {};
}

// A database of an older layout: spectrum tables with only a few fields.
class FieldHelpersTest : public ::testing::Test {
protected:
    FieldHelpersTest() {
        m_db = dao::DBEngine::instance().CreateDatabase((m_dir / "old.mdb").string());
        for (const char* name : {"DataSets", "RawDataSets"}) {
            auto table = m_db->CreateTableDef(name);
            auto id = table->CreateField("ID", dao::dbLong);
            id->SetAttributes(dao::dbAutoIncrField);
            table->Fields().Append(id);
            table->Fields().Append(table->CreateField("name", dao::dbText, 255));
            m_db->TableDefs().Append(table);
        }
        m_db->Execute("INSERT INTO DataSets (name) VALUES ('a')");
        m_db->Execute("INSERT INTO RawDataSets (name) VALUES ('r')");
    }

    std::shared_ptr<dao::Field> field(const char* table, const char* name) {
        return m_db->TableDefs()(table)->Fields()(name);
    }
    std::string description(const char* table, const char* name) {
        auto properties = field(table, name)->Properties();
        return properties.Contains("Description") ? properties("Description")->Value().toString()
                                                  : "";
    }
    int64_t count(const std::string& sql) {
        return m_db->OpenRecordset(sql)->Fields()(0)->Value().toLong();
    }

    testsupport::TempDir m_dir;
    std::shared_ptr<dao::Database> m_db;
};

TEST_F(FieldHelpersTest, UpgradeGivesBothSpectrumTablesTheNewFields) {
    EXPECT_TRUE(UpgradeSpectrumTables(*m_db));
    struct Case {
        const char* field;
        int16_t type;
        com::Variant defaultValue;
        const char* description;
    };
    const Case cases[] = {
        {"BeShift", dao::dbDouble, com::Variant(), "charge shift for this spectrum"},
        {"SatelliteSubtracted", dao::dbBoolean, com::Variant(false),
         "Indicates that the spectrum has been satellite-subtracted previously"},
        {"SpotType", dao::dbLong, com::Variant(LONG(0)),
         "Case 0 means not a mono configuration. Case 1-5 defines various spot and or line "
         "profiles."},
        {"Xray", dao::dbLong, com::Variant(LONG(0)), "Has meaning to spectra imported from Ravude"},
        {"XRayType", dao::dbMemo, com::Variant(""),
         "string representation of a source and satellites"},
    };
    for (const char* table : {"Datasets", "RawDatasets"}) {
        for (const auto& c : cases) {
            auto f = field(table, c.field);
            EXPECT_EQ(f->Type(), c.type) << table << "." << c.field;
            EXPECT_FALSE(f->Required()) << c.field;
            EXPECT_EQ(f->DefaultValue().vt, c.defaultValue.vt) << c.field;
            EXPECT_EQ(description(table, c.field), c.description) << c.field;
        }
        EXPECT_TRUE(field(table, "XRayType")->AllowZeroLength());
    }
    // Existing rows get 0 as their charge shift.
    EXPECT_EQ(count("SELECT count(*) FROM DataSets WHERE BeShift = 0"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM RawDataSets WHERE BeShift = 0"), 1);
}

TEST_F(FieldHelpersTest, RunningAgainChangesOnlyNullChargeShifts) {
    UpgradeSpectrumTables(*m_db);
    m_db->Execute("INSERT INTO DataSets (name, BeShift) VALUES ('b', Null)");
    m_db->Execute("UPDATE DataSets SET BeShift = 1.5 WHERE name = 'a'");
    const int32_t fields = m_db->TableDefs()("DataSets")->Fields().Count();
    EXPECT_TRUE(UpgradeSpectrumTables(*m_db));
    EXPECT_EQ(m_db->TableDefs()("DataSets")->Fields().Count(), fields);
    EXPECT_EQ(count("SELECT count(*) FROM DataSets WHERE BeShift = 0 AND name = 'b'"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM DataSets WHERE BeShift = 1.5"), 1);
    EXPECT_EQ(BeShiftDefaultSql(false),
              "UPDATE Datasets SET Datasets.BeShift = 0 WHERE (((Datasets.BeShift) Is Null));");
    EXPECT_EQ(
        BeShiftDefaultSql(true),
        "UPDATE RawDatasets SET RawDatasets.BeShift = 0 WHERE (((RawDatasets.BeShift) Is Null));");
}

// The charge shifts are looked at through an index; a Null one in either table is still set, and
// the file read back holds it.
TEST_F(FieldHelpersTest, ANullChargeShiftOfEitherTableIsSetOnEveryRun) {
    UpgradeSpectrumTables(*m_db);
    for (const char* table : {"RawDataSets", "DataSets"}) {
        SCOPED_TRACE(table);
        m_db->Execute(std::string("INSERT INTO ") + table + " (name, BeShift) VALUES ('n', Null)");
        m_db->Execute(std::string("UPDATE ") + table + " SET BeShift = 2.5 WHERE name <> 'n'");
        EXPECT_TRUE(UpgradeSpectrumTables(*m_db));
        m_db->Close();
        m_db = dao::DBEngine::instance().OpenDatabase((m_dir / "old.mdb").string());
        EXPECT_EQ(count(std::string("SELECT count(*) FROM ") + table + " WHERE BeShift Is Null"),
                  0);
        EXPECT_EQ(count(std::string("SELECT count(*) FROM ") + table + " WHERE BeShift = 0"), 1);
        EXPECT_EQ(count(std::string("SELECT count(*) FROM ") + table + " WHERE BeShift = 2.5"), 1);
        m_db->Execute(std::string("DELETE FROM ") + table + " WHERE name = 'n'");
    }
}

// With no Null charge shift to set, a database opened read-only still refuses the statement.
TEST_F(FieldHelpersTest, AReadOnlyDatabaseRefusesTheChargeShiftsAsBefore) {
    UpgradeSpectrumTables(*m_db);
    m_db->Close();
    auto reader = dao::DBEngine::instance().OpenDatabase((m_dir / "old.mdb").string(), false, true);
    const Raised statement = raisedBy([&] { reader->Execute(BeShiftDefaultSql(false)); });
    ASSERT_NE(statement.number, 0);
    const Raised upgrade = raisedBy([&] { UpgradeSpectrumTables(*reader); });
    EXPECT_EQ(upgrade.number, statement.number);
    EXPECT_EQ(upgrade.description, statement.description);
}

TEST_F(FieldHelpersTest, AFieldLostAfterACompleteUpgradeIsAddedAgain) {
    struct Case {
        const char* loss;
        std::function<void()> make;
    };
    const std::vector<Case> cases = {
        {"deleted through the same database",
         [&] { m_db->TableDefs()("DataSets")->Fields().Delete("SpotType"); }},
        {"deleted through another open of the file",
         [&] {
             auto other = dao::DBEngine::instance().OpenDatabase((m_dir / "old.mdb").string());
             other->TableDefs()("DataSets")->Fields().Delete("SpotType");
             other->Close();
         }},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(UpgradeSpectrumTables(*m_db));
        ASSERT_TRUE(m_db->TableDefs()("DataSets")->Fields().Contains("SpotType"));
        c.make();
        ASSERT_FALSE(m_db->TableDefs()("DataSets")->Fields().Contains("SpotType")) << c.loss;
        EXPECT_TRUE(UpgradeSpectrumTables(*m_db));
        EXPECT_TRUE(m_db->TableDefs()("DataSets")->Fields().Contains("SpotType")) << c.loss;
        EXPECT_EQ(count("SELECT count(*) FROM DataSets WHERE SpotType = 0"), 1) << c.loss;
    }
}

TEST_F(FieldHelpersTest, AFieldOfAnotherTypeIsLeftAsItIs) {
    auto table = m_db->TableDefs()("DataSets");
    table->Fields().Append(table->CreateField("SpotType", dao::dbInteger));
    EXPECT_FALSE(AddFieldIfMissing(*table, "spottype", dao::dbLong, "x", 0, false,
                                   com::Variant(LONG(0)), false));
    EXPECT_EQ(field("DataSets", "SpotType")->Type(), dao::dbInteger);
}

TEST_F(FieldHelpersTest, XRayTypeOfAnotherTypeBecomesMemoAndKeepsItsValues) {
    for (const char* name : {"DataSets", "RawDataSets"}) {
        auto table = m_db->TableDefs()(name);
        table->Fields().Append(table->CreateField("XRayType", dao::dbText, 50));
    }
    m_db->Execute("UPDATE DataSets SET XRayType = 'XraySource=Al;SourceEnergy=1486.6;'");
    EnsureXRayTypeMemo(*m_db, *m_db->TableDefs()("DataSets"));
    auto f = field("DataSets", "XRayType");
    EXPECT_EQ(f->Type(), dao::dbMemo);
    EXPECT_EQ(description("DataSets", "XRayType"),
              "string representation of a source and satellites");
    EXPECT_EQ(
        count(
            "SELECT count(*) FROM DataSets WHERE XRayType = 'XraySource=Al;SourceEnergy=1486.6;'"),
        1);
    EXPECT_EQ(m_db->TableDefs()("DataSets")->Fields().Count(), 3); // the old field is gone
    // A Memo field is left alone, whatever its settings.
    auto memo = field("DataSets", "XRayType");
    memo->SetAllowZeroLength(false);
    EnsureXRayTypeMemo(*m_db, *m_db->TableDefs()("DataSets"));
    EXPECT_FALSE(field("DataSets", "XRayType")->AllowZeroLength());
}

TEST_F(FieldHelpersTest, AFailedReplacementIsReportedAndChangesNothing) {
    auto table = m_db->TableDefs()("DataSets");
    table->Fields().Append(table->CreateField("XRayType", dao::dbText, 50));
    m_db->Execute("UPDATE DataSets SET XRayType = 'kept'");
    m_db->Close();
    auto reader = dao::DBEngine::instance().OpenDatabase((m_dir / "old.mdb").string(), false, true);
    const Raised raised =
        raisedBy([&] { EnsureXRayTypeMemo(*reader, *reader->TableDefs()("DataSets")); });
    EXPECT_EQ(raised.number, errSerialize);
    EXPECT_EQ(raised.source, "UpdateDocTables");
    EXPECT_EQ(raised.description.rfind("Error adding XRayType Field to DataSets table: ", 0), 0u)
        << raised.description;
    auto f = reader->TableDefs()("DataSets")->Fields()("XRayType");
    EXPECT_EQ(f->Type(), dao::dbText);
    EXPECT_EQ(
        reader->OpenRecordset("SELECT XRayType FROM DataSets")->Fields()(0)->Value().toString(),
        "kept");
}

TEST_F(FieldHelpersTest, AFieldThatCannotBeAddedRaises6666) {
    auto table = m_db->TableDefs()("DataSets");
    const Raised raised = raisedBy(
        [&] { AddFieldIfMissing(*table, "Bad", int16_t(99), "", 0, false, std::nullopt, false); });
    EXPECT_EQ(raised.number, errSerialize);
    EXPECT_EQ(raised.description,
              "Error adding Bad Field to DataSets table: Invalid field data type.");
    EXPECT_EQ(raised.source, "UpdateDocTables");
    EXPECT_TRUE(AddFieldIfMissing(*table, "Note", dao::dbText, "a note", 20, true,
                                  com::Variant("n"), false));
    auto note = field("DataSets", "Note");
    EXPECT_EQ(note->Size(), 20);
    EXPECT_TRUE(note->Required());
    EXPECT_FALSE(note->AllowZeroLength());
    EXPECT_EQ(note->DefaultValue().toString(), "n");
    EXPECT_EQ(description("DataSets", "Note"), "a note");
}

TEST_F(FieldHelpersTest, SavedPositionsTableIsCreatedWhole) {
    EXPECT_TRUE(CreateSavedPositionsTable(*m_db));
    auto table = m_db->TableDefs()("tblSavedPositions");
    struct Case {
        const char* name;
        int16_t type;
        int32_t size;
        bool required;
    };
    const Case cases[] = {
        {"DocId", dao::dbLong, 4, true},        {"Id", dao::dbLong, 4, true},
        {"Position", dao::dbText, 50, false},   {"Recipe", dao::dbText, 128, false},
        {"X", dao::dbDouble, 8, false},         {"Y", dao::dbDouble, 8, false},
        {"Z", dao::dbDouble, 8, false},         {"R", dao::dbDouble, 8, false},
        {"TableName", dao::dbText, 128, false}, {"Sort", dao::dbLong, 4, false}};
    ASSERT_EQ(table->Fields().Count(), 10);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        auto f = table->Fields()(static_cast<int32_t>(i));
        EXPECT_EQ(f->Name(), cases[i].name);
        EXPECT_EQ(f->Type(), cases[i].type) << cases[i].name;
        EXPECT_EQ(f->Size(), cases[i].size) << cases[i].name;
        EXPECT_EQ(f->Required(), cases[i].required) << cases[i].name;
        const bool described = i < 2;
        EXPECT_EQ(f->Properties().Contains("Description"), described) << cases[i].name;
    }
    EXPECT_FALSE(table->Fields()("Position")->AllowZeroLength());
    auto key = table->Indexes()("PrimaryKey");
    EXPECT_TRUE(key->Primary());
    EXPECT_TRUE(key->Unique());
    EXPECT_EQ(key->Fields().Count(), 1);
    EXPECT_EQ(key->Fields()(0)->Name(), "DocId");
    m_db->Execute("INSERT INTO tblSavedPositions (DocId, Id) VALUES (5, 1)");
    try {
        m_db->Execute("INSERT INTO tblSavedPositions (DocId, Id) VALUES (5, 2)");
        ADD_FAILURE() << "a second row for one raw document was stored";
    } catch (const dao::Error& e) {
        EXPECT_EQ(e.number(), dao::errDuplicateKey);
    }
    EXPECT_TRUE(CreateSavedPositionsTable(*m_db)); // there already: nothing is examined
}

TEST_F(FieldHelpersTest, RelationMadeTwiceExistsOnce) {
    auto docs = m_db->CreateTableDef("tblDoc");
    auto key = docs->CreateField("DocID", dao::dbLong);
    key->SetAttributes(dao::dbAutoIncrField);
    docs->Fields().Append(key);
    m_db->TableDefs().Append(docs);
    auto sets = m_db->TableDefs()("DataSets");
    sets->Fields().Append(sets->CreateField("DocID", dao::dbLong));
    m_db->Execute("DELETE FROM DataSets");
    CreateRelationOf(*m_db, "TblDocDatasets", "TblDoc", "Datasets", "DocId", "DocId");
    CreateRelationOf(*m_db, "TblDocDatasets", "TblDoc", "Datasets", "DocId", "DocId");
    ASSERT_EQ(m_db->Relations().Count(), 1);
    EXPECT_EQ(m_db->Relations()("TblDocDatasets")->Attributes(), relationAttributes);
}

TEST(FieldHelpersOnTheTemplate, UpgradeOfACurrentDatabaseFindsNothingToAdd) {
    testsupport::TempDir dir;
    const std::string path = (dir / "t.mdb").string();
    serialize::schema::TemplateDatabase::Create(path);
    auto db = dao::DBEngine::instance().OpenDatabase(path);
    const int32_t fields = db->TableDefs()("DataSets")->Fields().Count();
    EXPECT_TRUE(UpgradeSpectrumTables(*db));
    EXPECT_EQ(db->TableDefs()("DataSets")->Fields().Count(), fields);
    EXPECT_EQ(db->TableDefs()("RawDataSets")->Fields()("XRayType")->Type(), dao::dbMemo);
}

// Opened again and upgraded, a complete database keeps every byte of its file.
void expectAnotherUpgradeLeavesTheFileAsItIs(const std::string& path) {
    const auto bytes = [&] {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = bytes();
    auto db = dao::DBEngine::instance().OpenDatabase(path);
    EXPECT_TRUE(UpgradeSpectrumTables(*db));
    db->Close();
    EXPECT_EQ(bytes(), before);
}

// A database of the current fields made before the spectrum tables had their indexes: the upgrade
// adds each of them once, where the table has all its fields, and then finds nothing to add.
TEST(FieldHelpersOnTheTemplate, AnOlderDatabaseGetsTheLookupIndexesOnce) {
    testsupport::TempDir dir;
    const std::string path = (dir / "t.mdb").string();
    serialize::schema::TemplateDatabase::Create(path);
    auto db = dao::DBEngine::instance().OpenDatabase(path);
    for (const char* table : {"RawDataSets", "DataSets"})
        for (const auto& index : serialize::schema::SpectrumIndexes(table[0] == 'R'))
            db->TableDefs()(table)->Indexes().Delete(index.name);
    db->TableDefs()("PeakFitConstraints")->Indexes().Delete("Peak");
    db->TableDefs()("DataSets")->Fields().Delete("WW"); // an older table without a listed field
    const auto indexes = [&](const char* table) {
        std::vector<std::string> names;
        auto list = db->TableDefs()(table)->Indexes();
        for (int32_t i = 0; i < list.Count(); ++i)
            names.push_back(list(i)->Name());
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto rawBefore = indexes("RawDataSets");

    EXPECT_TRUE(UpgradeSpectrumTables(*db));

    auto raw = indexes("RawDataSets");
    for (const char* name :
         {"Document", "Experiment", "SpectrumList", "ChargeShift", "ExperimentName"})
        EXPECT_TRUE(std::find(raw.begin(), raw.end(), name) != raw.end()) << name;
    EXPECT_EQ(raw.size(), rawBefore.size() + 5);
    const auto reduced = indexes("DataSets");
    EXPECT_TRUE(std::find(reduced.begin(), reduced.end(), "Experiment") != reduced.end());
    EXPECT_TRUE(std::find(reduced.begin(), reduced.end(), "SpectrumList") == reduced.end());
    const auto fields = db->TableDefs()("RawDataSets")->Indexes()("SpectrumList")->Fields().Count();
    EXPECT_EQ(fields, 15);
    const auto constraints = indexes("PeakFitConstraints");
    EXPECT_TRUE(std::find(constraints.begin(), constraints.end(), "Peak") != constraints.end());

    db->Close();
    expectAnotherUpgradeLeavesTheFileAsItIs(path);
}

// The indexes of the rows whose names the upgrade trims: the template has them, an older database
// without them gets them from the upgrade once, and a database that has them is not written.
TEST(FieldHelpersOnTheTemplate, TheUntrimmedNameIndexesAreKeptOnce) {
    testsupport::TempDir dir;
    const std::string path = (dir / "t.mdb").string();
    serialize::schema::TemplateDatabase::Create(path);
    auto db = dao::DBEngine::instance().OpenDatabase(path);
    const auto keptAlready = [&] {
        int kept = 0;
        for (const char* table : {"RawDataSets", "DataSets"})
            for (const auto& c : serialize::schema::ConditionIndexes(table))
                kept += db->KeepConditionIndex(table, c.name, c.field, c.condition) ? 0 : 1;
        return kept;
    };
    EXPECT_EQ(keptAlready(), 4);
    db->TableDefs()("DataSets")->Fields().Delete("PropertyList"); // drops the table's two
    EXPECT_TRUE(UpgradeSpectrumTables(*db));
    EXPECT_EQ(keptAlready(), 4);
    db->Close();
    expectAnotherUpgradeLeavesTheFileAsItIs(path);
}

} // namespace
} // namespace MdbUtils
