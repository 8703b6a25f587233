// What the tests of the capture program as it is shipped share: its servers registered from their
// modules in a private registry and loaded by CoCreateInstance, veltro-sim-spectrometer and
// veltro-sim-6k as child processes at a fast time scale, the configuration pointing at them (a
// 6K4 stage of three axes), a project database with a recipe, a position table and the recipe
// run at each position, and the main window MirlCapture opens, hosting the real view and
// document control. Each pass of the window's message loop runs the test's watch. Pictures are
// kept in $VELTRO_GRAB_DIR when it is set.
#pragma once

#include "MotorControlIP/interfaces/VeltroMotorControlLib.h"
#include "VeltroCyUsbController/interfaces/VeltroController.h"
#include "capture/globals/GGlobals.h"
#include "capture/globals/GlobalDeclares.h"
#include "capture/globals/ProgramFolder.h"
#include "capture/globals/RunState.h"
#include "capture/main/forms/frmMoldedMain.h"
#include "capture/panel/XrayConf.h"
#include "capture/recipe/forms/RecipePanel.h"
#include "capture/run/ExecutorSupport.h"
#include "capture/schema/CaptureLayout.h"
#include "capture/stage/StageState.h"
#include "capture/testsupport/RecipeRows.h"
#include "capture/testsupport/SimulatedInstrument.h"
#include "capture/testsupport/SimulatorSupport.h"
#include "platform/com/Activation.h"
#include "platform/com/Dispatch.h"
#include "platform/dao/Dao.h"
#include "platform/forms/tests/TestApplication.h"
#include "platform/registry/Registry.h"
#include "platform/testsupport/Shipped.h"
#include "platform/thread/Clock.h"
#include "platform/thread/qt/QtEventLoop.h"
#include "platform/ui/ScriptedMessageService.h"
#include "platform/vb/Conversions.h"
#include "serialize/schema/TemplateDatabase.h"

#include <QApplication>
#include <QTimer>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace shippedcapture {

namespace fs = std::filesystem;

// The window with a watch on every pass of its message loop.
class TestWindow : public capture::mainforms::frmMoldedMain {
public:
    using frmMoldedMain::frmMoldedMain;
    void DoEvents() override {
        frmMoldedMain::DoEvents();
        if (onPass)
            onPass();
        // Real time passes for the servers' threads and the simulators.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::function<void()> onPass;
};

// Named objects and runtime sockets of the test's own.
using capturetest::RuntimeFolder;

// The stage positions of the table, in motor steps.
using capturetest::Positions;
using capturetest::StagePosition;

inline constexpr const char* Category = "Lab";
inline constexpr const char* RecipeName = "Gold tour";
inline constexpr const char* Project = "Demo";
inline constexpr const char* Experiment = "Run 1";
inline constexpr double GoldPeak = 83.98; // Au 4f7/2 of the simulated foil
inline constexpr double CarbonPeak = 284.8;

inline void writeValue(const std::string& path, const std::string& name, const std::string& text) {
    reg::Key key;
    ASSERT_EQ(key.create(HKEY_LOCAL_MACHINE, path), ERROR_SUCCESS);
    ASSERT_EQ(reg::setString(key.get(), name, text), ERROR_SUCCESS);
}

// A child process's part of a test: the window on the parent's program folder and project,
// loaded and shown, its message boxes answered from a script (answers first); then body on it.
inline void inChildWindow(const char* folder, const char* project,
                          const std::function<void(TestWindow&)>& body,
                          const std::vector<ui::Answer>& answers = {}) {
    formstest::application();
    const auto boxes = std::make_shared<ui::ScriptedMessageService>();
    for (const ui::Answer answer : answers)
        boxes->push(answer);
    ui::ScopedService scope{boxes};
    thread::qt::EventLoopJoin join;
    capture::SetProgramFolder(folder);
    TestWindow window(capture::main::MoldedMain::Startup{folder, project});
    ASSERT_TRUE(window.model().Form_Load());
    window.show();
    body(window);
    // Nobody sees the child's boxes: they go to the test's log, where a failing parent is read.
    for (const auto& q : boxes->questions())
        std::fprintf(stderr, "child's box %s: %s\n", q.caption.c_str(), q.text.c_str());
}

class ShippedCapture : public formstest::WithApplication, public ::testing::Test {
protected:
    using Line = capturetest::RecipeLine;

