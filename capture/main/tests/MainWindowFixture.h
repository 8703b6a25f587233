// What the main window's tests share: the window MirlCapture opens, offscreen, over a program
// folder of its own (the build's program database and workgroup file, the viewer's servers
// registered from their modules in a private registry), the spectrometer controller faked
// (capture/run/tests/FakeController.h) and no stage unless a test configures one, a project
// database with a recipe of one region and a recipe whose row runs a position table, message
// boxes answered from a script, and modal windows answered by the test's own hands.
#pragma once

// clang-format off
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on
#include "Viewer/ViewerState.h"
#include "capture/globals/GGlobals.h"
#include "capture/globals/GlobalDeclares.h"
#include "capture/globals/ProgramFolder.h"
#include "capture/globals/RunState.h"
#include "capture/main/forms/frmMoldedMain.h"
#include "capture/panel/XrayConf.h"
#include "capture/recipe/forms/RecipePanel.h"
#include "capture/run/ExecutorSupport.h"
#include "capture/run/tests/FakeController.h"
#include "capture/schema/CaptureLayout.h"
#include "capture/stage/StageState.h"
#include "capture/testsupport/RecipeRows.h"
#include "platform/com/Dispatch.h"
#include "platform/dao/Dao.h"
#include "platform/forms/tests/TestApplication.h"
#include "platform/registry/Registry.h"
#include "platform/testsupport/Shipped.h"
#include "platform/ui/ScriptedMessageService.h"
#include "platform/uiqt/QtToolBar.h"
#include "platform/vb/Conversions.h"
#include "serialize/schema/TemplateDatabase.h"

#include <QApplication>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mainwindowtest {

namespace fs = std::filesystem;

inline constexpr const char* Category = "Lab";
inline constexpr const char* RegionRecipe = "Spot";
inline constexpr const char* TableRecipe = "Tour";
inline constexpr const char* PositionTableName = "Stage3";
inline constexpr const char* Project = "Demo";
inline constexpr const char* Experiment = "Run 1";

// The registry value under the configuration key; nullopt when it is missing.
inline std::optional<std::string> configurationValue(const std::string& name) {
    reg::Key key;
    if (key.open(HKEY_LOCAL_MACHINE, GlobalDeclares::ConfigurationKey, KEY_READ) != ERROR_SUCCESS)
        return std::nullopt;
    std::string text;
    if (reg::getString(key.get(), name, &text) != ERROR_SUCCESS)
        return std::nullopt;
    return text;
}

inline void setConfigurationValue(const std::string& path, const std::string& name,
                                  const std::string& text) {
    reg::Key key;
    ASSERT_EQ(key.create(HKEY_LOCAL_MACHINE, path), ERROR_SUCCESS);
    ASSERT_EQ(reg::setString(key.get(), name, text), ERROR_SUCCESS);
}

inline void deleteConfigurationValue(const std::string& name) {
    reg::Key key;
    if (key.open(HKEY_LOCAL_MACHINE, GlobalDeclares::ConfigurationKey, KEY_ALL_ACCESS) ==
        ERROR_SUCCESS)
        RegDeleteValue(key.get(), name.c_str());
}

class MainWindowTest : public formstest::WithApplication, public ::testing::Test {
protected:
    using Window = capture::mainforms::frmMoldedMain;

