#include "PrintHook/PropSettingTest/ChartSettingManagerImpl.h"
#include "PrintHook/tests/ChartPrefsServerFixture.h"
#include "platform/registry/TRegistry.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace chartprefstest {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable (unsets it for null) for the scope's life.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name))
            m_previous = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;
    ~ScopedVariable() {
        if (m_previous)
            setenv(m_name, m_previous->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_previous;
};

class ChartSettingManagerTest : public ChartPrefsTest {
protected:
    // An ini file holding the look of a default chart.
    std::string writeLook(const std::string& name) const {
        PH_PropSettings::TChartSettings settings;
        proptest::TestChart chart;
        settings.ReadFromChart(chart.control, true);
        const std::string path = fileIn(name);
        settings.WriteToIniFile(path);
        return path;
    }

    static std::vector<std::string> registeredNames() {
        TRegistry registry;
        registry.SetRootKey(HKEY_CURRENT_USER);
        if (!registry.OpenKey(std::string("\\") + SettingsKey, false))
            return {};
        return registry.GetValueNames();
    }

    static std::vector<std::string> namesIn(IChartSettingManager* manager) {
        std::vector<std::string> names;
        const auto settings = settingsOf(manager);
        LONG count = 0;
        settings->get_Count(&count);
        for (LONG i = 1; i <= count; ++i) {
            com::ComPtr<IUserChartSetting> setting;
            com::check(settings->get_Item(com::Variant(i), setting.put()));
            names.push_back(nameOf(setting.get()));
        }
        return names;
    }

    std::vector<std::string> filesInFolder() const {
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(m_folder.path()))
            files.push_back(entry.path().filename().string());
        std::sort(files.begin(), files.end());
        return files;
    }
};

TEST_F(ChartSettingManagerTest, NewManagerCreatesTheKeyAndStartsEmpty) {
    const auto manager = create<IChartSettingManager>(CLSID_ChartSettingManager);
    EXPECT_EQ(countOf(manager.get()), 0);
    reg::Key key;
    EXPECT_EQ(key.open(HKEY_CURRENT_USER, SettingsKey), ERROR_SUCCESS);

    com::Bstr registryKey;
    ASSERT_EQ(manager->get_RegistryKey(&registryKey), S_OK);
    EXPECT_EQ(registryKey.str(), "\\Software\\Norvane\\TChartPreferences");
    com::Bstr iniFolder;
    ASSERT_EQ(manager->get_IniFileFolder(&iniFolder), S_OK);
    EXPECT_EQ(fs::path(iniFolder.str()).parent_path(), fs::path(std::getenv("VELTRO_PREFERENCES")));
    EXPECT_TRUE(fs::is_directory(iniFolder.str()));
}

// Without a chosen folder the ini files are the user's, in the user's configuration folder; the
// program folder takes none. (Other shards of this program share the program folder and put
// files of their own into it, so the check looks for this setting's file only.)
TEST_F(ChartSettingManagerTest, WithoutAChosenFolderTheIniFilesGoIntoTheUsersConfigurationFolder) {
    const testsupport::TempDir configuration;
    const ScopedVariable noChoice("VELTRO_PREFERENCES", nullptr);
    const ScopedVariable config("XDG_CONFIG_HOME", configuration.path().c_str());
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path();
    const auto manager = create<IChartSettingManager>(CLSID_ChartSettingManager);
    com::Bstr iniFolder;
    ASSERT_EQ(manager->get_IniFileFolder(&iniFolder), S_OK);
    EXPECT_EQ(fs::path(iniFolder.str()).parent_path(), configuration / "veltro" / "Preferences");
    const auto setting = createSetting(manager.get(), "UsersOwnLook");
    const fs::path file = fileOf(setting.get());
    EXPECT_EQ(file.parent_path(), fs::path(iniFolder.str()));
    std::error_code absent;
    for (fs::recursive_directory_iterator it(program / "Preferences", absent), end;
         !absent && it != end; it.increment(absent))
        EXPECT_NE(it->path().filename(), file.filename()) << it->path();
}

