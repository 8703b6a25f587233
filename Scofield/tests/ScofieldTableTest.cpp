#include "Scofield/ScofieldTable.h"

#include "Scofield/DefaultScEntries.h"
#include "Scofield/tests/ScofieldTestSupport.h"
#include "platform/testsupport/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using scofield::ScEntry;
using scofield::TScEntries;
using scofield::TScofLookup;
using scofieldtest::Cells;

// Two entries are alike when every field is equal, a blank number matching a blank one.
void expectSameEntry(const ScEntry& a, const ScEntry& b) {
    const auto same = [](double x, double y) {
        return scofield::IsBlank(x) ? scofield::IsBlank(y) : x == y;
    };
    EXPECT_EQ(a.Line, b.Line);
    EXPECT_EQ(a.AtomicNo, b.AtomicNo) << a.Line;
    EXPECT_TRUE(same(a.Energy, b.Energy)) << a.Line;
    EXPECT_TRUE(same(a.Sigma, b.Sigma)) << a.Line;
    EXPECT_TRUE(same(a.Lbe, b.Lbe)) << a.Line;
    EXPECT_TRUE(same(a.Ube, b.Ube)) << a.Line;
    EXPECT_EQ(a.Symbol, b.Symbol) << a.Line;
    EXPECT_EQ(a.Element, b.Element) << a.Line;
    EXPECT_EQ(a.IsPrincipal, b.IsPrincipal) << a.Line;
    EXPECT_EQ(a.Index, b.Index) << a.Line;
}

std::string loadFailure(TScofLookup& table, const std::string& path) {
    try {
        table.LoadFromDatabase(path);
        return {};
    } catch (const std::exception& e) {
        return e.what();
    }
}

// A row of the nine columns as they are stored.
Cells cells(const char* line, const com::Variant& atomic, double sigma = 1.0) {
    return {com::Variant(line), atomic,
            com::Variant(10.0), com::Variant(sigma),
            com::Variant(8.0),  com::Variant(12.0),
            com::Variant("X"),  com::Variant("Name"),
            com::Variant(false)};
}

class ScofieldTableTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return (m_dir / name).string(); }

    testsupport::TempDir m_dir;
};

// The program database's table: the generator writes the built-in rows, and a holder loads
// exactly them back, blanks included.
TEST_F(ScofieldTableTest, TheBuiltInRowsWrittenToADatabaseLoadBackUnchanged) {
    scofieldtest::writeDatabase(path("programdb.mdb"), scofield::DefaultScEntries());

    TScofLookup table;
    table.LoadFromDatabase(path("programdb.mdb"));
    const TScofLookup builtIn;
    ASSERT_EQ(table.Entries().size(), builtIn.Entries().size());
    for (std::size_t i = 0; i < builtIn.Entries().size(); ++i)
        expectSameEntry(table.Entries()[i], builtIn.Entries()[i]);

    // A blank cross-section is stored as Null.
    const auto db = dao::DBEngine::instance().OpenDatabase(path("programdb.mdb"));
    const auto rs = db->OpenRecordset("Select * from Scofield where Element = 'Au 5d'");
    ASSERT_FALSE(rs->Eof());
    EXPECT_TRUE(rs->Fields()("CrossSec")->Value().isNull());
    EXPECT_EQ(rs->Fields()("TipicalEv")->Value().toDouble(), 3.0);
}

// The program database the build writes into the program folder holds the same table.
TEST_F(ScofieldTableTest, TheProgramFoldersDatabaseHoldsTheBuiltInRows) {
    const std::string programDb = (testsupport::binDir() / "programdb.mdb").string();
    TScofLookup table;
    table.LoadFromDatabase(programDb);
    const TScofLookup builtIn;
    ASSERT_EQ(table.Entries().size(), builtIn.Entries().size());
    for (std::size_t i = 0; i < builtIn.Entries().size(); ++i)
        expectSameEntry(table.Entries()[i], builtIn.Entries()[i]);
}

