/*
 * Runs the upgrade of a project database on real files and checks the outcome with queries. Each
 * test starts from fresh copies of the template, one as the project and one in a program folder.
 * Where a test needs an older or damaged state, it makes it through DAO by deleting fields,
 * narrowing them or inserting rows, often after a first upgrade so that the capture tables already
 * exist. It then upgrades again and inspects the tables. Two text dumps of the project, or the
 * bytes of the template file, are compared where nothing may change.
 */
#include "capture/maintenance/DBUpdate.h"

#include "capture/schema/CaptureLayout.h"
#include "capture/testsupport/CaptureFixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

// A program folder of its own (template database and workgroup file copied from the build) and
// a project database written by the analysis road's template.
class DBUpdateTest : public capturetest::CaptureFixture {
protected:
    // The base fixture's folder and the paths declared below are ready before this body runs. The
    // project is a copy of the template too, so it begins with the analysis tables and lacks what
    // the upgrade has to add.
    DBUpdateTest() {
        fs::create_directories(m_program);
        for (const char* file : {DBUpdate::TemplateDatabaseName, "vozorura.mdw"})
            fs::copy_file(testsupport::binDir() / file, m_program / file);
        fs::copy_file(testsupport::binDir() / DBUpdate::TemplateDatabaseName, m_project);
    }

    bool upgrade() { return DBUpdate::UpgradeProjectDatabase(m_project.string(), m_program); }
    std::shared_ptr<dao::Database> open(const fs::path& path) {
        return dao::DBEngine::instance().OpenDatabase(path.string());
    }
    // Reads the first field of the first row without testing for the end, which suits SELECT
    // Count(*): it returns one row even when nothing matches.
    int32_t count(dao::Database& db, const std::string& sql) {
        auto rs = db.OpenRecordset(sql, dao::dbOpenSnapshot);
        return rs->Fields()(0)->Value().toLong();
    }
    // The whole content of a database that an upgrade can change: every table's fields with
    // their settings and every row.
    std::string dump(const fs::path& path) {
        auto db = open(path);
        std::string text;
        auto tables = db->TableDefs();
        for (int32_t t = 0; t < tables.Count(); ++t) {
            auto table = tables(t);
            text += "[" + table->Name() + "]";
            auto fields = table->Fields();
            for (int32_t f = 0; f < fields.Count(); ++f)
                text += " " + fields(f)->Name() + ":" + std::to_string(fields(f)->Size()) + ":" +
                        fields(f)->DefaultValue().toString() + ":" +
                        std::to_string(fields(f)->AllowZeroLength());
            // The rows are read without a sort, so two dumps are equal only if the row order is
            // the same as well.
            auto rows = db->OpenRecordset(table->Name(), dao::dbOpenTable);
            for (; !rows->Eof(); rows->MoveNext())
                for (int32_t f = 0; f < rows->Fields().Count(); ++f) {
                    const com::Variant v = rows->Fields()(f)->Value();
                    // Null gets a text of its own, so a field that an upgrade turned from Null
                    // into an empty string would show up in the comparison.
                    text += "|" + (v.isNull() ? std::string("<null>") : v.toString());
                }
            text += "\n";
        }
        db->Close();
        return text;
    }

