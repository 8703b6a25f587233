// What the tests of the viewer's forms share: the Qt application, the registered servers of
// ViewerServerTest, a user's settings made by name, and the modal windows answered from inside
// their event loops.
#pragma once

#include "Viewer/tests/ViewerServerFixture.h"
#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/com/Error.h"
#include "platform/forms/tests/TestApplication.h"

#include <QApplication>
#include <QTimer>
#include <functional>
#include <initializer_list>
#include <string>

namespace viewerformstest {

// Runs step on the next modal window once the event loop that shows it is running: the event loops
// met before it (a chart made on the spot, say) pass the step on.
inline void onNextModal(std::function<void(QWidget&)> step) {
    QTimer::singleShot(0, [step = std::move(step)]() mutable {
        if (QWidget* modal = QApplication::activeModalWidget())
            step(*modal);
        else
            onNextModal(std::move(step));
    });
}

class ViewerFormsTest : public viewertest::ViewerServerTest {
protected:
    ViewerFormsTest() { formstest::application(); }

    static com::ComPtr<IChartSettingManager> createManager() {
        return com::createInstance<IChartSettingManager>(
            std::string("MirlChartPrefs.ChartSettingManager"));
    }

    // The user's settings of these names, each made from the server's default chart, their ini
    // files in the test's own folder (the default folder is shared by tests running at once).
    void createSettings(std::initializer_list<const char*> names) {
        const auto manager = createManager();
        com::check(manager->put_IniFileFolder(com::Bstr(m_iniFolder.path().string()).get()));
        for (const char* name : names) {
            com::ComPtr<IUserChartSetting> setting;
            com::check(
                manager->Create(com::Bstr(name).get(), VARIANT_TRUE, nullptr, setting.put()));
            com::check(setting->Save());
        }
    }

    // The setting of that name as another client's object (the role manager's, say).
    static com::ComPtr<IUserChartSetting> settingNamed(const std::string& name) {
        com::ComPtr<IChartSettingCollection> settings;
        com::check(createManager()->get_Settings(settings.put()));
        com::ComPtr<IUserChartSetting> setting;
        com::check(settings->get_Item(com::Variant(name), setting.put()));
        return setting;
    }

    testsupport::TempDir m_iniFolder;

    static std::string nameOf(const com::ComPtr<IUserChartSetting>& setting) {
        if (!setting)
            return {};
        com::Bstr name;
        com::check(setting->get_Name(&name));
        return name.str();
    }
};

} // namespace viewerformstest