// The table is only read: the program folder's database loads for a user who cannot write it or
// its folder (as an installation leaves them), and nothing appears beside it.
TEST_F(ScofieldTableTest, ADatabaseTheUserCannotWriteLoadsAndStaysAsItWas) {
    namespace fs = std::filesystem;
    const fs::path folder = m_dir.path() / "installed";
    fs::create_directories(folder);
    const fs::path database = folder / "programdb.mdb";
    scofieldtest::writeDatabase(database.string(), scofield::DefaultScEntries());
    fs::permissions(database,
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const auto readOnlyFolder = fs::perms::owner_read | fs::perms::owner_exec |
                                fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(folder, readOnlyFolder);
    fs::permissions(m_dir.path(), readOnlyFolder | fs::perms::owner_write);
    const auto load = [&] {
        TScofLookup table;
        return loadFailure(table, database.string()) +
               (table.Entries().size() == TScofLookup().Entries().size() ? "" : " rows missing");
    };
    if (::geteuid() == 0) {
        // Root writes anywhere: the load runs as an unprivileged user in a child.
        int pipe[2];
        ASSERT_EQ(::pipe(pipe), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipe[0]);
            const std::string failure =
                ::setgid(65534) == 0 && ::setuid(65534) == 0 ? load() : "no change of user";
            static_cast<void>(::write(pipe[1], failure.data(), failure.size()));
            std::_Exit(0);
        }
        ::close(pipe[1]);
        std::string failure;
        char chunk[512];
        for (ssize_t n; (n = ::read(pipe[0], chunk, sizeof chunk)) > 0;)
            failure.append(chunk, std::size_t(n));
        ::close(pipe[0]);
        ::waitpid(child, nullptr, 0);
        EXPECT_EQ(failure, "");
    } else {
        EXPECT_EQ(load(), "");
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    fs::permissions(folder, fs::perms::owner_all);
}

TEST_F(ScofieldTableTest, WritingReplacesATableThatIsThere) {
    scofieldtest::writeDatabase(path("db.mdb"), scofield::DefaultScEntries());
    {
        const auto db = dao::DBEngine::instance().OpenDatabase(path("db.mdb"));
        scofield::WriteScofieldTable(*db, {scofieldtest::entry("C 1s", 6, 284.6, 1.0)});
    }
    TScofLookup table;
    table.LoadFromDatabase(path("db.mdb"));
    ASSERT_EQ(table.Entries().size(), 1u);
    EXPECT_EQ(table.Entries()[0].Line, "C 1s");
}

TEST_F(ScofieldTableTest, RowsAreNumberedInTheEngineOrderAndNamesNormalised) {
    scofieldtest::writeDatabase(path("db.mdb"), {scofieldtest::entry("au4F7", 79, 84, 9.58),
                                                 scofieldtest::entry("C 1s", 6, 284.6, 1.0),
                                                 scofieldtest::entry("Au 4f7", 79, 90, 1.0)});
    TScofLookup table;
    table.LoadFromDatabase(path("db.mdb"));
    ASSERT_EQ(table.Entries().size(), 3u);
    EXPECT_EQ(table.Entries()[0].Line, "Au 4f7");
    EXPECT_EQ(table.Entries()[2].Index, 2);
    std::string name = "au 4f7";
    const ScEntry* found = nullptr;
    ASSERT_TRUE(table.FindLine(name, &found));
    EXPECT_EQ(found->Index, 0); // two rows of one name: the first
    EXPECT_EQ(found->Energy, 84);
}

TEST_F(ScofieldTableTest, ALongTableIsReadWhole) {
    TScEntries rows;
    for (int i = 0; i < 1500; ++i)
        rows.push_back(scofieldtest::entry("H " + std::to_string(i % 6 + 1) + "s", 1, i, 1.0));
    scofieldtest::writeDatabase(path("db.mdb"), rows);
    TScofLookup table;
    table.LoadFromDatabase(path("db.mdb"));
    ASSERT_EQ(table.Entries().size(), 1500u);
    EXPECT_EQ(table.Entries()[1499].Index, 1499);
    EXPECT_EQ(table.Entries()[1499].Energy, 1499);
}

TEST_F(ScofieldTableTest, AtomicNumbersRoundHalvesToEvenAndNullsLeaveDefaults) {
    scofieldtest::writeTable(path("db.mdb"), scofieldtest::scofieldColumns(),
                             {cells("Pt 4f", com::Variant(78.5)),
                              cells("Au 4f", com::Variant(79.5)),
                              cells("Hg 4f", com::Variant(80.4)),
                              cells("Tl 4f", com::Variant::null()),
                              {com::Variant::null(), com::Variant::null(), com::Variant::null(),
                               com::Variant::null(), com::Variant::null(), com::Variant::null(),
                               com::Variant::null(), com::Variant::null(), com::Variant(false)}});
    TScofLookup table;
    table.LoadFromDatabase(path("db.mdb"));
    ASSERT_EQ(table.Entries().size(), 5u);
    EXPECT_EQ(table.Entries()[0].AtomicNo, 78);
    EXPECT_EQ(table.Entries()[1].AtomicNo, 80);
    EXPECT_EQ(table.Entries()[2].AtomicNo, 80);
    EXPECT_EQ(table.Entries()[3].AtomicNo, 0);
    const ScEntry& empty = table.Entries()[4];
    EXPECT_EQ(empty.Line, "");
    EXPECT_EQ(empty.Symbol, "");
    EXPECT_TRUE(scofield::IsBlank(empty.Sigma));
    EXPECT_FALSE(scofield::HasCrossSection(empty));
    TScEntries selected;
    table.SelectByBE(0, false, selected);
    EXPECT_TRUE(selected.empty()); // a blank window holds no energy
}

TEST_F(ScofieldTableTest, AnEmptyTableLoadsAsNoRows) {
    scofieldtest::writeDatabase(path("db.mdb"), {});
    TScofLookup table;
    EXPECT_EQ(loadFailure(table, path("db.mdb")), "");
    EXPECT_TRUE(table.Entries().empty());
}

TEST_F(ScofieldTableTest, TheNameOfTheFileIsMatchedWithoutRegardToCase) {
    scofieldtest::writeDatabase(path("ProgramDB.mdb"), {scofieldtest::entry("C 1s", 6, 284.6, 1)});
    TScofLookup table;
    EXPECT_EQ(loadFailure(table, path("programdb.mdb")), "");
    EXPECT_EQ(table.Entries().size(), 1u);
}

TEST_F(ScofieldTableTest, FailuresNameTheirCauseAndLeaveAnEmptyTable) {
    std::ofstream(path("notes.mdb")) << "not a database, just some text\n";
    scofieldtest::writeTable(path("narrow.mdb"),
                             {{"Element", dao::dbText}, {"Atomic", dao::dbLong}},
                             {{com::Variant("C 1s"), com::Variant(LONG(6))}});
    { const auto db = dao::DBEngine::instance().CreateDatabase(path("none.mdb")); }
    struct Case {
        std::string path;
        std::string failure; // the start of the text
    };
    const Case cases[] = {
        {"", "Scofield lookup: invalid path to scofield table: "},
        {path("missing.mdb"),
         "Scofield lookup: invalid path to scofield table: " + path("missing.mdb")},
        {path("narrow.mdb"), "Scofield Lookup: the table Scofield has 2 columns, 9 expected"},
    };
    for (const Case& c : cases) {
        TScofLookup table;
        EXPECT_EQ(loadFailure(table, c.path), c.failure) << c.path;
        EXPECT_TRUE(table.Entries().empty()) << c.path;
    }
    // Files that are no database and databases without the table fail with the engine's text.
    for (const char* name : {"notes.mdb", "none.mdb"}) {
        TScofLookup table;
        EXPECT_NE(loadFailure(table, path(name)), "") << name;
        EXPECT_TRUE(table.Entries().empty()) << name;
    }
}

} // namespace
