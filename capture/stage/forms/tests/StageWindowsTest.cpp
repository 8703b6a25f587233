// The stage's windows offscreen against the simulated controller, used as an operator does: the
// motion panel opened from its tool, typed into and stopped; the position table opened from the
// recipe grid's pencil and closed with its table written into the recipe; the dialogs answered.
// With VELTRO_GRAB_DIR naming a folder, the windows are saved there as PNG files.
#include "../../tests/StageTestSupport.h"
#include "capture/globals/forms/WaitWindowView.h"
#include "capture/recipe/RecipeWindows.h"
#include "capture/stage/MotionPanel.h"
#include "capture/stage/forms/MotionPanelWindow.h"
#include "capture/stage/forms/PositionTableWindow.h"
#include "capture/stage/forms/QtStageWindows.h"
#include "capture/stage/forms/StageDialogs.h"
#include "capture/testsupport/RecipeFixture.h"
#include "platform/forms/Forms.h"
#include "platform/forms/tests/TestApplication.h"
#include "platform/grid/qt/SpreadView.h"
#include "platform/thread/qt/QtEventLoop.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

namespace {

using namespace capture::stage;
using capture::stageforms::MotionPanelWindow;
using capture::stageforms::PositionTableWindow;
using formstest::child;

class StageWindowsTest : public capturetest::RecipeFixture,
                         public stagetest::SimulatedStage,
                         formstest::WithApplication {
protected:
    StageWindowsTest() { capture::stage::SetStageWindows(&m_stage); }
    ~StageWindowsTest() override {
        forms::Forms::unloadAll(forms::UnloadMode::AppWindows);
        formstest::deleteDeferred();
        capture::stage::SetStageWindows(&m_windows);
    }
    // Runs the event loop until done holds; false after ten seconds.
    bool until(const std::function<bool()>& done) {
        for (int i = 0; i < 2000; ++i) {
            QApplication::processEvents();
            if (done())
                return true;
            QTest::qWait(5);
        }
        return false;
    }
    // Answers the next modal window of that name, once it shows, with the given actions.
    void whenShown(const char* name, std::function<void(QWidget&)> answer) {
        QTimer::singleShot(0, [name, answer = std::move(answer)] {
            for (int i = 0; i < 200; ++i) {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->objectName() == name && w->isVisible())
                        return answer(*w);
                QTest::qWait(10);
            }
        });
    }

    thread::qt::EventLoopJoin m_join;
    QWidget m_window;
    capture::stageforms::QtStageWindows m_stage{&m_window};
    capture::globalsforms::WaitWindowView m_wait{capture::frmWaitRes(), &m_window};
};

TEST_F(StageWindowsTest, TheMotionPanelMovesWhatIsTypedAndPanicShowsTheDrivesOff) {
    MotionPanelWindow* window = m_stage.ShowMotionControlPnl(true);
    ASSERT_NE(window, nullptr) << ::testing::PrintToString(boxes());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(m_main.toolsChecked.at("mnuMotionPnl"));
    EXPECT_EQ(window->windowTitle(), "MOTION Controles");
    auto& motors = child<QPushButton>(*window, "cmdEnableMotors");
    EXPECT_NE(motors.styleSheet().indexOf("#00ff00"), -1) << "green: on and idle";
    EXPECT_EQ(child<QComboBox>(*window, "cboXYZUnits").currentText(), "mm");
    EXPECT_EQ(child<QComboBox>(*window, "cboRUnits").currentText(), "deg");
    EXPECT_TRUE(child<QTimer>(*window, "Timer2").isActive());
    EXPECT_EQ(child<QPushButton>(*window, "cmdConf").text(), "Configure\nMotors");

    auto& x = child<QLineEdit>(*window, "txtXPos");
    QTest::keyClicks(&x, "2.5");
    QTest::keyClick(&x, Qt::Key_Return);
    EXPECT_NE(motors.styleSheet().indexOf("#ffff00"), -1) << "yellow: a computer-controlled move";
    EXPECT_FALSE(child<QPushButton>(*window, "cmdGotoPos").isEnabled());
    EXPECT_TRUE(GlobalModule::IsFormLoaded("frmWaitRes"));
    formstest::grab(*window, "motion_panel_moving");
    ASSERT_TRUE(until([&] { return !window->panel().flgInMotion(); }));
    EXPECT_EQ(child<QLabel>(*window, "lblXPos").text(), "X:2.5");
    EXPECT_EQ(simAxis(1).commanded, mmSteps(2.5));
    EXPECT_FALSE(GlobalModule::IsFormLoaded("frmWaitRes"));
    EXPECT_TRUE(child<QPushButton>(*window, "cmdGotoPos").isEnabled());
    formstest::grab(*window, "motion_panel");

    QTest::mouseClick(&child<QPushButton>(*window, "cmdMotionPanic"), Qt::LeftButton);
    EXPECT_NE(motors.styleSheet().indexOf("#ff0000"), -1) << "red: off";
    EXPECT_FALSE(child<QTimer>(*window, "Timer2").isActive());
    EXPECT_TRUE(until([&] { return simAxis(1).driveShutDown(); }));

    // The tool closes it again.
    m_stage.ShowMotionControlPnl(false);
    EXPECT_FALSE(forms::IsFormLoaded("frmMotion"));
    EXPECT_FALSE(m_main.toolsChecked.at("mnuMotionPnl"));
    EXPECT_EQ(MotionPanel::loaded(), nullptr);
}

