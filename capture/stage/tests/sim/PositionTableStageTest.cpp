// The position table editor and the stage: captures, moves to rows, steps, and the conversions
// that the motion panel's units and the tilt dialog make, against the simulated controller.
#include "../StageTestSupport.h"
#include "capture/schema/CaptureQueries.h"
#include "capture/stage/MotionPanel.h"
#include "capture/stage/PositionTableEditor.h"
#include "capture/stage/TiltSetupForm.h"
#include "platform/dao/Dao.h"

namespace {

using namespace capture::stage;
using capture::schema::TextOf;

class PositionTableStageTest : public stagetest::StageSimTest {
protected:
    PositionTableStageTest() : m_db(capturetest::makeProject(m_dir / "project.mdb")) {}

    void addTable(const std::string& name, const std::vector<std::array<double, 4>>& rows,
                  const std::string& xms = "MM", const std::string& rms = "DEG") {
        auto t = m_db->OpenRecordset("tblTemplate", dao::dbOpenTable);
        t->AddNew();
        t->Fields()("TemplateType")->SetValue(com::Variant("PT M"));
        t->Fields()("templateName")->SetValue(com::Variant(name));
        for (const char* f : {"Xms", "Yms", "Zms"})
            t->Fields()(f)->SetValue(com::Variant(xms));
        t->Fields()("Rms")->SetValue(com::Variant(rms));
        t->Update();
        auto p = m_db->OpenRecordset("tblPositionTabls", dao::dbOpenTable);
        LONG sort = 0;
        for (const auto& row : rows) {
            p->AddNew();
            p->Fields()("tableName")->SetValue(com::Variant(name));
            p->Fields()("position")->SetValue(com::Variant(std::to_string(sort + 1)));
            p->Fields()("Sort")->SetValue(com::Variant(++sort));
            p->Fields()("X")->SetValue(com::Variant(row[0]));
            p->Fields()("Y")->SetValue(com::Variant(row[1]));
            p->Fields()("Z")->SetValue(com::Variant(row[2]));
            p->Fields()("R")->SetValue(com::Variant(row[3]));
            p->Update();
        }
    }
    std::vector<std::string> column(const std::string& table, const char* field) {
        std::vector<std::string> values;
        auto rs = capture::schema::OpenQuery(*m_db, "qryPositionTable",
                                             {{"tname", com::Variant(table)}}, dao::dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext())
            values.push_back(TextOf(rs->Fields()(field)->Value()));
        return values;
    }
    std::string header(const std::string& table, const char* field) {
        auto rs = capture::schema::OpenQuery(
            *m_db, "qrytbltemplate",
            {{"tparm", com::Variant("PT M")}, {"nparm", com::Variant(table)}}, dao::dbOpenSnapshot);
        return rs->Eof() ? "<none>" : TextOf(rs->Fields()(field)->Value());
    }
    // The panel open with its drives on, then the editor showing the table.
    void open(const std::string& table) {
        m_panel = std::make_unique<MotionPanel>();
        ASSERT_TRUE(m_panel->Form_Load());
        m_editor = std::make_unique<PositionTableEditor>(m_db);
        m_editor->Form_Load();
        m_editor->ChooseTable(table);
    }
    bool ready() {
        return eventually([&] { return !m_editor->busy() && !m_panel->flgInMotion(); });
    }

