#include "capture/testsupport/RecipeFixture.h"
#include "platform/vb/Error.h"

#include <algorithm>

namespace {

using capturetest::RecipeFixture;

class RecipeGridTest : public RecipeFixture {
protected:
    void show(const std::vector<Line>& lines, const std::string& name = "shown") {
        addRecipe(*m_project, "Lab", name, lines);
        ASSERT_TRUE(m_script.LoadScriptType(m_projectPath.string(), "Lab", name, true, std::nullopt,
                                            "Normal"));
    }
    std::string dirty() { return rows(*m_programdb, "SELECT IsDirty FROM tblExperiment")[0]; }
    std::vector<std::string> stored(const std::string& columns) {
        return rows(*m_programdb, "SELECT " + columns + " FROM tblExpList ORDER BY Sort");
    }
};

TEST_F(RecipeGridTest, EachRecipeRowTakesThreeGridRowsWithTheMarkerAndTheEndRow) {
    show({survey("4"), survey("2")});
    EXPECT_EQ(m_grid.MaxRows(), 7);
    EXPECT_EQ(m_script.LineStart(1), 1);
    EXPECT_EQ(m_script.LineStart(2), 4);
    EXPECT_EQ(cell(0, 1), "1");
    EXPECT_EQ(cell(0, 2), " ");
    EXPECT_EQ(cell(0, 4), "2");
    EXPECT_EQ(cell(6, 7), "END");
    EXPECT_EQ(m_grid.CellAt(0, 2).type, grid::CellType::Button);
    EXPECT_EQ(m_grid.CellAt(0, 2).buttonColor, 0x00FFFFu);
    EXPECT_EQ(cell(1, 1), "Function");
    EXPECT_EQ(cell(1, 2), "Survey");
    EXPECT_EQ(m_grid.CellAt(2, 3).type, grid::CellType::Button) << "the pencil";
    EXPECT_EQ(m_grid.CellAt(1, 3).type, grid::CellType::ComboBox) << "the template chooser";
    EXPECT_EQ(cell(3, 1), "Wnd Width");
    EXPECT_EQ(cell(9, 2), "0:02:00");
    EXPECT_EQ(control("TopToBotTm")->Text(), "0:03:00");
    EXPECT_TRUE(m_script.cellFields().Contains(2, 1));
    EXPECT_EQ(m_script.cellFields().Find(2, 6)->BndFieldName, "OV5");
    EXPECT_EQ(m_script.FindYellowRow(), 2);
    m_script.moverecord(2);
    EXPECT_EQ(m_script.curLine(), 2);
    EXPECT_EQ(m_script.FindYellowRow(), 5);
    EXPECT_EQ(m_grid.CellAt(0, 2).buttonColor, 0xC0C0C0u);
    EXPECT_EQ(rows(*m_programdb, "SELECT IsDirty FROM tblExperiment"),
              (std::vector<std::string>{"False"}));
}

TEST_F(RecipeGridTest, AGridThatCannotBeBuiltCompletelySaysSo) {
    addRecipe(*m_project, "Lab", "broken", {survey("1"), survey("2")});
    m_project->Execute("UPDATE tblExpList SET Cols = 25 WHERE Sort = 2");
    ASSERT_TRUE(m_script.LoadScriptType(m_projectPath.string(), "Lab", "broken", true, std::nullopt,
                                        "Normal"));
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].rfind("The recipe could not be shown completely.  The error was '", 0),
              0u);
    EXPECT_EQ(cell(1, 2), "Survey") << "what was built stays";
}

TEST_F(RecipeGridTest, ATemplateLessRowHasNoChooserAndUnscannedWidthsAreDerived) {
    show({{"ETCH", "", {{"Etch   ", "Off"}}}, unscanned("00:15", "2")});
    EXPECT_EQ(m_grid.CellAt(1, 3).type, grid::CellType::Edit) << "no template chooser";
    EXPECT_TRUE(m_grid.CellAt(1, 3).locked);
    EXPECT_EQ(cell(3, 5), "8") << "the width of resolution 2";
    EXPECT_EQ(cell(7, 5), "0.062") << "8 / 128 = 0.0625, the half to the even digit";
    EXPECT_EQ(cell(9, 5), "0:00:19");
}

