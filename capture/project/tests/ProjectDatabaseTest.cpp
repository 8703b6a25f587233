// Opening a project database: what follows the project, the most-recent list, a failure at any
// step leaving the previous project in force, and the compaction beside the file.
#include "capture/project/tests/ProjectFixture.h"

#include <fstream>

namespace {

using capture::project::ProjectDatabase;
using capture::project::RecentProject;

class ProjectDatabaseTest : public projecttest::ProjectFixture {
protected:
    ProjectDatabase m_project{m_host, m_programDb, m_program};

    std::vector<std::string> recentPaths() {
        std::vector<std::string> paths;
        for (const RecentProject& entry : m_project.RecentProjects())
            paths.push_back(entry.path);
        return paths;
    }
};

TEST_F(ProjectDatabaseTest, AnOpenedProjectReachesTheWindowAndTheRecentListOncePerChange) {
    EXPECT_EQ(m_project.CurrentProject(), "");
    const std::string a = makeProjectFile("A.mdb");
    const std::string b = makeProjectFile("B.mdb");
    ASSERT_TRUE(m_project.LoadProject(a));
    EXPECT_EQ(m_project.CurrentProject(), a);
    EXPECT_EQ(m_project.ProjectFolder(), m_dir.path().string());
    EXPECT_EQ(m_host.caption, "Vezo Capture (" + a + ")");
    EXPECT_EQ(m_host.dataDir, a);
    EXPECT_EQ(m_host.recipeDb, m_project.ProjectDb());
    ASSERT_TRUE(m_project.LoadProject(a));
    EXPECT_EQ(recentPaths(), std::vector<std::string>{a});
    ASSERT_TRUE(m_project.LoadProject(b));
    ASSERT_TRUE(m_project.LoadProject(a));
    EXPECT_EQ(recentPaths(), (std::vector<std::string>{a, b, a}));
    EXPECT_TRUE(boxes().empty());
}

TEST_F(ProjectDatabaseTest, AFailedSwitchLeavesThePreviousProjectFullyInForce) {
    const std::string a = makeProjectFile("A.mdb");
    ASSERT_TRUE(m_project.LoadProject(a));
    const auto db = m_project.ProjectDb();
    const std::string notAProject = (m_dir / "Other.mdb").string();
    std::ofstream(notAProject) << "not a database";
    const std::string b = makeProjectFile("B.mdb");

    struct Case {
        std::string path;
        bool hostFails;
    };
    for (const Case& c :
         {Case{notAProject, false}, Case{(m_dir / "gone.mdb").string(), false}, Case{b, true}}) {
        clearBoxes();
        m_host.failDataDir = c.hostFails;
        EXPECT_FALSE(m_project.LoadProject(c.path)) << c.path;
        m_host.failDataDir = false;
        ASSERT_EQ(boxes().size(), 1u) << c.path;
        EXPECT_EQ(boxes()[0].rfind("Failure to load the project. The error was: ", 0), 0u)
            << boxes()[0];
        EXPECT_EQ(m_project.CurrentProject(), a);
        EXPECT_EQ(m_project.ProjectDb(), db);
        EXPECT_EQ(m_host.recipeDb, db) << c.path;
        EXPECT_EQ(m_host.dataDir, a);
        EXPECT_EQ(m_host.caption, "Vezo Capture (" + a + ")");
        EXPECT_EQ(recentPaths(), std::vector<std::string>{a}) << c.path;
    }
}

TEST_F(ProjectDatabaseTest, ACompactionReplacesTheFileOnlyWhenNoOneHoldsItAndLeavesNoTemporary) {
    const std::string path = makeProjectFile("A.mdb");
    {
        auto db = open(path);
        addRecipe(*db, "Cat", "Recipe", "kept", 3);
        db->Close();
    }
    const auto before = filesIn(m_dir.path());
    const ino_t original = inodeOf(path);

    {
        auto holder = open(path); // another program has it open
        EXPECT_FALSE(ProjectDatabase::CompactInPlace(path));
        EXPECT_EQ(inodeOf(path), original);
        EXPECT_EQ(count(*holder, "SELECT Count(*) FROM tblExpList"), 3);
        holder->Close();
    }
    EXPECT_EQ(filesIn(m_dir.path()), before);

    ASSERT_TRUE(ProjectDatabase::CompactInPlace(path));
    EXPECT_NE(inodeOf(path), original); // a new file renamed into place
    EXPECT_EQ(filesIn(m_dir.path()), before);
    auto db = open(path);
    EXPECT_EQ(count(*db, "SELECT Count(*) FROM tblExpList"), 3);
    EXPECT_EQ(count(*db, "SELECT Count(*) FROM tblExperiment WHERE [experiment desc] = 'kept'"), 1);
    db->Close();

    // A file that is no database is left as it is.
    const std::string junk = (m_dir / "junk.mdb").string();
    std::ofstream(junk) << "not a database";
    const auto withJunk = filesIn(m_dir.path());
    EXPECT_FALSE(ProjectDatabase::CompactInPlace(junk));
    EXPECT_EQ(filesIn(m_dir.path()), withJunk);
}

TEST_F(ProjectDatabaseTest, OpeningTheOpenProjectAgainDoesNotCompactItAndSaysNothing) {
    const std::string path = makeProjectFile("A.mdb");
    ASSERT_TRUE(m_project.LoadProject(path));
    const ino_t opened = inodeOf(path);
    ASSERT_TRUE(m_project.LoadProject(path));
    EXPECT_EQ(inodeOf(path), opened);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(ProjectDatabaseTest, TheRecentMenuKeepsTheFiveNewestAndAnEmptyListChangesNothing) {
    m_project.RefreshRecentMenu();
    EXPECT_EQ(m_host.recentShown, 0);
    for (int n = 11; n <= 16; ++n)
        m_programDb->Execute("INSERT INTO tblMostRecent (nbrsort, ProjectName) VALUES (" +
                             std::to_string(n) + ", 'p" + std::to_string(n) + "')");
    m_project.RefreshRecentMenu();
    ASSERT_EQ(m_host.recentShown, 1);
    EXPECT_EQ(m_host.recent, (std::vector<RecentProject>{
                                 {16, "p16"}, {15, "p15"}, {14, "p14"}, {13, "p13"}, {12, "p12"}}));
    EXPECT_EQ(m_project.RecentProjectPath(12), "p12");
    EXPECT_EQ(m_project.RecentProjectPath(11), std::nullopt);
}

TEST_F(ProjectDatabaseTest, SavedExperimentsAndObsoleteRowsAreDeletedByTheirNamesAndFlags) {
    const std::string path = makeProjectFile("A.mdb");
    {
        auto db = open(path);
        db->Execute("INSERT INTO tblSavedExperiment (ID, [cproject name], [cexperiment name]) "
                    "VALUES (1, 'P''s', 'E \"1\"'), (2, 'P''s', 'E2'), (3, 'Q', 'E \"1\"')");
        db->Execute("INSERT INTO tblSavedExpList (experimentlink, Sort) VALUES (1, 1), (1, 2), "
                    "(2, 1), (3, 1)");
        db->Execute("INSERT INTO RawDataSets (obsolete, name) VALUES (True, 'old'), (False, "
                    "'new')");
        db->Execute("INSERT INTO DataSets (obsolete, name) VALUES (True, 'old'), (False, 'new')");
        db->Close();
    }
    ASSERT_TRUE(m_project.LoadProject(path));
    m_project.DeleteSavedExperiment("P's", "E \"1\"");
    auto& db = *m_project.ProjectDb();
    EXPECT_EQ(count(db, "SELECT Count(*) FROM tblSavedExperiment"), 2);
    EXPECT_EQ(count(db, "SELECT Count(*) FROM tblSavedExpList"), 2);
    EXPECT_EQ(count(db, "SELECT Count(*) FROM tblSavedExperiment WHERE ID = 1"), 0);
    m_project.CleanObsoleteRows();
    EXPECT_EQ(count(db, "SELECT Count(*) FROM RawDataSets"), 1);
    EXPECT_EQ(count(db, "SELECT Count(*) FROM DataSets WHERE name = 'new'"), 1);
    EXPECT_EQ(count(db, "SELECT Count(*) FROM DataSets"), 1);

    m_project.Close();
    EXPECT_EQ(m_project.CurrentProject(), "");
    EXPECT_EQ(m_host.recipeDb, nullptr);
    EXPECT_NO_THROW(m_project.CleanObsoleteRows());
}

} // namespace
