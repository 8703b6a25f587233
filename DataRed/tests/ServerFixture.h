// Fixture of the server tests: a private registry and a scripted message service; a test fails
// when an assertion box appears that it did not expect.
#pragma once

#include "DataRed/MirlReduceModule.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/ScriptedMessageService.h"

#include <gtest/gtest.h>
#include <memory>

namespace mirl::testing {

class ServerTest : public ::testing::Test {
protected:
    ServerTest() : m_boxes(std::make_shared<ui::ScriptedMessageService>()), m_scope(m_boxes) {}

    void TearDown() override {
        for (const auto& q : m_boxes->unscripted())
            ADD_FAILURE() << "unexpected box " << q.caption << ": " << q.text;
    }

    LONG lockCount() const { return mirlReduceModule().lock().count(); }

    testsupport::ScopedRegistry m_registry;
    std::shared_ptr<ui::ScriptedMessageService> m_boxes;
    ui::ScopedService m_scope;
};

} // namespace mirl::testing
