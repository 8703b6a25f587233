#include "launcher/PendingRequests.h"

#include "analysis/dialogs/tests/RequestFixture.h"
#include "launcher/ProgramRun.h"
#include "platform/dao/Collection.h"
#include "platform/dao/Constants.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/Database.h"
#include "platform/dao/Field.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/TableDef.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace analysis;

const char* const backedUp = "The database was successfully Backed up.";
const char* const compacted =
    "The database was successfully compacted.  A copy of the database has been left in the same "
    "folder with an extension of .bak.";

std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class PendingRequestsTest : public requesttest::RequestFixture, public ::testing::Test {
protected:
    void carryOut() {
        launcher::CarryOutRequests(
            {"MirlStartAnalysis", [this](const std::string& entry) { log.push_back(entry); }});
    }
    // A closed project database holding rows of which some were deleted.
    std::string database(const std::string& name) {
        const std::string file = path(name);
        auto db = dao::DBEngine::instance().CreateDatabase(file);
        auto table = db->CreateTableDef("Rows");
        table->Fields().Append(table->CreateField("who", dao::dbText, 255));
        db->TableDefs().Append(table);
        for (int i = 0; i < 40; ++i)
            db->Execute("INSERT INTO Rows (who) VALUES ('" + std::string(200, i < 2 ? 'k' : 'x') +
                        "')");
        db->Execute("DELETE FROM Rows WHERE who = '" + std::string(200, 'x') + "'");
        db->Close();
        return file;
    }
    static long rows(const std::string& file) {
        auto db = dao::DBEngine::instance().OpenDatabase(file);
        const long count =
            db->OpenRecordset("SELECT count(*) AS n FROM Rows")->Fields()("n")->Value().toLong();
        db->Close();
        return count;
    }

    std::vector<std::string> log;
};

TEST_F(PendingRequestsTest, NothingPendingShowsNothing) {
    carryOut();
    EXPECT_TRUE(texts().empty());
    EXPECT_TRUE(log.empty());
}

TEST_F(PendingRequestsTest, CopiesTheDatabaseBeforeCompactingItInPlace) {
    const std::string project = database("Project.mdb");
    const std::string before = contentOf(project);
    const std::string copy = file("Copy.mdb", "an older copy");
    file("Project.mdb.bak", "an older kept file");
    setRequest(BackupValue, project);
    setRequest(BackupDestValue, copy);
    setRequest(CompactValue, project);

    carryOut();

    EXPECT_EQ(texts(), (std::vector<std::string>{backedUp, compacted}));
    EXPECT_EQ(contentOf(copy), before);
    EXPECT_EQ(contentOf(project + ".bak"), before);
    EXPECT_FALSE(fs::exists(project + ".cmp"));
    EXPECT_LE(fs::file_size(project), before.size());
    EXPECT_EQ(rows(project), 2);
    for (const char* name : {BackupValue, BackupDestValue, CompactValue})
        EXPECT_EQ(request(name), std::nullopt) << name;
    EXPECT_TRUE(log.empty());
}

TEST_F(PendingRequestsTest, FailuresAreToldAndAFailedCompactionStaysPending) {
    const std::string missing = path("Missing.mdb");
    setRequest(BackupValue, missing);
    setRequest(BackupDestValue, path("Copy.mdb"));
    setRequest(CompactValue, missing);

    carryOut();

    const auto shown = texts();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(
        shown[0].rfind("An error occured trying to back up the database.  The error was '", 0), 0u);
    EXPECT_EQ(shown[1].rfind("The database was unable to be compacted.  The error was '", 0), 0u);
    EXPECT_EQ(shown[1].back(), '\'');
    EXPECT_FALSE(shown[2].empty()); // the error's source
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("MirlStartAnalysis"), std::string::npos);
    EXPECT_EQ(request(BackupValue), std::nullopt);
    EXPECT_EQ(request(BackupDestValue), std::nullopt);
    EXPECT_EQ(request(CompactValue), missing);
    EXPECT_FALSE(fs::exists(path("Copy.mdb")));
}

TEST_F(PendingRequestsTest, ALeftOverCompactedFileDoesNotBlockTheCompaction) {
    const std::string project = database("Project.mdb");
    file("Project.mdb.cmp", "left by an earlier run");
    setRequest(CompactValue, project);
    carryOut();
    EXPECT_EQ(texts(), (std::vector<std::string>{compacted}));
    EXPECT_EQ(rows(project), 2);
    EXPECT_EQ(request(CompactValue), std::nullopt);
}

// A program that could not be started leaves its requests for a run that can: the launcher shows
// why and ends.
TEST_F(PendingRequestsTest, AProgramThatDidNotStartLeavesTheRequestsPending) {
    const std::string project = database("Project.mdb");
    setRequest(BackupValue, project);
    setRequest(BackupDestValue, path("Copy.mdb"));
    setRequest(CompactValue, project);
    EXPECT_EQ(launcher::AfterProgram("Starting MirlAnalysis: No such file or directory",
                                     {"MirlStartAnalysis", {}}),
              1);
    EXPECT_EQ(texts(),
              std::vector<std::string>{"Starting MirlAnalysis: No such file or directory"});
    EXPECT_FALSE(fs::exists(path("Copy.mdb")));
    EXPECT_FALSE(fs::exists(project + ".bak"));
    EXPECT_EQ(request(BackupValue), project);
    EXPECT_EQ(request(CompactValue), project);

    EXPECT_EQ(launcher::AfterProgram(std::nullopt, {"MirlStartAnalysis", {}}), 0);
    EXPECT_TRUE(fs::exists(path("Copy.mdb")));
    EXPECT_EQ(request(CompactValue), std::nullopt);
}

TEST(ProgramRunTest, WaitsForTheProgramAndGivesItsExitStatus) {
    EXPECT_EQ(launcher::RunProgram("/bin/sh", {"-c", "exit 3"}), 3);
    EXPECT_EQ(launcher::RunProgram("/bin/sh", {"-c", "test \"$1\" = 'a b'", "sh", "a b"}), 0);
    EXPECT_THROW(launcher::RunProgram("/nonexistent/MirlAnalysis", {}), std::system_error);
}

} // namespace
