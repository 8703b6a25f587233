// The capture program killed in the middle of a scan: a child process runs the main window with
// the recipe from its Run button against the simulators; once a region has saved a half scan and
// the recovery file is there, the child is killed with SIGKILL. The next start offers the restore,
// brings back the interrupted region's counts, and every region that had ended is still saved.
#include "capture/main/shipped/ShippedCapture.h"
#include "capture/project/RecoveryRestore.h"
#include "platform/testsupport/ChildProcess.h"

#include <algorithm>

namespace shippedcapture {
namespace {

constexpr const char* ChildProgramVariable = "MIRLCAPTURE_CHILD_PROGRAM";
constexpr const char* ChildProjectVariable = "MIRLCAPTURE_CHILD_PROJECT";

// The child: the window on the parent's program folder and project, the recipe run from the Run
// button. It is killed before the run ends.
TEST(RestoreChild, RunsTheRecipeUntilItIsKilled) {
    const char* folder = std::getenv(ChildProgramVariable);
    const char* project = std::getenv(ChildProjectVariable);
    if (!folder || !project)
        GTEST_SKIP() << "the restore test's child process";
    inChildWindow(folder, project, [project](TestWindow& window) {
        window.model().StateEng("LoadNewScript", com::Variant(project), com::Variant(Category),
                                com::Variant(RecipeName), com::Variant(false));
        com::callMethod(window.model().DocumentControl().get(), "NewDoc",
                        std::vector<com::Variant>{com::Variant(project), com::Variant(Project),
                                                  com::Variant(Experiment),
                                                  com::Variant("a comment")});
        window.recipePanel().control("RunBtn").click();
    });
}

// The spectra saved so far in the project database, with their scans: "name|NumScans".
std::vector<std::string> savedSpectra(const fs::path& project) {
    std::vector<std::string> found;
    try {
        auto db = dao::DBEngine::instance().OpenDatabase(project.string());
        auto rs = db->OpenRecordset("SELECT ID, NumScans FROM RawDataSets ORDER BY ID",
                                    dao::dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext())
            found.push_back(vb::CStr(rs->Fields()(0)->Value()) + "|" +
                            vb::CStr(rs->Fields()(1)->Value()));
    } catch (const std::exception&) {
        // Being written by the child: the next look.
    }
    return found;
}

TEST_F(ShippedCapture, AKilledRunIsOfferedForRestoreAndBringsBackEveryCompletedScan) {
    ::setenv(ChildProgramVariable, m_shipped.programFolder().c_str(), 1);
    ::setenv(ChildProjectVariable, m_projectPath.c_str(), 1);
    std::vector<std::string> before;
    {
        testsupport::ChildProcess child(testsupport::testExecutable().string(),
                                        {"--gtest_filter=RestoreChild.*"});
        // The second region (Au 4f) under way: the survey saved, a half scan of it saved, the
        // recovery file written.
        bool ready = false;
        for (int look = 0; look < 6000 && !ready; ++look) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            before = savedSpectra(m_projectPath);
            ready = before.size() >= 2 && before[1].size() > 2 && before[1].back() != '0' &&
                    capture::project::FindRecoveryFile(m_shipped.programFolder());
        }
        ASSERT_TRUE(ready) << "the child never reached the second region";
        child.kill();
    }
    ::unsetenv(ChildProgramVariable);
    ::unsetenv(ChildProjectVariable);
    ASSERT_TRUE(capture::project::FindRecoveryFile(m_shipped.programFolder()));

    // The next start: the restore is offered and done before the window opens.
    m_boxes->push(ui::Answer::Yes);
    m_boxes->push(ui::Answer::Ok);
    openWindow();
    const auto questions = m_boxes->questions();
    ASSERT_GE(questions.size(), 2u);
    EXPECT_EQ(questions[0].text.rfind("An Vezo save file has been detected", 0), 0u);
    EXPECT_EQ(questions[1].text, "The save file was restored successfully!");
    EXPECT_FALSE(capture::project::FindRecoveryFile(m_shipped.programFolder()));
    const auto after = savedSpectra(m_projectPath);
    ASSERT_GE(after.size(), 2u) << "every region that had ended is still saved";
    EXPECT_EQ(after[0], before[0]) << "the survey as it was saved";
    // The interrupted region holds the counts of the recovery file: at least what was saved.
    auto db = dao::DBEngine::instance().OpenDatabase(m_projectPath.string());
    auto rs = db->OpenRecordset("SELECT Data FROM RawDataSets ORDER BY ID", dao::dbOpenSnapshot);
    rs->MoveNext();
    ASSERT_FALSE(rs->Eof());
    const com::Variant data = rs->Fields()(0)->Value();
    EXPECT_FALSE(data.isNull()) << "the interrupted region's counts are back";
}

} // namespace
} // namespace shippedcapture
