// Shared by the tests of the chart preference server's automation classes: a private registry,
// a temporary ini folder, a scripted message service that fails the test on any box it did not
// expect, and short forms of the calls the tests make.
#pragma once

#include "PrintHook/MirlChartPrefsModule.h"
#include "PrintHook/interfaces/MirlChartPrefs.h"
#include "PrintHook/tests/PropSettingsFixture.h"
#include "platform/chart/control/ChartControl.h"
#include "platform/com/Bstr.h"
#include "platform/com/Error.h"
#include "platform/registry/Registry.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/ScriptedMessageService.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace chartprefstest {

inline constexpr const char* SettingsKey = "Software\\Norvane\\TChartPreferences";

class ChartPrefsTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (const auto& q : m_boxes->unscripted())
            ADD_FAILURE() << "unexpected box " << q.caption << ": " << q.text;
    }

    static LONG lockCount() { return PH_PropSettings::mirlChartPrefsModule().lock().count(); }

    // An object of the server's class as its class object makes it.
    template <typename I> static com::ComPtr<I> create(const CLSID& clsid) {
        com::ComPtr<IClassFactory> factory;
        com::check(PH_PropSettings::mirlChartPrefsModule().getClassObject(
            clsid, IClassFactory::uuid, factory.putVoid()));
        com::ComPtr<I> object;
        com::check(factory->CreateInstance(nullptr, I::uuid, object.putVoid()));
        return object;
    }

    // A manager whose new ini files go to the test's folder.
    com::ComPtr<IChartSettingManager> newManager() const {
        auto manager = create<IChartSettingManager>(CLSID_ChartSettingManager);
        com::check(manager->put_IniFileFolder(com::Bstr(folder()).get()));
        return manager;
    }

    std::string folder() const { return m_folder.path().string(); }
    std::string fileIn(const std::string& name) const { return (m_folder / name).string(); }

    testsupport::ScopedRegistry m_registry;
    testsupport::TempDir m_folder;
    std::shared_ptr<ui::ScriptedMessageService> m_boxes =
        std::make_shared<ui::ScriptedMessageService>();
    ui::ScopedService m_scope{m_boxes};
};

inline com::ComPtr<IUserChartSetting> createSetting(IChartSettingManager* manager,
                                                    const std::string& name, bool overwrite = false,
                                                    ITChart* templateChart = nullptr) {
    com::ComPtr<IUserChartSetting> setting;
    com::check(manager->Create(com::Bstr(name).get(), toVariantBool(overwrite), templateChart,
                               setting.put()));
    return setting;
}

inline com::ComPtr<IChartSettingCollection> settingsOf(IChartSettingManager* manager) {
    com::ComPtr<IChartSettingCollection> settings;
    com::check(manager->get_Settings(settings.put()));
    return settings;
}

inline LONG countOf(IChartSettingManager* manager) {
    LONG count = -1;
    com::check(settingsOf(manager)->get_Count(&count));
    return count;
}

inline std::string nameOf(IUserChartSetting* setting) {
    com::Bstr name;
    com::check(setting->get_Name(&name));
    return name.str();
}

inline std::string fileOf(IUserChartSetting* setting) {
    com::Bstr name;
    com::check(setting->get_filename(&name));
    return name.str();
}

// The description of the thread's error information, taken.
inline std::string lastError() {
    return com::takeErrorInfo().description;
}

// A value under the settings key of the current user: its text, or "" when missing.
inline std::string registeredFile(const std::string& name) {
    reg::Key key;
    std::string value;
    if (key.open(HKEY_CURRENT_USER, SettingsKey) == ERROR_SUCCESS)
        reg::getString(key.get(), name, &value);
    return value;
}

inline void registerValue(const std::string& name, DWORD type, const std::string& text) {
    reg::Key key;
    ASSERT_EQ(key.create(HKEY_CURRENT_USER, SettingsKey), ERROR_SUCCESS);
    ASSERT_EQ(reg::setString(key.get(), name, text, type), ERROR_SUCCESS);
}

} // namespace chartprefstest
