#include "platform/dao/tests/DaoFixture.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dao::testing {
namespace {

// Shortens the time a connection waits for a lock, for tests that expect to be refused.
class ShortBusyTimeout {
public:
    ShortBusyTimeout() : m_previous(DBEngine::instance().BusyTimeout()) {
        DBEngine::instance().SetBusyTimeout(50);
    }
    ~ShortBusyTimeout() { DBEngine::instance().SetBusyTimeout(m_previous); }

private:
    int m_previous;
};

class EngineTest : public DaoTest {
protected:
    EngineTest() { createTable("Rows", {autoKey("ID"), {"who", dbText, 20}, {"n", dbLong}}); }
};

// The bytes of a file, and whether any file beside it begins with its name (a journal or log).
std::string fileBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool hasCompanions(const std::string& file) {
    const std::filesystem::path path(file);
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name != path.filename().string() && name.starts_with(path.filename().string()))
            return true;
    }
    return false;
}

TEST_F(EngineTest, OpeningFailsWithTheEngineErrors) {
    std::ofstream(path("notes.mdb")) << "this is no database, only some text that is long enough";
    std::ofstream(path("empty.mdb"));
    {
        // Another program's database, in its own journal mode.
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(path("other.mdb").c_str(), &other), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(other,
                               "CREATE TABLE tblDoc (DocID INTEGER); INSERT INTO tblDoc "
                               "VALUES (1)",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(other);
    }
    struct Case {
        std::string path;
        int32_t error;
    };
    const Case cases[] = {
        {path("missing.mdb"), errFileNotFound},     {path("no folder/x.mdb"), errInvalidPath},
        {path("notes.mdb"), errUnrecognizedFormat}, {path("empty.mdb"), errUnrecognizedFormat},
        {path("other.mdb"), errUnrecognizedFormat}, {"", errInvalidPath}};
    for (const auto& c : cases)
        EXPECT_EQ(daoError([&] { engine().OpenDatabase(c.path); }), c.error) << c.path;
    // Files that are not the engine's are left as they were, however they are opened.
    for (const char* name : {"notes.mdb", "empty.mdb", "other.mdb"}) {
        const std::string before = fileBytes(path(name));
        for (const bool exclusive : {false, true})
            for (const bool readOnly : {false, true})
                EXPECT_EQ(daoError([&] { engine().OpenDatabase(path(name), exclusive, readOnly); }),
                          errUnrecognizedFormat)
                    << name;
        EXPECT_EQ(daoError([&] { engine().CompactDatabase(path(name), path("copy.mdb")); }),
                  errUnrecognizedFormat)
            << name;
        EXPECT_EQ(fileBytes(path(name)), before) << name;
        EXPECT_FALSE(hasCompanions(path(name))) << name;
        EXPECT_FALSE(std::filesystem::exists(path("copy.mdb"))) << name;
    }
    EXPECT_EQ(daoMessage([&] { engine().OpenDatabase(path("empty.mdb")); }),
              "Unrecognized database format '" + path("empty.mdb") + "'.");
    EXPECT_EQ(daoMessage([&] { engine().OpenDatabase(path("missing.mdb")); }),
              "Could not find file '" + path("missing.mdb") + "'.");
    EXPECT_EQ(daoError([&] { engine().CreateDatabase(path("test.mdb")); }), errDatabaseExists);
}

TEST_F(EngineTest, FileNamesAreMatchedWithoutRegardToLetterCase) {
    auto other = engine().OpenDatabase(path("TEST.MDB"));
    EXPECT_EQ(other->Name(), path("test.mdb"));
    EXPECT_EQ(other->TableDefs().Count(), 1);
}

TEST_F(EngineTest, AFileHeldExclusivelyElsewhereCannotBeOpened) {
    db()->Close();
    ShortBusyTimeout shortWait;
    auto exclusive = engine().OpenDatabase(path("test.mdb"), true);
    EXPECT_EQ(daoError([&] { engine().OpenDatabase(path("test.mdb")); }), errCannotOpenFile);
    exclusive->Close();
    EXPECT_NO_THROW(engine().OpenDatabase(path("test.mdb")));
}

TEST_F(EngineTest, ADatabaseOpenedForReadingRefusesChanges) {
    db()->Close();
    auto reader = engine().OpenDatabase(path("test.mdb"), false, true);
    EXPECT_FALSE(reader->Updatable());
    EXPECT_EQ(reader->TableDefs()("Rows")->Fields().Count(), 3);
    EXPECT_FALSE(reader->OpenRecordset("Rows")->Updatable());
    EXPECT_EQ(daoError([&] { reader->OpenRecordset("Rows")->AddNew(); }), errReadOnly);
    EXPECT_EQ(daoError([&] { reader->Execute("DELETE FROM Rows"); }), errReadOnly);
    // Refused too where it would change no row.
    EXPECT_EQ(daoError([&] { reader->Execute("DELETE FROM Rows WHERE 1 = 0"); }), errReadOnly);
}

TEST_F(EngineTest, AFileWithoutWritePermissionCannotBeOpenedForWriting) {
    db()->Close();
    chmod(path("test.mdb").c_str(), 0444);
    if (access(path("test.mdb").c_str(), W_OK) == 0)
        GTEST_SKIP() << "the test runs with rights that ignore file permissions";
    EXPECT_EQ(daoError([&] { engine().OpenDatabase(path("test.mdb")); }), errCannotOpenFile);
    EXPECT_NO_THROW(engine().OpenDatabase(path("test.mdb"), false, true));
}

TEST_F(EngineTest, CompactionNeedsTheFileClosedAndKeepsTheCounters) {
    addRow("Rows", {{"who", com::Variant("a")}}, "ID");
    const int32_t last = addRow("Rows", {{"who", com::Variant("b")}}, "ID");
    db()->Execute("DELETE FROM Rows WHERE ID = " + std::to_string(last));
    {
        ShortBusyTimeout shortWait;
        EXPECT_EQ(
            daoError([&] { engine().CompactDatabase(path("test.mdb"), path("compact.mdb")); }),
            errCannotOpenFile);
    }
    db()->Close();
    engine().CompactDatabase(path("test.mdb"), path("compact.mdb"));
    EXPECT_EQ(daoError([&] { engine().CompactDatabase(path("test.mdb"), path("compact.mdb")); }),
              errDatabaseExists);
    EXPECT_EQ(daoError([&] { engine().CompactDatabase(path("gone.mdb"), path("c2.mdb")); }),
              errFileNotFound);
    m_db = engine().OpenDatabase(path("compact.mdb"));
    EXPECT_EQ(addRow("Rows", {{"who", com::Variant("c")}}, "ID"), last + 1);
    EXPECT_EQ(count("SELECT count(*) FROM Rows"), 2);
    EXPECT_TRUE(m_db->TableDefs()("Rows")->Fields()("ID")->Attributes() & dbAutoIncrField);
}

TEST_F(EngineTest, WorkspaceTransactionsCommitAndRollBack) {
    auto workspace = engine().CreateWorkspace("w", "admin", "");
    db()->Close();
    m_db = workspace->OpenDatabase(path("test.mdb"));
    workspace->BeginTrans();
    addRow("Rows", {{"who", com::Variant("rolled back")}});
    workspace->BeginTrans();
    addRow("Rows", {{"who", com::Variant("inner")}});
    workspace->Rollback();
    EXPECT_EQ(count("SELECT count(*) FROM Rows"), 1);
    workspace->Rollback();
    EXPECT_EQ(count("SELECT count(*) FROM Rows"), 0);
    workspace->BeginTrans();
    addRow("Rows", {{"who", com::Variant("kept")}});
    workspace->CommitTrans();
    EXPECT_EQ(count("SELECT count(*) FROM Rows"), 1);
    EXPECT_EQ(daoError([&] { workspace->CommitTrans(); }), errNotInTransaction);
    EXPECT_EQ(daoError([&] { db()->Rollback(); }), errNotInTransaction);
    db()->BeginTrans();
    db()->Execute("DELETE FROM Rows");
    db()->Rollback();
    EXPECT_EQ(count("SELECT count(*) FROM Rows"), 1);
}

TEST_F(EngineTest, ClosingDiscardsAnOpenTransaction) {
    db()->BeginTrans();
    addRow("Rows", {{"who", com::Variant("pending")}});
    db()->Close();
    m_db = engine().OpenDatabase(path("test.mdb"));
    EXPECT_EQ(count("SELECT count(*) FROM Rows"), 0);
}

TEST_F(EngineTest, TwoProcessesWriteOneDatabase) {
    constexpr int rowsEach = 60;
    auto write = [&](const char* who) {
        auto database = engine().OpenDatabase(path("test.mdb"));
        for (int i = 0; i < rowsEach; ++i) {
            auto rs = database->OpenRecordset("Rows", dbOpenTable, dbAppendOnly);
            rs->AddNew();
            rs->Fields()("who")->SetValue(com::Variant(who));
            rs->Fields()("n")->SetValue(com::Variant(LONG(i)));
            rs->Update();
            if (i % 10 == 0) {
                database->BeginTrans();
                database->Execute(std::string("UPDATE Rows SET n = n + 1000 WHERE who = '") + who +
                                  "' AND n < 1000");
                database->CommitTrans();
            }
        }
        database->Close();
    };
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int code = 0;
        try {
            write("child");
        } catch (...) {
            code = 1;
        }
        _exit(code);
    }
    write("parent");
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    EXPECT_EQ(count("SELECT count(*) FROM Rows"), 2 * rowsEach);
    EXPECT_EQ(count("SELECT count(*) FROM Rows WHERE who = 'child'"), rowsEach);
    EXPECT_EQ(count("SELECT count(DISTINCT ID) FROM Rows"), 2 * rowsEach);
    EXPECT_EQ(count("SELECT max(ID) FROM Rows"), 2 * rowsEach);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path("test.mdb").c_str(), &raw), SQLITE_OK);
    sqlite3_stmt* check = nullptr;
    sqlite3_prepare_v2(raw, "PRAGMA integrity_check", -1, &check, nullptr);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
    sqlite3_finalize(check);
    sqlite3_close(raw);
}