    std::shared_ptr<dao::Database> m_db;
    std::unique_ptr<MotionPanel> m_panel;
    std::unique_ptr<PositionTableEditor> m_editor;
};

TEST_F(PositionTableStageTest, GetPositionCapturesTheStageIntoTheActiveRowOrANewOne) {
    addTable("Wafer", {{1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}});
    open("Wafer");
    EXPECT_TRUE(m_panel->cmdAngleSetUp().enabled) << "the editor enables the angle set-up";
    std::string x = "4.5", y = "1.25", z, r;
    ASSERT_EQ(m_panel->GotoPosition(x, y, z, r, false, 0), "OK");
    ASSERT_TRUE(ready());
    m_editor->vaPosTab().SetActiveCell(ColX, 2);
    m_editor->cmdGetPos_Click();
    EXPECT_FALSE(m_editor->busy());
    EXPECT_EQ(column("Wafer", "X"), (std::vector<std::string>{"1", "4.5", "3"}));
    EXPECT_EQ(column("Wafer", "Y")[1], "1.25");
    EXPECT_EQ(m_editor->LastCapturedRow(), 2);

    m_editor->SetAutoAdd(true);
    m_editor->cmdGetPos_Click();
    EXPECT_EQ(column("Wafer", "X"), (std::vector<std::string>{"1", "4.5", "3", "4.5"}));
    EXPECT_EQ(column("Wafer", "position").back(), "4");
    EXPECT_EQ(m_editor->vaPosTab().ActiveRow(), 4);

    // With the drives off nothing is captured; switched on, Get works at once.
    m_panel->cmdEnableMotors_Click();
    m_editor->cmdGetPos_Click();
    EXPECT_EQ(boxes().back(), MotorsOffNotice);
    EXPECT_FALSE(m_editor->busy());
    EXPECT_EQ(column("Wafer", "X").size(), 4u);
    m_panel->cmdEnableMotors_Click();
    m_editor->cmdGetPos_Click();
    EXPECT_EQ(column("Wafer", "X").size(), 5u);

    // The joystick's capture button adds a row as well.
    m_panel->OnJoystickButtonClicked("R", 1);
    EXPECT_EQ(column("Wafer", "X").size(), 6u);

    // The panel stays while the editor is open; closing the editor disables the angle set-up.
    EXPECT_TRUE(m_panel->QueryUnload());
    EXPECT_EQ(boxes().back(),
              "Please close the Position Table Form before closing the Motion Control Panel.");
    m_editor->CheckRecipes();
    m_boxes->push(ui::Answer::Ok); // rows without recipes: close all the same
    EXPECT_TRUE(m_editor->Close());
    EXPECT_FALSE(m_panel->cmdAngleSetUp().enabled);
}

TEST_F(PositionTableStageTest, ARowNumberClickWarnsAndThenMovesTheStageToTheRow) {
    addTable("Wafer", {{1, 0, 0, 0}, {2.5, 0.5, 0, 0}, {-1, 0, 0, 90}});
    open("Wafer");
    m_editor->RowNumberClick(2); // Cancel in the warning
    EXPECT_EQ(m_windows.warnings, 1);
    EXPECT_FALSE(m_editor->busy());
    EXPECT_FALSE(m_panel->flgInMotion()) << "nothing moves";
    m_windows.warningAnswers = {{true, true}}; // OK, with "Don't show this message again."
    m_editor->vaPosTab().UserClick(0, 2);
    EXPECT_EQ(m_windows.warnings, 2) << "the warning came again";
    EXPECT_TRUE(m_editor->busy());
    EXPECT_TRUE(m_editor->RowSelectionDisplay());
    EXPECT_TRUE(waitShown());
    EXPECT_EQ(capture::frmWaitRes().Owner(), "TblPosM") << "the editor's move waits over it";
    EXPECT_TRUE(GlobalModule::IsFormLoaded("tblposm"));
    ASSERT_TRUE(ready());
    EXPECT_EQ(simAxis(1).commanded, mmSteps(2.5));
    EXPECT_EQ(simAxis(2).commanded, mmSteps(0.5));
    EXPECT_EQ(m_editor->txtRowNbr(), "2");
    EXPECT_FALSE(m_editor->RowSelectionDisplay());
    EXPECT_EQ(m_editor->vaPosTab().ActiveRow(), 2);

    m_editor->RowNumberClick(3);
    EXPECT_EQ(m_windows.warnings, 2) << "no warning until the editor opens again";
    ASSERT_TRUE(ready());
    EXPECT_EQ(simAxis(1).commanded, mmSteps(-1));
    EXPECT_EQ(simAxis(4).commanded, 9000);

    // The row the stage is at: nothing has to move and the editor is ready at once.
    m_editor->RowNumberClick(3);
    EXPECT_FALSE(m_editor->busy());
    EXPECT_FALSE(m_panel->flgInMotion());
    EXPECT_TRUE(boxes().empty()) << ::testing::PrintToString(boxes());
}

TEST_F(PositionTableStageTest, TheStepControlAndTheJoystickStepThroughTheRowsAndWrap) {
    addTable("Wafer", {{1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}});
    addTable("Single", {{7, 0, 0, 0}});
    open("Wafer");
    m_editor->StepPosUpDown(true); // Back from row 1: the last row
    EXPECT_EQ(m_editor->StepValue(), 3);
    ASSERT_TRUE(ready());
    EXPECT_EQ(simAxis(1).commanded, mmSteps(3));
    m_editor->StepPosUpDown(false); // Next from the last row: row 1
    EXPECT_EQ(m_editor->StepValue(), 1);
    ASSERT_TRUE(ready());
    EXPECT_EQ(simAxis(1).commanded, mmSteps(1));
    // The joystick's extra buttons step the table while they are in step mode.
    ASSERT_EQ(m_panel->cmdJoystickFn().tag, "False");
    m_panel->OnExtraButtonPress(3, 0);
    EXPECT_EQ(m_editor->StepValue(), 2);
    ASSERT_TRUE(ready());
    EXPECT_EQ(simAxis(1).commanded, mmSteps(2));
    m_panel->cmdJoystickFn_Click();
    EXPECT_EQ(m_editor->lblStepMode().text, "Joystk step disabled");
    m_panel->cmdJoystickFn_Click();
    EXPECT_EQ(m_editor->lblStepMode().text, "Joystk step enabled");

    // A table of one row: stepping does nothing, Get still works afterwards.
    m_editor->ChooseTable("Single");
    m_editor->StepPosUpDown(false);
    EXPECT_FALSE(m_editor->busy());
    EXPECT_FALSE(m_panel->flgInMotion());
    m_editor->cmdGetPos_Click();
    EXPECT_EQ(column("Single", "X"), (std::vector<std::string>{"2"}));

    // With the drives off a step only selects its row.
    m_panel->cmdEnableMotors_Click();
    m_editor->ChooseTable("Wafer");
    clearBoxes();
    m_editor->StepPosUpDown(false);
    EXPECT_EQ(boxes().back(), MotorsOffNotice);
    EXPECT_EQ(m_editor->vaPosTab().ActiveRow(), m_editor->StepValue());
    EXPECT_FALSE(m_editor->busy());
}

TEST_F(PositionTableStageTest, AUnitChangeOfThePanelConvertsTheOpenTableWhenTheOperatorAgrees) {
    addTable("Wafer", {{25.4, 12.7, 0, 90}, {0, 0, 0, 0}});
    open("Wafer");
    m_boxes->push(ui::Answer::Cancel);
    m_panel->cboXYZUnits_Pick(1);
    EXPECT_EQ(boxes().size(), 1u) << "one question, none for the list put back";
    EXPECT_EQ(m_panel->cboXYZUnits(), 0);
    EXPECT_EQ(m_panel->strXYZUnit(), "MM");
    EXPECT_EQ(header("Wafer", "Xms"), "MM");
    m_boxes->push(ui::Answer::Ok);
    m_panel->cboXYZUnits_Pick(1);
    EXPECT_EQ(m_panel->strXYZUnit(), "IN");
    EXPECT_EQ(column("Wafer", "X"), (std::vector<std::string>{"1", "0"}));
    EXPECT_EQ(column("Wafer", "Y")[0], "0.5");
    EXPECT_EQ(header("Wafer", "Xms"), "IN");
    EXPECT_EQ(m_editor->vaPosTab().CellAt(ColX, 1).text, "1.000");
    LONG ms = 0;
    GGlobals::GetMotors()->get_MotorXMS(&ms);
    EXPECT_EQ(ms, 2);
    // Set by the program, the unit never asks: showing a table gives the panel its units.
    clearBoxes();
    m_panel->InputMsxyz("MM");
    EXPECT_TRUE(boxes().empty());
    m_editor->ChooseTable("Default");
    m_editor->ChooseTable("Wafer");
    EXPECT_EQ(m_panel->strXYZUnit(), "IN");
    EXPECT_TRUE(boxes().empty()) << ::testing::PrintToString(boxes());
    // R: degrees to raw steps of this controller's resolution.
    m_boxes->push(ui::Answer::Ok);
    m_panel->cboRUnits_Pick(1);
    EXPECT_EQ(column("Wafer", "R")[0], "9000");
    EXPECT_EQ(header("Wafer", "Rms"), "RAW");
}

TEST_F(PositionTableStageTest, ATableInTiltUnitsBringsItsOrientationAndTheTiltDialogReorientsIt) {
    addTable("Tilt", {{0, 0, 0, -3000}, {0, 0, 0, 1500}}, "MM", "TLT1");
    open("Tilt");
    EXPECT_EQ(stage().strTiltMode, "TLT1");
    EXPECT_EQ(m_editor->TableRSystem(), "TILT");
    EXPECT_EQ(m_panel->strRUnit(), "TILT");
    EXPECT_TRUE(m_panel->flgRTilt());
    EXPECT_EQ(m_panel->lblPos(AxisR).text, "R:55") << "motor position 0 reads 55 degrees";

    TiltSetupForm& tilt = TiltSetupForm::load();
    EXPECT_TRUE(tilt.optSuptLf());
    EXPECT_TRUE(tilt.optTOFn());
    tilt.OptSuptRt_Click();
    EXPECT_EQ(stage().strTiltMode, "TLT3");
    tilt.cmbOK_Click();
    EXPECT_EQ(TiltSetupForm::loaded(), nullptr);
    EXPECT_EQ(header("Tilt", "Rms"), "TLT3");
    EXPECT_EQ(column("Tilt", "R"), (std::vector<std::string>{"3000", "-1500"}));
    // Cancel puts the opening orientation back and changes no row.
    TiltSetupForm& again = TiltSetupForm::load();
    again.optTOFp_Click();
    EXPECT_EQ(stage().strTiltMode, "TLT4");
    again.cmbCancel_Click();
    EXPECT_EQ(stage().strTiltMode, "TLT3");
    EXPECT_EQ(column("Tilt", "R"), (std::vector<std::string>{"3000", "-1500"}));

    // Moving to a row of a tilt table drives R to its motor position.
    m_windows.warningAnswers = {{true, false}};
    m_editor->RowNumberClick(1);
    ASSERT_TRUE(ready());
    EXPECT_EQ(simAxis(4).commanded, 3000);
}

} // namespace