TEST_F(RecipeGridTest, ScanTimesAndTotalsFollowTheRows) {
    show({survey("4", "20", "1", "0.1"), {"HiSen", "", {}}, unscanned("60")});
    m_grid.SetCol(1);
    EXPECT_EQ(cell(9, 2), "0:02:00");
    EXPECT_EQ(cell(9, 8), "0:01:15");
    m_script.FillScnTmAry(4);
    EXPECT_EQ(control("CurToEndTm")->Text(), "0:01:15");
    m_script.FillScnTmAry(0);
    EXPECT_EQ(control("CurToEndTm")->Text(), "0:03:15");
    // An empty Ev/Step cannot give a time: the message, the cell as it was.
    type(7, 2, "");
    EXPECT_EQ(boxes().back(), "One of the data entry is not numeric");
    EXPECT_EQ(cell(9, 2), "0:02:00");
    std::string positions = "kept", name, recipe;
    m_expListRS.SetAbsolutePosition(0);
    EXPECT_EQ(m_script.ShowMeFuncType(positions, name, recipe), "Survey");
    EXPECT_EQ(positions, "20") << "ov2, the row's second value";
    EXPECT_EQ(recipe, "0");
}

TEST_F(RecipeGridTest, ChoosingTemplatesAndTypesRebuildsTheRowAndUnknownNamesAreRefused) {
    addTemplate("HiSen", "Wide 'A'",
                {{"LBE", "100"},
                 {"Wnd Width", "300"},
                 {"Spot Size", "300"},
                 {"Scans", "2"},
                 {"Res#", "4"},
                 {"Ev/Step", "1"},
                 {"Tm/Step", "100"},
                 {"Scan Time", ""}});
    addTemplate("HiSen", "Short", {{"LBE", "1"}, {"Wnd Width", "2"}, {"", "x"}});
    show({{"HiSen", "", {{"a", "1"}, {"b", "2"}, {"c", "3"}}}});
    choose(1, 3, "Wide 'A'");
    EXPECT_EQ(cell(9, 2), "0:01:19") << "2 scans, 300 + 16 eV at 1 eV";
    EXPECT_EQ(stored("FuncName, Rows, Cols, o2, ov2"),
              (std::vector<std::string>{"Wide 'A'|2|8|Wnd Width|300"}));
    choose(1, 3, "Short");
    EXPECT_EQ(stored("Cols, o2, o3, ov3"), (std::vector<std::string>{"2|Wnd Width|Spot Size|300"}))
        << "fields past the template's keep their values";
    EXPECT_EQ(cell(4, 1), "") << "while their cells are empty";
    clearBoxes();
    choose(1, 3, "No such template");
    EXPECT_EQ(boxes().size(), 1u);
    EXPECT_EQ(cell(1, 3), "Short");
    EXPECT_EQ(stored("FuncName"), (std::vector<std::string>{"Short"}));

    choose(1, 2, "iosystem");
    EXPECT_EQ(stored("FuncName, o1, ov2, o3, o4"),
              (std::vector<std::string>{"|Aperture|Operate|Interlock|<null>"}));
    EXPECT_EQ(cell(2, 1), "Aperture");
    EXPECT_EQ(cell(1, 3), "");
}

TEST_F(RecipeGridTest, RowCommandsRenumberSelectAndMarkTheRecipeChanged) {
    show({survey("1"), survey("2"), survey("3"), survey("4")});
    m_expListRS.SetAbsolutePosition(1);
    m_grid.SetActiveCell(1, 5);
    control("delBtn")->click();
    EXPECT_EQ(stored("Sort, ov4"), (std::vector<std::string>{"1|1", "2|3", "3|4"}));
    EXPECT_EQ(m_script.curLine(), 2);
    EXPECT_EQ(rows(*m_programdb, "SELECT IsDirty FROM tblExperiment"),
              (std::vector<std::string>{"True"}));
    m_script.MarkDirty("Normal", false);
    m_expListRS.SetAbsolutePosition(2);
    control("MUP")->click();
    EXPECT_EQ(stored("Sort, ov4"), (std::vector<std::string>{"1|1", "2|4", "3|3"}));
    EXPECT_EQ(m_script.curLine(), 2) << "the moved row carries the marker";
    EXPECT_EQ(rows(*m_programdb, "SELECT IsDirty FROM tblExperiment"),
              (std::vector<std::string>{"True"}))
        << "moving rows changes the recipe";
    m_grid.SetActiveCell(6, m_grid.MaxRows());
    control("delBtn")->click();
    EXPECT_EQ(boxes().back(), "You may not delete the end line.  Action aborted.");
    control("NewBtn")->click();
    EXPECT_EQ(stored("Sort, Rows, Cols"),
              (std::vector<std::string>{"1|2|8", "2|2|8", "3|2|8", "4|0|0"}));
    EXPECT_EQ(m_script.curLine(), 3) << "the selection rests on the row above the new one";
    m_expListRS.SetAbsolutePosition(3);
    control("DupBtn")->click();
    EXPECT_EQ(stored("Sort, ov4"), (std::vector<std::string>{"1|1"}));
}

