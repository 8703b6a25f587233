// A temporary registry holding the request key, a temporary folder for databases and a scripted
// message service, for the tests of the backup and compaction requests.
#pragma once

#include "analysis/dialogs/BackupRequest.h"
#include "platform/registry/Registry.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/ScriptedMessageService.h"

#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace requesttest {

class RequestFixture {
public:
    RequestFixture() {
        reg::Key key;
        EXPECT_EQ(key.create(HKEY_LOCAL_MACHINE, analysis::RequestKey), ERROR_SUCCESS);
    }

    // A value of the request key; none when it is missing.
    static std::optional<std::string> request(const char* name) {
        reg::Key key;
        std::string value;
        if (key.open(HKEY_LOCAL_MACHINE, analysis::RequestKey) != ERROR_SUCCESS ||
            reg::getString(key.get(), name, &value) != ERROR_SUCCESS)
            return std::nullopt;
        return value;
    }
    static void setRequest(const char* name, const std::string& value) {
        reg::Key key;
        ASSERT_EQ(key.create(HKEY_LOCAL_MACHINE, analysis::RequestKey), ERROR_SUCCESS);
        ASSERT_EQ(reg::setString(key.get(), name, value), ERROR_SUCCESS);
    }

    std::string file(const std::string& name, const std::string& content) const {
        const std::string path = (m_dir / name).string();
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    std::string path(const std::string& name) const { return (m_dir / name).string(); }

    // The texts of the boxes shown so far.
    std::vector<std::string> texts() const {
        std::vector<std::string> shown;
        for (const ui::Question& question : m_messages->questions())
            shown.push_back(question.text);
        return shown;
    }
    void answer(std::initializer_list<ui::Answer> answers) {
        for (const ui::Answer a : answers)
            m_messages->push(a);
    }
    ui::ScriptedMessageService& messages() { return *m_messages; }

private:
    testsupport::ScopedRegistry m_registry;
    testsupport::TempDir m_dir;
    std::shared_ptr<ui::ScriptedMessageService> m_messages =
        std::make_shared<ui::ScriptedMessageService>();
    ui::ScopedService m_service{m_messages};
};

} // namespace requesttest
