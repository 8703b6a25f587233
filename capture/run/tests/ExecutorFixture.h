// What the executor's tests share: a main window of the test's own (TestHost) with a real spectrum
// view and document control sited offscreen, the recipe object over a program database and a
// project database of the build's layout, a clock of its own that moves on every DoEvents and the
// three timers that it fires when they are due, and the run's controllers made by a creator the
// test chooses (by default the fake controller of FakeController.h, whose accumulation takes one
// step per DoEvents).
#pragma once

// clang-format off
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on
#include "DataRed/DaoArrays.h"
#include "Viewer/ViewerState.h"
#include "Viewer/docpanel/DocCtl.h"
#include "Viewer/tests/FakeDispatch.h"
#include "Viewer/view/ViewCtl.h"
#include "capture/globals/GGlobals.h"
#include "capture/globals/GlobalDeclares.h"
#include "capture/globals/GlobalModule.h"
#include "capture/globals/PollTimer.h"
#include "capture/globals/RunState.h"
#include "capture/globals/WaitWindow.h"
#include "capture/panel/NoticeWindows.h"
#include "capture/panel/PanelWindows.h"
#include "capture/panel/VezoControlPanel.h"
#include "capture/run/Executor.h"
#include "capture/run/ExecutorHost.h"
#include "capture/run/ExecutorSupport.h"
#include "capture/run/tests/FakeController.h"
#include "capture/stage/StageState.h"
#include "capture/stage/StageWindows.h"
#include "capture/testsupport/RecipeFixture.h"
#include "platform/com/Activation.h"
#include "platform/com/Dispatch.h"
#include "platform/dao/DBEngine.h"
#include "platform/forms/ControlHost.h"
#include "platform/forms/Geometry.h"
#include "platform/forms/tests/TestApplication.h"
#include "platform/testsupport/Shipped.h"
#include "platform/thread/OwnerQueue.h"
#include "platform/vb/Conversions.h"

#include <QWidget>
#include <cctype>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace runtest {

using capture::run::Executor;
using capture::run::RowParameters;