TEST_F(RecipeGridTest, HintsOfTheValueCellAndNoMenuWithoutOne) {
    show({survey("1")});
    m_grid.SetActiveCell(6, 2);
    int16_t f1 = 112, none = 0;
    m_script.OXscript_KeyDown(f1, none);
    ASSERT_EQ(m_menu.shows(), 1);
    EXPECT_EQ(m_menu.ItemCount(), 4);
    EXPECT_EQ(m_menu.ItemText(2), "3");
    m_menu.choose(2);
    EXPECT_EQ(cell(6, 2), "3");
    m_grid.SetActiveCell(9, 2); // "Scan Time" has no hint
    m_script.OXscript_KeyDown(f1, none);
    EXPECT_EQ(m_menu.shows(), 1) << "nothing built: no menu";
    int16_t up = 38, ctrl = 2;
    m_script.OXscript_KeyDown(up, ctrl);
    EXPECT_EQ(m_grid.ActiveRow(), 2);
    EXPECT_TRUE(m_grid.EditMode());
}

// The pencil button opens the editor of the row's function type through the program's windows,
// which here paste a template at once.
TEST_F(RecipeGridTest, ThePencilOpensTheEditorOfTheRowsTypeAndTheTemplateIsCopiedIn) {
    addTemplate("ResHi", "From the editor",
                {{"CBE", "285"},
                 {"Wnd Width", "20"},
                 {"Spot Size", "300"},
                 {"Scans", "1"},
                 {"Res#", "1"},
                 {"Ev/Step", "0.1"},
                 {"Tm/Step", "100"},
                 {"Scan Time", ""}});
    addTemplate("Neutralizer", "Flood on", {{"Neutralizer", "Continuous"}});
    show({{"reshi", "", {}}, {"Netralizer", "", {}}});
    struct Editors : capture::recipe::RecipeWindows {
        std::vector<std::string> calls;
        grid::Spread* grid = nullptr;
        int32_t row = 0, col = 0;
        bool loaded = false;
        bool IsFormLoaded(std::string_view) override { return loaded; }
        void Move(const std::string& form, int32_t left, int32_t top) override {
            calls.push_back("Move " + form + " " + std::to_string(left) + " " +
                            std::to_string(top));
            loaded = true;
        }
        void Bind(const std::string& form, grid::Spread& g, int32_t r, int32_t c) override {
            grid = &g;
            row = r;
            col = c;
        }
        void Show(const std::string& form) override { calls.push_back("Show " + form); }
        void DoEvents() override {
            grid->SetRow(row);
            grid->SetCol(col);
            grid->SetTypeComboBoxList("From the editor\t");
            grid->SetText("From the editor");
            loaded = false;
        }
    } editors;
    capture::recipe::SetRecipeWindows(&editors);
    m_grid.UserClick(2, 3);
    capture::recipe::SetRecipeWindows(nullptr);
    const auto at = m_grid.GetCellPos(1, 3);
    ASSERT_EQ(editors.calls.size(), 2u);
    EXPECT_EQ(editors.calls[0], "Move HiresDlg " + std::to_string(300 + 120 + at.x) + " " +
                                    std::to_string(450 + 900 + at.y));
    EXPECT_EQ(editors.calls[1], "Show HiresDlg");
    EXPECT_EQ(stored("FuncName, Cols"), (std::vector<std::string>{"From the editor|8", "|0"}));
    EXPECT_EQ(m_main.calls, (std::vector<std::string>{"avoidsetfocus True", "TreeEnabled False",
                                                      "TreeEnabled True", "avoidsetfocus False"}));
    // A row spelled as the neutraliser's editor lists the neutraliser's templates and opens that
    // editor, through the one table of function types.
    EXPECT_EQ(m_grid.CellAt(1, 6).type, grid::CellType::ComboBox);
    EXPECT_EQ(m_grid.CellAt(1, 6).comboList, "Flood on\t");
    editors.calls.clear();
    capture::recipe::SetRecipeWindows(&editors);
    m_grid.UserClick(2, 6);
    capture::recipe::SetRecipeWindows(nullptr);
    ASSERT_FALSE(editors.calls.empty());
    EXPECT_EQ(editors.calls[0].substr(0, 15), "Move Netralizer");
}