// A setting registered with a file of the program folder is read from the user's copy of it,
// registered in its place; the program folder's file stays as it is when the setting is saved.
TEST_F(ChartSettingManagerTest, AProgramFoldersFileIsAReadOnlyDefaultCopiedForTheUser) {
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path();
    const fs::path shipped = program / "Preferences" / "ChartSettingManagerTest";
    fs::create_directories(shipped);
    struct Cleanup {
        fs::path folder;
        ~Cleanup() {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
            fs::remove(folder.parent_path(), ignored); // only when nothing else is in it
        }
    } const cleanup{shipped};
    const std::string look = writeLook("look.ini");
    const fs::path installed = shipped / "DfltWkSp1.ini";
    fs::copy_file(look, installed);
    const auto before = fs::last_write_time(installed);
    const auto bytes = fs::file_size(installed);
    registerValue("DfltWkSp", REG_SZ, installed.string());

    const auto manager = create<IChartSettingManager>(CLSID_ChartSettingManager);
    com::Bstr iniFolder;
    ASSERT_EQ(manager->get_IniFileFolder(&iniFolder), S_OK);
    com::ComPtr<IUserChartSetting> setting;
    ASSERT_EQ(settingsOf(manager.get())->get_Item(com::Variant("DfltWkSp"), setting.put()), S_OK);
    const fs::path copy = fileOf(setting.get());
    EXPECT_EQ(copy.parent_path(), fs::path(iniFolder.str()));
    EXPECT_TRUE(fs::is_regular_file(copy));
    EXPECT_EQ(registeredFile("DfltWkSp"), copy.string());
    proptest::TestChart chart;
    EXPECT_EQ(setting->Apply(chart.control.get()), S_OK);
    EXPECT_EQ(fs::last_write_time(installed), before);
    EXPECT_EQ(fs::file_size(installed), bytes);
}

