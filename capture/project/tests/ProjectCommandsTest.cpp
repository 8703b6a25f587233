// The project database commands: open, recent, close, new from the template, and the compaction
// and backup requests.
#include "capture/globals/GlobalDeclares.h"
#include "capture/globals/GlobalModule.h"
#include "capture/project/tests/ProjectFixture.h"
#include "platform/registry/Registry.h"

namespace {

using capture::project::ProjectCommands;
using capture::project::ProjectDatabase;
using capture::project::ProjectTree;
using capture::project::TreeKind;

class ProjectCommandsTest : public projecttest::ProjectFixture {
protected:
    ProjectCommandsTest() {
        // A mark of the template in the program folder, found again in every new database.
        auto templ = open((m_program / DBUpdate::TemplateDatabaseName).string());
        capture::schema::AddCaptureTables(*templ);
        templ->Execute("INSERT INTO tblDBDesc (Description) VALUES ('from the template')");
        templ->Close();
    }

    std::string configuration(const char* name) {
        return GlobalDeclares::GetRegSetting(GlobalDeclares::ConfigurationKey, name, "<none>");
    }
    void openProject(const std::string& name) {
        m_path = makeProjectFile(name);
        ASSERT_TRUE(m_project.LoadProject(m_path));
        m_project.ProjectDb()->Execute(
            "INSERT INTO RawDataSets (obsolete, name) VALUES (True, 'old'), (False, 'new')");
        clearBoxes();
    }
    int32_t obsoleteRows() {
        return count(*m_project.ProjectDb(), "SELECT Count(*) FROM RawDataSets WHERE obsolete");
    }

