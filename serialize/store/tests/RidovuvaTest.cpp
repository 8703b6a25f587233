#include "serialize/store/Ridovuva.h"

#include "platform/com/Dispatch.h"
#include "platform/com/Error.h"
#include "platform/dao/Automation.h"
#include "platform/dao/Dao.h"
#include "platform/registry/Registry.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/ScriptedMessageService.h"
#include "serialize/store/InProcServerLookup.h"
#include "serialize/store/WorkgroupSettings.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

int32_t daoError(const std::function<void()>& f) {
    try {
        f();
    } catch (const dao::Error& e) {
        return e.number();
    }
    return 0;
}

void setDefault(const std::string& key, const std::string& value) {
    reg::Key k;
    ASSERT_EQ(k.create(HKEY_CLASSES_ROOT, key), ERROR_SUCCESS);
    ASSERT_EQ(reg::setString(k.get(), "", value), ERROR_SUCCESS);
}

void registerViewer(const std::string& file) {
    const std::string clsid = "{8E6C3F1A-0000-4000-8000-000000000001}";
    setDefault("VoviZadive.ViewCtl\\Clsid", clsid);
    setDefault("CLSID\\" + clsid + "\\InprocServer32", file);
}

void setWorkgroupSetting(const char* name, const std::string& value) {
    reg::Key k;
    ASSERT_EQ(k.create(HKEY_LOCAL_MACHINE, WorkgroupSettings::registryKey), ERROR_SUCCESS);
    ASSERT_EQ(reg::setString(k.get(), name, value), ERROR_SUCCESS);
}

// The reduction server, which looks the viewer up, registered by the regsvr tool.
void registerReductionServer() {
    const auto bin = testsupport::binDir();
    const std::string command =
        (bin / "regsvr").string() + " -s " + (bin / "libMirlReduce.so").string();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// A private registry with the reduction server in it, a scripted dialog service, and the workgroup
// file of the folder A above B.
class RidovuvaTest : public ::testing::Test {
protected:
    RidovuvaTest() : m_previous(dao::DBEngine::instance().SystemDB()) {
        registerReductionServer();
        fs::create_directories(m_dir / "A" / "B");
        const auto defaults = WorkgroupSettings::defaults();
        dao::Workgroup::Create(workgroupFile(), defaults.accountName(), defaults.password());
    }
    ~RidovuvaTest() override { dao::DBEngine::instance().SetSystemDB(m_previous); }

    std::string workgroupFile() const { return (m_dir / "A" / "Ridovuva.mdw").string(); }
    std::shared_ptr<dao::Workspace> workspace() { return m_ridovuva->GetVozoruraWorkspace(); }
    std::size_t dialogs() const { return m_dialogs->fileQuestions().size(); }

    testsupport::ScopedRegistry m_registry;
    std::shared_ptr<ui::ScriptedMessageService> m_dialogs =
        std::make_shared<ui::ScriptedMessageService>();
    ui::ScopedService m_scope{m_dialogs};
    testsupport::TempDir m_dir;
    std::string m_previous;
    com::ComPtr<com::ComObject<Ridovuva>> m_ridovuva = com::ComObject<Ridovuva>::create();
};

TEST_F(RidovuvaTest, LogsOnWithTheWorkgroupFileAboveTheViewerLibrary) {
    registerViewer((m_dir / "A" / "B" / "libMirlViewer.so").string());
    auto first = workspace();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Name(), "Priv");
    EXPECT_EQ(first->UserName(), WorkgroupSettings::defaults().accountName());
    EXPECT_EQ(dao::DBEngine::instance().SystemDB(), workgroupFile());
    EXPECT_EQ(dialogs(), 0u);
    // Each call makes a new workspace.
    EXPECT_NE(workspace(), first);
}

TEST_F(RidovuvaTest, AWorkgroupFileBesideTheLibraryIsNotTheOneUsed) {
    dao::Workgroup::Create((m_dir / "A" / "B" / "Ridovuva.mdw").string(), "Someone", "else");
    registerViewer((m_dir / "A" / "B" / "lib.so").string());
    EXPECT_NE(workspace(), nullptr);
    EXPECT_EQ(dao::DBEngine::instance().SystemDB(), workgroupFile());
}

TEST_F(RidovuvaTest, UnregisteredViewerAsksForTheFileOnce) {
    EXPECT_EQ(workspace(), nullptr); // no choice scripted: the dialog is cancelled
    ASSERT_EQ(dialogs(), 1u);
    const auto dialog = m_dialogs->fileQuestions()[0];
    EXPECT_EQ(dialog.filter, "mdw file|*.mdw");
    EXPECT_EQ(dialog.fileName, "Ridovuva.mdw");
    EXPECT_EQ(dialog.flags, 0x1000u);
    EXPECT_FALSE(dialog.initialFolder.empty());

    m_dialogs->pushFile(workgroupFile());
    EXPECT_NE(workspace(), nullptr);
    EXPECT_EQ(dao::DBEngine::instance().SystemDB(), workgroupFile());
    EXPECT_EQ(dialogs(), 2u);
}