    ShippedCapture() {
        capture::SetProgramFolder(m_shipped.programFolder());
        configure();
        // A modal window that nobody answers would hold the test for ever: it is closed and
        // reported.
        QObject::connect(&m_modalWatch, &QTimer::timeout, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                m_modals.push_back(modal->objectName().toStdString() + " \"" +
                                   modal->windowTitle().toStdString() + "\"");
                modal->close();
            }
        });
        m_modalWatch.start(100);
        m_simulators.pointSpectrometer(m_shipped.programFolder());
        writeProject();
    }
    ~ShippedCapture() override {
        m_window.reset();
        capture::ReleaseControllers();
        formstest::deleteDeferred();
        capture::runState() = {};
    }
    void TearDown() override {
        for (const auto& q : m_boxes->unscripted())
            ADD_FAILURE() << "unexpected box " << q.caption << ": " << q.text;
        for (const std::string& modal : m_modals)
            ADD_FAILURE() << "unexpected modal window " << modal;
    }

    // The configuration as the launcher's first start leaves it, pointed at the simulators.
    void configure() {
        const std::string key = GlobalDeclares::ConfigurationKey;
        writeValue(key + "\\Detector", "Configured", "1");
        GlobalDeclares::SetRegSetting(key, "hlin", "1");
        GlobalDeclares::SetRegSetting(key, "Sig", "0");
        GlobalDeclares::EnsureRegKey(key, "XRays");
        XrayConf::InitSourceTable();
        writeValue(XrayConf::XRaysKey, "SpotType", "2");
        writeValue(XrayConf::XRaysKey, "SourceType", "Al");
        writeValue(XrayConf::XRaysKey, "XRays", "1");
        for (int n = 1; n <= 5; ++n)
            GlobalDeclares::SetRegSetting(key, "DetWidthRes" + std::to_string(n),
                                          std::to_string(4 * n));
        m_simulators.pointStage();
        writeValue(key, capture::stage::InterfaceTypeValue, capture::stage::Interface6K4);
        for (const char* axis : {"AxisX", "AxisY", "AxisZ"})
            writeValue(key, axis, "1");
        writeValue(key, "AxisR", "0");
    }

    // The project database: the recipe the Run button runs, the recipe of each position, the
    // position table.
    void writeProject() {
        fs::copy_file(testsupport::binDir() / serialize::schema::TemplateDatabase::fileName,
                      m_projectPath);
        auto db = dao::DBEngine::instance().OpenDatabase(m_projectPath.string());
        capture::schema::AddCaptureTables(*db);
        addTemplate(*db, "PT M", "Stage3", {{"Recipe", ""}, {"Positions", ""}});
        capturetest::writePositionTable(*db);
        addRecipe(*db, Category, "Spot", {resHi("Au 4f", "2", "86", "12")});
        addRecipe(
            *db, Category, RecipeName,
            {{"iosystem", "", {{"Aperture", "Both"}, {"X-Ray", "Operate"}, {"Interlock", ""}}},
             survey("2"),
             resHi("Au 4f", "4", "86", "12"),
             resHi("C 1s", "2", "285", "8"),
             {"PT M", "Stage3", {{"Recipe", ""}, {"Positions", "1-3"}}},
             {"iosystem", "", {{"Aperture", "None"}, {"X-Ray", "STANDBY"}, {"Interlock", ""}}}});
        db->Close();
    }

    static Line resHi(const std::string& name, const std::string& scans, const std::string& cbe,
                      const std::string& ww) {
        return {"ResHi",
                name,
                {{"CBE", cbe},
                 {"Wnd Width", ww},
                 {"Spot Size", "800"},
                 {"Scans", scans},
                 {"Res#", "2"},
                 {"Ev/Step", "0.1"},
                 {"Tm/Step", "50"},
                 {"Scan Time", ""}}};
    }
    static Line survey(const std::string& scans) {
        return {"Survey",
                "",
                {{"LBE", "0"},
                 {"Wnd Width", "600"},
                 {"Spot Size", "800"},
                 {"Scans", scans},
                 {"Res#", "4"},
                 {"Ev/Step", "1"},
                 {"Tm/Step", "25"},
                 {"Scan Time", ""}}};
    }
    static void addTemplate(dao::Database& db, const std::string& type, const std::string& name,
                            const std::vector<std::pair<std::string, std::string>>& parameters) {
        capturetest::addTemplateRow(db, type, name, parameters);
    }
    static void addRecipe(dao::Database& db, const std::string& category, const std::string& name,
                          const std::vector<Line>& lines) {
        capturetest::addRecipeRows(db, category, name, lines);
    }

    // The window as MirlCapture opens it, on the project, with the recipe chosen in the tree and
    // the document's names typed in; shown.
    TestWindow& openWindow() { return openWindow(m_projectPath); }
    TestWindow& openWindow(const fs::path& project) {
        m_window = std::make_unique<TestWindow>(
            capture::main::MoldedMain::Startup{m_shipped.programFolder(), project.string()});
        const bool loaded = m_window->model().Form_Load();
        EXPECT_TRUE(loaded);
        if (!loaded)
            for (const auto& q : m_boxes->questions())
                ADD_FAILURE() << "box: " << q.text;
        m_window->show();
        QApplication::processEvents();
        m_window->onPass = [this] { watch(); };
        return *m_window;
    }
    void chooseRecipe() {
        model().StateEng("LoadNewScript", com::Variant(m_projectPath.string()),
                         com::Variant(Category), com::Variant(RecipeName), com::Variant(false));
        IDispatch* doc = model().DocumentControl().get();
        com::callMethod(doc, "NewDoc",
                        std::vector<com::Variant>{com::Variant(m_projectPath.string()),
                                                  com::Variant(Project), com::Variant(Experiment),
                                                  com::Variant("a comment")});
    }
    capture::main::MoldedMain& model() { return m_window->model(); }
    capture::recipe::BoundControl& button(const char* name) {
        return m_window->recipePanel().control(name);
    }

    // The simulator's encoder position of an axis (1 to 4).
    long axisPosition(int n) { return m_simulators.axisPosition(n); }
    // On every pass: where the stage stands when a position's recipe starts, and the test's own.
    void watch() {
        const std::string& label = capture::runState().PositionLabel;
        if (label != m_lastLabel && !label.empty())
            m_visited.push_back({axisPosition(1), axisPosition(2), axisPosition(3)});
        m_lastLabel = label;
        if (onPass)
            onPass();
    }

    // The raw documents in the project database: "experiment|number of spectra".
    std::vector<std::string> documents() {
        auto db = dao::DBEngine::instance().OpenDatabase(m_projectPath.string());
        auto rs = db->OpenRecordset(
            "SELECT RawtblDoc.Experiment, Count(RawDataSets.ID) FROM RawtblDoc LEFT JOIN "
            "RawDataSets ON RawDataSets.DocID = RawtblDoc.DocID GROUP BY RawtblDoc.Experiment "
            "ORDER BY RawtblDoc.Experiment",
            dao::dbOpenSnapshot);
        std::vector<std::string> found;
        for (; !rs->Eof(); rs->MoveNext())
            found.push_back(rs->Fields()(0)->Value().toString() + "|" +
                            vb::CStr(rs->Fields()(1)->Value()));
        return found;
    }

    // The peak of a spectrum: the binding energy of its largest count.
    static double peakOf(IDispatch* spectrum) {
        const LONG n = com::getProperty(spectrum, "Npts").toLong();
        LONG best = 0, most = -1;
        for (LONG i = 0; i < n; ++i) {
            const LONG count =
                com::getProperty(spectrum, "DPoint", std::vector<com::Variant>{com::Variant(i)})
                    .toLong();
            if (count > most)
                most = count, best = i;
        }
        return com::callMethod(spectrum, "BEofIndex", std::vector<com::Variant>{com::Variant(best)})
            .toDouble();
    }
    // The spectra of the view's document, in order.
    std::vector<com::ComPtr<IDispatch>> spectra() {
        std::vector<com::ComPtr<IDispatch>> items;
        const auto objectOf = [](const com::Variant& v) {
            com::ComPtr<IDispatch> object;
            if (v.vt == VT_DISPATCH && v.pdispVal)
                object = v.pdispVal;
            return object;
        };
        const auto document = objectOf(com::getProperty(model().ViewControl().get(), "cdoc"));
        if (!document)
            return items;
        const auto list = objectOf(com::getProperty(document.get(), "Datasets"));
        const LONG count = com::getProperty(list.get(), "Count").toLong();
        for (LONG i = 1; i <= count; ++i)
            items.push_back(objectOf(
                com::getProperty(list.get(), "Item", std::vector<com::Variant>{com::Variant(i)})));
        return items;
    }

    // Nothing left running on the instrument, and the window back to idle.
    void expectEndedCleanly() {
        const capture::RunState& state = capture::runState();
        EXPECT_FALSE(state.RunInProgress);
        EXPECT_FALSE(state.ScanningFlag);
        EXPECT_FALSE(state.PauseRequested);
        EXPECT_FALSE(model().ScriptObj().inscan);
        EXPECT_FALSE(model().executor().spectrometer);
        EXPECT_FALSE(model().executor().ScannedTimer().Enabled());
        const auto controller =
            com::createInstance<ISpectrometerController>(capture::SpectrometerProgId);
        EnumAcquisitionMode mode{};
        EXPECT_EQ(controller->get_AcquisitionMode(&mode), S_OK);
        EXPECT_EQ(mode, AcqModeNone) << "no accumulation is left running";
    }

    static void keepPicture(QWidget& window, const std::string& name) {
        if (const char* folder = std::getenv("VELTRO_GRAB_DIR"))
            window.grab().save(QString::fromUtf8(folder) + "/" + QString::fromStdString(name) +
                               ".png");
    }

    RuntimeFolder m_runtime;
    testsupport::ShippedProgram m_shipped{
        {"programdb.mdb", "vozorura.mdw", "VezoTemplate.mdb", "aquick.mdb", "pencil.BMP"}};
    std::shared_ptr<ui::ScriptedMessageService> m_boxes =
        std::make_shared<ui::ScriptedMessageService>();
    ui::ScopedService m_scope{m_boxes};
    thread::qt::EventLoopJoin m_join;
    // Both simulators and the clock at the 6K simulator's pace, under the names of each.
    capturetest::SimulatedInstrument m_simulators{m_runtime.path()};
    simspec::SimulatorProcess& m_spectrometer = m_simulators.spectrometer;
    sim6k::SimProcess& m_stage = m_simulators.stage;
    thread::ScopedClock& m_clock = m_simulators.clock;
    fs::path m_projectPath = m_shipped.scratch() / "Lab.mdb";
    QTimer m_modalWatch;
    std::vector<std::string> m_modals;
    std::unique_ptr<TestWindow> m_window;
    std::string m_lastLabel;
    std::vector<std::array<long, 3>> m_visited;
    std::function<void()> onPass;
};

} // namespace shippedcapture
