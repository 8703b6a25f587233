// What the tests of the viewer library's automation classes share: a private registry with the
// viewer library and, when it is built, the chart preference server registered by the regsvr
// tool, and a scripted message service that fails the test on any box it did not expect.
// The private registry brings a private folder for the chart settings' ini files.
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
    void TearDown() override {
        for (const auto& q : m_boxes->unscripted())
            ADD_FAILURE() << "unexpected box " << q.caption << ": " << q.text;
    }

    testsupport::ScopedRegistry m_registry;
    std::shared_ptr<ui::ScriptedMessageService> m_boxes =
        std::make_shared<ui::ScriptedMessageService>();
    ui::ScopedService m_scope{m_boxes};
};

} // namespace viewertest