    MainWindowTest() {
        ::setenv("VELTRO_IPC_DIR", (m_runtime.path() / "ipc").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", m_runtime.path().c_str(), 1);
        capture::SetProgramFolder(m_shipped.programFolder());
        viewer::ResetViewerState();
        viewer::viewerState().libraryFolder = testsupport::binDir().string();
        configure();
        m_previousCreator = capture::SetControllerCreator([this](const std::string& progId) {
            m_created.push_back(progId);
            if (progId == capture::SpectrometerProgId) {
                m_controllers.push_back(runtest::FakeController::make(m_instrument));
                return m_controllers.back();
            }
            throw com::Error(E_FAIL, "no controller " + progId + " in these tests");
        });
        writeProject();
        // A modal window that the test does not answer would hold it for ever: it is closed and
        // reported. Those the test answers are answered on the first pass of their loop.
        QObject::connect(&m_modalWatch, &QTimer::timeout, [this] { answerModal(); });
        m_modalWatch.start(5);
    }
    ~MainWindowTest() override {
        m_modalWatch.stop();
        m_window.reset();
        capture::ReleaseControllers();
        capture::SetControllerCreator(std::move(m_previousCreator));
        m_controllers.clear();
        viewer::ResetViewerState();
        formstest::deleteDeferred();
        capture::runState() = {};
        capture::stage::stage() = m_stage;
    }
    void TearDown() override {
        for (const auto& q : m_boxes->unscripted())
            ADD_FAILURE() << "unexpected box " << q.caption << ": " << q.text;
        for (const std::string& modal : m_modals)
            ADD_FAILURE() << "unexpected modal window " << modal;
        for (const auto& [name, answer] : m_modalAnswers)
            ADD_FAILURE() << "the modal window " << name << " was not shown";
    }

    // The configuration as the launcher's first start leaves it, without a stage.
    void configure() {
        const std::string key = GlobalDeclares::ConfigurationKey;
        setConfigurationValue(key + "\\Detector", "Configured", "1");
        GlobalDeclares::SetRegSetting(key, "hlin", "1");
        GlobalDeclares::SetRegSetting(key, "Sig", "0");
        GlobalDeclares::EnsureRegKey(key, "XRays");
        XrayConf::InitSourceTable();
        setConfigurationValue(XrayConf::XRaysKey, "SpotType", "2");
        setConfigurationValue(XrayConf::XRaysKey, "SourceType", "Al");
        setConfigurationValue(XrayConf::XRaysKey, "XRays", "1");
        for (int n = 1; n <= 5; ++n)
            GlobalDeclares::SetRegSetting(key, "DetWidthRes" + std::to_string(n),
                                          std::to_string(4 * n));
        setConfigurationValue(key, capture::stage::InterfaceTypeValue,
                              capture::stage::InterfaceNone);
    }

    // The project database: a recipe of one region, and a recipe whose one row runs the
    // position table of three positions, each position running the first recipe.
    void writeProject() {
        fs::copy_file(testsupport::binDir() / serialize::schema::TemplateDatabase::fileName,
                      m_projectPath);
        auto db = dao::DBEngine::instance().OpenDatabase(m_projectPath.string());
        capture::schema::AddCaptureTables(*db);
        addTemplate(*db, "PT M", PositionTableName, {{"Recipe", ""}, {"Positions", ""}});
        auto rs = db->OpenRecordset(capture::schema::PositionTable, dao::dbOpenTable);
        for (int sort = 1; sort <= 3; ++sort) {
            rs->AddNew();
            auto f = rs->Fields();
            f("tableName")->SetValue(com::Variant(PositionTableName));
            f("position")->SetValue(com::Variant("P" + std::to_string(sort)));
            f("Recipe")->SetValue(com::Variant(std::string(Category) + ":" + RegionRecipe));
            f("Sort")->SetValue(com::Variant(LONG(sort)));
            for (const char* axis : {"X", "Y", "Z", "R"})
                f(axis)->SetValue(com::Variant(0.0));
            rs->Update();
        }
        rs->Close();
        addRecipe(*db, RegionRecipe,
                  {{"ResHi",
                    "Au 4f",
                    {{"CBE", "86"},
                     {"Wnd Width", "12"},
                     {"Spot Size", "800"},
                     {"Scans", "2"},
                     {"Res#", "2"},
                     {"Ev/Step", "0.1"},
                     {"Tm/Step", "50"},
                     {"Scan Time", ""}}}});
        addRecipe(*db, TableRecipe,
                  {{"PT M", PositionTableName, {{"Recipe", ""}, {"Positions", "1-3"}}}});
        db->Close();
    }

    using Line = capturetest::RecipeLine;
    static void addTemplate(dao::Database& db, const std::string& type, const std::string& name,
                            const std::vector<std::pair<std::string, std::string>>& parameters) {
        capturetest::addTemplateRow(db, type, name, parameters);
    }
    static void addRecipe(dao::Database& db, const std::string& name,
                          const std::vector<Line>& lines) {
        capturetest::addRecipeRows(db, Category, name, lines);
    }

    // The window made and loaded as MirlCapture does; shown when it loaded.
    bool load() {
        m_window = std::make_unique<Window>(
            capture::main::MoldedMain::Startup{m_shipped.programFolder(), m_projectPath.string()});
        const bool loaded = m_window->model().Form_Load();
        if (loaded) {
            m_window->show();
            QApplication::processEvents();
        }
        return loaded;
    }
    // A recipe chosen in the tree, and the capture document's names typed in.
    void chooseRecipe(const char* recipe) {
        model().StateEng("LoadNewScript", com::Variant(m_projectPath.string()),
                         com::Variant(Category), com::Variant(recipe), com::Variant(false));
        com::callMethod(doc(), "NewDoc",
                        std::vector<com::Variant>{com::Variant(m_projectPath.string()),
                                                  com::Variant(Project), com::Variant(Experiment),
                                                  com::Variant("a comment")});
    }
    capture::main::MoldedMain& model() { return m_window->model(); }
    IDispatch* doc() { return model().DocumentControl().get(); }
    IDispatch* view() { return model().ViewControl().get(); }

    // The modal window of that object name is answered by the function when it shows.
    void answerModal(const std::string& name, std::function<void(QWidget&)> answer) {
        m_modalAnswers[name] = std::move(answer);
    }

    // The raw documents saved in the project database, by experiment name, in order.
    std::vector<std::string> documents() {
        auto db = dao::DBEngine::instance().OpenDatabase(m_projectPath.string());
        auto rs = db->OpenRecordset("SELECT Experiment FROM RawtblDoc ORDER BY Experiment",
                                    dao::dbOpenSnapshot);
        std::vector<std::string> found;
        for (; !rs->Eof(); rs->MoveNext())
            found.push_back(rs->Fields()(0)->Value().toString());
        return found;
    }

    testsupport::TempDir m_runtime;
    testsupport::ShippedProgram m_shipped{
        {"programdb.mdb", "vozorura.mdw", "VezoTemplate.mdb", "aquick.mdb", "pencil.BMP"},
        {"libMirlReduce.so", "libMirlChartPrefs.so", "libMirlSerialize.so", "libMirlViewer.so"}};
    std::shared_ptr<ui::ScriptedMessageService> m_boxes =
        std::make_shared<ui::ScriptedMessageService>();
    ui::ScopedService m_scope{m_boxes};
    capture::StageState m_stage = capture::stage::stage();
    runtest::Instrument m_instrument = std::make_shared<runtest::FakeInstrument>();
    std::vector<com::ComPtr<IUnknown>> m_controllers;
    std::vector<std::string> m_created; // the ProgIDs of the controllers asked for
    capture::ControllerCreator m_previousCreator;
    fs::path m_projectPath = m_shipped.scratch() / "Lab.mdb";
    std::unique_ptr<Window> m_window;

private:
    void answerModal() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        const std::string name = modal->objectName().toStdString();
        const auto answer = m_modalAnswers.find(name);
        if (answer == m_modalAnswers.end()) {
            m_modals.push_back(name + " \"" + modal->windowTitle().toStdString() + "\"");
            modal->close();
            return;
        }
        const std::function<void(QWidget&)> handler = std::move(answer->second);
        m_modalAnswers.erase(answer);
        handler(*modal);
    }

    QTimer m_modalWatch;
    std::map<std::string, std::function<void(QWidget&)>> m_modalAnswers;
    std::vector<std::string> m_modals;
};

} // namespace mainwindowtest
