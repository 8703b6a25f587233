// The position table editor's tables and rows on a project database, and the snapshot behind its
// Cancel.
#include "StageTestSupport.h"
#include "capture/schema/CaptureQueries.h"
#include "capture/stage/PosTblUtilities.h"
#include "capture/stage/PositionTableEditor.h"
#include "platform/dao/Dao.h"
#include "platform/vb/Conversions.h"

namespace {

using namespace capture::stage;
using capture::schema::TextOf;

struct Row {
    std::string position, recipe;
    double x = 0, y = 0, z = 0, r = 0;
};

class PositionTableTest : public capturetest::CaptureFixture {
protected:
    PositionTableTest() : m_db(capturetest::makeProject(m_dir / "project.mdb")) {
        m_previousWindows = SetStageWindows(&m_windows);
        stagetest::setStage(true, true, true, true, "HPIB");
        stage().flgMotorsOn = true;
    }
    ~PositionTableTest() override { SetStageWindows(m_previousWindows); }

    void addHeader(const std::string& name, const std::string& xms = "MM",
                   const std::string& rms = "DEG", bool isDefault = false) {
        auto t = m_db->OpenRecordset("tblTemplate", dao::dbOpenTable);
        t->AddNew();
        t->Fields()("TemplateType")->SetValue(com::Variant("PT M"));
        t->Fields()("templateName")->SetValue(com::Variant(name));
        t->Fields()("default")->SetValue(com::Variant(isDefault));
        t->Fields()("CreateDate")->SetValue(com::Variant(DATE(40000)));
        t->Fields()("Xms")->SetValue(com::Variant(xms));
        t->Fields()("Yms")->SetValue(com::Variant(xms));
        t->Fields()("Zms")->SetValue(com::Variant(xms));
        t->Fields()("Rms")->SetValue(com::Variant(rms));
        t->Fields()("o1")->SetValue(com::Variant("Recipe"));
        t->Fields()("o2")->SetValue(com::Variant("Positions"));
        t->Update();
    }
    void addRows(const std::string& table, const std::vector<Row>& rows) {
        auto t = m_db->OpenRecordset("tblPositionTabls", dao::dbOpenTable);
        LONG sort = 0;
        for (const Row& row : rows) {
            t->AddNew();
            t->Fields()("tableName")->SetValue(com::Variant(table));
            t->Fields()("position")->SetValue(com::Variant(row.position));
            t->Fields()("Recipe")->SetValue(com::Variant(row.recipe));
            t->Fields()("Sort")->SetValue(com::Variant(++sort));
            t->Fields()("X")->SetValue(com::Variant(row.x));
            t->Fields()("Y")->SetValue(com::Variant(row.y));
            t->Fields()("Z")->SetValue(com::Variant(row.z));
            t->Fields()("R")->SetValue(com::Variant(row.r));
            t->Update();
        }
    }
    void addRecipe(const std::string& project, const std::string& name) {
        auto t = m_db->OpenRecordset("tblExperiment", dao::dbOpenTable);
        t->AddNew();
        t->Fields()("project name")->SetValue(com::Variant(project));
        t->Fields()("experiment name")->SetValue(com::Variant(name));
        t->Update();
    }
    // The stored rows of a table in Sort order: "Sort:position:recipe:X".
    std::vector<std::string> stored(const std::string& table) {
        std::vector<std::string> rows;
        auto rs = capture::schema::OpenQuery(*m_db, "qryPositionTable",
                                             {{"tname", com::Variant(table)}}, dao::dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext()) {
            auto f = rs->Fields();
            rows.push_back(TextOf(f("Sort")->Value()) + ":" + TextOf(f("position")->Value()) + ":" +
                           TextOf(f("Recipe")->Value()) + ":" + TextOf(f("X")->Value()));
        }
        return rows;
    }
    std::vector<std::string> headerNames() {
        std::vector<std::string> names;
        auto rs = capture::schema::OpenQuery(*m_db, "qryPositionHeaders", {}, dao::dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext())
            names.push_back(TextOf(rs->Fields()("templateName")->Value()));
        return names;
    }
    std::string headerField(const std::string& table, const char* field) {
        auto rs = capture::schema::OpenQuery(
            *m_db, "qrytbltemplate",
            {{"tparm", com::Variant("PT M")}, {"nparm", com::Variant(table)}}, dao::dbOpenSnapshot);
        return rs->Eof() ? "<none>" : TextOf(rs->Fields()(field)->Value());
    }
    std::unique_ptr<PositionTableEditor> open() {
        auto editor = std::make_unique<PositionTableEditor>(m_db);
        editor->Form_Load();
        return editor;
    }
    std::string cell(PositionTableEditor& editor, int32_t col, int32_t row) {
        return editor.vaPosTab().CellAt(col, row).text;
    }