TEST_F(RecipeGridTest, TheRunningLinesScansTimeAndEtchReachTheRun) {
    show({survey("4"),
          unscanned("00:15"),
          {"Etch", "", {{"Etch", "0:00:30"}, {"Rotation", "Off"}}}});
    type(5, 2, "1:30");
    EXPECT_EQ(m_main.totalDwell, -1) << "no run: the value only goes into the row";
    EXPECT_EQ(stored("ov4")[0], "1:30");

    m_script.inscan = true;
    m_main.scriptLineNumber = com::Variant(LONG(1));
    m_main.isScanned = true;
    type(5, 2, "1:30");
    EXPECT_EQ(m_main.totalDwell, 90);
    EXPECT_EQ(m_main.nscans.toLong(), 90);
    EXPECT_TRUE(m_main.nscansFncTis);
    type(5, 2, "40");
    EXPECT_EQ(m_main.nscans.vt, VT_I2);
    EXPECT_EQ(m_main.nscans.toLong(), 40);
    EXPECT_EQ(m_main.totalDwell, 90) << "a count leaves the dwell";
    type(5, 5, "0:20");
    EXPECT_EQ(m_main.totalDwell, 90) << "line 2 is not the running one";

    m_main.scriptLineNumber = com::Variant(LONG(2));
    m_main.isScanned = false;
    m_main.nscansFncTis = false;
    type(5, 5, "0:10");
    EXPECT_EQ(m_main.nscans.toLong(), 100) << "10 s of 100 ms steps";
    EXPECT_EQ(m_main.totalDwell, 10);
    EXPECT_FALSE(m_main.nscansFncTis);
    m_main.scriptLineNumber = com::Variant(LONG(3));
    type(2, 8, "0:02:00");
    EXPECT_EQ(m_main.adjEtchSec, 120);
}

TEST_F(RecipeGridTest, AFailureInAGridEventIsReportedAndTheGridGoesOn) {
    show({survey("1")});
    m_script.SetRemoteDB(nullptr); // no project database: no template list can be read
    choose(1, 2, "HiSen");
    ASSERT_FALSE(boxes().empty());
    for (const std::string& box : boxes())
        EXPECT_EQ(box.rfind("Run-time error '91':\n\n", 0), 0u) << box;
    EXPECT_EQ(stored("FuncType")[0], "HiSen") << "what was done before the failure stays";
    type(7, 2, "0.2");
    EXPECT_EQ(stored("ov6")[0], "0.2");
}

TEST_F(RecipeGridTest, EnteringACellMovesTheMarkerAndRefillsOnlyTheCurrentLinesTemplates) {
    addTemplate("ResHi", "First", {{"CBE", "1"}});
    show({survey("1"), survey("1"), {"ResHi", "", {}}});
    const auto stale = [&](int32_t row) {
        m_grid.SetRow(row);
        m_grid.SetCol(1);
        m_grid.SetTypeComboBoxList("stale\t");
    };
    stale(9);
    m_script.entercell(8, 1);
    EXPECT_EQ(m_script.curLine(), 3);
    EXPECT_EQ(m_grid.CellAt(1, 9).comboList, "stale\t") << "another line's cell moves the marker";
    m_script.entercell(8, 1);
    EXPECT_EQ(m_grid.CellAt(1, 9).comboList, "First\t");

    m_grid.SetEditMode(true);
    bool cancel = false;
    m_script.OXscript_CellLeaving(1, 8, -1, -1, cancel);
    EXPECT_FALSE(m_grid.EditMode()) << "leaving the grid";
    EXPECT_EQ(m_script.curLine(), 3);
    m_script.OXscript_ListClosed(1, 2, true);
    EXPECT_EQ(m_script.curLine(), 1);
    stale(3);
    m_script.entercell(2, 1);
    EXPECT_EQ(m_grid.CellAt(1, 3).comboList, "") << "a type without templates lists none";
}

