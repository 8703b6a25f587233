// The launcher's whole run, with real programs in its folder: the first start writes the default
// configuration and starts nothing; a normal start runs the program with the launcher's arguments
// and then carries out the requests that name a database of the run; a program that cannot be
// started ends the launcher at once. The databases of a run come from its arguments and the
// most-recent list of the user's program database.
#include "launcher/Launcher.h"

#include "analysis/dialogs/tests/RequestFixture.h"
#include "launcher/PendingRequests.h"
#include "launcher/RunDatabases.h"
#include "platform/dao/Dao.h"
#include "platform/testsupport/Shipped.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using namespace analysis;

class LauncherTest : public requesttest::RequestFixture, public ::testing::Test {
protected:
    LauncherTest() {
        fs::create_directories(m_folder);
        fs::copy_file(testsupport::binDir() / "programdb.mdb", m_programDb);
        m_spec.launcherName = "MirlStartCapture";
        m_spec.targetName = "MirlCapture";
        m_spec.folder = m_folder;
        m_spec.programDatabase = m_programDb;
        m_spec.writeEventLog = [this](const std::string& entry) { m_log.push_back(entry); };
    }
    static void configured() {
        reg::Key key;
        ASSERT_EQ(key.create(HKEY_LOCAL_MACHINE, launcher::DetectorKey), ERROR_SUCCESS);
    }
    // The program of the launcher's folder: it records its arguments, one a line.
    void program() {
        std::ofstream out(m_folder / "MirlCapture");
        out << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"\n";
        fs::permissions(m_folder / "MirlCapture", fs::perms::owner_all);
    }
    std::string arguments() const {
        std::ifstream in((m_folder / "MirlCapture.args").string());
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void recordOpened(const std::string& project) {
        auto db = dao::DBEngine::instance().OpenDatabase(m_programDb.string());
        auto list = db->OpenRecordset("tblMostRecent", dao::dbOpenTable);
        list->AddNew();
        list->Fields()("ProjectName")->SetValue(com::Variant(project));
        list->Update();
        db->Close();
    }
    std::string database(const std::string& name) {
        const std::string file = path(name);
        dao::DBEngine::instance().CreateDatabase(file)->Close();
        return file;
    }

    fs::path m_folder = fs::path(path("bin"));
    fs::path m_programDb = fs::path(path("programdb.mdb"));
    launcher::LauncherSpec m_spec;
    std::vector<std::string> m_log;
};

TEST_F(LauncherTest, TheDatabasesOfARunAreItsArgumentsAndWhatItOpened) {
    const std::string a = database("A.mdb"), b = database("B.mdb"), c = database("C.mdb");
    EXPECT_FALSE(launcher::RecordBeforeRun(m_programDb).newest) << "an empty list";
    recordOpened(a);
    recordOpened(b);
    const launcher::RunRecord before = launcher::RecordBeforeRun(m_programDb);
    ASSERT_TRUE(before.newest);
    EXPECT_EQ(before.newestPath, b);
    recordOpened(c);
    EXPECT_EQ(launcher::DatabasesOfRun(before, m_programDb, {"--flag", a, path("missing.mdb")}),
              (std::vector<std::string>{a, b, c}))
        << "a named, b reopened (newest at the start), c opened in the run";
    EXPECT_EQ(launcher::DatabasesOfRun(before, path("none.mdb"), {}), std::vector<std::string>{b});
    EXPECT_TRUE(launcher::SameFile(a, path("x/../A.mdb")));
    EXPECT_FALSE(launcher::SameFile(a, b));
    EXPECT_FALSE(launcher::SameFile(a, ""));
}

TEST_F(LauncherTest, ANormalStartRunsTheProgramWithItsArgumentsThenItsRequests) {
    configured();
    program();
    const std::string ours = database("Ours's [1].mdb");
    const std::string other = database("Other.mdb");
    setRequest(CompactValue, ours);
    m_spec.arguments = {ours};
    EXPECT_EQ(launcher::RunLauncher(m_spec), 0);
    EXPECT_EQ(arguments(), ours + "\n");
    EXPECT_EQ(texts(), std::vector<std::string>{launcher::Compacted});
    EXPECT_TRUE(fs::exists(ours + ".bak"));
    EXPECT_EQ(request(CompactValue), std::nullopt);

    // A request for a database the run did not work on stays.
    setRequest(CompactValue, other);
    EXPECT_EQ(launcher::RunLauncher(m_spec), 0);
    EXPECT_EQ(request(CompactValue), other);
    EXPECT_FALSE(fs::exists(other + ".bak"));
    // Opened during the run (the entry the program adds to the list): carried out.
    recordOpened(ours);
    program();
    {
        std::ofstream out(m_folder / "MirlCapture", std::ios::app);
        out << "sqlite3 '" << m_programDb.string()
            << "' \"INSERT INTO tblMostRecent (ProjectName) VALUES ('" << other << "')\"\n";
    }
    EXPECT_EQ(launcher::RunLauncher(m_spec), 0);
    EXPECT_EQ(request(CompactValue), std::nullopt);
    EXPECT_TRUE(fs::exists(other + ".bak"));
}

TEST_F(LauncherTest, AProgramThatCannotBeStartedEndsTheLauncherAtOnce) {
    configured();
    const std::string ours = database("Ours.mdb");
    setRequest(CompactValue, ours);
    m_spec.arguments = {ours};
    EXPECT_EQ(launcher::RunLauncher(m_spec), 1);
    ASSERT_EQ(texts().size(), 1u);
    EXPECT_NE(texts()[0].find((m_folder / "MirlCapture").string()), std::string::npos);
    EXPECT_EQ(request(CompactValue), ours) << "the request waits for a run of the program";
    EXPECT_FALSE(fs::exists(ours + ".bak"));
}

TEST_F(LauncherTest, AFirstStartWritesTheConfigurationAndStartsNothing) {
    program();
    // Without the server the driver manager cannot be made: the error report at 3.
    EXPECT_EQ(launcher::RunLauncher(m_spec), 1);
    ASSERT_EQ(texts().size(), 1u);
    EXPECT_EQ(texts()[0].substr(texts()[0].size() - 28), "-MirlStartCapture lastresp:3");
    ASSERT_EQ(m_log.size(), 1u);
    EXPECT_EQ(m_log[0].rfind("MirlStartup vberr:", 0), 0u);
    EXPECT_EQ(m_log[0].substr(m_log[0].size() - 11), " lastresp:3");

    testsupport::registerServers({"libVeltroUsbController.so"});
    EXPECT_EQ(launcher::RunLauncher(m_spec), 0);
    EXPECT_EQ(texts(), (std::vector<std::string>{texts()[0], launcher::FirstStartDone,
                                                 launcher::StartAgain}));
    EXPECT_FALSE(fs::exists(m_folder / "MirlCapture.args")) << "no program was started";
    reg::Key key;
    ASSERT_EQ(key.open(HKEY_LOCAL_MACHINE, launcher::DetectorKey), ERROR_SUCCESS);
    ASSERT_EQ(key.open(HKEY_LOCAL_MACHINE, launcher::ConfigurationKey), ERROR_SUCCESS);
    std::string signature;
    EXPECT_EQ(reg::getString(key.get(), "Signaturefilepath", &signature), ERROR_SUCCESS);
    EXPECT_EQ(signature, (m_folder / "sig.txt").string());
    for (const char* name : {"HLin", "Dither", "Sig"}) {
        DWORD value = 7;
        EXPECT_EQ(reg::getDword(key.get(), name, &value), ERROR_SUCCESS) << name;
        EXPECT_EQ(value, 0u) << name;
    }
    // The next start runs the program.
    EXPECT_EQ(launcher::RunLauncher(m_spec), 0);
    EXPECT_TRUE(fs::exists(m_folder / "MirlCapture.args"));
    EXPECT_EQ(texts().size(), 3u);
}

} // namespace