    std::shared_ptr<dao::Database> m_db;
    stagetest::RecordingWindows m_windows;
    StageWindows* m_previousWindows = nullptr;
};

TEST_F(PositionTableTest, OpeningMakesTheDefaultTableAndAddLineNumbersItsRows) {
    auto editor = open();
    EXPECT_EQ(PositionTableEditor::loaded(), editor.get());
    EXPECT_EQ(editor->TableNames(), (std::vector<std::string>{"Default"}));
    EXPECT_EQ(editor->stgTblName(), "Default");
    EXPECT_EQ(editor->strNextName(), "Table 2");
    EXPECT_EQ(editor->RowCount(), 0) << "the Default table has no rows until one is added";
    EXPECT_FALSE(editor->busy());
    editor->cmdAddPos_Click();
    editor->cmdAddPos_Click();
    EXPECT_EQ(stored("Default"), (std::vector<std::string>{"1:1::0", "2:2::0"}));
    EXPECT_EQ(editor->vaPosTab().ActiveRow(), 2) << "the new row is selected";
    EXPECT_EQ(cell(*editor, ColX, 2), "0.00") << "millimetres show two decimals";
    EXPECT_EQ(editor->optEntResipe().tag, "Empty");
    EXPECT_EQ(editor->optEntResipe().backColor, 0x00FFFFu);
}

TEST_F(PositionTableTest, NewTablesGetAProposedUniqueNameOrTheOperatorsOwn) {
    addHeader("Default", "MM", "DEG", true);
    addHeader("Table 3");
    addHeader("Table 14");
    auto editor = open();
    // n starts at 4, which occurs inside "Table 14"; 5 occurs in no name.
    m_windows.names = {"table 3", "Lid"};
    editor->cmdNewTbl_Click();
    EXPECT_EQ(m_windows.shownNames, (std::vector<std::string>{"Table 5", "table 3"}));
    EXPECT_EQ(boxes(), (std::vector<std::string>{"The name table 3 already exist.  The Name is not "
                                                 "case sensitive. Please choose a new name."}));
    EXPECT_EQ(editor->stgTblName(), "Lid");
    EXPECT_EQ(editor->TableNames(),
              (std::vector<std::string>{"Default", "Table 3", "Table 14", "Lid"}));
    EXPECT_EQ(stored("Lid"), (std::vector<std::string>{"1:1::0"})) << "one row to start with";
    EXPECT_EQ(headerField("Lid", "o1"), "Recipe");
    EXPECT_EQ(headerField("Lid", "o2"), "Positions");
    EXPECT_EQ(headerField("Lid", "Xms"), "MM");
    EXPECT_EQ(headerField("Lid", "Rms"), "DEG");
    EXPECT_EQ(editor->strNextName(), "Table 5");
    // Cancel in the dialog (and "abort" typed in any case) makes nothing.
    m_windows.names = {"ABORT"};
    editor->cmdNewTbl_Click();
    editor->cmdNewTbl_Click();
    EXPECT_EQ(headerNames().size(), 4u);
}

TEST_F(PositionTableTest, TheDefaultTableIsNeverDeletedAndAnotherGivesWayToTheOneBefore) {
    addHeader("Default", "MM", "DEG", true);
    addHeader("Sample A");
    addHeader("Sample B");
    addRows("Sample A", {{"1", "", 1}, {"2", "", 2}});
    addRows("Sample B", {{"1", "", 3}});
    auto editor = open();
    editor->ChooseTable("default");
    editor->cmdDelTbl_Click();
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].rfind("You can NOT use [Delete] with the 'Default' table.", 0), 0u);
    editor->ChooseTable("Sample B");
    editor->cmdDelTbl_Click();
    EXPECT_EQ(editor->stgTblName(), "Sample A");
    EXPECT_EQ(editor->RowCount(), 2);
    EXPECT_EQ(headerNames(), (std::vector<std::string>{"Default", "Sample A"}));
    EXPECT_TRUE(stored("Sample B").empty());
    EXPECT_EQ(stored("Sample A").size(), 2u);
}

