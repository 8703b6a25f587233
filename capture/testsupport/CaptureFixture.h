// What the capture program's tests share: a project database of the current layout in a
// temporary folder (a copy of the generated template with the capture's tables), a private
// registry, and the message boxes answered by a scripted service.
#pragma once

#include "capture/schema/CaptureLayout.h"
#include "platform/dao/Dao.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/ScriptedMessageService.h"
#include "serialize/schema/TemplateDatabase.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace capturetest {

// The template the build wrote with the capture's tables added, made once for the test program.
inline const std::filesystem::path& projectSeed() {
    static const testsupport::TempDir folder;
    static const std::filesystem::path seed = [] {
        const std::filesystem::path path = folder / "seed.mdb";
        std::filesystem::copy_file(
            testsupport::binDir() / serialize::schema::TemplateDatabase::fileName, path);
        auto db = dao::DBEngine::instance().OpenDatabase(path.string());
        capture::schema::AddCaptureTables(*db);
        db->Close();
        return path;
    }();
    return seed;
}

// A fresh project database of the current layout at path, open.
inline std::shared_ptr<dao::Database> makeProject(const std::filesystem::path& path) {
    std::filesystem::copy_file(projectSeed(), path);
    return dao::DBEngine::instance().OpenDatabase(path.string());
}

class CaptureFixture : public ::testing::Test {
protected:
    CaptureFixture() : m_previousBoxes(ui::setService(m_boxes)) {}
    ~CaptureFixture() override { ui::setService(m_previousBoxes); }

    // The texts of the boxes shown so far.
    std::vector<std::string> boxes() const {
        std::vector<std::string> texts;
        for (const ui::Question& q : m_boxes->questions())
            texts.push_back(q.text);
        return texts;
    }
    // Forgets the boxes shown so far.
    void clearBoxes() {
        m_boxes = std::make_shared<ui::ScriptedMessageService>();
        ui::setService(m_boxes);
    }

    testsupport::ScopedRegistry m_registry;
    testsupport::TempDir m_dir;
    std::shared_ptr<ui::ScriptedMessageService> m_boxes =
        std::make_shared<ui::ScriptedMessageService>();
    std::shared_ptr<ui::MessageService> m_previousBoxes;
};

} // namespace capturetest