TEST_F(RecipeGridTest, ThePositionTableOpensOnlyWithTheMotorsEnabledAndAsksDuringARun) {
    show({{"PT M", "Wafer", {{"Recipe", "Lab:shown"}, {"Positions", "1,3-5"}}}});
    struct Stage : capture::recipe::RecipeWindows {
        std::vector<std::string> calls;
        std::string tag = "Off";
        grid::Spread* grid = nullptr;
        bool open = false;
        bool IsFormLoaded(std::string_view name) override { return open && name == "TblPosM"; }
        std::string MotorButtonTag() override { return calls.push_back("Tag"), tag; }
        void Move(const std::string& form, int32_t, int32_t) override {
            calls.push_back("Move " + form);
        }
        void Show(const std::string& form) override {
            calls.push_back("Show " + form);
            open = true;
        }
        void Bind(const std::string& form, grid::Spread& g, int32_t row, int32_t) override {
            calls.push_back("Bind " + form + " " + std::to_string(row));
            grid = &g;
        }
        void DoEvents() override { // the operator picks a table and closes the form
            grid->SetRow(3);
            grid->SetCol(1);
            grid->SetText("Wafer 2");
            open = false;
        }
    } stage;
    capture::recipe::SetRecipeWindows(&stage);
    m_script.inscan = true;
    m_boxes->push(ui::Answer::No);
    m_script.OXscript_ButtonPressed(2, 3, 0);
    EXPECT_EQ(boxes().back().rfind("You have requested to enter the position table dialog while "
                                   "a scan is running.",
                                   0),
              0u);
    EXPECT_TRUE(stage.calls.empty());
    EXPECT_FALSE(m_main.avoidSetFocus);

    m_script.inscan = false;
    m_script.OXscript_ButtonPressed(2, 3, 0);
    EXPECT_EQ(boxes().back(),
              "The Motor Enable button MUST be green before this table can be opened.");
    EXPECT_EQ(stage.calls, (std::vector<std::string>{"Tag"}));
    EXPECT_NE(std::find(m_main.calls.begin(), m_main.calls.end(), "ShowMotionControlPnl True"),
              m_main.calls.end());
    EXPECT_FALSE(m_main.avoidSetFocus);

    stage.tag = "On";
    stage.calls.clear();
    clearBoxes();
    m_script.OXscript_ButtonPressed(2, 3, 0);
    capture::recipe::SetRecipeWindows(nullptr);
    EXPECT_EQ(stage.calls, (std::vector<std::string>{"Tag", "Show TblPosM", "Bind TblPosM 3"}))
        << "shown, then bound, never moved";
    EXPECT_TRUE(boxes().empty()) << "a position table's name is no unknown template";
    EXPECT_EQ(stored("FuncName, ov2"), (std::vector<std::string>{"Wafer 2|1,3-5"}));
    EXPECT_EQ(cell(3, 2), "1,3-5");
}

TEST_F(RecipeGridTest, SelectingRowsMovesTheMarkerAndTheRestOfTheRunTime) {
    show({survey("1"), survey("2"), survey("3")}); // 30, 60 and 90 s
    m_grid.UserClick(0, 8);
    EXPECT_EQ(m_script.curLine(), 3);
    EXPECT_EQ(m_grid.ActiveRow(), 8);
    EXPECT_EQ(control("CurToEndTm")->Text(), "0:01:30");
    EXPECT_EQ(m_script.FindYellowRow(), 8);
    EXPECT_EQ(dirty(), "False") << "a click selects, it changes nothing";
    control("UpBtn")->click();
    EXPECT_EQ(m_script.curLine(), 2);
    EXPECT_EQ(m_grid.ActiveRow(), 5);
    EXPECT_EQ(dirty(), "True");
    control("DownBtn")->click();
    m_script.MarkDirty("Normal", false);
    control("DownBtn")->click();
    EXPECT_EQ(m_script.curLine(), 3) << "the last row stays selected";
    EXPECT_EQ(dirty(), "True");

    // Deleting the last row: no renumbering, the end row's sixth cell active, the new last row
    // marked.
    control("delBtn")->click();
    EXPECT_EQ(stored("Sort, ov4"), (std::vector<std::string>{"1|1", "2|2"}));
    EXPECT_EQ(m_grid.ActiveRow(), m_grid.MaxRows());
    EXPECT_EQ(m_grid.ActiveCol(), 6);
    EXPECT_EQ(m_script.curLine(), 2);

    // Clearing from the first row leaves the last one.
    show({survey("1"), survey("2"), survey("3"), survey("4")}, "four");
    m_expListRS.SetAbsolutePosition(0);
    control("DupBtn")->click();
    EXPECT_EQ(stored("Sort, ov4"), (std::vector<std::string>{"1|4"}));
}

