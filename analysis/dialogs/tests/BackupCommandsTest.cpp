#include "analysis/dialogs/BackupCommands.h"

#include "RequestFixture.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using namespace analysis;
using ui::Answer;

const char* const noDatabase =
    "You must have a database open before using this function.  Action Aborted!";
const char* const compactQuestion =
    "This function will shut down your application.  The database will be compacted when you "
    "open it again.  Do you want to continue?";
const char* const captureWarning =
    "To use the backup utility the Analysis Application must be opened directly and not from the "
    "Capture Application.  If opened from Capture, close Analysis and re-open from the Start "
    "menu.";
const char* const shutDownQuestion =
    "This application will now shut down.  The database will be backed-up during the shut down.  "
    "Do you want to continue?";
const char* const proceedQuestion = "Using this function will close the current session.  Proceed?";
const char* const overwriteQuestion =
    "The target file name already exist.  Do you want to over write it?";

class BackupCommandsTest : public requesttest::RequestFixture, public ::testing::Test {};

TEST_F(BackupCommandsTest, CompactWritesTheRequestOnlyOnYesWithAProjectOpen) {
    EXPECT_FALSE(CompactCommand(""));
    answer({Answer::No});
    EXPECT_FALSE(CompactCommand("/data/First.mdb"));
    EXPECT_EQ(request(CompactValue), std::nullopt);
    answer({Answer::Yes, Answer::Yes});
    EXPECT_TRUE(CompactCommand("/data/First.mdb"));
    EXPECT_TRUE(CompactCommand("/data/Later.MDB"));
    EXPECT_EQ(request(CompactValue), "/data/Later.MDB");
    EXPECT_EQ(texts(), (std::vector<std::string>{noDatabase, compactQuestion, compactQuestion,
                                                 compactQuestion}));
    EXPECT_EQ(messages().questions()[1].buttons, ui::Buttons::YesNo);
    EXPECT_EQ(messages().pending(), 0u);
}

TEST_F(BackupCommandsTest, BackupShowsTheFormAfterBothConfirmations) {
    struct Case {
        const char* project;
        std::vector<Answer> answers;
        bool formShown;
        std::size_t boxes;
    } cases[] = {
        {"", {}, false, 2},
        {"/data/P.mdb", {Answer::Ok, Answer::Cancel}, false, 2},
        {"/data/P.mdb", {Answer::Ok, Answer::Ok, Answer::No}, false, 3},
        {"/data/P.mdb", {Answer::Ok, Answer::Ok, Answer::Yes}, true, 3},
    };
    std::size_t seen = 0;
    for (const Case& c : cases) {
        for (const Answer a : c.answers)
            messages().push(a);
        bool shown = false;
        EXPECT_EQ(BackupCommand(c.project, [&] { shown = true; }), c.formShown);
        EXPECT_EQ(shown, c.formShown);
        const auto all = texts();
        ASSERT_EQ(all.size(), seen + c.boxes);
        EXPECT_EQ(all[seen], captureWarning);
        seen = all.size();
    }
    const auto all = texts();
    EXPECT_EQ(all[1], noDatabase);
    EXPECT_EQ(all.back(), shutDownQuestion);
    EXPECT_EQ(all[all.size() - 2],
              "You need to close all other application that have/data/P.mdb, database open.  If "
              "all other Databases are closed select [OK].  If you wish to abort and close the "
              "Database in other applications select [Cancel]");
    EXPECT_EQ(messages().questions()[all.size() - 2].buttons, ui::Buttons::OkCancel);
    EXPECT_EQ(request(BackupValue), std::nullopt);
}

TEST_F(BackupCommandsTest, TheFormProposesThePresetOrTheBakPath) {
    EXPECT_EQ(TBackupFormRules("").Load(), std::nullopt);
    EXPECT_EQ(texts(), (std::vector<std::string>{"You must open a project before backing it up."}));
    EXPECT_EQ(TBackupFormRules("/data/P.mdb").Load(), "/data/P.mdb.bak");
    setRequest(BackupLocValue, "");
    EXPECT_EQ(TBackupFormRules("/data/P.mdb").Load(), "/data/P.mdb.bak");
    setRequest(BackupLocValue, "/backups/P.mdb");
    EXPECT_EQ(TBackupFormRules("/data/P.mdb").Load(), "/backups/P.mdb");
    EXPECT_EQ(request(BackupLocValue), "/backups/P.mdb");
}

TEST_F(BackupCommandsTest, BrowseTakesTheChosenFileAndIgnoresACancel) {
    const TBackupFormRules rules("/data/P.mdb");
    messages().pushFile("/backups/Copy.mdb");
    EXPECT_EQ(rules.Browse(), "/backups/Copy.mdb");
    EXPECT_EQ(rules.Browse(), std::nullopt);
    ASSERT_EQ(messages().fileQuestions().size(), 2u);
    EXPECT_EQ(messages().fileQuestions()[0].fileName, "*.mdb");
    EXPECT_EQ(messages().fileQuestions()[0].kind, ui::FileDialogKind::Open);
}

TEST_F(BackupCommandsTest, BackupNowRecordsTheRequestUnlessStoppedOrTheSameName) {
    const std::string project = file("Project.mdb", "data");
    const TBackupFormRules rules(project);

    answer({Answer::No});
    EXPECT_FALSE(rules.BackupNow(path("Copy.mdb")));
    answer({Answer::Yes});
    EXPECT_FALSE(rules.BackupNow(project));
    EXPECT_EQ(texts().back(), "You may not use the same name as the current database.  Action "
                              "aborted.");
    EXPECT_EQ(request(BackupValue), std::nullopt);
    EXPECT_EQ(request(BackupDestValue), std::nullopt);

    // Letter case makes another name.
    const std::string upper = path("PROJECT.MDB");
    answer({Answer::Yes});
    EXPECT_TRUE(rules.BackupNow(upper));
    EXPECT_EQ(request(BackupValue), project);
    EXPECT_EQ(request(BackupDestValue), upper);
    EXPECT_EQ(messages().pending(), 0u);
}

TEST_F(BackupCommandsTest, AnExistingTargetIsDeletedAtOnceOnYesAndKeptOnNo) {
    const std::string project = file("Project.mdb", "data");
    const std::string target = file("Old.mdb", "old");
    const TBackupFormRules rules(project);

    answer({Answer::Yes, Answer::No});
    EXPECT_FALSE(rules.BackupNow(target));
    EXPECT_TRUE(std::filesystem::exists(target));
    EXPECT_EQ(request(BackupValue), std::nullopt);

    answer({Answer::Yes, Answer::Yes});
    EXPECT_TRUE(rules.BackupNow(target));
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_EQ(request(BackupDestValue), target);
    EXPECT_EQ(texts(), (std::vector<std::string>{proceedQuestion, overwriteQuestion,
                                                 proceedQuestion, overwriteQuestion}));
}

} // namespace