    // Binary mode keeps line-end translation out of the comparison.
    static std::string bytes(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path m_program = m_dir / "program";
    fs::path m_project = m_dir / "Project.mdb";
    // Taken from the build folder and not from the program folder's copy, so it remains the
    // reference if an upgrade alters that copy.
    const std::string m_installedTemplate =
        bytes(testsupport::binDir() / DBUpdate::TemplateDatabaseName);
};

TEST_F(DBUpdateTest, AnAnalysisProjectGainsTheCaptureLayoutAndASecondRunChangesNothing) {
    {
        // The block drops this handle before the upgrade opens the same file.
        auto db = open(m_project);
        db->Execute("INSERT INTO DataSets ([Project Name], name) VALUES ('p', 'a')");
    }
    ASSERT_TRUE(upgrade());
    auto db = open(m_project);
    for (const auto& table : capture::schema::ProjectTables())
        EXPECT_TRUE(db->TableDefs().Contains(table.name)) << table.name;
    // The count must be exactly 1: a missing default position table and a doubled one both fail.
    EXPECT_EQ(count(*db, "SELECT Count(*) FROM tblTemplate WHERE TemplateType = 'PT M' AND "
                         "templateName = 'Default' AND [default] = True AND Xms = 'MM' AND "
                         "RMS = 'DEG' AND o1 = 'Recipe' AND o2 = 'Positions'"),
              1);
    auto positions = db->TableDefs()("tblPositionTabls")->Fields();
    // The two defaults differ in kind: position is compared as the text "1", Sort as the number 1.
    EXPECT_EQ(positions("position")->DefaultValue().toString(), "1");
    EXPECT_EQ(positions("Sort")->DefaultValue().toLong(), 1);
    EXPECT_TRUE(db->TableDefs()("tblExpList")->Fields()("FuncType")->AllowZeroLength());
    EXPECT_EQ(db->TableDefs()("tblTemplate")->Fields()("Xms")->DefaultValue().toString(), "MM");
    db->Close();
    EXPECT_EQ(bytes(m_program / DBUpdate::TemplateDatabaseName), m_installedTemplate)
        << "the program folder's template is left as installed";

    // The state after the first upgrade is the baseline. A second run that added another Default
    // row, changed a field's size or default, or rewrote a value would make the dumps differ.
    const std::string once = dump(m_project);
    ASSERT_TRUE(upgrade());
    EXPECT_EQ(dump(m_project), once);
    // Neither run may have shown a message.
    EXPECT_TRUE(boxes().empty());

    // The one default position table is not changed.
    open(m_project)->Execute("UPDATE tblTemplate SET o2 = 'Stations' WHERE templateName = "
                             "'Default'");
    ASSERT_TRUE(upgrade());
    // Had the upgrade rewritten the row, o2 would be 'Recipe' table's usual 'Positions' again and
    // the count would be 0.
    EXPECT_EQ(count(*open(m_project), "SELECT Count(*) FROM tblTemplate WHERE o2 = 'Stations'"), 1);
}

TEST_F(DBUpdateTest, MissingFieldGroupsAreAddedAndWrittenIntoTheRows) {
    {
        auto db = open(m_project);
        // Three rows in each table, so that the counts below show the upgrade reaching all rows
        // and not just the first.
        for (int i = 0; i < 3; ++i) {
            db->Execute("INSERT INTO DataSets (name) VALUES ('d')");
            db->Execute("INSERT INTO RawDataSets (name) VALUES ('r')");
        }
        db->Execute("INSERT INTO RawPeakList (DisplayName) VALUES ('peak')");
        // DataSets loses both Y fields, while RawDataSets keeps its own YOffset and loses two
        // others. The same field name is thus missing in one table and present in the other.
        db->TableDefs()("DataSets")->Fields().Delete("YOffset");
        db->TableDefs()("DataSets")->Fields().Delete("YScale");
        db->TableDefs()("RawDataSets")->Fields().Delete("SrcEnergy");
        db->TableDefs()("RawDataSets")->Fields().Delete("SenFactorExp");
        db->TableDefs()("RawPeakList")->Fields().Delete("CrossSec");
        // A value other than 0 marks the rows, so an unwanted write of the group's 0 would be
        // noticed.
        db->Execute("UPDATE RawDataSets SET YOffset = 5");
    }
    ASSERT_TRUE(upgrade());
    auto db = open(m_project);
    // The rows existed before the fields did. A field's default applies only to rows inserted
    // later, so the zeros found here were written by the upgrade.
    EXPECT_EQ(count(*db, "SELECT Count(*) FROM DataSets WHERE YOffset = 0 AND YScale = 0"), 3);
    EXPECT_EQ(db->TableDefs()("DataSets")->Fields()("YScale")->Type(), dao::dbDouble);
    EXPECT_EQ(db->TableDefs()("DataSets")->Fields()("YScale")->DefaultValue().toDouble(), 0);
    EXPECT_EQ(count(*db, "SELECT Count(*) FROM RawDataSets WHERE YOffset = 5"), 3)
        << "a table that has the group is not written";
    // These fields are filled with their own starting values, not with 0.
    EXPECT_EQ(count(*db, "SELECT Count(*) FROM RawDataSets WHERE SrcEnergy = 1486.6 AND "
                         "SenFactorExp = 0.7"),
              3);
    // CrossSec behaves differently: the field comes back with default 0, but the existing row is
    // left at Null.
    EXPECT_EQ(count(*db, "SELECT Count(*) FROM RawPeakList WHERE CrossSec IS NULL"), 1);
    EXPECT_EQ(db->TableDefs()("RawPeakList")->Fields()("CrossSec")->DefaultValue().toDouble(), 0);
    db->Close();

    db = open(m_project);
    db->Execute("UPDATE DataSets SET YScale = 2"); // a value the user set since
    db->Close();
    // The dump holds YScale = 2. An upgrade that wrote the group again would put 0 there and the
    // comparison would fail.
    const std::string once = dump(m_project);
    ASSERT_TRUE(upgrade());
    EXPECT_EQ(dump(m_project), once) << "a second run finds every group and writes nothing";
}

TEST_F(DBUpdateTest, StageUnitsWidenPositionTemplatesAreRepairedNamesTrimmed) {
    // The first upgrade supplies the capture tables, which are then set back to an older state.
    ASSERT_TRUE(upgrade());
    {
        auto db = open(m_project);
        auto templates = db->TableDefs()("tblTemplate");
        templates->Fields().Delete("Xms");
        // Xms is made 2 characters wide, below the 4 that the upgrade ensures, and Yms 10, above
        // it. One must grow and the other must be left at its size.
        templates->Fields().Append(templates->CreateField("Xms", dao::dbText, 2));
        templates->Fields()("Yms")->SetName("Yms_old");
        templates->Fields().Append(templates->CreateField("Yms", dao::dbText, 10));
        db->Execute("INSERT INTO tblTemplate (TemplateType, templateName) VALUES ('ResHi', 't')");
        // 'ab' fills the narrow field and 'long units' fills all 10 characters of the wide one, so
        // a cut to 4 would lose text.
        db->Execute("UPDATE tblTemplate SET Xms = 'ab', Yms = 'long units'");
        // Two rows named Default: an older database without the name index.
        templates->Indexes().Delete("templateName");
        db->Execute(
            "INSERT INTO tblTemplate (TemplateType, templateName) VALUES ('PT M', 'Default')");
        db->Execute(
            "INSERT INTO tblTemplate (TemplateType, templateName) VALUES ('PT Single', 'x')");
        // 'PT Single' is placed in both the templates and a recipe row, because the upgrade has to
        // remove the type from both tables.
        db->Execute("INSERT INTO tblExpList (FuncType) VALUES ('PT Single')");
        // The project name has a blank on each side, which the upgrade is to trim.
        db->Execute("INSERT INTO tblExperiment ([project name], [experiment name]) VALUES "
                    "(' Lab ', 'plain')");
    }
    ASSERT_TRUE(upgrade());
    auto db = open(m_project);
    auto fields = db->TableDefs()("tblTemplate")->Fields();
    EXPECT_EQ(fields("Xms")->Size(), 4);
    // The width stays at 10, yet the default 'MM', which the recreated field lacked, has been set.
    EXPECT_EQ(fields("Yms")->Size(), 10);
    EXPECT_EQ(fields("Yms")->DefaultValue().toString(), "MM");
    // The widening works through a temporary field, which must be gone afterwards.
    EXPECT_FALSE(fields.Contains("Xms_tmp"));
    // The value was carried over into the wider field.
    EXPECT_EQ(count(*db, "SELECT Count(*) FROM tblTemplate WHERE Xms = 'ab'"), 1);
    EXPECT_EQ(count(*db, "SELECT Count(*) FROM tblTemplate WHERE templateName = 'Default'"), 1);
    EXPECT_EQ(boxes(), (std::vector<std::string>{
                           "The Database contains more than one position table named [Default].  "
                           "One Default table is being established."}));
    EXPECT_EQ(count(*db, "SELECT Count(*) FROM tblTemplate WHERE TemplateType = 'PT Single'"), 0);
    // The recipe row is kept and changes its type from 'PT Single' to 'PT M'.
    EXPECT_EQ(count(*db, "SELECT Count(*) FROM tblExpList WHERE FuncType = 'PT M'"), 1);
    EXPECT_EQ(count(*db, "SELECT Count(*) FROM tblExperiment WHERE [project name] = 'Lab'"), 1);
}

TEST_F(DBUpdateTest, AWideningThatFailsLeavesTheFieldAsItWas) {
    ASSERT_TRUE(upgrade());
    {
        auto db = open(m_project);
        auto templates = db->TableDefs()("tblTemplate");
        templates->Fields().Delete("Zms");
        // At 2 characters the field is due for widening, and 'um' is the value that must survive
        // the failed attempt.
        templates->Fields().Append(templates->CreateField("Zms", dao::dbText, 2));
        db->Execute("UPDATE tblTemplate SET Zms = 'um'");
        // An index on the field: the old field cannot be deleted after the copy.
        auto index = templates->CreateIndex("ByZms");
        index->Fields().Append(index->CreateField("Zms"));
        templates->Indexes().Append(index);
    }
    // The upgrade as a whole still succeeds when a single widening fails.
    ASSERT_TRUE(upgrade());
    auto db = open(m_project);
    auto fields = db->TableDefs()("tblTemplate")->Fields();
    EXPECT_EQ(fields("Zms")->Size(), 2);
    // The half-finished step is undone: the temporary field is removed and the old one keeps its
    // size and its value.
    EXPECT_FALSE(fields.Contains("Zms_tmp"));
    EXPECT_EQ(count(*db, "SELECT Count(*) FROM tblTemplate WHERE Zms = 'um'"), 1);
}

TEST_F(DBUpdateTest, RegionLayoutsOfTemplatesAndRecipeRowsAreRewritten) {
    ASSERT_TRUE(upgrade());
    {
        auto db = open(m_project);
        // This row brings its own OV7 of 250 but no captions, so it shows which columns the
        // upgrade overwrites and which it respects.
        db->Execute("INSERT INTO tblTemplate (TemplateType, templateName, OV7) VALUES "
                    "('Survey', 'kept', '250')");
        db->Execute("INSERT INTO tblTemplate (TemplateType, templateName) VALUES "
                    "('UnScanned', 'u')");
        db->Execute("INSERT INTO tblExpList (FuncType, ov7) VALUES ('UnScanned', '')");
        // A second recipe type, whose captions and locks differ from those of 'UnScanned'.
        db->Execute("INSERT INTO tblExpList (FuncType) VALUES ('HiSen')");
    }
    ASSERT_TRUE(upgrade());
    auto db = open(m_project);
    // The captions and the column count are written, while the row's own 250 is not replaced by
    // the 100 that the 'UnScanned' rows get.
    EXPECT_EQ(count(*db, "SELECT Count(*) FROM tblTemplate WHERE templateName = 'kept' AND "
                         "OV7 = '250' AND o2 = 'Wnd Width' AND o4 = 'Scans' AND Cols = 8"),
              1);
    // A template without an OV7 receives 100, and its lock flags s2 and s6 are switched on.
    EXPECT_EQ(count(*db, "SELECT Count(*) FROM tblTemplate WHERE templateName = 'u' AND OV7 = "
                         "'100' AND o6 = 'Ev/Chnl' AND s2 = True AND s6 = True"),
              1);
    // A recipe row's lock flags are its P fields.
    EXPECT_EQ(count(*db, "SELECT Count(*) FROM tblExpList WHERE FuncType = 'UnScanned' AND "
                         "OV7 = '100' AND o8 = 'Scan Time' AND P2 = True AND P6 = True"),
              1);
    // The layout depends on the type: 'HiSen' has 'Ev/Step' as its sixth caption where 'UnScanned'
    // has 'Ev/Chnl', and its P2 stays unlocked.
    EXPECT_EQ(count(*db, "SELECT Count(*) FROM tblExpList WHERE FuncType = 'HiSen' AND "
                         "o6 = 'Ev/Step' AND P2 = False"),
              1);
}

// A missing project is reported by the return value and not by an exception, and the installed
// template is unchanged after the failure.
TEST_F(DBUpdateTest, APathThatCannotBeOpenedGivesFalse) {
    EXPECT_FALSE(DBUpdate::UpgradeProjectDatabase((m_dir / "missing.mdb").string(), m_program));
    EXPECT_EQ(bytes(m_program / DBUpdate::TemplateDatabaseName), m_installedTemplate);
}

} // namespace
