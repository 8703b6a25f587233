// What the tests of the viewer library's automation classes share: a private registry with the
// viewer library and, when it is built, the chart preference server registered by the regsvr
// tool, and a scripted message service that fails the test on any box it did not expect.
// A manager created by the role manager itself keeps its ini files in the folder Preferences
// beside the running program (here the test program): the fixture deletes at the end the files
// that the private registry lists.
#pragma once

#include "platform/registry/TRegistry.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/ScriptedMessageService.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace viewertest {

inline int regsvr(const std::string& library) {
    const auto bin = testsupport::binDir();
    const std::string command = (bin / "regsvr").string() + " -s " + (bin / library).string();
    return std::system(command.c_str());
}

inline bool chartPrefsServerBuilt() {
    return std::filesystem::exists(testsupport::binDir() / "libMirlChartPrefs.so");
}

class ViewerServerTest : public ::testing::Test {
protected:
    ViewerServerTest() {
        EXPECT_EQ(regsvr("libMirlViewer.so"), 0);
        if (chartPrefsServerBuilt()) {
            EXPECT_EQ(regsvr("libMirlChartPrefs.so"), 0);
        }
    }
    ~ViewerServerTest() override { deleteSettingFiles(); }
    void TearDown() override {
        for (const auto& q : m_boxes->unscripted())
            ADD_FAILURE() << "unexpected box " << q.caption << ": " << q.text;
    }

    // The ini files of the settings the private registry lists.
    static void deleteSettingFiles() {
        TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        if (!reg.OpenKey("\\Software\\Norvane\\TChartPreferences", false))
            return;
        for (const auto& name : reg.GetValueNames()) {
            try {
                std::error_code ignored;
                std::filesystem::remove(reg.ReadString(name), ignored);
            } catch (const ERegistryException&) {
                // not a setting's file name
            }
        }
    }

    testsupport::ScopedRegistry m_registry;
    std::shared_ptr<ui::ScriptedMessageService> m_boxes =
        std::make_shared<ui::ScriptedMessageService>();
    ui::ScopedService m_scope{m_boxes};
};

} // namespace viewertest