TEST_F(StageWindowsTest, TheRecipeGridOpensThePositionTableAndItsExitWritesTheTable) {
    addRecipe(*m_project, "Lab", "stage",
              {{"PT M", "Default", {{"Recipe", ""}, {"Positions", "ALL"}}}});
    ASSERT_TRUE(m_script.LoadScriptType(m_projectPath.string(), "Lab", "stage", true, std::nullopt,
                                        "Normal"));
    auto header = m_project->OpenRecordset("tblTemplate", dao::dbOpenTable);
    for (const char* name : {"Default", "Wafer 2"}) {
        header->AddNew();
        header->Fields()("TemplateType")->SetValue(com::Variant("PT M"));
        header->Fields()("templateName")->SetValue(com::Variant(name));
        header->Update();
    }
    capture::stageforms::StageRecipeWindows windows(&m_window, m_stage);
    capture::recipe::SetRecipeWindows(&windows);
    struct Host : capturetest::FakeMainWindow {
        capture::stageforms::QtStageWindows* stage = nullptr;
        void ShowMotionControlPnl(bool show) override { stage->ShowMotionControlPnl(show); }
    };
    EXPECT_EQ(windows.MotorButtonTag(), "Off") << "no panel";

    // The operator picks the table in the editor's list and leaves with Save > Exit, once the
    // editor is on screen and bound.
    bool seen = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* table = dynamic_cast<PositionTableWindow*>(forms::Forms::find("TblPosM"));
        if (!table || !table->isVisible())
            return;
        poll.stop();
        seen = true;
        EXPECT_TRUE(MotionPanel::loaded()) << "the pencil opened the motion panel first";
        EXPECT_TRUE(MotionPanel::loaded()->cmdAngleSetUp().enabled);
        EXPECT_EQ(table->editor().stgTblName(), "Default") << "the cell names it";
        auto& list = child<QComboBox>(*table, "cboNamePosTblM");
        list.setCurrentIndex(list.findText("Wafer 2"));
        emit list.activated(list.currentIndex());
        EXPECT_EQ(table->editor().stgTblName(), "Wafer 2");
        formstest::grab(*table, "position_table");
        QTest::mouseClick(&child<QPushButton>(*table, "cmdExitTbl"), Qt::LeftButton);
    });
    poll.start();
    m_window.show();
    {
        Host host; // the main window while it lasts
        host.project = m_project;
        host.projectPath = m_projectPath.string();
        host.stage = &m_stage;
        m_script.OXscript_ButtonPressed(2, 3, 0);
    }
    capture::recipe::SetRecipeWindows(nullptr);
    EXPECT_TRUE(seen);
    EXPECT_FALSE(forms::IsFormLoaded("TblPosM"));
    EXPECT_EQ(cell(1, 3), "Wafer 2");
    EXPECT_EQ(m_grid.CellAt(1, 3).comboList, "Default\tWafer 2\t");
    EXPECT_EQ(rows(*m_programdb, "SELECT FuncName FROM tblExpList"),
              (std::vector<std::string>{"Wafer 2"}));
    EXPECT_EQ(windows.MotorButtonTag(), "On");
    EXPECT_FALSE(MotionPanel::loaded()->cmdAngleSetUp().enabled);
    EXPECT_TRUE(boxes().empty()) << ::testing::PrintToString(boxes());
}

