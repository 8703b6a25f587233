// What the executor and the project commands ask of the main window, served by the real window:
// a rename in the tree of the recipe shown (or of its category) reaches the recipe editor, so
// that its save writes under the new name and leaves no second recipe; File > Open gives the tree
// the focus; the region test's notice frmTestMRS; after Close and New DataBase the state engine is
// back at its start, with nothing to run; DetPram1 made at start-up, a detector width out of
// range reported. Stored names are read back from the project database.
#include "capture/main/forms/frmTestMRS.h"
#include "capture/main/tests/MainWindowFixture.h"
#include "capture/params/clsDetPram.h"
#include "capture/project/forms/ProjectTreeWidget.h"
#include "common/UserDataFolder.h"
#include "platform/forms/Forms.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <fstream>
#include <iterator>

namespace mainwindowtest {
namespace {

class MainWindowHooksTest : public MainWindowTest {
protected:
    capture::project::ProjectTreeWidget& tree() {
        capture::project::ProjectTreeWidget* widget = m_window->TreeView1();
        EXPECT_TRUE(widget);
        return *widget;
    }
    // The operator's in-place rename of the tree's node that shows the text.
    void renameNode(const std::string& text, const std::string& newText) {
        QApplication::processEvents(); // the tree shows its nodes
        const auto& nodes = tree().tree().Nodes();
        const auto found = std::find_if(nodes.begin(), nodes.end(),
                                        [&](const auto& node) { return node.text == text; });
        ASSERT_NE(found, nodes.end()) << text;
        QTreeWidgetItem* item = tree().itemOf(std::size_t(found - nodes.begin()));
        ASSERT_TRUE(item);
        item->setText(0, QString::fromStdString(newText));
        QApplication::processEvents();
    }
    void tool(const std::string& name) {
        model().toolCommand(name);
        QApplication::processEvents();
    }
    // The recipes of the project database: "category/recipe|rows".
    std::vector<std::string> recipes() {
        auto db = dao::DBEngine::instance().OpenDatabase(m_projectPath.string());
        auto rs = db->OpenRecordset(
            "SELECT tblExperiment.[project name], tblExperiment.[experiment name], "
            "Count(tblExpList.id) FROM tblExperiment LEFT JOIN tblExpList ON "
            "tblExpList.ExperimentLink = tblExperiment.ID GROUP BY tblExperiment.[project name], "
            "tblExperiment.[experiment name] ORDER BY tblExperiment.[project name], "
            "tblExperiment.[experiment name]",
            dao::dbOpenSnapshot);
        std::vector<std::string> found;
        for (; !rs->Eof(); rs->MoveNext())
            found.push_back(rs->Fields()(0)->Value().toString() + "/" +
                            rs->Fields()(1)->Value().toString() + "|" +
                            vb::CStr(rs->Fields()(2)->Value()));
        return found;
    }
    std::string shownRecipe() {
        return formstest::child<QLineEdit>(*m_window, "ExperimentName").text().toStdString();
    }
    capture::recipe::BoundControl& control(const char* name) {
        return m_window->recipePanel().control(name);
    }
    // A picture of the window in $VELTRO_GRAB_DIR when it is set.
    static void keepPicture(QWidget& window, const std::string& name) {
        if (const char* folder = std::getenv("VELTRO_GRAB_DIR"))
            window.grab().save(QString::fromUtf8(folder) + "/" + QString::fromStdString(name) +
                               ".png");
    }
};

TEST_F(MainWindowHooksTest, TheMenusAndTheToolBarAreTheWindowsDesignAndAboutShowsFrmHelpInfo) {
    ASSERT_TRUE(load());
    ui::QtToolBar& bar = m_window->ActiveBar1();
    ASSERT_TRUE(bar.findBand("VezoMMenu"));
    ASSERT_TRUE(bar.findBand("ToolMain")) << "the tool bar";
    for (const char* tool : {"MMFile", "mnuView", "mnuSettings", "MmuHelp", "MMExit", "new",
                             "Newrecipe", "mnuNewDb", "FMOpen", "close", "toolsave", "save",
                             "saveas", "GetRemote", "mnuCompact", "mnuBackup", "printpreview",
                             "mnuBigDisp", "mnuSViewer", "mnuVezoCntPnl", "mnuMotionPnl",
                             "mnuLimitsMonitor", "mnuRegister", "mnuPref", "mnuScofield",
                             "mnuSetup", "mnuSignature", "mnuRevNbr"})
        EXPECT_TRUE(bar.findTool(tool)) << tool;
    EXPECT_EQ(bar.findTool("mnuRevNbr")->Caption(), "&About VEZO Mirl");
    EXPECT_EQ(bar.findTool("toolsave")->Caption(), "&Save");
    keepPicture(*m_window, "capture_main_window");
    tool("mnuRevNbr");
    QWidget* about = forms::Forms::find("frmHelpInfo");
    ASSERT_TRUE(about) << "the about box is frmHelpInfo";
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(formstest::child<QLabel>(*about, "lblSoftTitle").text().toStdString(),
              "VEZO Capture 7");
    keepPicture(*about, "capture_about");
    about->close();
    formstest::deleteDeferred();
}

TEST_F(MainWindowHooksTest, RenamingTheShownRecipeInTheTreeThenSavingLeavesOneRecipe) {
    ASSERT_TRUE(load());
    chooseRecipe(RegionRecipe);
    ASSERT_EQ(recipes(), (std::vector<std::string>{"Lab/Spot|1", "Lab/Tour|1"}));
    renameNode(RegionRecipe, "Spot B");
    EXPECT_EQ(shownRecipe(), "Spot B") << "the editor shows the new name";
    tool("save");
    EXPECT_EQ(recipes(), (std::vector<std::string>{"Lab/Spot B|1", "Lab/Tour|1"}))
        << "the save writes under the new name only";
}

TEST_F(MainWindowHooksTest, RenamingTheShownRecipesCategoryThenSavingLeavesOneCategory) {
    ASSERT_TRUE(load());
    chooseRecipe(RegionRecipe);
    renameNode(Category, "Bench");
    tool("save");
    EXPECT_EQ(recipes(), (std::vector<std::string>{"Bench/Spot|1", "Bench/Tour|1"}));
    EXPECT_EQ(formstest::child<QLineEdit>(*m_window, "CategoryTxt").text().toStdString(), "Bench");
}

TEST_F(MainWindowHooksTest, RenamingAnotherRecipeLeavesTheShownOneAsItIs) {
    ASSERT_TRUE(load());
    chooseRecipe(RegionRecipe);
    renameNode(TableRecipe, "Tour B");
    EXPECT_EQ(shownRecipe(), RegionRecipe);
    tool("save");
    EXPECT_EQ(recipes(), (std::vector<std::string>{"Lab/Spot|1", "Lab/Tour B|1"}));
}

TEST_F(MainWindowHooksTest, OpenGivesTheTreeTheFocus) {
    ASSERT_TRUE(load());
    m_window->activateWindow();
    formstest::child<QLineEdit>(*m_window, "UserTxt").setFocus();
    QApplication::processEvents();
    m_boxes->pushFile(std::nullopt); // the file dialog left
    tool("FMOpen");
    EXPECT_EQ(m_window->focusWidget(), &tree().treeWidget());
}

TEST_F(MainWindowHooksTest, TheRegionTestsNoticeIsShownOverTheWindowAndOkReleasesIt) {
    ASSERT_TRUE(load());
    capture::run::executorHost().ShowTestInformation();
    capture::run::executorHost().ShowTestInformation(); // one notice at a time
    QApplication::processEvents();
    auto* notice = dynamic_cast<capture::mainforms::frmTestMRS*>(
        forms::Forms::find(capture::mainforms::frmTestMRS::Name));
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisible());
    keepPicture(*notice, "capture_frmTestMRS");
    EXPECT_FALSE(notice->isModal());
    EXPECT_EQ(notice->parentWidget(), m_window.get());
    EXPECT_EQ(notice->windowTitle().toStdString(), "Information about Testing MRS table.");
    EXPECT_EQ(formstest::child<QGroupBox>(*notice, "Frame1").title().toStdString(), "Information:");
    EXPECT_EQ(formstest::child<QLabel>(*notice, "Label1").text().toStdString(),
              "The MRS table test can not start when the VEZO Control Panel is runing a scan.  "
              "Please abort the scan or wait for it to complete then try the test.");
    formstest::child<QPushButton>(*notice, "cmdOK").click();
    QApplication::processEvents();
    EXPECT_FALSE(forms::Forms::find(capture::mainforms::frmTestMRS::Name));
    formstest::deleteDeferred();
}

TEST_F(MainWindowHooksTest, AfterCloseTheEngineIsAtItsStartAndNothingIsLeftToRun) {
    ASSERT_TRUE(load());
    chooseRecipe(RegionRecipe);
    ASSERT_TRUE(control("RunBtn").Visible());
    m_boxes->push(ui::Answer::Ok); // close the database
    tool("close");
    EXPECT_EQ(model().CurrentProject(), "");
    EXPECT_EQ(model().MainWindowState(), "NoScript");
    EXPECT_FALSE(control("RunBtn").Visible());
    EXPECT_FALSE(formstest::child<QPushButton>(m_window->recipePanel(), "RunBtn").isVisible());
    // The button's click, should one reach the engine, finds no recipe to run and asks nothing.
    model().RunButton_Click(0);
    EXPECT_EQ(m_boxes->questions().size(), 1u);
}

TEST_F(MainWindowHooksTest, AfterNewDataBaseTheEngineIsAtItsStart) {
    ASSERT_TRUE(load());
    chooseRecipe(RegionRecipe);
    const fs::path fresh = m_shipped.scratch() / "Fresh.mdb";
    m_boxes->pushFile(fresh.string());
    tool("mnuNewDB");
    EXPECT_EQ(model().CurrentProject(), fresh.string());
    EXPECT_EQ(model().MainWindowState(), "NoScript");
    EXPECT_FALSE(control("RunBtn").Visible());
    model().RunButton_Click(0);
    EXPECT_TRUE(m_boxes->questions().empty());
}

TEST_F(MainWindowHooksTest, TheDetectorGeometryIsMadeAtStartAndAWidthOutOfRangeIsReported) {
    GlobalDeclares::SetRegSetting(GlobalDeclares::DetectorKey, "DetConstantsRes2", "0,0,0.3");
    m_boxes->push(ui::Answer::Ok);
    ASSERT_TRUE(load());
    ASSERT_EQ(m_boxes->questions().size(), 1u);
    EXPECT_EQ(m_boxes->questions()[0].text,
              "The Detector Width found for Res# 2 is out of range.  Check the Configuration "
              "table values.");
    ASSERT_TRUE(model().DetPram1());
    EXPECT_FLOAT_EQ(model().DetPram1()->DetWth(2), 0.3f * 128);
    EXPECT_FLOAT_EQ(model().DetPram1()->DetWth(1), 0.026f * 128);
}

} // namespace
} // namespace mainwindowtest

