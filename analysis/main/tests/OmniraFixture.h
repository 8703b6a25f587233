// What the main window's tests share: a private registry with the servers the window hosts
// registered and the instrument configuration key present, scripted boxes, a program folder of
// copies of the build's data files in a temporary folder, sample project databases, and the
// window itself, offscreen.
#pragma once
// clang-format off
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on
#include "Viewer/tools/SampleProject.h"
#include "analysis/demo/DemoDatabase.h"
#include "analysis/main/frmOmnira.h"
#include "platform/com/Dispatch.h"
#include "platform/dao/Collection.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/Database.h"
#include "platform/dao/Field.h"
#include "platform/dao/Recordset.h"
#include "platform/forms/ControlHost.h"
#include "platform/forms/tests/TestApplication.h"
#include "platform/registry/Registry.h"
#include "platform/testsupport/Shipped.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/ScriptedMessageService.h"

#include <QPushButton>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace omniratest {

namespace fs = std::filesystem;

inline constexpr const char* ConfigurationKey = "SOFTWARE\\Norvane\\Veltro\\Configuration";

// Registers a server of the program folder as the regsvr tool does, from this process.
inline int regsvr(const std::string& library) {
    return testsupport::regsvr(library);
}

inline com::ComPtr<IDispatch> objectOf(const com::Variant& value) {
    com::ComPtr<IDispatch> object;
    if (value.vt == VT_DISPATCH && value.pdispVal)
        object = value.pdispVal;
    return object;
}

class OmniraTest : public formstest::WithApplication, public ::testing::Test {
protected:
    OmniraTest() {
        for (const char* library : {"libMirlReduce.so", "libMirlChartPrefs.so", "libMirlViewer.so",
                                    "libMirlSerialize.so"})
            EXPECT_EQ(regsvr(library), 0) << library;
        reg::Key detector;
        EXPECT_EQ(detector.create(HKEY_LOCAL_MACHINE, std::string(ConfigurationKey) + "\\Detector"),
                  ERROR_SUCCESS);
        fs::create_directories(programFolder());
        for (const char* file : {"programdb.mdb", "vozorura.mdw"})
            fs::copy_file(testsupport::binDir() / file, programFolder() / file);
    }
    ~OmniraTest() override {
        m_window.reset();
        formstest::deleteDeferred();
    }
    void TearDown() override {
        for (const auto& q : m_boxes->unscripted())
            ADD_FAILURE() << "unexpected box " << q.caption << ": " << q.text;
    }

    fs::path programFolder() const { return m_dir / "bin"; }

    // The window on that command line, before its start-up.
    frmOmnira& window(const std::string& commandLine = {}) {
        m_window = std::make_unique<frmOmnira>(frmOmnira::Startup{programFolder(), commandLine});
        return *m_window;
    }
    // The window after a start-up that did not refuse.
    frmOmnira& started(const std::string& commandLine = {}) {
        frmOmnira& made = window(commandLine);
        EXPECT_TRUE(made.Form_Load());
        return made;
    }

    // A sample project database (written once per name).
    std::string sample(const std::string& name = "Sample.mdb") {
        const std::string path = (m_dir / name).string();
        if (!fs::exists(path))
            viewer::sample::WriteSampleProject(path);
        return path;
    }

    // The demonstration project database (written once): raw experiments with fitted analyses.
    std::string demo() {
        const fs::path path = m_dir / analysis::demo::DatabaseName;
        if (!fs::exists(path))
            analysis::demo::WriteDemoDatabase(path, testsupport::binDir() / "VezoTemplate.mdb");
        return path.string();
    }

    // The id of the analysis of that name in the project database.
    static LONG analysisId(const std::string& database, const std::string& name) {
        const auto db = dao::DBEngine::instance().OpenDatabase(database);
        const auto rows = db->OpenRecordset("SELECT DocID, DocName FROM tblDoc ORDER BY DocID");
        LONG id = 0;
        for (; !rows->Eof() && id == 0; rows->MoveNext())
            if (rows->Fields()("DocName")->Value().toString() == name)
                id = rows->Fields()("DocID")->Value().toLong();
        rows->Close();
        db->Close();
        return id;
    }

    // The analysis selected in the project tree and loaded with its Load Data button, as the
    // analyst does it.
    static void loadFromTree(frmOmnira& main, LONG analysis) {
        ASSERT_TRUE(com::callMethod(main.Gproject1(), "SelectLoadDatasetUnit",
                                    std::vector<com::Variant>{com::Variant(analysis)})
                        .toBool());
        auto* load =
            main.controls().site("Gproject1").widget()->findChild<QPushButton*>("ReplaceBtn");
        ASSERT_NE(load, nullptr);
        load->click();
    }

    // The texts of the program database's most-recent list, newest first.
    std::vector<std::string> mostRecent() const {
        const auto db =
            dao::DBEngine::instance().OpenDatabase((programFolder() / "programdb.mdb").string());
        const auto rows = db->OpenRecordset("qryMostRecent");
        std::vector<std::string> names;
        for (; !rows->Eof(); rows->MoveNext())
            names.push_back(rows->Fields()("ProjectName")->Value().toString());
        rows->Close();
        db->Close();
        return names;
    }

    std::vector<std::string> boxTexts() const {
        std::vector<std::string> texts;
        for (const auto& q : m_boxes->questions())
            texts.push_back(q.text);
        return texts;
    }

    testsupport::ScopedRegistry m_registry;
    testsupport::TempDir m_dir;
    std::shared_ptr<ui::ScriptedMessageService> m_boxes =
        std::make_shared<ui::ScriptedMessageService>();
    ui::ScopedService m_scope{m_boxes};
    std::unique_ptr<frmOmnira> m_window;
};

} // namespace omniratest