TEST_F(RecipeGridTest, AResolutionRefillsWidthsOrTimesAndTheScanTimeCellIsLeftAlone) {
    GlobalDeclares::SetRegSetting(GlobalDeclares::ConfigurationKey, "DetWidthRes3", "16.23456");
    show({survey("4"), unscanned("60", "2")});
    type(6, 5, "3");
    EXPECT_EQ(cell(3, 5), "16.234") << "cut after three decimals";
    EXPECT_EQ(cell(7, 5), "0.127");
    type(6, 2, "4");
    EXPECT_EQ(cell(9, 2), "0:03:00") << "4 scans of 125 ms over 20 + 16 eV at 0.1 eV";
    type(9, 2, "9:99");
    EXPECT_EQ(cell(9, 2), "9:99") << "a change of the scan time is not recomputed";
    EXPECT_EQ(m_script.UpdateRgn("40", 2, 3), "Wnd Width");
    EXPECT_EQ(cell(3, 2), "40");
    EXPECT_EQ(cell(9, 2), "0:04:40");
    EXPECT_EQ(stored("ov2")[0], "40");
}

TEST_F(RecipeGridTest, AFunctionTypeTakesItsDefaultTemplateOrLeavesTheParametersAlone) {
    addTemplate("Survey", "Other", {{"LBE", "9"}});
    addTemplate("Survey", "Wide",
                {{"LBE", "0"},
                 {"Wnd Width", "1000"},
                 {"Spot Size", "800"},
                 {"Scans", "1"},
                 {"Res#", "4"},
                 {"Ev/Step", "1"},
                 {"Tm/Step", "100"},
                 {"Scan Time", ""}},
                true);
    show({{"ResHi", "", {{"a", "1"}, {"b", "2"}, {"c", "3"}}}});
    choose(1, 2, "Survey");
    EXPECT_EQ(cell(1, 3), "Wide") << "the template flagged default";
    EXPECT_EQ(m_grid.CellAt(1, 3).comboList, "Other\tWide\t");
    EXPECT_EQ(stored("FuncType, FuncName, Cols, o2"),
              (std::vector<std::string>{"Survey|Wide|8|Wnd Width"}));
    choose(1, 2, "HiSen");
    EXPECT_EQ(cell(1, 3), "");
    EXPECT_EQ(stored("FuncType, FuncName, Cols, o2"),
              (std::vector<std::string>{"HiSen||8|Wnd Width"}))
        << "a type without templates keeps the parameters";
    EXPECT_EQ(cell(3, 1), "Wnd Width");
    choose(1, 2, "label");
    EXPECT_EQ(stored("FuncType, Cols, o1, ov1, o2"),
              (std::vector<std::string>{"label|8|Label   ||<null>"}));
    EXPECT_EQ(cell(2, 1), "Label   ");
    EXPECT_EQ(cell(3, 1), "");
}

TEST_F(RecipeGridTest, TemplatesAreCopiedFromTheCurrentProjectDatabase) {
    addTemplate("Survey", "Same name", {{"LBE", "1"}});
    show({survey("1")});
    choose(1, 3, "Same name");
    EXPECT_EQ(stored("ov1")[0], "1");
    // Another project database becomes the current one; it has a template of that name too.
    auto other = capturetest::makeProject(m_dir / "Other.mdb");
    other->Execute("INSERT INTO tblTemplate (TemplateType, templateName, o1, ov1) VALUES "
                   "('Survey', 'Same name', 'LBE', '2')");
    m_script.SetRemoteDB(other);
    type(1, 3, "Same name");
    EXPECT_EQ(stored("ov1")[0], "2");
}

TEST_F(RecipeGridTest, TheMarkerScrollsItsRowIntoViewOnlyWhenItIsOutOfSight) {
    show(std::vector<Line>(10, survey("1")));
    m_grid.SetVisibleRows(9);
    m_script.moverecord(8); // rows 22 and 23, below the view
    EXPECT_EQ(m_grid.TopRow() + m_grid.VisibleRows() - 1, 23) << "its middle row at the bottom";
    m_script.moverecord(7); // rows 19 and 20, in view
    EXPECT_EQ(m_grid.TopRow(), 15);
    m_script.moverecord(2); // rows 4 and 5, above the view
    EXPECT_EQ(m_grid.TopRow(), 4) << "its first row at the top";
    EXPECT_EQ(m_script.FindYellowRow(), 5);
}

} // namespace
