#include "Viewer/prefs/ChartPrefRoleMgr.h"

#include "Viewer/interfaces/MirlViewer.h"
#include "Viewer/prefs/ChartPreferencesDialogHook.h"
#include "Viewer/tests/ViewerServerFixture.h"
#include "platform/chart/control/ChartControl.h"
#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/com/Error.h"
#include "platform/com/Object.h"
#include "platform/registry/TRegistry.h"

#include <array>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

namespace {

using viewertest::ViewerServerTest;

const char* const unableToCreate = "ChartSettingManager: unable to create default chart";

// A chart setting manager whose Create fails as the server's does without a default chart.
class FailingManager : public com::ObjectRoot, public IChartSettingManager {
public:
    using Interfaces = com::InterfaceList<IChartSettingManager>;
    static com::ModuleLock& moduleLock() {
        static com::ModuleLock lock;
        return lock;
    }

    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
    HRESULT get_Settings(IChartSettingCollection**) override { return E_NOTIMPL; }
    HRESULT Create(BSTR, VARIANT_BOOL, ITChart*, IUserChartSetting**) override {
        return com::reportError(IChartSettingManager::uuid, CLSID_ChartSettingManager,
                                unableToCreate);
    }
    HRESULT Remove(BSTR) override { return E_NOTIMPL; }
    HRESULT get_RegistryKey(BSTR*) override { return E_NOTIMPL; }
    HRESULT put_RegistryKey(BSTR) override { return E_NOTIMPL; }
    HRESULT get_IniFileFolder(BSTR*) override { return E_NOTIMPL; }
    HRESULT put_IniFileFolder(BSTR) override { return E_NOTIMPL; }
};

std::optional<std::string> registeredRole(const std::string& valueName) {
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (!reg.OpenKey("\\Software\\Norvane\\TChartPreferences\\Roles", false) ||
        !reg.ValueExists(valueName))
        return std::nullopt;
    return reg.ReadString(valueName);
}

bool rolesKeyExists() {
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    return reg.KeyExists("\\Software\\Norvane\\TChartPreferences\\Roles");
}

TEST_F(ViewerServerTest, ACreationFailureShowsTheMessageAndLeavesTheSlotEmpty) {
    const std::string message =
        std::string("Error creating chart special setting: ") + unableToCreate;
    for (int i = 0; i < 7; ++i)
        m_boxes->push(ui::Answer::Ok);
    {
        const auto manager = com::ComObject<FailingManager>::create();
        const auto roles = com::ComObject<ChartPrefRoleMgr>::create(
            com::ComPtr<IChartSettingManager>(manager.get()));
        EXPECT_EQ(m_boxes->questions().size(), 3u) << "one box per role at construction";

        com::ComPtr<IUserChartSetting> print;
        EXPECT_EQ(roles->get_PrChartSettings(print.put()), S_OK);
        EXPECT_FALSE(print);
        EXPECT_EQ(m_boxes->questions().size(), 4u) << "the next read tries again";

        LONG flag = BothTopFotter;
        VARIANT_BOOL passThrough = VARIANT_TRUE;
        EXPECT_EQ(roles->PassThroughTitle(&flag, &passThrough), S_OK) << "empty slots are passed";
    }
    const auto boxes = m_boxes->questions();
    ASSERT_EQ(boxes.size(), 7u) << "termination reads every role once more";
    for (const auto& box : boxes)
        EXPECT_EQ(box.text, message);
    EXPECT_TRUE(rolesKeyExists());
    for (const char* value : {"WkSettingName", "PrSettingName", "ChSettingName"})
        EXPECT_FALSE(registeredRole(value)) << value;
}

// ---- With the chart preference server

class ChartPrefRoleMgrTest : public ViewerServerTest {
protected:
    void SetUp() override {
        if (!viewertest::chartPrefsServerBuilt())
            GTEST_SKIP() << "libMirlChartPrefs.so is not built";
    }

    static com::ComPtr<IChartSettingManager> createManager() {
        return com::createInstance<IChartSettingManager>(
            std::string("MirlChartPrefs.ChartSettingManager"));
    }
    // A role manager over a manager of the server whose new ini files go to the test's folder.
    com::ComPtr<com::ComObject<ChartPrefRoleMgr>> createRoles() const {
        auto manager = createManager();
        com::check(manager->put_IniFileFolder(com::Bstr(m_folder.path().string()).get()));
        return com::ComObject<ChartPrefRoleMgr>::create(std::move(manager));
    }