namespace mainwindowtest {
namespace {

// The program database of the user is another program's, or no database at all: the start-up
// shows its one load-error box, naming the file and the reason, and the window is not made.
class ProgramDatabaseStartTest : public MainWindowTest {
protected:
    fs::path userDatabase() const { return common::UserDataFolder() / "programdb.mdb"; }
    void expectOneBoxNaming(const std::string& reason) {
        m_boxes->push(ui::Answer::Ok);
        EXPECT_FALSE(capture::main::MoldedMain::CheckProgramDatabase(m_shipped.programFolder()));
        ASSERT_EQ(m_boxes->questions().size(), 1u);
        const std::string text = m_boxes->questions()[0].text;
        EXPECT_EQ(text.rfind("An error occured during the program load.  The error was: ", 0), 0u)
            << text;
        EXPECT_NE(text.find(userDatabase().string()), std::string::npos) << text;
        EXPECT_NE(text.find(reason), std::string::npos) << text;
    }
};

TEST_F(ProgramDatabaseStartTest, AnInstalledProgramDatabasePassesWithoutABox) {
    EXPECT_TRUE(capture::main::MoldedMain::CheckProgramDatabase(m_shipped.programFolder()));
    EXPECT_TRUE(m_boxes->questions().empty());
    ASSERT_TRUE(load()) << "the window starts on it";
}

TEST_F(ProgramDatabaseStartTest, ADatabaseOfAnotherSchemaGivesOneBoxNamingTheMissingTable) {
    fs::create_directories(userDatabase().parent_path());
    fs::copy_file(testsupport::binDir() / serialize::schema::TemplateDatabase::fileName,
                  userDatabase());
    const auto before = fs::file_size(userDatabase());
    expectOneBoxNaming("is missing");
    EXPECT_EQ(fs::file_size(userDatabase()), before) << "nothing written to it";
}

TEST_F(ProgramDatabaseStartTest, AFileThatIsNoDatabaseGivesOneBox) {
    fs::create_directories(userDatabase().parent_path());
    {
        std::ofstream garbage(userDatabase(), std::ios::binary);
        garbage << std::string(4096, 'x');
    }
    expectOneBoxNaming("cannot be opened");
    std::ifstream kept(userDatabase(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), std::string(4096, 'x'))
        << "left as it was";
}

} // namespace
} // namespace mainwindowtest
