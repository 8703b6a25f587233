/*
 * Tests the launcher's request handling against real database files and request values, and
 * RunProgram against real processes. The fixture's context() builds a LauncherContext whose hooks
 * write to the fixture: log entries are collected, progress is kept, and renames are counted so
 * that a chosen one can fail. A test sets requests, calls carryOut or AfterProgram, then checks
 * the boxes shown, the files on disk and the requests still set. Message texts accumulate over a
 * test, so the tests that loop call clearTexts() in each round.
 */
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

using launcher::BackedUp;
using launcher::Compacted;

std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class PendingRequestsTest : public requesttest::RequestFixture, public ::testing::Test {
protected:
    // The requests carried out for a run on those databases.
    void carryOut(std::vector<std::string> databases = {}) {
        launcher::CarryOutRequests(context(std::move(databases)));
    }
    // The hooks capture this, so the context must not outlive the test; the database list is
    // captured by value.
    launcher::LauncherContext context(std::vector<std::string> databases) {
        launcher::LauncherContext c;
        c.programName = "MirlStartAnalysis";
        c.writeEventLog = [this](const std::string& entry) { log.push_back(entry); };
        c.runDatabases = [databases] { return databases; };
        c.progress = &progress;
        c.rename = [this](const fs::path& from, const fs::path& to) {
            // Counts from 1: with failingRename at 2 the first rename goes through and the second
            // throws before touching a file. With 0 none matches.
            if (++renames == failingRename)
                throw fs::filesystem_error("rename", from, to,
                                           std::make_error_code(std::errc::permission_denied));
            fs::rename(from, to);
        };
        return c;
    }
    // A closed project database holding rows of which some were deleted.
    std::string database(const std::string& name) {
        const std::string file = path(name);
        auto db = dao::DBEngine::instance().CreateDatabase(file);
        auto table = db->CreateTableDef("Rows");
        table->Fields().Append(table->CreateField("who", dao::dbText, 255));
        db->TableDefs().Append(table);
        // Of the 40 rows, i = 0 and 1 hold 'k' and the other 38 hold 'x'; deleting the latter
        // leaves 2 rows and space for a compaction to reclaim.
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

    // The boxes shown since the last clearTexts().
    std::vector<std::string> texts() const {
        std::vector<std::string> all = RequestFixture::texts();
        // Drops the texts already seen: with m_seen at 2 and three texts in all, only the third is
        // returned.
        all.erase(all.begin(), all.begin() + std::ptrdiff_t(m_seen));
        return all;
    }
    void clearTexts() { m_seen = RequestFixture::texts().size(); }

    std::size_t m_seen = 0;
    std::vector<std::string> log;
    double progress = 0;
    int renames = 0;
    int failingRename = 0; // the rename that fails, from 1; 0: none
};

TEST_F(PendingRequestsTest, NothingPendingShowsNothing) {
    carryOut();
    EXPECT_TRUE(texts().empty());
    EXPECT_TRUE(log.empty());
}

TEST_F(PendingRequestsTest, CopiesTheDatabaseBeforeCompactingItInPlace) {
    const std::string project = database("Project.mdb");
    const std::string before = contentOf(project);
    // The target and the .bak both exist beforehand, so the test also covers replacing them.
    const std::string copy = file("Copy.mdb", "an older copy");
    file("Project.mdb.bak", "an older kept file");
    setRequest(BackupValue, project);
    setRequest(BackupDestValue, copy);
    setRequest(CompactValue, project);

    carryOut({project});

    EXPECT_EQ(texts(), (std::vector<std::string>{BackedUp, Compacted}));
    EXPECT_EQ(progress, 20);
    // The backup runs first and the original is renamed, not rewritten, so both files hold the
    // bytes from before the compaction.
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
    // The missing file still counts as one of the run, because SameFile compares the paths when
    // the files do not exist. Both operations therefore start, and fail.
    setRequest(BackupValue, missing);
    setRequest(BackupDestValue, path("Copy.mdb"));
    setRequest(CompactValue, missing);

    carryOut({missing});

    const auto shown = texts();
    // One box for the backup and two for the compaction: its message, then the report.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].rfind(launcher::BackupFailed, 0), 0u);
    EXPECT_EQ(shown[1].rfind(launcher::CompactionFailed, 0), 0u);
    EXPECT_EQ(shown[1].back(), '\'');
    // The error report: the error's text, its source and the progress value.
    const std::string text =
        shown[1].substr(std::string(launcher::CompactionFailed).size(),
                        shown[1].size() - 1 - std::string(launcher::CompactionFailed).size());
    EXPECT_EQ(shown[2].rfind(text + "-", 0), 0u) << shown[2];
    // The last 12 characters: progress was set to 18 before the error was reported.
    EXPECT_EQ(shown[2].substr(shown[2].size() - 12), " lastresp:18");
    EXPECT_EQ(log, std::vector<std::string>{"MirlStartup vberr:" + text + " lastresp:18"});
    EXPECT_EQ(request(BackupValue), std::nullopt);
    EXPECT_EQ(request(BackupDestValue), std::nullopt);
    EXPECT_EQ(request(CompactValue), missing);
    EXPECT_FALSE(fs::exists(path("Copy.mdb")));
}

TEST_F(PendingRequestsTest, ALeftOverCompactedFileDoesNotBlockTheCompaction) {
    const std::string project = database("Project.mdb");
    // Plain text, not a database: it must be deleted before the engine is asked to write a file of
    // that name.
    file("Project.mdb.cmp", "left by an earlier run");
    setRequest(CompactValue, project);
    carryOut({project});
    EXPECT_EQ(texts(), (std::vector<std::string>{Compacted}));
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
                                     context({project})),
              1);
    EXPECT_EQ(texts(),
              std::vector<std::string>{"Starting MirlAnalysis: No such file or directory"});
    EXPECT_FALSE(fs::exists(path("Copy.mdb")));
    EXPECT_FALSE(fs::exists(project + ".bak"));
    EXPECT_EQ(request(BackupValue), project);
    EXPECT_EQ(request(CompactValue), project);

    // The same requests are still there for a run that did start, and are now carried out.
    EXPECT_EQ(launcher::AfterProgram(std::nullopt, context({project})), 0);
    EXPECT_TRUE(fs::exists(path("Copy.mdb")));
    EXPECT_EQ(request(CompactValue), std::nullopt);
}