    ProjectDatabase m_project{m_host, m_programDb, m_program};
    ProjectTree m_tree{m_host, m_project};
    ProjectCommands m_commands{m_host, m_project, m_tree};
    std::string m_path;
};

TEST_F(ProjectCommandsTest, ANewDatabaseIsACopyOfTheTemplateAndACancelledDialogMakesNothing) {
    const auto before = filesIn(m_dir.path());
    m_boxes->pushFile(std::nullopt); // Cancel
    m_commands.NewDatabase();
    EXPECT_EQ(filesIn(m_dir.path()), before);
    EXPECT_TRUE(boxes().empty());
    EXPECT_TRUE(m_host.calls.empty());
    EXPECT_EQ(m_project.CurrentProject(), "");

    const std::string named = (m_dir / "Fresh").string();
    m_boxes->pushFile(named);
    m_commands.NewDatabase();
    ASSERT_EQ(m_project.CurrentProject(), named + ".mdb");
    EXPECT_EQ(count(*m_project.ProjectDb(),
                    "SELECT Count(*) FROM tblDBDesc WHERE Description = 'from the template'"),
              1);
    EXPECT_EQ(m_tree.View(), TreeKind::Experiment);
    EXPECT_EQ(m_host.recent.size(), 1u);
    EXPECT_EQ(m_host.calls, (std::vector<std::string>{"SavedirtyScript", "clearLocalScripts",
                                                      "SaveCDocINPlace", "CloseDoc", "Init"}));
    const auto files = filesIn(m_dir.path());
    EXPECT_EQ(std::count_if(files.begin(), files.end(),
                            [](const std::string& f) { return f.ends_with(".tmp"); }),
              0);

    // A name ending in ".mdb" in any letter case is used as it stands; an existing one refused.
    const std::string upper = (m_dir / "Other.MDB").string();
    m_boxes->pushFile(upper);
    m_commands.NewDatabase();
    EXPECT_EQ(m_project.CurrentProject(), upper);
    m_boxes->pushFile(named + ".mdb");
    m_commands.NewDatabase();
    ASSERT_FALSE(boxes().empty());
    EXPECT_EQ(boxes().back(), "File already exist.  Please choose a new name.");
    EXPECT_EQ(m_project.CurrentProject(), upper);
    EXPECT_EQ(filesIn(m_dir.path()).size(), files.size() + 1);
}

TEST_F(ProjectCommandsTest, EveryProjectCommandRefusesWhileARunHoldsTheInstrument) {
    openProject("A.mdb");
    m_host.running = true;
    m_commands.NewDatabase();
    m_commands.Open();
    m_commands.OpenRecent(1);
    m_commands.Close();
    const std::string opening =
        "The running scans must complete or be aborted before opening a new database.";
    EXPECT_EQ(boxes(), (std::vector<std::string>{opening, opening, opening,
                                                 "The running scans must complete or be aborted "
                                                 "before closing the database."}));
    EXPECT_EQ(m_project.CurrentProject(), m_path);
    EXPECT_TRUE(m_host.calls.empty());
    EXPECT_TRUE(m_boxes->fileQuestions().empty());
}

TEST_F(ProjectCommandsTest, OpenRunsItsStepsBeforeTheDialogAndALeftDialogOpensNothing) {
    openProject("A.mdb");
    m_tree.ChooseView(TreeKind::Experiment);
    m_boxes->pushFile(std::string("*.mdb"));
    m_commands.Open();
    EXPECT_EQ(m_project.CurrentProject(), m_path);
    EXPECT_EQ(m_tree.View(), TreeKind::Recipe);
    EXPECT_EQ(m_host.calls,
              (std::vector<std::string>{"SavedirtyScript", "clearLocalScripts", "SaveCDocINPlace",
                                        "CloseDoc", "Init", "FocusTree"}));

    const std::string b = makeProjectFile("B.mdb");
    m_boxes->pushFile(b);
    m_commands.Open();
    EXPECT_EQ(m_project.CurrentProject(), b);
    ASSERT_EQ(m_host.recent.size(), 2u);

    // A recent entry reopens its project; a cancelled recipe question ends the command first.
    m_commands.OpenRecent(m_host.recent[1].id);
    EXPECT_EQ(m_project.CurrentProject(), m_path);
    m_host.saveDirty = false;
    m_commands.OpenRecent(m_host.recent[1].id);
    EXPECT_EQ(m_project.CurrentProject(), m_path);
}

TEST_F(ProjectCommandsTest, CloseAsksCleansAndForgetsTheProject) {
    openProject("A.mdb");
    m_boxes->push(ui::Answer::Cancel);
    m_commands.Close();
    EXPECT_EQ(m_project.CurrentProject(), m_path);
    EXPECT_EQ(obsoleteRows(), 1);
    auto db = m_project.ProjectDb();

    m_boxes->push(ui::Answer::Ok);
    m_commands.Close();
    EXPECT_EQ(m_project.CurrentProject(), "");
    EXPECT_EQ(m_host.recipeDb, nullptr);
    EXPECT_EQ(m_host.caption, "Vezo Capture");
    EXPECT_EQ(boxes().back().rfind("You are about to close the current Database, " + m_path, 0),
              0u);
    auto reopened = open(m_path);
    EXPECT_EQ(count(*reopened, "SELECT Count(*) FROM RawDataSets WHERE obsolete"), 0);
    reopened->Close();

    clearBoxes();
    m_commands.Close();
    EXPECT_EQ(boxes(), std::vector<std::string>{
                           "You must have a database open before using this function.  Action "
                           "Aborted!"});
}

TEST_F(ProjectCommandsTest, ACompactionRequestNamesTheOpenProjectOnlyAfterYes) {
    openProject("A.mdb");
    m_boxes->push(ui::Answer::Ok);
    m_boxes->push(ui::Answer::No);
    m_commands.RequestCompaction();
    EXPECT_EQ(obsoleteRows(), 0); // cleaned whatever the answer
    EXPECT_EQ(configuration("Compact"), "<none>");
    EXPECT_TRUE(m_host.calls.empty());

    m_boxes->push(ui::Answer::Ok);
    m_boxes->push(ui::Answer::Yes);
    m_commands.RequestCompaction();
    EXPECT_EQ(configuration("Compact"), m_path);
    EXPECT_EQ(m_host.calls, std::vector<std::string>{"CloseMainWindow"});

    m_host.calls.clear();
    m_boxes->push(ui::Answer::Ok);
    m_boxes->push(ui::Answer::Yes);
    m_commands.RequestBackup();
    EXPECT_EQ(m_host.calls, (std::vector<std::string>{"frmBackup " + m_path, "CloseMainWindow"}));
    EXPECT_EQ(boxes().back(), "This application will now shut down.  The database will be "
                              "backed-up during the shut down.  Do you want to continue?");
}

TEST_F(ProjectCommandsTest, WithThePositionTableOpenTheCommandsRefuseBeforeAnyQuestion) {
    openProject("A.mdb");
    capture::SetFormLoaded("TblPosM", true);
    m_commands.RequestCompaction();
    m_commands.RequestBackup();
    m_commands.NewDatabase();
    m_commands.Close();
    capture::SetFormLoaded("TblPosM", false);
    EXPECT_EQ(boxes(), (std::vector<std::string>{
                           "You must close the Position Table before Compacting database.",
                           "You must close the Position Table before Backing up database.",
                           "You must close the Position Table before opening a new database.",
                           "You must close the Position Table before closing the database."}));
    EXPECT_EQ(obsoleteRows(), 1);
    EXPECT_EQ(m_project.CurrentProject(), m_path);
}

} // namespace