    static com::ComPtr<IUserChartSetting> role(ChartPrefRoleMgr& roles, LONG r) {
        com::ComPtr<IUserChartSetting> setting;
        com::check(roles.GetUserChartSetting(&r, setting.put()));
        return setting;
    }
    static std::string nameOf(IUserChartSetting& setting) {
        com::Bstr name;
        com::check(setting.get_Name(&name));
        return name.str();
    }
    static std::string fileOf(IUserChartSetting& setting) {
        com::Bstr file;
        com::check(setting.get_filename(&file));
        return file.str();
    }
    static com::ComPtr<ITeeChartSetting> aliasOf(IUserChartSetting& setting) {
        com::ComPtr<ITeeChartSetting> alias;
        com::check(setting.get_ChartSettingInterface(alias.put()));
        return alias;
    }
    struct Property {
        com::Variant value;
        bool doModify = false;
    };
    static Property property(IUserChartSetting& setting, const std::string& path) {
        Property p;
        VARIANT_BOOL modify = VARIANT_FALSE;
        com::check(aliasOf(setting)->GetProperty(com::Bstr(path).get(), p.value.out(), &modify));
        p.doModify = modify != VARIANT_FALSE;
        return p;
    }
    static void setProperty(IUserChartSetting& setting, const std::string& path,
                            const com::Variant& value, bool doModify) {
        com::check(
            aliasOf(setting)->SetProperty(com::Bstr(path).get(), value, toVariantBool(doModify)));
    }
    testsupport::TempDir m_folder;

