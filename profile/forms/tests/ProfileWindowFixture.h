// What the window tests share: a private registry with the servers the viewer creates registered
// from the program folder, scripted boxes, the application offscreen, the demonstration project
// (its depth profile is raw data unit 3) and a database of known truth, and the main window.
#pragma once

// clang-format off
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on
#include "analysis/demo/DemoDatabase.h"
#include "platform/forms/tests/TestApplication.h"
#include "platform/testsupport/Shipped.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/ScriptedMessageService.h"
#include "profile/Cmdlineproc.h"
#include "profile/ServerCalls.h"
#include "profile/forms/Main.h"
#include "profile/forms/ModalRun.h"
#include "profile/forms/SpectrumTool.h"
#include "profile/tests/SyntheticProfile.h"

#include <QComboBox>
#include <QTabWidget>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace profilewindowtest {

namespace fs = std::filesystem;

inline constexpr LONG DemoProfileId = 3;

class ProfileWindowTest : public formstest::WithApplication, public ::testing::Test {
protected:
    ProfileWindowTest() {
        testsupport::registerServers(
            {"libMirlReduce.so", "libMirlSerialize.so", "libMirlViewer.so"});
    }
    ~ProfileWindowTest() override {
        m_window.reset();
        formstest::deleteDeferred();
    }
    void TearDown() override {
        for (const auto& q : m_boxes->unscripted())
            ADD_FAILURE() << "unexpected box " << q.caption << ": " << q.text;
        for (const auto& q : m_boxes->unscriptedInputs())
            ADD_FAILURE() << "unexpected input box " << q.prompt;
    }

    ui::ScriptedMessageService& boxes() { return *m_boxes; }
    fs::path temp(const std::string& name) const { return m_dir / name; }

    // The demonstration project database (written once).
    std::string demo() {
        const fs::path path = m_dir / analysis::demo::DatabaseName;
        if (!fs::exists(path))
            analysis::demo::WriteDemoDatabase(path, testsupport::binDir() / "VezoTemplate.mdb");
        return path.string();
    }
    // The database of known truth (written once); its raw unit's number in rawId.
    std::string truth(LONG* rawId = nullptr) {
        const fs::path path = m_dir / "Truth.mdb";
        if (!fs::exists(path))
            m_truthId =
                profiletest::WriteTruthDatabase(path, testsupport::binDir() / "VezoTemplate.mdb");
        if (rawId)
            *rawId = m_truthId;
        return path.string();
    }

    // The window on that command line (after the program's name).
    profile::TMainForm& window(const std::vector<std::string>& args = {}) {
        std::vector<std::string> argv{"MirlProfile"};
        argv.insert(argv.end(), args.begin(), args.end());
        m_window = std::make_unique<profile::TMainForm>(argv, &profile::TOpenSpec::Read);
        m_window->resize(1200, 800);
        return *m_window;
    }
    // The window on the demonstration's depth profile.
    profile::TMainForm& demoWindow() {
        return window({"-f=" + demo(), "-r=1", "-n=" + std::to_string(DemoProfileId)});
    }

    static std::vector<std::string> items(const QComboBox& box) {
        std::vector<std::string> texts;
        for (int i = 0; i < box.count(); ++i)
            texts.push_back(box.itemText(i).toStdString());
        return texts;
    }
    static std::string fileText(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    testsupport::ScopedRegistry m_registry;
    std::shared_ptr<ui::ScriptedMessageService> m_boxes =
        std::make_shared<ui::ScriptedMessageService>();
    ui::ScopedService m_service{m_boxes};
    testsupport::TempDir m_dir;
    LONG m_truthId = 0;
    std::unique_ptr<profile::TMainForm> m_window;
};

} // namespace profilewindowtest