inline std::string lower(std::string text) {
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The windows of the other rooms as the tests see them: the interface notice counted, the limit
// notice's texts kept.
class TestPanelWindows : public capture::panel::PanelWindows {
public:
    void ShowModal(capture::panel::frmUSBFailure& form, const char* owner) override {
        ++interfaceFailures;
        owners.push_back(owner);
    }
    int interfaceFailures = 0;
    std::vector<std::string> owners;
};

class TestStageWindows : public capture::stage::StageWindows {
public:
    void ShowLimit(const std::string& text, bool removeButton,
                   capture::stage::WindowOwner) override {
        limits.push_back(text);
        removable = removeButton;
    }
    std::vector<std::string> limits;
    bool removable = false;
};

// The main window as the executor meets it, and the driver of every window timer of the process:
// its clock moves by a quantum on every DoEvents and the running timers tick when they are due.
class TestHost : public capture::run::ExecutorHost, public capture::TimerDriver {
public:
    TestHost()
        : m_previous(capture::run::SetExecutorHost(this)),
          m_previousDriver(capture::SetTimerDriver(this)),
          m_previousPanelWindows(capture::panel::SetPanelWindows(&panelWindows)),
          m_previousStageWindows(capture::stage::SetStageWindows(&stageWindows)) {}
    ~TestHost() override {
        capture::stage::SetStageWindows(m_previousStageWindows);
        capture::panel::SetPanelWindows(m_previousPanelWindows);
        capture::SetTimerDriver(m_previousDriver);
        capture::run::SetExecutorHost(m_previous);
    }
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    // The main window's state engine: "ScanComplete" aborts what runs and stops the etch timer.
    std::function<void(const std::string&)> stateEngine;

    com::ComPtr<IDispatch> ViewControl() override { return view; }
    com::ComPtr<IDispatch> DocumentControl() override { return doc; }
    capture::recipe::VezoScript* Script() override { return script; }
    void SetStatusText(int number, const std::string& text) override {
        status[std::size_t(number)] = text;
        statusLog.push_back(std::to_string(number) + ":" + text);
    }
    std::string StatusText(int number) override { return status[std::size_t(number)]; }
    void SetViewTag(const std::string& text) override { viewTag = text; }
    std::string OperatorName() override { return "Operator"; }
    std::string ShownRecipeName() override { return shownRecipe; }
    void StateEng(const std::string& event) override {
        events.push_back(event);
        if (stateEngine)
            stateEngine(event);
    }
    void RunTool(const std::string& tool) override {
        tools.push_back(tool);
        if (onTool)
            onTool(tool);
    }

    // One pass of the message loop: the clock moves, the test's hook and the instrument run, the
    // due timers tick, and the calls queued for this thread (the servers' events) run.
    void DoEvents() override {
        ++passes;
        m_nowMs += quantumMs;
        if (onDoEvents)
            onDoEvents();
        if (instrument && (passes % stepEvery) == 0)
            instrument->step();
        for (capture::PollTimer* timer : capture::RunningTimers()) {
            const auto due = m_due.find(timer);
            if (due == m_due.end() || m_firing.count(timer) || m_nowMs < due->second)
                continue;
            due->second = m_nowMs + timer->Interval();
            m_firing.insert(timer);
            timer->fire();
            m_firing.erase(timer);
        }
        thread::OwnerQueue::current()->pump();
        if (afterPass)
            afterPass();
    }
    DATE Now() override { return Start + double(m_nowMs) / 86400000.0; }
    void WaitWithoutEvents(int32_t ms) override {
        waits.push_back(ms);
        m_nowMs += ms;
    }
    void SetMotorsButtonColor(int32_t color) override { motorColors.push_back(color); }
    void ShowTestInformation() override { ++testInformation; }

    // capture::TimerDriver
    void started(capture::PollTimer& timer) override { m_due[&timer] = m_nowMs + timer.Interval(); }
    void stopped(capture::PollTimer& timer) override { m_due.erase(&timer); }

    // Seconds of the host's clock since it started.
    double seconds() const { return double(m_nowMs) / 1000; }

    static constexpr double Start = 45000.5; // a day in 2023, at noon
    com::ComPtr<IDispatch> view;
    com::ComPtr<IDispatch> doc;
    capture::recipe::VezoScript* script = nullptr;
    Instrument instrument;
    int stepEvery = 1;
    int quantumMs = 50;
    std::function<void()> onDoEvents;
    std::function<void()> afterPass;
    std::function<void(const std::string&)> onTool;
    TestPanelWindows panelWindows;
    TestStageWindows stageWindows;

    std::string status[5];
    std::vector<std::string> statusLog;
    std::string viewTag;
    std::string shownRecipe;
    std::vector<std::string> events;
    std::vector<std::string> tools;
    std::vector<int32_t> waits;
    std::vector<int32_t> motorColors;
    int testInformation = 0;
    long passes = 0;

private:
    capture::run::ExecutorHost* m_previous;
    capture::TimerDriver* m_previousDriver;
    capture::panel::PanelWindows* m_previousPanelWindows;
    capture::stage::StageWindows* m_previousStageWindows;
    int64_t m_nowMs = 0; // milliseconds since Start
    std::map<capture::PollTimer*, int64_t> m_due;
    std::set<capture::PollTimer*> m_firing;
};

// Puts the stage state back as it was (tests that set axes and drives).
class ScopedStageState {
public:
    ScopedStageState() : m_saved(capture::stage::stage()) {}
    ~ScopedStageState() { capture::stage::stage() = m_saved; }
    ScopedStageState(const ScopedStageState&) = delete;
    ScopedStageState& operator=(const ScopedStageState&) = delete;

private:
    capture::stage::StageState m_saved;
};

// Names of the run the tests start.
inline constexpr const char* Project = "Demo";
inline constexpr const char* Experiment = "Run 1";
inline constexpr const char* Description = "a comment";
inline constexpr const char* AlSatellites =
    "XraySource=Al;SourceEnergy=1486.6;FilterMode=1;Satellites={ a3, 9.8, 6.4 };Coef_m=0;Coef_b=1;";

class ExecutorTest : public formstest::WithApplication, public capturetest::RecipeFixture {
protected:
    ExecutorTest() {
        for (const char* server : {"libMirlReduce.so", "libMirlSerialize.so", "libMirlViewer.so"})
            EXPECT_EQ(testsupport::regsvr(server), 0) << server;
        viewer::ResetViewerState();
        viewer::viewerState().libraryFolder = testsupport::binDir().string();
        configure();
        siteControls();
        m_host.script = &m_script;
        m_host.instrument = m_instrument;
        m_host.stateEngine = [this](const std::string& event) {
            if (capture::run::support::same(event, "ScanComplete")) {
                m_executor.AbortScan();
                m_executor.EtchTimer().SetEnabled(false);
            }
        };
        m_previousCreator = capture::SetControllerCreator([this](const std::string& progId) {
            m_created.push_back(progId);
            if (progId == capture::SpectrometerProgId) {
                // Kept by the test too: the server's controller lives as long as the process.
                m_controllers.push_back(FakeController::make(m_instrument));
                return m_controllers.back();
            }
            return capture::CreateByProgId(progId);
        });
        capture::RunState& state = capture::runState();
        state.RunProjectName = Project;
        state.RunExperimentName = Experiment;
        state.RunDescription = Description;
    }
    ~ExecutorTest() override {
        m_executor.AbortScan();
        if (capture::panel::ControlPanel().Loaded())
            capture::panel::ControlPanel().Form_Unload();
        capture::ReleaseControllers();
        capture::SetControllerCreator(std::move(m_previousCreator));
        m_controllers.clear();
        m_panel.reset();
        m_site.reset();
        m_view.reset();
        viewer::ResetViewerState();
        formstest::deleteDeferred();
    }

    // The configuration a region reads: linearisation on, signature off, dither missing, and an
    // aluminium source.
    void configure() {
        const std::string key = GlobalDeclares::ConfigurationKey;
        GlobalDeclares::SetRegSetting(key, "hlin", "1");
        GlobalDeclares::SetRegSetting(key, "Sig", "0");
        const std::string xrays = key + "\\XRays";
        GlobalDeclares::SetRegSetting(xrays, "SourceType", "Al");
        GlobalDeclares::SetRegSetting(xrays, "Al", AlSatellites);
        GlobalDeclares::SetRegSetting(xrays, "SpotType", "2");
        GlobalDeclares::SetRegSetting(xrays, "XRays", "1");
    }

    // The view and the document control, bound as the main window binds them, with a new
    // document of the run's names in the project database.
    void siteControls() {
        m_window.resize(900, 600);
        m_site = std::make_unique<forms::ControlHost>(m_window);
        m_view = ViewCtl::create();
        forms::ControlSite& site = m_site->add(
            com::ComPtr<IUnknown>(static_cast<forms::IControl*>(m_view.get())), "pgraph1");
        site.setBounds(forms::twipsFromPixels(QRect(0, 0, 900, 600), forms::screenDpi(&m_window)));
        m_panel = DocCtl::create();
        m_panel->SetViewer(view());
        m_parent->addProperty("AppPath", com::Variant(m_program.string()));
        com::putProperty(view(), "AppDir", com::Variant(m_program.string()));
        com::putProperty(view(), "miParent", com::Variant(static_cast<IDispatch*>(m_parent.get())));
        com::putProperty(view(), "noHeader", com::Variant(true));
        com::putProperty(view(), "docPrefix", com::Variant("RAW"));
        com::putProperty(doc(), "DocMode", com::Variant("Raw"));
        com::putProperty(doc(), "DefaultDataDir", com::Variant(m_projectPath.string()));
        startDocument(Experiment);
        m_host.view = view();
        m_host.doc = doc();
    }

    void startDocument(const std::string& experiment) {
        const std::vector<com::Variant> args{com::Variant(m_projectPath.string()),
                                             com::Variant(Project), com::Variant(experiment),
                                             com::Variant(Description)};
        com::callMethod(doc(), "NewDoc", args);
        com::putProperty(doc(), "ProjectName", com::Variant(Project));
        com::putProperty(doc(), "Expname", com::Variant(experiment));
        com::putProperty(doc(), "ExpDesc", com::Variant(Description));
        com::putProperty(view(), "Project", com::Variant(Project));
        com::putProperty(view(), "Experiment", com::Variant(experiment));
        com::putProperty(view(), "dbpath", com::Variant(m_projectPath.string()));
    }

    IDispatch* view() { return m_view->self(); }
    IDispatch* doc() { return m_panel->dispatch(); }
    ViewCtl& viewControl() { return *m_view; }

    // The spectra of the view's document, in order.
    std::vector<com::ComPtr<IDispatch>> spectra() {
        std::vector<com::ComPtr<IDispatch>> items;
        const auto document = capture::run::support::objectOf(com::getProperty(view(), "cdoc"));
        const auto list =
            capture::run::support::objectOf(com::getProperty(document.get(), "Datasets"));
        const LONG count = com::getProperty(list.get(), "Count").toLong();
        for (LONG i = 1; i <= count; ++i) {
            const std::vector<com::Variant> index{com::Variant(i)};
            items.push_back(
                capture::run::support::objectOf(com::getProperty(list.get(), "Item", index)));
        }
        return items;
    }
    // The raw spectra as the project database holds them, read back from a database opened
    // afresh: their counts and their scans, in the order they were stored.
    struct StoredSpectrum {
        std::vector<int32_t> counts;
        int32_t scans = 0;
    };
    std::vector<StoredSpectrum> storedSpectra() const {
        std::vector<StoredSpectrum> found;
        const auto db = dao::DBEngine::instance().OpenDatabase(m_projectPath.string());
        auto rs = db->OpenRecordset("SELECT Data, NumScans FROM RawDataSets ORDER BY ID",
                                    dao::dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext()) {
            StoredSpectrum spectrum;
            spectrum.scans = vb::CLng(rs->Fields()(1)->Value());
            const com::Variant data = rs->Fields()(0)->Value();
            SAFEARRAY* unpacked = nullptr;
            if (data.vt == VT_BSTR && mirl::DAOToArray(data.bstrVal, VT_I4, &unpacked) == S_OK &&
                unpacked) {
                const com::SafeArray owned(unpacked);
                const com::SafeArrayData<int32_t> values(unpacked);
                spectrum.counts.assign(values.data(),
                                       values.data() + unpacked->rgsabound[0].cElements);
            }
            found.push_back(std::move(spectrum));
        }
        rs->Close();
        db->Close();
        return found;
    }
    static std::string text(IDispatch* object, const char* property) {
        return com::getProperty(object, property).toString();
    }

    // A recipe in the program database as the run buttons run it (the Last Run copy).
    int32_t recipe(const std::string& name, const std::vector<Line>& lines) {
        const int32_t id = addRecipe(*m_programdb, Project, name, lines);
        m_programdb->Execute("UPDATE tblExperiment SET islast = True WHERE ID = " +
                             std::to_string(id));
        return id;
    }
    void run(const std::string& name, int32_t frec = 0, bool oneLine = false) {
        m_executor.RunScan(m_programdb->Name(), Project, name, frec, false, oneLine);
    }

    // Rows of a region, their parameters in the recipe grid's columns 2 to 9 (the scan time
    // last).
    static Line scanned(const std::string& scans, const std::string& scanTime = "0:30",
                        const std::string& lbe = "80", const std::string& ww = "10",
                        const std::string& step = "0.1") {
        return {"Scanned",
                "Scan A",
                {{"LBE", lbe},
                 {"Window Width", ww},
                 {"Spot Size", "800"},
                 {"Scans/time", scans},
                 {"Res#", "2"},
                 {"Ev/Step", step},
                 {"Tm/Step", "100"},
                 {"Scan Time", scanTime}}};
    }
    static Line resHi(const std::string& scans, const std::string& cbe = "285",
                      const std::string& ww = "10", const std::string& step = "0.1",
                      const std::string& dwell = "100") {
        return {"ResHi",
                "C 1s",
                {{"CBE", cbe},
                 {"Wnd Width", ww},
                 {"Spot Size", "800"},
                 {"Scans", scans},
                 {"Res#", "2"},
                 {"Ev/Step", step},
                 {"Tm/Step", dwell},
                 {"Scan Time", "1:00"}}};
    }
    static Line flow(const std::string& type, const std::string& first = "",
                     const std::string& second = "") {
        return {type, "", {{"Name", first}, {"Count", second}}};
    }
    // The starts the controller saw, in order ("BeginScanned ...", "BeginUnscanned ...").
    std::vector<std::string> starts() const {
        std::vector<std::string> found;
        for (const std::string& line : m_instrument->log)
            if (line.rfind("Begin", 0) == 0 && line.rfind("BeginEtch", 0) != 0)
                found.push_back(line);
        return found;
    }

    // What the boxes said, the unscripted ones included.
    bool boxShown(const std::string& text) const {
        for (const std::string& shown : boxes())
            if (shown == text)
                return true;
        return false;
    }

    capture::ScopedRunState m_runState;
    ScopedStageState m_stageState;
    Instrument m_instrument = std::make_shared<FakeInstrument>();
    TestHost m_host;
    Executor m_executor;
    QWidget m_window;
    std::unique_ptr<forms::ControlHost> m_site;
    com::ComPtr<forms::ControlObject<ViewCtl>> m_view;
    com::ComPtr<forms::ControlObject<DocCtl>> m_panel;
    com::ComPtr<viewertest::FakeDispatch> m_parent = viewertest::FakeDispatch::create();
    capture::ControllerCreator m_previousCreator;
    std::vector<std::string> m_created;
    std::vector<com::ComPtr<IUnknown>> m_controllers;
    // The labels frmWaitRes was shown with, in order.
    std::vector<std::string> m_waitLabels;
    ui::Subscription m_waitShown = capture::frmWaitRes().Changed.subscribe([this] {
        const capture::WaitWindow& wait = capture::frmWaitRes();
        if (wait.Visible() && (m_waitLabels.empty() || !m_waitWasVisible))
            m_waitLabels.push_back(wait.Label());
        m_waitWasVisible = wait.Visible();
    });
    bool m_waitWasVisible = false;
};

} // namespace runtest