TEST_F(EngineTest, AStatementReadsEachFileByItsOwnLayout) {
    // "n" is a column of Rows here, and a parameter where Rows has no such field.
    const std::string statement = "SELECT who, n FROM Rows";
    EXPECT_NO_THROW(db()->OpenRecordset(statement));
    auto other = engine().CreateDatabase(path("other.mdb"));
    auto table = other->CreateTableDef("Rows");
    table->Fields().Append(table->CreateField("who", dbText, 20));
    other->TableDefs().Append(table);
    EXPECT_EQ(daoError([&] { other->OpenRecordset(statement); }), errTooFewParameters);
    EXPECT_NO_THROW(db()->OpenRecordset(statement));

    // The same file name with the other layout.
    other->Close();
    db()->Close();
    std::filesystem::copy_file(path("other.mdb"), path("test.mdb"),
                               std::filesystem::copy_options::overwrite_existing);
    db() = engine().OpenDatabase(path("test.mdb"));
    EXPECT_EQ(daoError([&] { db()->OpenRecordset(statement); }), errTooFewParameters);
}

class WorkgroupTest : public DaoTest {
protected:
    WorkgroupTest() : m_previous(engine().SystemDB()) {
        Workgroup::Create(path("Group.mdw"), "Keeper", "s3cret Word");
    }
    ~WorkgroupTest() override { engine().SetSystemDB(m_previous); }
    std::string m_previous;
};