TEST_F(PositionTableTest, RowCommandsKeepTheSortNumbersWithoutGaps) {
    addHeader("Default", "MM", "DEG", true);
    addRows("Default", {{"a", "", 1}, {"b", "", 2}, {"c", "", 3}, {"d", "", 4}});
    auto editor = open();
    grid::Spread& grid = editor->vaPosTab();
    grid.SetActiveCell(ColX, 2);
    editor->cmdDelPos_Click();
    EXPECT_EQ(stored("Default"), (std::vector<std::string>{"1:a::1", "2:c::3", "3:d::4"}));
    EXPECT_EQ(grid.ActiveRow(), 2);
    editor->cmdDelPos_Click(); // on the last row but one
    grid.SetActiveCell(ColX, 2);
    editor->cmdDelPos_Click(); // on the last row: the new last row is selected
    EXPECT_EQ(stored("Default"), (std::vector<std::string>{"1:a::1"}));
    EXPECT_EQ(grid.ActiveRow(), 1);
    editor->cmdDelPos_Click();
    editor->cmdClearTbl_Click();
    EXPECT_EQ(boxes(), (std::vector<std::string>{"You may not delete the last record.",
                                                 "You may not delete the last record."}));
    EXPECT_EQ(stored("Default").size(), 1u);

    editor->AddPosition(5, 0, 0, 0);
    editor->AddPosition(6, 0, 0, 0);
    grid.SetActiveCell(ColX, 3);
    editor->cmdMvupPos_Click();
    EXPECT_EQ(stored("Default"), (std::vector<std::string>{"1:a::1", "2:3::6", "3:2::5"}));
    EXPECT_EQ(grid.ActiveRow(), 2);
    grid.SetActiveCell(ColX, 3);
    editor->cmdMvdnPos_Click(); // the last row: nothing moves
    EXPECT_EQ(grid.ActiveRow(), 3);
    grid.SetActiveCell(ColX, 1);
    editor->cmdMvupPos_Click();
    EXPECT_EQ(stored("Default"), (std::vector<std::string>{"1:a::1", "2:3::6", "3:2::5"}));

    editor->cmdClearTbl_Click();
    EXPECT_EQ(stored("Default"), (std::vector<std::string>{"1:1: :0"}));
    EXPECT_EQ(cell(*editor, ColRecipe, 1), " ");
    editor->CheckRecipes();
    EXPECT_EQ(editor->optEntResipe().tag, "OK") << "a blank recipe counts as present";
}

TEST_F(PositionTableTest, ClosingAsksForMissingRecipesAndWritesTheTableIntoTheRecipeCell) {
    addHeader("Default", "MM", "DEG", true);
    addHeader("Wafer");
    addRows("Wafer", {{"1", "Demo:Au 4f", 1}, {"2", "", 2}});
    addRecipe("Demo", "Au 4f");
    addRecipe("Demo", "Survey");
    grid::Spread recipeGrid;
    recipeGrid.SetMaxRows(9);
    recipeGrid.SetMaxCols(8);
    recipeGrid.SetRow(5);
    recipeGrid.SetCol(1);
    recipeGrid.SetText("Wafer");
    auto editor = open();
    editor->SetCcontrol(&recipeGrid);
    editor->SetCRow(5);
    editor->SetcCol(1);
    EXPECT_EQ(editor->stgTblName(), "Wafer") << "the cell names the table shown";
    EXPECT_EQ(editor->RecipeList(), (std::vector<std::string>{"Demo:Au 4f", "Demo:Survey"}));
    EXPECT_EQ(editor->vaPosTab().CellAt(ColRecipe, 2).comboList, "Demo:Au 4f\tDemo:Survey\t");

    // Only a recipe of the list is taken.
    editor->vaPosTab().UserEdit(ColRecipe, 2, "Elsewhere:Nothing");
    EXPECT_EQ(stored("Wafer")[1], "2:2::2");
    EXPECT_EQ(cell(*editor, ColRecipe, 2), "");

    m_boxes->push(ui::Answer::Cancel);
    EXPECT_FALSE(editor->cmdExitTbl_Click());
    EXPECT_FALSE(editor->unloaded());
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].rfind(" You must have a recipe assigned to each row", 0), 0u);
    EXPECT_EQ(m_boxes->questions()[0].caption,
              "Plese be sure all positions have Resipes assigned.");

    editor->vaPosTab().UserChoose(ColRecipe, 2, "Demo:Survey");
    EXPECT_EQ(stored("Wafer")[1], "2:2:Demo:Survey:2");
    EXPECT_EQ(editor->optEntResipe().tag, "OK");
    editor->ChooseTable("Default");
    editor->ChooseTable("Wafer");
    EXPECT_TRUE(editor->cmdExitTbl_Click());
    EXPECT_TRUE(editor->unloaded());
    EXPECT_EQ(PositionTableEditor::loaded(), nullptr);
    EXPECT_EQ(recipeGrid.Row(), 5);
    EXPECT_EQ(recipeGrid.Col(), 1);
    EXPECT_EQ(recipeGrid.Text(), "Wafer");
    EXPECT_EQ(recipeGrid.TypeComboBoxList(), "Default\tWafer\t");
}