    static LONG settingCount() {
        com::ComPtr<IChartSettingCollection> settings;
        com::check(createManager()->get_Settings(settings.put()));
        LONG count = 0;
        com::check(settings->get_Count(&count));
        return count;
    }
};

TEST_F(ChartPrefRoleMgrTest, AFirstStartBuildsTheDefaultSettingsFromTheTemplateCharts) {
    ASSERT_FALSE(rolesKeyExists());
    const auto roles = createRoles();
    struct Case {
        LONG role;
        const char* valueName;
        const char* defaultName;
    };
    const Case cases[] = {{WorkSpaceSetting, "WkSettingName", "DfltWkSp"},
                          {PrintSetting, "PrSettingName", "DfltPrnt"},
                          {ChartCopySetting, "ChSettingName", "DfltChartCopy"}};
    for (const auto& c : cases) {
        const auto setting = role(*roles, c.role);
        ASSERT_TRUE(setting) << c.defaultName;
        EXPECT_EQ(nameOf(*setting), c.defaultName);
        EXPECT_TRUE(std::filesystem::exists(fileOf(*setting))) << "saved";
        EXPECT_EQ(registeredRole(c.valueName), c.defaultName);
    }
    EXPECT_EQ(settingCount(), 3);

    // The looks come from the template charts.
    struct Look {
        LONG role;
        const char* path;
        com::Variant expected;
    };
    const Look looks[] = {
        {WorkSpaceSetting, "AxisBottom.Labels.RoundFirstLabel", com::Variant(false)},
        {WorkSpaceSetting, "AxisBottom.Title.Caption", com::Variant("BINDING ENERGY - EV")},
        {WorkSpaceSetting, "Legend.Visible", com::Variant(false)},
        {WorkSpaceSetting, "Aspect.Orthogonal", com::Variant(false)},
        {PrintSetting, "Panel.Color", com::Variant(LONG(0xFFFFFF))},
        {PrintSetting, "AxisLeft.Labels.Separation", com::Variant(LONG(50))},
        {PrintSetting, "AxisLeft.Title.Caption", com::Variant("COUNTS")},
        {ChartCopySetting, "Panel.Color", com::Variant(LONG(0xFFFFFF))},
        {ChartCopySetting, "AxisBottom.Inverted", com::Variant(true)},
    };
    for (const auto& look : looks) {
        const Property p = property(*role(*roles, look.role), look.path);
        EXPECT_EQ(p.value.toString(), look.expected.toString()) << look.path;
        EXPECT_TRUE(p.doModify) << look.path;
    }
}

// Created by its ProgID, the role manager creates its own manager of the registered server.
TEST_F(ChartPrefRoleMgrTest, ByItsProgIdTheRoleManagerWorksWithTheRegisteredServer) {
    const auto roles =
        com::createInstance<_ChartPrefRoleMgr>(std::string("VoviZadive.ChartPrefRoleMgr"));
    com::ComPtr<IUserChartSetting> workSpace;
    com::check(roles->get_WkChartSettings(workSpace.put()));
    ASSERT_TRUE(workSpace);
    EXPECT_EQ(nameOf(*workSpace), "DfltWkSp");
    EXPECT_TRUE(std::filesystem::exists(fileOf(*workSpace)));
    EXPECT_EQ(registeredRole("WkSettingName"), "DfltWkSp");
}

TEST_F(ChartPrefRoleMgrTest, ADeletedWorkSpaceSettingIsRebuiltAndTheOtherRolesKeepTheirs) {
    std::string printFile, copyFile;
    {
        const auto roles = createRoles();
        printFile = fileOf(*role(*roles, PrintSetting));
        copyFile = fileOf(*role(*roles, ChartCopySetting));
    }
    com::check(createManager()->Remove(com::Bstr("DfltWkSp").get()));
    ASSERT_EQ(settingCount(), 2);

    const auto roles = createRoles();
    const auto workSpace = role(*roles, WorkSpaceSetting);
    ASSERT_TRUE(workSpace);
    EXPECT_EQ(nameOf(*workSpace), "DfltWkSp");
    EXPECT_TRUE(std::filesystem::exists(fileOf(*workSpace)));
    EXPECT_EQ(registeredRole("WkSettingName"), "DfltWkSp");
    EXPECT_EQ(fileOf(*role(*roles, PrintSetting)), printFile);
    EXPECT_EQ(fileOf(*role(*roles, ChartCopySetting)), copyFile);
    EXPECT_EQ(settingCount(), 3);
}

TEST_F(ChartPrefRoleMgrTest, ARegisteredNameThatNamesNoSettingFallsBackToTheDefault) {
    for (const char* registered : {"", "NoSuchSetting"}) {
        {
            TRegistry reg;
            reg.SetRootKey(HKEY_CURRENT_USER);
            ASSERT_TRUE(reg.OpenKey("\\Software\\Norvane\\TChartPreferences\\Roles", true));
            reg.WriteString("PrSettingName", registered);
        }
        const auto roles = createRoles();
        EXPECT_EQ(nameOf(*role(*roles, PrintSetting)), "DfltPrnt") << '"' << registered << '"';
        EXPECT_EQ(registeredRole("PrSettingName"), "DfltPrnt");
    }
}

TEST_F(ChartPrefRoleMgrTest, PassThroughTitleSwitchesOnlyTheChosenCaptions) {
    struct Case {
        LONG titlesFlag;
        bool passThrough;
        bool headerSwitched, footerSwitched;
    };
    const Case cases[] = {
        {TopTitle, true, true, false},
        {FooterTitle, false, false, true},
        {BothTopFotter, true, true, true},
        {BothTopFotter, false, true, true},
    };
    const auto roles = createRoles();
    for (const auto& c : cases) {
        // Every flag starts opposite to the one the call sets.
        for (LONG r : {1, 2, 3}) {
            setProperty(*role(*roles, r), "Header.Caption", com::Variant("Head"), c.passThrough);
            setProperty(*role(*roles, r), "Footer.Caption", com::Variant("Foot"), c.passThrough);
        }
        LONG flag = c.titlesFlag;
        VARIANT_BOOL passThrough = toVariantBool(c.passThrough);
        ASSERT_EQ(roles->PassThroughTitle(&flag, &passThrough), S_OK);
        for (LONG r : {1, 2, 3}) {
            const auto setting = role(*roles, r);
            const Property header = property(*setting, "Header.Caption");
            const Property footer = property(*setting, "Footer.Caption");
            EXPECT_EQ(header.doModify, c.headerSwitched != c.passThrough) << flag << " role " << r;
            EXPECT_EQ(footer.doModify, c.footerSwitched != c.passThrough) << flag << " role " << r;
            EXPECT_EQ(header.value.toString(), "Head") << "the text stays";
            EXPECT_EQ(footer.value.toString(), "Foot") << "the text stays";
        }
    }
}

TEST_F(ChartPrefRoleMgrTest, GetUserChartSettingGivesTheRolePropertiesAndNothingOutsideThem) {
    const auto roles = createRoles();
    com::ComPtr<IUserChartSetting> workSpace, print, copy;
    com::check(roles->get_WkChartSettings(workSpace.put()));
    com::check(roles->get_PrChartSettings(print.put()));
    com::check(roles->get_ChChartSettings(copy.put()));
    EXPECT_EQ(role(*roles, WorkSpaceSetting), workSpace);
    EXPECT_EQ(role(*roles, PrintSetting), print);
    EXPECT_EQ(role(*roles, ChartCopySetting), copy);
    for (const LONG outside : {0, 4, -1}) {
        LONG r = outside;
        com::ComPtr<IUserChartSetting> none;
        EXPECT_EQ(roles->GetUserChartSetting(&r, none.put()), S_OK) << outside;
        EXPECT_FALSE(none) << outside;
    }
}

// A dialog that records what it is handed and answers with the settings it was told to.
struct ScriptedDialog : viewer::ChartPreferencesDialog {
    struct Record {
        std::array<com::ComPtr<IUserChartSetting>, 3> handed;
        com::ComPtr<ITChart> example;
        bool shown = false;
    };
    std::shared_ptr<Record> record;
    std::array<com::ComPtr<IUserChartSetting>, 3> answers;

