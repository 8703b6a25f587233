#include "serialize/store/Ridovuva.h"

#include "platform/dao/Dao.h"
#include "platform/registry/Registry.h"
#include "platform/testsupport/TestSupport.h"
#include "serialize/store/InProcServerLookup.h"
#include "serialize/store/WorkgroupSettings.h"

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

class RidovuvaTest : public ::testing::Test {
protected:
    RidovuvaTest() : m_previous(dao::DBEngine::instance().SystemDB()) {
        fs::create_directories(m_dir / "A" / "B");
        const auto defaults = WorkgroupSettings::defaults();
        dao::Workgroup::Create((m_dir / "A" / "Ridovuva.mdw").string(), defaults.accountName(),
                               defaults.password());
    }
    ~RidovuvaTest() override { dao::DBEngine::instance().SetSystemDB(m_previous); }

    // A chooser that records the dialog it was asked to show and gives the answer.
    Ridovuva::FileChooser chooser(std::string answer) {
        return [this, answer](const Ridovuva::WorkgroupFileDialog& dialog) {
            ++m_dialogs;
            m_dialog = dialog;
            return answer;
        };
    }

    testsupport::ScopedRegistry m_registry;
    testsupport::TempDir m_dir;
    std::string m_previous;
    int m_dialogs = 0;
    Ridovuva::WorkgroupFileDialog m_dialog;
};

TEST_F(RidovuvaTest, LogsOnWithTheWorkgroupFileAboveTheViewerLibrary) {
    registerViewer((m_dir / "A" / "B" / "libMirlViewer.so").string());
    Ridovuva ridovuva(lookupInProcServer, chooser("unused"));
    auto workspace = ridovuva.GetVozoruraWorkspace();
    ASSERT_NE(workspace, nullptr);
    EXPECT_EQ(workspace->Name(), "Priv");
    EXPECT_EQ(workspace->UserName(), WorkgroupSettings::defaults().accountName());
    EXPECT_EQ(dao::DBEngine::instance().SystemDB(), (m_dir / "A" / "Ridovuva.mdw").string());
    EXPECT_EQ(m_dialogs, 0);
    // Each call makes a new workspace.
    EXPECT_NE(ridovuva.GetVozoruraWorkspace(), workspace);
}

TEST_F(RidovuvaTest, AWorkgroupFileBesideTheLibraryIsNotTheOneUsed) {
    dao::Workgroup::Create((m_dir / "A" / "B" / "Ridovuva.mdw").string(), "Someone", "else");
    Ridovuva ridovuva([&](const std::string&) { return (m_dir / "A" / "B" / "lib.so").string(); },
                      chooser(""));
    EXPECT_NE(ridovuva.GetVozoruraWorkspace(), nullptr);
    EXPECT_EQ(dao::DBEngine::instance().SystemDB(), (m_dir / "A" / "Ridovuva.mdw").string());
}

TEST_F(RidovuvaTest, UnregisteredViewerAsksForTheFileOnce) {
    Ridovuva cancelled(lookupInProcServer, chooser(""));
    EXPECT_EQ(cancelled.GetVozoruraWorkspace(), nullptr);
    EXPECT_EQ(m_dialogs, 1);
    EXPECT_EQ(m_dialog.filter, "mdw file|*.mdw");
    EXPECT_EQ(m_dialog.fileName, "Ridovuva.mdw");
    EXPECT_EQ(m_dialog.flags, 0x1000);
    EXPECT_FALSE(m_dialog.initialFolder.empty());

    Ridovuva chosen(lookupInProcServer, chooser((m_dir / "A" / "Ridovuva.mdw").string()));
    EXPECT_NE(chosen.GetVozoruraWorkspace(), nullptr);
    EXPECT_EQ(m_dialogs, 2);

    Ridovuva failingLookup(
        [](const std::string&) -> std::optional<std::string> {
            throw std::runtime_error("lookup failed");
        },
        chooser(""));
    EXPECT_EQ(failingLookup.GetVozoruraWorkspace(), nullptr);
    EXPECT_EQ(m_dialogs, 3);
}

TEST_F(RidovuvaTest, ABareFileNameGivesNoWorkspaceAndNoDialog) {
    registerViewer("libMirlViewer.so");
    Ridovuva ridovuva(lookupInProcServer, chooser("unused"));
    EXPECT_EQ(ridovuva.GetVozoruraWorkspace(), nullptr);
    EXPECT_EQ(m_dialogs, 0);
}

TEST_F(RidovuvaTest, AMissingWorkgroupFileIsTheEnginesErrorWithoutDialog) {
    registerViewer((m_dir / "elsewhere" / "B" / "lib.so").string());
    Ridovuva ridovuva(lookupInProcServer, chooser("unused"));
    EXPECT_EQ(daoError([&] { ridovuva.GetVozoruraWorkspace(); }), dao::errNoWorkgroupFile);
    EXPECT_EQ(m_dialogs, 0);
}

TEST_F(RidovuvaTest, TheAccountComesFromTheSettings) {
    registerViewer((m_dir / "A" / "B" / "lib.so").string());
    Ridovuva ridovuva;
    setWorkgroupSetting(WorkgroupSettings::passwordValue, "not the password");
    EXPECT_EQ(daoError([&] { ridovuva.GetVozoruraWorkspace(); }), dao::errInvalidLogon);
    dao::Workgroup::SetAccount((m_dir / "A" / "Ridovuva.mdw").string(), "Operator",
                               "not the password");
    setWorkgroupSetting(WorkgroupSettings::accountNameValue, "Operator");
    auto workspace = ridovuva.GetVozoruraWorkspace();
    ASSERT_NE(workspace, nullptr);
    EXPECT_EQ(workspace->UserName(), "Operator");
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

TEST(InProcServerLookupTest, FindsTheFileOfARegisteredServer) {
    testsupport::ScopedRegistry registry;
    EXPECT_FALSE(lookupInProcServer("VoviZadive.ViewCtl"));
    registerViewer("/opt/veltro/Viewer/libMirlViewer.so");
    EXPECT_EQ(lookupInProcServer("VoviZadive.ViewCtl").value_or(""),
              "/opt/veltro/Viewer/libMirlViewer.so");
    EXPECT_FALSE(lookupInProcServer("Other.Server"));
}

} // namespace