TEST_F(PositionTableTest, CancelBringsEveryTableBackAsItWasAndLeavesTheRecipeCell) {
    addHeader("Default", "MM", "DEG", true);
    addHeader("Wafer");
    addHeader("Spare");
    addRows("Default", {{"1", "", 0.5}});
    addRows("Wafer", {{"1", "", 25.4}, {"2", "", 12.7}, {"3", "", 0}});
    addRows("Spare", {{"1", "", 7}});
    auto keys = [&] {
        std::vector<std::string> ids;
        auto rs = capture::schema::OpenQuery(*m_db, "qryAllPositionRows", {}, dao::dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext())
            ids.push_back(TextOf(rs->Fields()("ID")->Value()) + "=" +
                          TextOf(rs->Fields()("tableName")->Value()) + ":" +
                          TextOf(rs->Fields()("X")->Value()));
        return ids;
    };
    const std::vector<std::string> rowsBefore = keys();
    const std::vector<std::string> headersBefore = headerNames();
    const std::string dateBefore = headerField("Wafer", "CreateDate");
    grid::Spread recipeGrid;
    recipeGrid.SetMaxRows(3);
    recipeGrid.SetMaxCols(8);
    recipeGrid.SetRow(2);
    recipeGrid.SetCol(1);
    recipeGrid.SetText("Wafer");
    auto editor = open();
    editor->SetCcontrol(&recipeGrid);
    editor->SetCRow(2);
    editor->SetcCol(1);
    editor->cmdAddPos_Click();
    editor->vaPosTab().UserEdit(ColPosition, 1, "edge");
    editor->ConvertXYZMS("MM", "IN");
    EXPECT_EQ(stored("Wafer")[0], "1:edge::1");
    m_windows.names = {"Fresh"};
    editor->cmdNewTbl_Click();
    editor->ChooseTable("Spare");
    editor->cmdDelTbl_Click();
    EXPECT_EQ(headerNames(), (std::vector<std::string>{"Default", "Wafer", "Fresh"}));

    editor->cmdCancel_Click();
    EXPECT_TRUE(editor->unloaded());
    EXPECT_TRUE(editor->cancelled());
    EXPECT_EQ(keys(), rowsBefore) << "every row back, with its own key";
    EXPECT_EQ(headerNames(), headersBefore);
    EXPECT_EQ(headerField("Wafer", "Xms"), "MM");
    EXPECT_EQ(headerField("Wafer", "CreateDate"), dateBefore);
    EXPECT_EQ(headerField("Default", "default"), "True");
    EXPECT_EQ(headerField("Spare", "o2"), "Positions");
    EXPECT_EQ(recipeGrid.Text(), "Wafer");
    EXPECT_EQ(recipeGrid.TypeComboBoxList(), "") << "the recipe cell is not written";
}

