// What the tests of the viewer library's automation classes share: a private registry with the
// viewer library and, when it is built, the chart preference server registered as the regsvr
// tool does, and a scripted message service that fails the test on any box it did not expect.
// The private registry brings a private folder for the chart settings' ini files.
#pragma once

#include "platform/registry/TRegistry.h"
#include "platform/testsupport/Shipped.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/ScriptedMessageService.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace viewertest {

// Registers a server of the program folder as the regsvr tool does, from this process.
inline int regsvr(const std::string& library) {
    return testsupport::regsvr(library);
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