// Requests of another run (another launcher's program, or left by anyone) are not this launcher's:
// they stay where they are for the run that made them.
TEST_F(PendingRequestsTest, ARequestThatNamesNoDatabaseOfTheRunIsLeftAsItIs) {
    const std::string other = database("Other.mdb");
    const std::string before = contentOf(other);
    const std::string ours = database("Ours.mdb");
    setRequest(BackupValue, other);
    setRequest(BackupDestValue, path("Stolen.mdb"));
    setRequest(CompactValue, other);
    carryOut({ours});
    EXPECT_TRUE(texts().empty());
    EXPECT_FALSE(fs::exists(path("Stolen.mdb")));
    EXPECT_EQ(contentOf(other), before);
    EXPECT_FALSE(fs::exists(other + ".bak"));
    EXPECT_EQ(request(BackupValue), other);
    EXPECT_EQ(request(BackupDestValue), path("Stolen.mdb"));
    EXPECT_EQ(request(CompactValue), other);
    EXPECT_EQ(log.size(), 2u) << "the event log says what was left";
    // No database known for the run: nothing is carried out either.
    log.clear();
    carryOut({});
    EXPECT_EQ(request(CompactValue), other);
    // The same file under another spelling is the run's database.
    carryOut({path("sub/../Other.mdb")});
    EXPECT_EQ(texts(), (std::vector<std::string>{BackedUp, Compacted}));
}

TEST_F(PendingRequestsTest, ABackupOntoItsSourceOrNowhereIsRefusedAndTheDatabaseKept) {
    const std::string project = database("Project.mdb");
    const std::string before = contentOf(project);
    // The first target is the source under another spelling, which SameFile sees through; the
    // second is empty and takes the no-target branch. Neither reaches copy(), so no file is
    // written.
    for (const std::string& target : {path("./Project.mdb"), std::string()}) {
        clearTexts();
        setRequest(BackupValue, project);
        setRequest(BackupDestValue, target);
        carryOut({project});
        ASSERT_EQ(texts().size(), 1u) << target;
        EXPECT_EQ(texts()[0].rfind(launcher::BackupFailed, 0), 0u);
        EXPECT_EQ(contentOf(project), before);
        EXPECT_EQ(request(BackupValue), std::nullopt) << "the request was carried out, refused";
    }
    // copy() puts .part in the names of its temporary files, so a match here would be one left
    // behind.
    for (const auto& entry : fs::directory_iterator(fs::path(project).parent_path()))
        EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos)
            << "no partial copy left";
}

// A compaction whose renames fail is reported, the database put back as it was and the request
// kept for the next start.
TEST_F(PendingRequestsTest, RenamesThatFailAreReportedAndRolledBack) {
    // Rename 1 moves the database to .bak, rename 2 moves the compacted copy into its place. When
    // 1 fails nothing has moved; when 2 fails the .bak has to be moved back. The undo does not
    // pass through the hook, so it is not counted and cannot be made to fail here.
    for (const int failing : {1, 2}) {
        const std::string project = database("Project" + std::to_string(failing) + ".mdb");
        const std::string before = contentOf(project);
        clearTexts();
        log.clear();
        renames = 0;
        failingRename = failing;
        setRequest(CompactValue, project);
        carryOut({project});
        const auto shown = texts();
        ASSERT_EQ(shown.size(), 2u) << failing;
        EXPECT_EQ(shown[0].rfind(launcher::CompactionFailed, 0), 0u);
        // 19 is set after the compaction and before the swap, so it shows that the renames failed
        // and not the engine.
        EXPECT_EQ(shown[1].substr(shown[1].size() - 12), " lastresp:19");
        EXPECT_EQ(log.size(), 1u);
        EXPECT_EQ(contentOf(project), before) << failing;
        EXPECT_FALSE(fs::exists(project + ".cmp")) << failing;
        EXPECT_FALSE(fs::exists(project + ".bak")) << failing;
        EXPECT_EQ(request(CompactValue), project) << failing;
    }
    // The next start tries again and succeeds.
    failingRename = 0;
    clearTexts();
    // The pending request names Project2.mdb, the last one set in the loop.
    carryOut({path("Project2.mdb")});
    EXPECT_EQ(texts(), (std::vector<std::string>{Compacted}));
    EXPECT_EQ(request(CompactValue), std::nullopt);
}

TEST(ProgramRunTest, WaitsForTheProgramAndGivesItsExitStatus) {
    EXPECT_EQ(launcher::RunProgram("/bin/sh", {"-c", "exit 3"}), 3);
    // The shell takes sh as $0 and the last argument as $1; the result is 0 only if 'a b' arrives
    // as one argument with its space.
    EXPECT_EQ(launcher::RunProgram("/bin/sh", {"-c", "test \"$1\" = 'a b'", "sh", "a b"}), 0);
    // A program that cannot be started must end in an exception, not in an exit status the caller
    // could take for the program's own.
    EXPECT_THROW(launcher::RunProgram("/nonexistent/MirlAnalysis", {}), std::system_error);
}

} // namespace