// The program folder's file is read-only as installed; the user's copy of it is the user's to
// save.
TEST_F(ChartSettingManagerTest, TheUsersCopyOfAReadOnlyInstalledFileIsTheUsersToSave) {
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path();
    const fs::path shipped = program / "Preferences" / "ChartSettingManagerReadOnlyTest";
    fs::create_directories(shipped);
    struct Cleanup {
        fs::path folder;
        ~Cleanup() {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
            fs::remove(folder.parent_path(), ignored); // only when nothing else is in it
        }
    } const cleanup{shipped};
    const fs::path installed = shipped / "DfltWkSp1.ini";
    fs::copy_file(writeLook("look.ini"), installed);
    fs::permissions(installed,
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    registerValue("DfltWkSp", REG_SZ, installed.string());

    const auto manager = create<IChartSettingManager>(CLSID_ChartSettingManager);
    com::ComPtr<IUserChartSetting> setting;
    ASSERT_EQ(settingsOf(manager.get())->get_Item(com::Variant("DfltWkSp"), setting.put()), S_OK);
    const fs::path copy = fileOf(setting.get());
    ASSERT_NE(copy, installed);
    EXPECT_NE(fs::status(copy).permissions() & fs::perms::owner_write, fs::perms::none);
    EXPECT_EQ(setting->Save(), S_OK);
    EXPECT_EQ(fs::status(installed).permissions() & fs::perms::owner_write, fs::perms::none);
}

TEST_F(ChartSettingManagerTest, SettingsIsTheSameCollectionEveryTime) {
    const auto manager = newManager();
    EXPECT_EQ(com::identity(settingsOf(manager.get()).get()),
              com::identity(settingsOf(manager.get()).get()));
    EXPECT_EQ(manager->get_Settings(nullptr), E_POINTER);
}

// Only text values naming a file that reads are listed; the others stay in the registry.
TEST_F(ChartSettingManagerTest, LoadingSkipsWhatCannotBeLoadedAndLeavesItRegistered) {
    registerValue("First", REG_SZ, writeLook("first.ini"));
    registerValue("Missing", REG_SZ, fileIn("missing.ini"));
    registerValue("Expanded", REG_EXPAND_SZ, writeLook("expanded.ini"));
    fs::create_directory(fileIn("folder.ini"));
    registerValue("Unreadable", REG_SZ, fileIn("folder.ini"));
    // A file that is there but gives an error when read (as no permission does): never listed with
    // defaults, so never written over.
    registerValue("NoRead", REG_SZ, "/proc/self/mem");
    {
        reg::Key key;
        ASSERT_EQ(key.create(HKEY_CURRENT_USER, SettingsKey), ERROR_SUCCESS);
        ASSERT_EQ(reg::setDword(key.get(), "Number", 7), ERROR_SUCCESS);
    }
    registerValue("Second", REG_SZ, writeLook("second.ini"));

    const auto manager = newManager();
    EXPECT_EQ(namesIn(manager.get()), (std::vector<std::string>{"First", "Second"}));
    EXPECT_EQ(registeredNames(),
              (std::vector<std::string>{"First", "Missing", "Expanded", "Unreadable", "NoRead",
                                        "Number", "Second"}));

    com::ComPtr<IUserChartSetting> first;
    ASSERT_EQ(settingsOf(manager.get())->get_Item(com::Variant("First"), first.put()), S_OK);
    EXPECT_EQ(fileOf(first.get()), fileIn("first.ini"));
    proptest::TestChart chart;
    EXPECT_EQ(first->Apply(chart.control.get()), S_OK); // loaded settings are initialized
}

TEST_F(ChartSettingManagerTest, CreateWritesTheFileRegistersTheNameAndListsTheSetting) {
    const auto manager = newManager();
    const auto setting = createSetting(manager.get(), "Wk");
    EXPECT_EQ(nameOf(setting.get()), "Wk");
    EXPECT_EQ(fileOf(setting.get()), fileIn("Wk1.ini"));
    EXPECT_TRUE(fs::is_regular_file(fileIn("Wk1.ini")));
    EXPECT_EQ(registeredFile("Wk"), fileIn("Wk1.ini"));
    EXPECT_EQ(countOf(manager.get()), 1);

    // A new manager finds it again.
    const auto again = newManager();
    EXPECT_EQ(namesIn(again.get()), (std::vector<std::string>{"Wk"}));
}

// The file name: the first free number after the name, or after "ChartPref" when the name
// cannot be part of a file name.
TEST_F(ChartSettingManagerTest, CreateNamesTheFileByTheFirstFreeNumber) {
    struct Case {
        const char* name;
        std::vector<const char*> existing;
        const char* expected;
    };
    const Case cases[] = {
        {"Wk", {}, "Wk1.ini"},         {"Wk", {"Wk1.ini", "Wk2.ini"}, "Wk3.ini"},
        {"a?b", {}, "ChartPref1.ini"}, {"a|b", {"ChartPref1.ini"}, "ChartPref2.ini"},
        {"con", {}, "con1.ini"},       {"up/down", {}, "ChartPref1.ini"},
    };
    for (const auto& c : cases) {
        const testsupport::TempDir folder;
        for (const char* file : c.existing)
            std::ofstream(folder / file) << "[Other]\n";
        const auto manager = newManager();
        ASSERT_EQ(manager->put_IniFileFolder(com::Bstr(folder.path().string()).get()), S_OK);
        const auto setting = createSetting(manager.get(), c.name, true);
        EXPECT_EQ(fileOf(setting.get()), (folder / c.expected).string()) << c.name;
        EXPECT_EQ(registeredFile(c.name), (folder / c.expected).string()) << c.name;
        EXPECT_FALSE(fs::exists(folder / "up")) << c.name;
    }
}

TEST_F(ChartSettingManagerTest, CreateOfAListedNameWithoutOverwriteFailsAndChangesNothing) {
    const auto manager = newManager();
    createSetting(manager.get(), "Wk");
    com::ComPtr<IUserChartSetting> second;
    // Names compare without regard to letter case, as the registry compares them.
    for (const char* name : {"Wk", "wK"}) {
        EXPECT_EQ(manager->Create(com::Bstr(name).get(), VARIANT_FALSE, nullptr, second.put()),
                  HRESULT(0x80040200u));
        const auto info = com::takeErrorInfo();
        EXPECT_EQ(info.description,
                  std::string("ChartSettingManager: Setting '") + name + "' already exists");
        EXPECT_EQ(info.iid, IChartSettingManager::uuid);
        EXPECT_FALSE(second);
    }
    EXPECT_EQ(countOf(manager.get()), 1);
    EXPECT_EQ(filesInFolder(), (std::vector<std::string>{"Wk1.ini"}));
}

TEST_F(ChartSettingManagerTest, LookupsByNameIgnoreLetterCase) {
    const auto manager = newManager();
    const auto setting = createSetting(manager.get(), "Wk");
    com::ComPtr<IUserChartSetting> found;
    ASSERT_EQ(settingsOf(manager.get())->get_Item(com::Variant("WK"), found.put()), S_OK);
    EXPECT_EQ(found, setting);

    ASSERT_EQ(manager->Remove(com::Bstr("wk").get()), S_OK);
    EXPECT_EQ(countOf(manager.get()), 0);
    EXPECT_EQ(registeredFile("Wk"), "");
    EXPECT_FALSE(fs::exists(fileIn("Wk1.ini")));
}

// Overwrite replaces the setting of that name: its place in the collection, its registry value
// and its file.
TEST_F(ChartSettingManagerTest, CreateWithOverwriteReplacesTheListedSetting) {
    const auto manager = newManager();
    createSetting(manager.get(), "Pr");
    const auto old = createSetting(manager.get(), "Wk");
    createSetting(manager.get(), "Ch");

    const auto replacement = createSetting(manager.get(), "wk", true);
    EXPECT_EQ(namesIn(manager.get()), (std::vector<std::string>{"Pr", "wk", "Ch"}));
    EXPECT_EQ(fileOf(replacement.get()), fileIn("wk2.ini"));
    EXPECT_EQ(registeredFile("Wk"), fileIn("wk2.ini"));
    EXPECT_EQ(registeredNames().size(), 3u);
    EXPECT_EQ(filesInFolder(), (std::vector<std::string>{"Ch1.ini", "Pr1.ini", "wk2.ini"}));

    // The replaced object stays usable for the client holding it, outside the collection.
    com::ComPtr<IUserChartSetting> listed;
    ASSERT_EQ(settingsOf(manager.get())->get_Item(com::Variant(LONG(2)), listed.put()), S_OK);
    EXPECT_EQ(listed, replacement);
    EXPECT_EQ(nameOf(old.get()), "Wk");
}

TEST_F(ChartSettingManagerTest, CreateWithoutANameFailsAndWritesNothing) {
    const auto manager = newManager();
    for (const char* name : {"", "   ", "\t"}) {
        com::ComPtr<IUserChartSetting> setting;
        EXPECT_EQ(manager->Create(com::Bstr(name).get(), VARIANT_TRUE, nullptr, setting.put()),
                  DISP_E_EXCEPTION);
        EXPECT_EQ(lastError(), "ChartSettingManager: a setting needs a name");
        EXPECT_FALSE(setting);
    }
    EXPECT_EQ(manager->Create(nullptr, VARIANT_TRUE, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(countOf(manager.get()), 0);
    EXPECT_TRUE(registeredNames().empty());
    EXPECT_TRUE(filesInFolder().empty());
}

// A setting whose ini file cannot be written is neither registered nor listed.
TEST_F(ChartSettingManagerTest, CreateFailsAndRegistersNothingWhenTheFileIsNotWritten) {
    const auto manager = newManager();
    const std::string blocked = fileIn("blocked");
    ASSERT_EQ(manager->put_IniFileFolder(com::Bstr(blocked).get()), S_OK);
    fs::remove(blocked);
    std::ofstream(blocked) << "a file where the folder was\n";

    com::ComPtr<IUserChartSetting> setting;
    EXPECT_EQ(manager->Create(com::Bstr("Wk").get(), VARIANT_FALSE, nullptr, setting.put()),
              DISP_E_EXCEPTION);
    EXPECT_NE(lastError(), "");
    EXPECT_FALSE(setting);
    EXPECT_EQ(countOf(manager.get()), 0);
    EXPECT_TRUE(registeredNames().empty());
}

TEST_F(ChartSettingManagerTest, CreateTakesTheTemplateChartsLook) {
    const auto manager = newManager();
    proptest::TestChart look;
    look.model->Panel.Color = 0x123456;
    const auto setting = createSetting(manager.get(), "Wk", false, look.control.get());

    proptest::TestChart target;
    ASSERT_EQ(setting->Apply(target.control.get()), S_OK);
    EXPECT_EQ(target.model->Panel.Color, chart::Color(0x123456));
}

TEST_F(ChartSettingManagerTest, DefaultChartIsFlatWithoutLegendAndInvertedBottomAxis) {
    const auto manager = newManager();
    const auto setting = createSetting(manager.get(), "Wk");
    proptest::TestChart target;
    target.model->Aspect.View3D = true;
    target.model->Legend.Visible = true;
    ASSERT_EQ(setting->Apply(target.control.get()), S_OK);
    EXPECT_FALSE(target.model->Aspect.View3D);
    EXPECT_FALSE(target.model->Legend.Visible);
    EXPECT_TRUE(target.model->BottomAxis.Inverted);
}

TEST_F(ChartSettingManagerTest, RemoveForgetsTheSettingAndItsFile) {
    const auto manager = newManager();
    const auto kept = createSetting(manager.get(), "Pr");
    const auto removed = createSetting(manager.get(), "Wk");
    ASSERT_EQ(manager->Remove(com::Bstr("Wk").get()), S_OK);
    EXPECT_EQ(namesIn(manager.get()), (std::vector<std::string>{"Pr"}));
    EXPECT_EQ(registeredNames(), (std::vector<std::string>{"Pr"}));
    EXPECT_EQ(filesInFolder(), (std::vector<std::string>{"Pr1.ini"}));
    EXPECT_EQ(nameOf(removed.get()), "Wk"); // still usable by its holder

    // A name that is not listed changes nothing.
    ASSERT_EQ(manager->Remove(com::Bstr("Other").get()), S_OK);
    EXPECT_EQ(registeredNames(), (std::vector<std::string>{"Pr"}));
    EXPECT_EQ(filesInFolder(), (std::vector<std::string>{"Pr1.ini"}));
}

TEST_F(ChartSettingManagerTest, RegistryKeyIsAbsoluteFromTheHive) {
    struct Case {
        const char* put;
        const char* stored;
    };
    const Case cases[] = {
        {"Software\\Elsewhere", "\\Software\\Elsewhere"},
        {"\\Software\\Other", "\\Software\\Other"},
        {"", ""},
    };
    for (const auto& c : cases) {
        const auto manager = newManager();
        ASSERT_EQ(manager->put_RegistryKey(com::Bstr(c.put).get()), S_OK);
        com::Bstr stored;
        ASSERT_EQ(manager->get_RegistryKey(&stored), S_OK);
        EXPECT_EQ(stored.str(), c.stored);
    }

    const auto manager = newManager();
    ASSERT_EQ(manager->put_RegistryKey(com::Bstr("Software\\Elsewhere").get()), S_OK);
    createSetting(manager.get(), "Wk");
    reg::Key key;
    ASSERT_EQ(key.open(HKEY_CURRENT_USER, "Software\\Elsewhere"), ERROR_SUCCESS);
    std::string value;
    EXPECT_EQ(reg::getString(key.get(), "Wk", &value), ERROR_SUCCESS);
    EXPECT_EQ(value, fileIn("Wk1.ini"));
    EXPECT_EQ(registeredFile("Wk"), "");
}

TEST_F(ChartSettingManagerTest, IniFileFolderIsCreatedWithItsParents) {
    const auto manager = newManager();
    const std::string nested = fileIn("a/b/c");
    ASSERT_EQ(manager->put_IniFileFolder(com::Bstr(nested).get()), S_OK);
    EXPECT_TRUE(fs::is_directory(nested));
    com::Bstr stored;
    manager->get_IniFileFolder(&stored);
    EXPECT_EQ(stored.str(), nested);

    const std::string file = fileIn("plain");
    std::ofstream(file) << "x";
    EXPECT_EQ(manager->put_IniFileFolder(com::Bstr(file + "/below").get()), DISP_E_EXCEPTION);
    EXPECT_EQ(lastError().rfind(
                  "ChartSettingManager unable to create directory '" + file + "/below': ", 0),
              0u);
    manager->get_IniFileFolder(&stored);
    EXPECT_EQ(stored.str(), nested);
}

// A client that holds only a setting keeps its manager and collection; the last release of
// the setting takes the whole family down.
TEST_F(ChartSettingManagerTest, SettingKeepsItsManagerAliveUntilItsLastRelease) {
    const LONG before = lockCount();
    IUserChartSetting* setting = nullptr;
    {
        const auto manager = newManager();
        setting = createSetting(manager.get(), "Wk").detach();
    }
    EXPECT_EQ(lockCount(), before + 3); // manager, collection, setting
    EXPECT_EQ(PH_PropSettings::mirlChartPrefsModule().canUnloadNow(), S_FALSE);
    EXPECT_EQ(nameOf(setting), "Wk");
    EXPECT_EQ(setting->Release(), 0u);
    EXPECT_EQ(lockCount(), before);
    if (before == 0) {
        EXPECT_EQ(PH_PropSettings::mirlChartPrefsModule().canUnloadNow(), S_OK);
    }
}

TEST_F(ChartSettingManagerTest, CollectionKeepsItsManagerAlive) {
    const LONG before = lockCount();
    com::ComPtr<IChartSettingCollection> settings;
    {
        const auto manager = newManager();
        createSetting(manager.get(), "Wk");
        settings = settingsOf(manager.get());
    }
    EXPECT_EQ(lockCount(), before + 3);
    LONG count = 0;
    ASSERT_EQ(settings->get_Count(&count), S_OK);
    EXPECT_EQ(count, 1);
    settings.reset();
    EXPECT_EQ(lockCount(), before);
}

} // namespace
} // namespace chartprefstest