TEST_F(WorkgroupTest, WorkspacesLogOnWithTheAccountsOfTheWorkgroupFile) {
    engine().SetSystemDB(path("Group.mdw"));
    auto workspace = engine().CreateWorkspace("Priv", "keeper", "s3cret Word");
    EXPECT_EQ(workspace->Name(), "Priv");
    EXPECT_EQ(workspace->UserName(), "keeper");
    EXPECT_EQ(workspace->OpenDatabase(path("test.mdb"))->Name(), path("test.mdb"));
    struct Case {
        const char* user;
        const char* password;
    };
    for (const Case c : {Case{"Keeper", "s3cret word"}, Case{"Keeper", ""},
                         Case{"Other", "s3cret Word"}, Case{"admin", ""}})
        EXPECT_EQ(daoError([&] { engine().CreateWorkspace("Priv", c.user, c.password); }),
                  errInvalidLogon)
            << c.user << "/" << c.password;
    EXPECT_NO_THROW(engine().CreateWorkspace("Again", "Keeper", "s3cret Word"));
    Workgroup::SetAccount(path("Group.mdw"), "Keeper", "new");
    EXPECT_NO_THROW(engine().CreateWorkspace("Priv", "Keeper", "new"));
    EXPECT_EQ(daoError([&] { engine().CreateWorkspace("Priv", "Keeper", "s3cret Word"); }),
              errInvalidLogon)
        << "the password the account had before";
}

TEST_F(WorkgroupTest, AMissingOrForeignWorkgroupFileIsRefused) {
    std::ofstream(path("empty.mdw"));
    for (const std::string& file : {path("missing.mdw"), path("test.mdb"), path("empty.mdw")}) {
        engine().SetSystemDB(file);
        EXPECT_EQ(daoError([&] { engine().CreateWorkspace("Priv", "Keeper", "s3cret Word"); }),
                  errNoWorkgroupFile)
            << file;
    }
    EXPECT_EQ(std::filesystem::file_size(path("empty.mdw")), 0u); // left as it was
    engine().SetSystemDB("");
    EXPECT_NO_THROW(engine().CreateWorkspace("w", "Admin", ""));
    EXPECT_EQ(daoError([&] { engine().CreateWorkspace("w", "Keeper", "s3cret Word"); }),
              errInvalidLogon);
}

TEST_F(WorkgroupTest, ThePasswordIsNotInTheFile) {
    std::ifstream in(path("Group.mdw"), std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    EXPECT_EQ(content.find("s3cret Word"), std::string::npos);
    EXPECT_NE(content.find("Keeper"), std::string::npos);
    EXPECT_EQ(daoError([&] { Workgroup::Create(path("Group.mdw"), "x", "y"); }), errDatabaseExists);
}

} // namespace
} // namespace dao::testing