TEST_F(PositionTableTest, ARestoreFromAShortSnapshotNeverRemovesTheRowsItMissed) {
    addHeader("Default", "MM", "DEG", true);
    addRows("Default", {{"1", "", 1}, {"2", "", 2}, {"3", "", 3}, {"4", "", 4}});
    const Snapshot snapshot = PosTblUtilities::PositionRows(*m_db, 2);
    EXPECT_FALSE(snapshot.complete);
    EXPECT_EQ(snapshot.rows.size(), 2u);
    EXPECT_EQ(boxes(), (std::vector<std::string>{PosTblUtilities::ShortSnapshotMessage}));
    // Changes after the snapshot: the first row edited, the second deleted, a row added.
    m_db->Execute("UPDATE tblPositionTabls SET X = 10 WHERE position = '1'");
    m_db->Execute("DELETE FROM tblPositionTabls WHERE position = '2'");
    addRows("Other", {{"new", "", 9}});
    PosTblUtilities::RestorePositionRows(*m_db, snapshot);
    EXPECT_EQ(stored("Default"),
              (std::vector<std::string>{"1:1::1", "2:2::2", "3:3::3", "4:4::4"}));
    EXPECT_TRUE(stored("Other").empty()) << "the row made since the snapshot goes";
}

TEST_F(PositionTableTest, TableNamesReachTheDatabaseOnlyAsValues) {
    addHeader("Default", "MM", "DEG", true);
    addRows("Default", {{"1", "", 1}});
    const std::string name = "O'Hara'); DELETE FROM tblPositionTabls; --";
    auto editor = open();
    m_windows.names = {name.substr(0, TableNameForm::MaxLength)};
    editor->cmdNewTbl_Click();
    const std::string made = name.substr(0, TableNameForm::MaxLength);
    EXPECT_EQ(editor->stgTblName(), made);
    editor->AddPosition(3, 0, 0, 0);
    EXPECT_EQ(stored(made), (std::vector<std::string>{"1:1::0", "2:2::3"}));
    editor->ChooseTable("Default");
    editor->ChooseTable(made);
    EXPECT_EQ(editor->RowCount(), 2);
    editor->cmdDelTbl_Click();
    EXPECT_EQ(stored("Default"), (std::vector<std::string>{"1:1::1"}));
    EXPECT_EQ(headerNames(), (std::vector<std::string>{"Default"}));
}

TEST_F(PositionTableTest, ConversionsRewriteEveryRowAndTheHeader) {
    addHeader("Default", "MM", "DEG", true);
    addRows("Default", {{"1", "", 25.4, 12.34, 0, 90}, {"2", "", 12.7, 0, 0, 45}, {"3", "", 0}});
    auto editor = open();
    editor->ConvertXYZMS("MM", "IN");
    EXPECT_EQ(stored("Default"), (std::vector<std::string>{"1:1::1", "2:2::0.5", "3:3::0"}));
    EXPECT_EQ(cell(*editor, ColY, 1), "0.486");
    for (const char* field : {"Xms", "Yms", "Zms"})
        EXPECT_EQ(headerField("Default", field), "IN");
    // The rows are in the header's system whatever the panel last showed.
    editor->ConvertXYZMS("RAW", "MM");
    EXPECT_EQ(cell(*editor, ColX, 1), "25.40");

    // R: degrees to raw steps of the HPIB interface and back.
    editor->ConvertRMS("DEG", "RAW");
    EXPECT_EQ(cell(*editor, ColR, 1), "6250");
    EXPECT_EQ(headerField("Default", "Rms"), "RAW");
    editor->ConvertRMS("RAW", "DEG");
    EXPECT_EQ(cell(*editor, ColR, 1), "90.0");

    // Degrees to tilt in the orientation TLT1: the header keeps the orientation, the label the
    // angle; back to degrees, the labels become the row numbers.
    stage().strTiltMode = "TLT1";
    editor->ConvertRMS("DEG", "TILT");
    EXPECT_EQ(headerField("Default", "Rms"), "TLT1");
    EXPECT_EQ(editor->TableRSystem(), "TILT");
    EXPECT_EQ(cell(*editor, ColPosition, 2), "45 Deg");
    EXPECT_EQ(cell(*editor, ColR, 2), "-2083") << "(45 - 55) x 208.3333 steps";
    stage().strTiltMode = "TLT3";
    editor->ChooseTable("Default");
    EXPECT_EQ(stage().strTiltMode, "TLT1") << "a table in tilt units brings its orientation";
    editor->vaPosTab().UserEdit(ColPosition, 3, "stub");
    editor->ConvertRMS("TILT", "DEG");
    EXPECT_EQ(cell(*editor, ColPosition, 2), "2");
    EXPECT_EQ(cell(*editor, ColPosition, 3), "3");
    EXPECT_EQ(headerField("Default", "Rms"), "DEG");
}

} // namespace