TEST_F(StageWindowsTest, TheDialogsAnswerForTheirRules) {
    MotionPanelWindow* panel = m_stage.ShowMotionControlPnl(true);
    ASSERT_NE(panel, nullptr);
    // Configure Motors: the choice in force, changed and stored.
    whenShown("frmSetUpMotors", [](QWidget& dialog) {
        EXPECT_TRUE(child<QRadioButton>(dialog, "opt6K4").isChecked());
        EXPECT_TRUE(child<QCheckBox>(dialog, "chkZ").isChecked());
        formstest::grab(dialog, "set_up_motors");
        child<QCheckBox>(dialog, "chkZ").setChecked(false);
        QTest::mouseClick(&child<QPushButton>(dialog, "cmbEnter"), Qt::LeftButton);
    });
    QTest::mouseClick(&child<QPushButton>(*panel, "cmdConf"), Qt::LeftButton);
    EXPECT_FALSE(stage().flgZInstalled);
    EXPECT_EQ(GlobalDeclares::GetRegSetting(GlobalDeclares::ConfigurationKey, "AxisZ", "?"), "0");

    // The limit notice of a recipe run has its Remove Message button, which unloads it.
    m_stage.ShowLimit("The following limits were reached during the experiment.", true,
                      WindowOwner::MainWindow);
    QWidget* notice = forms::Forms::find("frmMotorLimit");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->windowTitle(), "Motor Limit Hit!");
    auto& remove = child<QPushButton>(*notice, "cmdCont");
    EXPECT_TRUE(remove.isVisible());
    formstest::grab(*notice, "motor_limit");
    QTest::mouseClick(&remove, Qt::LeftButton);
    EXPECT_FALSE(m_stage.LimitLoaded());
    m_stage.ShowLimit("The 'X' motor has reached a limit.", false, WindowOwner::MotionPanel);
    EXPECT_TRUE(child<QPushButton>(*forms::Forms::find("frmMotorLimit"), "cmdCont").isHidden());
    m_stage.UnloadLimit();
    EXPECT_FALSE(m_stage.LimitLoaded());

    // The name dialog of a new table, and the tilt set-up opened from the panel.
    m_window.show();
    PositionTableWindow* table = m_stage.positionTable(m_project);
    ASSERT_NE(table, nullptr);
    forms::showModeless(*table, &m_window);
    whenShown("frmTableName", [](QWidget& dialog) {
        auto& box = child<QLineEdit>(dialog, "Text1");
        EXPECT_EQ(box.text(), "Table 2");
        formstest::grab(dialog, "table_name");
        box.setText("Lid");
        QTest::mouseClick(&child<QPushButton>(dialog, "OKButton"), Qt::LeftButton);
    });
    QTest::mouseClick(&child<QPushButton>(*table, "cmdNewTbl"), Qt::LeftButton);
    EXPECT_EQ(table->editor().stgTblName(), "Lid");
    QTest::mouseClick(&child<QPushButton>(*panel, "cmdAngleSetUp"), Qt::LeftButton);
    QWidget* tilt = forms::Forms::find("frmTiltSetup");
    ASSERT_NE(tilt, nullptr);
    EXPECT_TRUE(child<QRadioButton>(*tilt, "optSuptLf").isChecked());
    formstest::grab(*tilt, "tilt_setup");
    QTest::mouseClick(&child<QRadioButton>(*tilt, "optTOFp"), Qt::LeftButton);
    EXPECT_EQ(stage().strTiltMode, "TLT2");
    QTest::mouseClick(&child<QPushButton>(*tilt, "cmbCancel"), Qt::LeftButton);
    EXPECT_EQ(stage().strTiltMode, "TLT1");
    formstest::deleteDeferred();
    EXPECT_FALSE(forms::IsFormLoaded("frmTiltSetup"));
    // Closed other than by its buttons, or deleted, the dialog cancels as well.
    const auto reopened = [&]() -> capture::stageforms::frmTiltSetup& {
        QTest::mouseClick(&child<QPushButton>(*panel, "cmdAngleSetUp"), Qt::LeftButton);
        auto* dialog =
            dynamic_cast<capture::stageforms::frmTiltSetup*>(forms::Forms::find("frmTiltSetup"));
        EXPECT_NE(dialog, nullptr);
        // On the option's text (the middle of its row lies past the short text).
        auto& right = child<QRadioButton>(*dialog, "OptSuptRt");
        QTest::mouseClick(&right, Qt::LeftButton, {}, QPoint(8, right.height() / 2));
        EXPECT_EQ(stage().strTiltMode, "TLT3");
        return *dialog;
    };
    const std::function<void(capture::stageforms::frmTiltSetup&)> closes[] = {
        [](auto& dialog) { dialog.close(); }, // the close box
        [](auto& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); },
        [](auto& dialog) { dialog.unload(forms::UnloadMode::FormOwner); },
        [](auto& dialog) { delete &dialog; }};
    for (const auto& close : closes) {
        close(reopened());
        EXPECT_EQ(stage().strTiltMode, "TLT1");
        EXPECT_EQ(TiltSetupForm::loaded(), nullptr);
        formstest::deleteDeferred();
        EXPECT_FALSE(forms::IsFormLoaded("frmTiltSetup"));
    }

    // The move warning before a row-number click: Cancel moves nothing.
    whenShown("frmAvoidTruble1", [](QWidget& dialog) {
        formstest::grab(dialog, "move_warning");
        QTest::mouseClick(&child<QPushButton>(dialog, "CancelButton"), Qt::LeftButton);
    });
    table->editor().RowNumberClick(1);
    EXPECT_FALSE(table->editor().busy());
    EXPECT_FALSE(panel->panel().flgInMotion());
    QTest::mouseClick(&child<QPushButton>(*table, "cmdCancel"), Qt::LeftButton);
    formstest::deleteDeferred();
    EXPECT_FALSE(forms::IsFormLoaded("TblPosM"));
}

} // namespace