    void SetSpecialSetting(const com::ComPtr<IUserChartSetting>& setting, int32_t r) override {
        record->handed[std::size_t(r - 1)] = setting;
    }
    void SetExampleChart(const com::ComPtr<ITChart>& chart) override { record->example = chart; }
    void ShowModal() override { record->shown = true; }
    com::ComPtr<IUserChartSetting> GetSpecialSetting(int32_t r) override {
        return answers[std::size_t(r - 1)];
    }
};

class RoleDialogTest : public ChartPrefRoleMgrTest {
protected:
    ~RoleDialogTest() override { viewer::setChartPreferencesDialogFactory({}); }
};

TEST_F(RoleDialogTest, WithoutTheDialogTheRunFails) {
    viewer::setChartPreferencesDialogFactory({});
    const auto roles = createRoles();
    const auto chart = chart::createChartControl(std::make_shared<chart::Chart>());
    IDispatch* example = chart.get();
    EXPECT_EQ(roles->RunChartPreferencesDialog(&example), DISP_E_EXCEPTION);
    EXPECT_EQ(com::takeErrorInfo().description, "The Chart Preferences dialog is not available");
}

TEST_F(RoleDialogTest, TheDialogsChoiceFillsTheSlotsAndAnEmptySlotIsRefilledWhenRead) {
    const auto record = std::make_shared<ScriptedDialog::Record>();
    const auto roles = createRoles();
    const auto workSpace = roles->RoleSetting(WorkSpaceSetting);
    const auto print = roles->RoleSetting(PrintSetting);
    const auto copy = roles->RoleSetting(ChartCopySetting);
    viewer::setChartPreferencesDialogFactory([&] {
        auto dialog = std::make_unique<ScriptedDialog>();
        dialog->record = record;
        dialog->answers = {copy, nullptr, copy};
        return dialog;
    });

    const auto chart = chart::createChartControl(std::make_shared<chart::Chart>());
    IDispatch* example = chart.get();
    ASSERT_EQ(roles->RunChartPreferencesDialog(&example), S_OK);
    EXPECT_TRUE(record->shown);
    EXPECT_EQ(record->handed[0], workSpace);
    EXPECT_EQ(record->handed[1], print);
    EXPECT_EQ(record->handed[2], copy);
    EXPECT_EQ(com::identity(record->example.get()), com::identity(chart.get()));

    EXPECT_EQ(roles->RoleSetting(WorkSpaceSetting), copy);
    EXPECT_EQ(registeredRole("WkSettingName"), "DfltWkSp") << "the registry waits for the end";
    const auto refilled = roles->RoleSetting(PrintSetting);
    ASSERT_TRUE(refilled);
    EXPECT_EQ(nameOf(*refilled), "DfltPrnt") << "the registered setting";
}

TEST_F(RoleDialogTest, TerminationRecordsTheSettingsInForce) {
    {
        const auto roles = createRoles();
        const auto copy = roles->RoleSetting(ChartCopySetting);
        viewer::setChartPreferencesDialogFactory([&] {
            auto dialog = std::make_unique<ScriptedDialog>();
            dialog->record = std::make_shared<ScriptedDialog::Record>();
            dialog->answers = {copy, copy, copy};
            return dialog;
        });
        roles->RunChartPreferencesDialog(com::ComPtr<ITChart>());
    }
    for (const char* value : {"WkSettingName", "PrSettingName", "ChSettingName"})
        EXPECT_EQ(registeredRole(value), "DfltChartCopy") << value;
}

} // namespace
