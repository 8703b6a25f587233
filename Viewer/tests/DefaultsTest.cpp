#include "Viewer/store/AdministrativeWorkspace.h"
#include "platform/dao/Collection.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/Database.h"
#include "platform/dao/Field.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/TableDef.h"
#include "platform/dao/Workspace.h"
#include "platform/registry/TRegistry.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/ScriptedMessageService.h"
#include "platform/vb/Error.h"
#include "serialize/store/WorkgroupSettings.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(ProgramFolderOf, CutsTheLibrarysSubFolder) {
    struct Case {
        const char* library;
        const char* program;
    };
    const Case cases[] = {
        {"/opt/prog/Viewer", "/opt/prog"},
        {"/opt/prog/Bin123", "/opt/prog"},
        {"/Viewer", ""},
        {"/opt/abc/d", "/op"}, // the cut counts characters, it looks for no separator
    };
    for (const auto& c : cases)
        EXPECT_EQ(viewer::ProgramFolderOf(c.library), c.program) << c.library;
}

TEST(ProgramFolderOf, RefusesAFolderShorterThanTheCut) {
    try {
        viewer::ProgramFolderOf("/abcde");
        FAIL() << "no error";
    } catch (const vb::Error& e) {
        EXPECT_EQ(e.number(), vb::errInvalidProcedureCall);
    }
}

TEST(ProgramFolderOf, KeepsAFolderThatHoldsTheProgramDatabase) {
    EXPECT_EQ(viewer::ProgramFolderOf(testsupport::binDir().string()),
              testsupport::binDir().string());
}

// A program folder with the build's workgroup file and program database, the library in its
// sub-folder "Viewer", a private registry and scripted boxes.
class AdministrativeDatabaseTest : public ::testing::Test {
protected:
    AdministrativeDatabaseTest() {
        fs::create_directories(m_context.libraryFolder);
        m_previous = ui::setService(m_boxes);
        m_context.unloadAllForms = [this] {
            ++m_unloads;
            throw std::runtime_error("a form refuses"); // ignored
        };
    }
    ~AdministrativeDatabaseTest() override {
        ui::setService(m_previous);
        dao::DBEngine::instance().SetSystemDB(m_systemDB);
    }
    void install(const char* file) { fs::copy_file(testsupport::binDir() / file, m_folder / file); }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& q : m_boxes->questions())
            out.push_back(q.text);
        return out;
    }

    testsupport::ScopedRegistry m_registry;
    testsupport::TempDir m_folder;
    std::string m_systemDB = dao::DBEngine::instance().SystemDB();
    std::shared_ptr<ui::ScriptedMessageService> m_boxes =
        std::make_shared<ui::ScriptedMessageService>();
    std::shared_ptr<ui::MessageService> m_previous;
    viewer::AdministrativeContext m_context{(m_folder / "Viewer").string(), {}};
    int m_unloads = 0;
};

TEST_F(AdministrativeDatabaseTest, OpensTheProgramDatabaseSilently) {
    install(viewer::WorkgroupFileName);
    install(viewer::ProgramDatabaseName);
    std::shared_ptr<dao::Database> db;
    const auto workspace = viewer::OpenAdministrativeDatabase(db, m_context);
    ASSERT_TRUE(workspace);
    EXPECT_EQ(workspace->Name(), "VB");
    EXPECT_EQ(workspace->UserName(), WorkgroupSettings::defaults().accountName());
    ASSERT_TRUE(db);
    EXPECT_TRUE(db->TableDefs().Contains("tblsystemoptions"));
    EXPECT_EQ(viewer::AppDir(), m_folder.path().string());
    EXPECT_EQ(dao::DBEngine::instance().SystemDB(), (m_folder / "vozorura.mdw").string());
    EXPECT_TRUE(m_boxes->questions().empty());
    EXPECT_EQ(m_unloads, 0);
    db->Close();
}

// The program folder stays as it was installed: what the programs change goes into the user's
// own copy, made on first use and opened from then on.
TEST_F(AdministrativeDatabaseTest, TheProgramDatabaseThatChangesIsTheUsersOwn) {
    install(viewer::WorkgroupFileName);
    install(viewer::ProgramDatabaseName);
    const fs::path installed = m_folder / viewer::ProgramDatabaseName;
    const auto installedBytes = fs::file_size(installed);
    const auto installedTime = fs::last_write_time(installed);
    const fs::path own = m_registry.dataHome() / "veltro" / viewer::ProgramDatabaseName;
    for (const char* colour : {"1234", "5678"}) {
        std::shared_ptr<dao::Database> db;
        ASSERT_TRUE(viewer::OpenAdministrativeDatabase(db, m_context));
        ASSERT_TRUE(db);
        EXPECT_EQ(fs::path(db->Name()), own);
        db->Execute(std::string("UPDATE tblSystemOptions SET PeakColor = ") + colour);
        db->Close();
    }
    const auto db = dao::DBEngine::instance().OpenDatabase(own.string());
    const auto rows = db->OpenRecordset("SELECT PeakColor FROM tblSystemOptions");
    ASSERT_FALSE(rows->Eof());
    EXPECT_EQ(rows->Fields()("PeakColor")->Value().toLong(), 5678);
    rows->Close();
    db->Close();
    EXPECT_EQ(fs::file_size(installed), installedBytes);
    EXPECT_EQ(fs::last_write_time(installed), installedTime);
    EXPECT_TRUE(m_boxes->questions().empty());
}

TEST_F(AdministrativeDatabaseTest, ARefusedAccountIsReportedAndTheDatabaseStillOpens) {
    install(viewer::WorkgroupFileName);
    install(viewer::ProgramDatabaseName);
    TRegistry settings;
    settings.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(settings.OpenKey(WorkgroupSettings::registryKey, true));
    settings.WriteString(WorkgroupSettings::passwordValue, "not the password");
    std::shared_ptr<dao::Database> db;
    EXPECT_FALSE(viewer::OpenAdministrativeDatabase(db, m_context));
    ASSERT_TRUE(db);
    db->Close();
    EXPECT_EQ(texts(), std::vector<std::string>{
                           "Could not create the administrative workspace.  The error was 'Not a "
                           "valid account name or password.'.  Application aborting."});
    EXPECT_EQ(m_unloads, 1);
}

TEST_F(AdministrativeDatabaseTest, MissingFilesGiveBothMessagesInOrder) {
    const auto before = dao::DBEngine::instance().CreateDatabase((m_folder / "other.mdb").string());
    std::shared_ptr<dao::Database> db = before;
    EXPECT_FALSE(viewer::OpenAdministrativeDatabase(db, m_context));
    EXPECT_EQ(db, before) << "the out argument keeps what it held";
    const auto shown = texts();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[0].starts_with("Could not create the administrative workspace.  The error "
                                     "was '"));
    EXPECT_EQ(shown[1], "Could not open the administrative database.  Application aborting.");
    EXPECT_EQ(m_unloads, 2);
    before->Close();
}

TEST_F(AdministrativeDatabaseTest, AShortLibraryFolderIsReportedAndUsedUncut) {
    m_context.libraryFolder = "/ab";
    std::shared_ptr<dao::Database> db;
    viewer::OpenAdministrativeDatabase(db, m_context);
    EXPECT_EQ(viewer::AppDir(), "/ab");
    ASSERT_FALSE(m_boxes->questions().empty());
    EXPECT_EQ(m_boxes->questions()[0].text,
              "Could not create the administrative workspace.  The error was '" +
                  vb::errorText(vb::errInvalidProcedureCall) + "'.  Application aborting.");
}

} // namespace