TEST_F(RidovuvaTest, WithoutTheReductionServerTheUserIsAsked) {
    testsupport::ScopedRegistry empty; // neither the viewer nor the reduction server
    m_dialogs->pushFile(workgroupFile());
    EXPECT_NE(workspace(), nullptr);
    EXPECT_EQ(dialogs(), 1u);
}

TEST_F(RidovuvaTest, ABareFileNameGivesNoWorkspaceAndNoDialog) {
    registerViewer("libMirlViewer.so");
    EXPECT_EQ(workspace(), nullptr);
    EXPECT_EQ(dialogs(), 0u);
}

TEST_F(RidovuvaTest, AMissingWorkgroupFileIsTheEnginesErrorWithoutDialog) {
    registerViewer((m_dir / "elsewhere" / "B" / "lib.so").string());
    EXPECT_EQ(daoError([&] { workspace(); }), dao::errNoWorkgroupFile);
    EXPECT_EQ(dialogs(), 0u);
}

TEST_F(RidovuvaTest, TheAccountComesFromTheSettings) {
    registerViewer((m_dir / "A" / "B" / "lib.so").string());
    setWorkgroupSetting(WorkgroupSettings::passwordValue, "not the password");
    EXPECT_EQ(daoError([&] { workspace(); }), dao::errInvalidLogon);
    dao::Workgroup::SetAccount(workgroupFile(), "Operator", "not the password");
    setWorkgroupSetting(WorkgroupSettings::accountNameValue, "Operator");
    auto ws = workspace();
    ASSERT_NE(ws, nullptr);
    EXPECT_EQ(ws->UserName(), "Operator");
}

// As the programs meet it: created by ProgID, the workspace given as an automation object and the
// engine's errors as their numbers.
TEST_F(RidovuvaTest, TheAutomationMemberGivesTheWorkspaceOrNone) {
    registerViewer((m_dir / "A" / "B" / "lib.so").string());
    const auto disp = com::ComPtr<_Vozorura>(m_ridovuva.get()).query<IDispatch>();
    const auto given = com::callMethod(disp.get(), "GetVozoruraWorkspace");
    ASSERT_EQ(given.vt, VT_DISPATCH);
    EXPECT_EQ(com::getProperty(given.pdispVal, "Name").toString(), "Priv");
    EXPECT_EQ(dao::fromAutomation<dao::Workspace>(given.pdispVal)->Name(), "Priv");

    registerViewer("libMirlViewer.so");
    com::ComPtr<IDaoWorkspace> none;
    EXPECT_EQ(m_ridovuva->GetVozoruraWorkspace(none.put()), S_OK);
    EXPECT_FALSE(none);

    registerViewer((m_dir / "elsewhere" / "B" / "lib.so").string());
    try {
        com::callMethod(disp.get(), "GetVozoruraWorkspace");
        FAIL() << "a missing workgroup file went unnoticed";
    } catch (const com::Error& e) {
        EXPECT_EQ(e.number(), dao::errNoWorkgroupFile);
    }
}

TEST(WorkgroupSettingsTest, DefaultsStandWhereTheRegistryHasNoValue) {
    testsupport::ScopedRegistry registry;
    const auto defaults = WorkgroupSettings::defaults();
    EXPECT_FALSE(defaults.accountName().empty());
    EXPECT_FALSE(defaults.password().empty());
    EXPECT_EQ(WorkgroupSettings::read().accountName(), defaults.accountName());
    EXPECT_EQ(WorkgroupSettings::read().password(), defaults.password());
    setWorkgroupSetting(WorkgroupSettings::accountNameValue, "Someone");
    EXPECT_EQ(WorkgroupSettings::read().accountName(), "Someone");
    EXPECT_EQ(WorkgroupSettings::read().password(), defaults.password());
    setWorkgroupSetting(WorkgroupSettings::passwordValue, "");
    EXPECT_EQ(WorkgroupSettings::read().password(), ""); // an empty password is a setting too
}

TEST(InProcServerLookupTest, FindsTheFileOfARegisteredServerThroughTheReductionServer) {
    testsupport::ScopedRegistry registry;
    EXPECT_THROW(lookupInProcServer("VoviZadive.ViewCtl"), com::Error)
        << "the reduction server is not registered";
    registerReductionServer();
    EXPECT_FALSE(lookupInProcServer("VoviZadive.ViewCtl"));
    EXPECT_FALSE(com::takeErrorInfo().present);
    registerViewer("/opt/veltro/Viewer/libMirlViewer.so");
    EXPECT_EQ(lookupInProcServer("VoviZadive.ViewCtl").value_or(""),
              "/opt/veltro/Viewer/libMirlViewer.so");
    EXPECT_FALSE(lookupInProcServer("Other.Server"));
}

} // namespace
