// A recipe run on the simulated instrument: the spectrometer server and the stage motor server
// registered from their modules, veltro-sim-spectrometer and veltro-sim-6k as child processes,
// the recipe with a loop, a pause, an instrument row and a position-table row of three positions
// run through the run loop; the stage visits each position (read back from the 6K simulator),
// each position's region is acquired and lands in a document of its own under the position's
// names. The run loop's own rows drive both instruments: a loop of two passes over an instrument
// row and a region, a pause answered by the operator, the flood gun and an etch that turns the
// sample with the R axis. A stop, a detector failure and a lost stage controller each end the run
// cleanly: the flags back, nothing running, nothing stored half as if it were complete. A
// position's recipe that fails is told, and Append holds for the positions after it.
#include "MotorControlIP/interfaces/VeltroMotorControlLib.h"
#include "capture/panel/PanelSpectrometer.h"
#include "capture/run/tests/ExecutorFixture.h"
#include "capture/testsupport/SimulatedInstrument.h"
#include "capture/testsupport/SimulatorSupport.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <thread>

namespace {

using namespace runtest;
using capturetest::Positions;

// Answers the pause's box once the test has looked at the held run.
class PauseAnswer : public ui::ScriptedMessageService {
public:
    std::function<void()> whilePaused;
    ui::Answer ask(const ui::Question& question) override {
        if (question.text == "The script has executed a pause instruction." && whilePaused)
            whilePaused();
        return ScriptedMessageService::ask(question);
    }
};

// What the process's spectrometer controller handed out with each half scan, region by region,
// seen by a sink of the test's own: the spectrum at the end of every half scan.
class HalfScanRecorder {
public:
    explicit HalfScanRecorder(ISpectrometerController* controller)
        : m_sink(com::EventSink::create(DIDetectorEvents::info())) {
        m_sink->on("OnHalfScanComplete", [this](com::EventArgs& args) {
            const long number = args[0].toLong();
            if (number == 1 || regions.empty())
                regions.emplace_back();
            regions.back()[number] = capture::panel::countsOf(args.raw(1));
        });
        m_connection = m_sink->advise(controller);
    }
    std::vector<std::map<long, std::vector<int32_t>>> regions;

private:
    com::ComPtr<com::EventSink> m_sink;
    com::Connection m_connection;
};

class SimulatedRunTest : public ExecutorTest {
protected:
    SimulatedRunTest() {
        testsupport::registerServers({"libVeltroUsbController.so", "libVeltroMotorControlLib.so"});
        m_simulators.pointConfiguration(m_runtime.path());
        // The real controllers, made by ProgID from the registered modules.
        capture::SetControllerCreator({});
        m_host.instrument = nullptr;
        // Real time passes for the servers' threads and the simulators between two passes.
        m_host.afterPass = [this] {
            watchPositions();
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        };
        capture::stage::StageState& stage = capture::stage::stage();
        stage = {};
        stage.strInterfaceType = "6K4";
        stage.flgXInstalled = stage.flgYInstalled = stage.flgZInstalled = true;
        stage.flgXYZInstalled = true;
        stage.flgMotorsOn = true;
        stage.dRStepsPerRev = 25000;
        writePositionTable();
        writePositionRecipe();
    }
    ~SimulatedRunTest() override {
        m_executor.AbortScan();
        capture::ReleaseControllers();
        CoFreeUnusedLibraries();
    }

    void writePositionTable() {
        addTemplate("PT M", "Stage3", {{"Recipe", ""}, {"Positions", ""}});
        capturetest::writePositionTable(*m_project);
    }
    // The recipe run at each position, in the project's library: the gold doublet.
    void writePositionRecipe() {
        addRecipe(*m_project, "Lab", "Spot", {resHi("2", "86", "12", "0.1", "25")});
    }
    // The recipe the run button runs.
    void writeMainRecipe(const std::string& positions = "1-3") {
        recipe("Main",
               {flow("Label", "Top"),
                {"iosystem", "", {{"Aperture", "Both"}, {"X-Ray", "Operate"}, {"Interlock", ""}}},
                flow("BLoop", "Top", "Count(2)"),
                flow("XPause"),
                {"PT M", "Stage3", {{"Recipe", ""}, {"Positions", positions}}},
                {"iosystem", "", {{"Aperture", "None"}, {"X-Ray", "STANDBY"}, {"Interlock", ""}}}});
    }

    // The simulator's encoder position of an axis (1 to 4).
    long axisPosition(int n) { return m_simulators.axisPosition(n); }
    // When a position's recipe starts (its label is set), where the simulated stage stands.
    void watchPositions() {
        const std::string& label = capture::runState().PositionLabel;
        if (label != m_lastLabel && !label.empty() && m_stageAlive)
            m_visited.push_back({axisPosition(1), axisPosition(2), axisPosition(3)});
        if (label != m_lastLabel && onLabel)
            onLabel(m_lastLabel, label);
        m_lastLabel = label;
    }

    // The raw documents of the project database: "experiment|spectra|comment of the first".
    std::vector<std::string> documents() {
        return rows(
            *m_project,
            "SELECT RawtblDoc.Experiment, Count(RawDataSets.ID) FROM RawtblDoc LEFT JOIN "
            "RawDataSets ON RawDataSets.DocID = RawtblDoc.DocID GROUP BY RawtblDoc.Experiment "
            "ORDER BY RawtblDoc.Experiment");
    }
    void expectEndedCleanly() {
        const capture::RunState& state = capture::runState();
        EXPECT_FALSE(state.RunInProgress);
        EXPECT_FALSE(state.ScanningFlag);
        EXPECT_FALSE(state.ConnectionFailed);
        EXPECT_TRUE(state.PositionLabel.empty());
        EXPECT_EQ(m_host.status[1], "Idle");
        EXPECT_FALSE(m_executor.spectrometer);
        EXPECT_FALSE(m_executor.UnScannedtimer().Enabled() || m_executor.ScannedTimer().Enabled());
        const auto controller =
            com::createInstance<ISpectrometerController>("VeltroController.SpectrometerController");
        EnumAcquisitionMode mode{};
        EXPECT_EQ(controller->get_AcquisitionMode(&mode), S_OK);
        EXPECT_EQ(mode, AcqModeNone) << "no accumulation is left running";
        VARIANT_BOOL etching = VARIANT_TRUE;
        EXPECT_EQ(controller->get_IonGunEtching(&etching), S_OK);
        EXPECT_EQ(etching, VARIANT_FALSE);
    }
    static com::ComPtr<ISpectrometerController> controller() {
        return com::createInstance<ISpectrometerController>(
            "VeltroController.SpectrometerController");
    }
    // A state of the instrument read through the controller's own getters, which take no
    // accessory the run may hold.
    static bool reads(HRESULT (ISpectrometerController::*getter)(VARIANT_BOOL*)) {
        VARIANT_BOOL on = VARIANT_FALSE;
        com::check((controller().get()->*getter)(&on));
        return on != VARIANT_FALSE;
    }
    // Whether the simulated source's X-rays operate.
    static bool xraysOperating() {
        const auto controller =
            com::createInstance<ISpectrometerController>("VeltroController.SpectrometerController");
        com::ComPtr<IXRaySource> xrays;
        com::check(controller->GetXRaySource(xrays.put()));
        VARIANT_BOOL active = VARIANT_TRUE;
        com::check(xrays->get_XRayActive(&active));
        return active != VARIANT_FALSE;
    }
    // The peak of a spectrum: the binding energy of its largest count.
    static double peakOf(IDispatch* spectrum) {
        const LONG n = com::getProperty(spectrum, "Npts").toLong();
        LONG best = 0, most = -1;
        for (LONG i = 0; i < n; ++i) {
            const std::vector<com::Variant> index{com::Variant(i)};
            const LONG count = com::getProperty(spectrum, "DPoint", index).toLong();
            if (count > most)
                most = count, best = i;
        }
        const std::vector<com::Variant> at{com::Variant(best)};
        return com::callMethod(spectrum, "BEofIndex", at).toDouble();
    }

    capturetest::RuntimeFolder m_runtime;
    capturetest::SimulatedInstrument m_simulators{m_runtime.path()};
    bool m_stageAlive = true;
    std::string m_lastLabel;
    std::vector<std::array<long, 3>> m_visited;
    std::function<void(const std::string& before, const std::string& now)> onLabel;

    void runTheLoopPauseAndInstrumentRows();
};

// A second run of the same process: the run loop's own rows against both simulators.
void SimulatedRunTest::runTheLoopPauseAndInstrumentRows() {
    // A loop of two passes over an instrument row and a region, a pause, the flood gun, an etch
    // that turns the sample with the stage's R axis, and the instrument set back.
    capture::stage::stage().flgRInstalled = true;
    startDocument("Run 2");
    capture::runState().RunExperimentName = "Run 2";
    recipe("Rows",
           {flow("Label", "Pass 'A'"),
            {"iosystem", "", {{"Aperture", "Both"}, {"X-Ray", "Operate"}, {"Interlock", "On"}}},
            resHi("2", "86", "12", "0.1", "25"),
            flow("BLoop", "pass 'a'", "count(2)"), // the label found as a value
            flow("XPause"),
            {"Neutralizer", "", {{"Flood Gun", "On"}}},
            {"Etch", "", {{"Etch Time", "0:03"}, {"Rotation", "Yes"}}},
            {"Neutralizer", "", {{"Flood Gun", "Off"}}},
            {"iosystem", "", {{"Aperture", "None"}, {"X-Ray", "STANDBY"}, {"Interlock", "Off"}}}});
    const auto boxes = std::make_shared<PauseAnswer>();
    m_boxes = boxes;
    ui::setService(m_boxes);
    std::size_t spectraAtPause = 0;
    bool xraysAtPause = false, heldInThePause = true;
    boxes->whilePaused = [&] {
        spectraAtPause = spectra().size();
        xraysAtPause = reads(&ISpectrometerController::get_XRayActive);
        // The run holds in its box while the program serves its events.
        const long passes = m_host.passes;
        for (int i = 0; i < 20; ++i)
            m_host.DoEvents();
        heldInThePause = m_host.passes == passes + 20 && spectra().size() == spectraAtPause &&
                         m_host.status[2] == "Pause";
    };
    const long rBefore = axisPosition(4);
    bool etched = false, floodDuringEtch = false, turned = false;
    m_host.afterPass = [&, watch = m_host.afterPass] {
        if (m_host.status[2] == "Etch") {
            etched = etched || reads(&ISpectrometerController::get_IonGunEtching);
            floodDuringEtch =
                floodDuringEtch || reads(&ISpectrometerController::get_ChargeCompensatorGunOn);
            turned = turned || axisPosition(4) != rBefore;
        }
        watch();
    };
    run("Rows");

    EXPECT_EQ(spectraAtPause, 2u) << "the loop's two passes ran before the pause";
    EXPECT_TRUE(xraysAtPause);
    EXPECT_TRUE(heldInThePause);
    const auto all = spectra();
    ASSERT_EQ(all.size(), 2u) << "no region after the loop";
    for (const auto& spectrum : all)
        EXPECT_NEAR(peakOf(spectrum.get()), 83.98, 0.5);
    EXPECT_EQ(documents().back(), "Run 2|2");
    EXPECT_TRUE(etched) << "the ion gun etched";
    EXPECT_TRUE(floodDuringEtch) << "the flood gun was on during the etch";
    EXPECT_TRUE(turned) << "the sample turned during the etch";
    // One whole turn from where the etch zeroed the axis, ending with the etch.
    const double perTurn = capture::stage::stage().dRStepsPerRev;
    EXPECT_GT(perTurn, 0);
    bool atTarget = false;
    for (int i = 0; i < 2000 && !atTarget; ++i) {
        atTarget = axisPosition(4) == long(perTurn);
        if (!atTarget)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(atTarget) << axisPosition(4);
    EXPECT_FALSE(reads(&ISpectrometerController::get_ChargeCompensatorGunOn));
    EXPECT_FALSE(reads(&ISpectrometerController::get_InterlockOn));
    EXPECT_FALSE(xraysOperating());
    EXPECT_EQ(m_host.panelWindows.interfaceFailures, 0);
    EXPECT_EQ(boxes->questions().size(), 1u) << "only the pause's box";
    expectEndedCleanly();
}

TEST_F(SimulatedRunTest, ARecipeVisitsEachPositionAndTheRunLoopsOwnRowsDriveBothInstruments) {
    // Empty coordinates move nothing (the stage has no R here) and are recorded as 0.
    m_project->Execute("UPDATE tblPositionTabls SET R = Null WHERE Sort = 2");
    writeMainRecipe();
    run("Main");
    EXPECT_TRUE(boxShown("The script has executed a pause instruction."));
    EXPECT_EQ(m_visited.size(), 3u) << "each position's recipe ran once";
    for (std::size_t i = 0; i < std::min<std::size_t>(3, m_visited.size()); ++i) {
        EXPECT_EQ(m_visited[i][0], Positions[i].x) << i;
        EXPECT_EQ(m_visited[i][1], Positions[i].y) << i;
        EXPECT_EQ(m_visited[i][2], Positions[i].z) << i;
    }
    EXPECT_EQ(documents(),
              (std::vector<std::string>{"Run 1:POS1|1", "Run 1:POS2|1", "Run 1:POS3|1"}));
    EXPECT_EQ(rows(*m_project, "SELECT comment FROM RawDataSets ORDER BY ID"),
              (std::vector<std::string>(3, Description)));
    EXPECT_EQ(rows(*m_project, "SELECT [Experiment Comment] FROM RawDataSets ORDER BY ID"),
              (std::vector<std::string>{"Sample POS1: Cu foil", "Sample POS2: Au foil",
                                        "Sample POS3: Si wafer"}));
    EXPECT_EQ(com::getProperty(doc(), "Expname").toString(), "Run 1:POS3");
    // The gold doublet where the simulator's sample has it.
    const auto all = spectra();
    ASSERT_FALSE(all.empty());
    EXPECT_NEAR(peakOf(all.back().get()), 83.98, 0.5);
    EXPECT_EQ(m_host.panelWindows.interfaceFailures, 0);
    expectEndedCleanly();
    EXPECT_EQ(boxes().size(), 1u) << "only the pause's box";
    // The row after the position table ran: the X-rays back on standby.
    EXPECT_FALSE(xraysOperating());
    EXPECT_EQ(rows(*m_project, "SELECT Position, R FROM tblSavedPositions ORDER BY Sort"),
              (std::vector<std::string>{"Cu foil|0", "Au foil|0", "Si wafer|0"}));

    runTheLoopPauseAndInstrumentRows();
}

TEST_F(SimulatedRunTest, ASlowHostStoresTheHalfScansARegionCountsNotTheSweepTheControllerIsIn) {
    // The controller sweeps on past a region's count until the poll ends the region. Here the
    // host falls behind it right then: once a region has its half scans, the next pass of the
    // message loop comes only after the simulator has answered another sweep's reads.
    HalfScanRecorder recorder(controller().get());
    recipe("Slow",
           {{"iosystem", "", {{"Aperture", "Both"}, {"X-Ray", "Operate"}, {"Interlock", ""}}},
            resHi("2", "86", "12", "0.1", "25"),
            resHi("3", "86", "12", "0.1", "25"),
            {"iosystem", "", {{"Aperture", "None"}, {"X-Ray", "STANDBY"}, {"Interlock", ""}}}});
    bool behind = false;
    m_host.afterPass = [&] {
        const int32_t halfScans = capture::runState().LastHalfScanCount;
        if (halfScans < 0)
            behind = false;
        if (behind || halfScans < 1 || halfScans < m_executor.nscans)
            return;
        behind = true;
        const uint64_t reads = m_simulators.spectrometer.reads();
        for (int i = 0; i < 5000 && m_simulators.spectrometer.reads() < reads + 400; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    run("Slow");
    const auto stored = storedSpectra();
    ASSERT_EQ(stored.size(), 2u);
    ASSERT_EQ(recorder.regions.size(), 2u);
    const std::array<int32_t, 2> counted{2, 3};
    for (std::size_t r = 0; r < counted.size(); ++r) {
        EXPECT_EQ(stored[r].scans, counted[r]) << "region " << r;
        const auto& halves = recorder.regions[r];
        EXPECT_GT(halves.rbegin()->first, counted[r]) << "the controller swept on, region " << r;
        ASSERT_EQ(halves.count(counted[r]), 1u) << "region " << r;
        EXPECT_EQ(stored[r].counts, halves.at(counted[r]))
            << "region " << r << " is stored as the spectrum of its last counted half scan";
    }
    // The gold doublet the right way up.
    for (const auto& spectrum : spectra())
        EXPECT_NEAR(peakOf(spectrum.get()), 83.98, 0.5);
    EXPECT_EQ(m_host.panelWindows.interfaceFailures, 0);
    expectEndedCleanly();
}

TEST_F(SimulatedRunTest, AStopDuringASecondPositionEndsTheRunAfterIt) {
    writeMainRecipe();
    onLabel = [](const std::string&, const std::string& now) {
        if (now == "PT:2 P:1")
            capture::runState().StopRequestFlag = true;
    };
    run("Main");
    EXPECT_EQ(m_visited.size(), 2u);
    EXPECT_EQ(documents(), (std::vector<std::string>{"Run 1:POS1|1", "Run 1:POS2|1"}));
    const auto comments = rows(*m_project, "SELECT comment FROM RawDataSets ORDER BY ID");
    ASSERT_EQ(comments.size(), 2u);
    EXPECT_EQ(comments[1], Description) << "a stopped region is stored as what it is, not failed";
    EXPECT_GE(std::stoi(rows(*m_project, "SELECT NumScans FROM RawDataSets ORDER BY ID").back()),
              1);
    expectEndedCleanly();
}

TEST_F(SimulatedRunTest, ADetectorFailureEndsTheRunWithTheNoticeAndMarksTheRegion) {
    writeMainRecipe();
    onLabel = [this](const std::string&, const std::string& now) {
        if (now == "PT:2 P:1")
            m_simulators.spectrometer.command("fault sample-pipe-error");
    };
    run("Main");
    EXPECT_EQ(m_host.panelWindows.interfaceFailures, 1);
    const auto comments = rows(*m_project, "SELECT comment FROM RawDataSets ORDER BY ID");
    ASSERT_GE(comments.size(), 2u);
    EXPECT_EQ(comments[0], Description);
    EXPECT_EQ(comments[1].rfind("Acquisition failed: the spectrometer's interface failed", 0), 0u)
        << comments[1];
    m_simulators.spectrometer.command("clear");
    expectEndedCleanly();
}

TEST_F(SimulatedRunTest, ALostStageControllerStopsTheRowWithItsMessage) {
    writeMainRecipe();
    onLabel = [this](const std::string& before, const std::string& now) {
        if (before == "PT:1 P:1" && now.empty()) { // position 1 done: the controller goes
            m_stageAlive = false;
            ::kill(m_simulators.stage.pid(), SIGKILL);
        }
    };
    run("Main");
    EXPECT_EQ(m_visited.size(), 1u) << "no recipe runs at a position the stage did not reach";
    bool told = false;
    for (const std::string& text : boxes())
        told = told || text.rfind("The stage could not be moved to position 2 (Au foil)", 0) == 0;
    EXPECT_TRUE(told);
    EXPECT_EQ(documents(), (std::vector<std::string>{"Run 1:POS1|1"}))
        << "nothing stored for the position not reached";
    expectEndedCleanly();
}

TEST_F(SimulatedRunTest, OverWriteDeletesStoredPositionsOnlyAfterTheQuestionNamingThem) {
    writeMainRecipe("1-2");
    run("Main");
    const auto first = rows(*m_project, "SELECT ID, DocID FROM RawDataSets ORDER BY ID");
    ASSERT_EQ(first.size(), 2u);
    control("OverWrite")->SetText("True");

    // No: nothing deleted, nothing moved, the run stops at the row.
    capture::runState().StopRequestFlag = false;
    clearBoxes();
    m_boxes->push(ui::Answer::Ok); // the pause
    m_boxes->push(ui::Answer::No);
    run("Main");
    const auto questions = m_boxes->questions();
    ASSERT_EQ(questions.size(), 2u);
    const ui::Question& overWrite = questions[1];
    EXPECT_EQ(overWrite.caption, "Over Write");
    EXPECT_EQ(overWrite.buttons, ui::Buttons::YesNo);
    EXPECT_NE(overWrite.text.find("\r\nRun 1:POS1\r\nRun 1:POS2\r\n"), std::string::npos)
        << overWrite.text;
    EXPECT_EQ(m_visited.size(), 2u) << "the stage stays where it is";
    EXPECT_EQ(rows(*m_project, "SELECT ID, DocID FROM RawDataSets ORDER BY ID"), first);
    EXPECT_TRUE(xraysOperating()) << "the rows after the position table did not run";
    expectEndedCleanly();

    // Yes: each position's stored experiment is replaced by the new one.
    capture::runState().StopRequestFlag = false; // as the main window starts a run
    clearBoxes();
    m_boxes->push(ui::Answer::Ok);
    m_boxes->push(ui::Answer::Yes);
    run("Main");
    EXPECT_EQ(m_visited.size(), 4u);
    EXPECT_EQ(documents(), (std::vector<std::string>{"Run 1:POS1|1", "Run 1:POS2|1"}));
    const auto second = rows(*m_project, "SELECT ID, DocID FROM RawDataSets ORDER BY ID");
    ASSERT_EQ(second.size(), 2u);
    EXPECT_NE(second, first);
    EXPECT_FALSE(xraysOperating());
    expectEndedCleanly();
}

TEST_F(SimulatedRunTest, AnErrorAtTheLastPositionOfTheListIsReported) {
    // The last position's record cannot be read (no label): the run's error message, not
    // silence.
    m_project->Execute("UPDATE tblPositionTabls SET position = Null WHERE Sort = 3");
    writeMainRecipe("1,3");
    run("Main");
    EXPECT_EQ(m_visited.size(), 1u) << "position 3 was reached but its recipe did not run";
    EXPECT_TRUE(boxShown("An error occured while trying to execute the current script.  The error "
                         "was Invalid use of Null"));
    EXPECT_EQ(documents(), (std::vector<std::string>{"Run 1:POS1|1"}));
    EXPECT_TRUE(xraysOperating()) << "the run ended at the position table row";
    expectEndedCleanly();
}

TEST_F(SimulatedRunTest, AFailedPositionsRecipeIsToldAndLeavesAppendForThePositionsAfterIt) {
    // Position 2's recipe acquires its region, then refuses a row with no energy step.
    addRecipe(*m_project, "Lab", "Faulty",
              {resHi("2", "86", "12", "0.1", "25"), resHi("2", "285", "10", "0", "25")});
    m_project->Execute("UPDATE tblPositionTabls SET Recipe = 'Lab:Faulty' WHERE Sort = 2");
    recipe("Tour", {{"PT M", "Stage3", {{"Recipe", ""}, {"Positions", "1-3"}}}});
    const std::string refusal = "An error occured while trying to execute the current script.  "
                                "The error was The Ev/Step parameter on line 2 must be > 0 and < "
                                "= Window width.  Run Aborted";
    const auto told = [&] {
        const auto shown = boxes();
        return std::count(shown.begin(), shown.end(), refusal);
    };
    run("Tour");
    EXPECT_EQ(told(), 1);
    EXPECT_EQ(documents(),
              (std::vector<std::string>{"Run 1:POS1|1", "Run 1:POS2|1", "Run 1:POS3|1"}));
    expectEndedCleanly();

    // Append: every position's document gets a second spectrum, the one after the failed
    // position's too.
    control("Append")->SetText("True");
    control("OverWrite")->SetText("False");
    capture::runState().StopRequestFlag = false;
    run("Tour");
    EXPECT_EQ(told(), 2);
    EXPECT_EQ(documents(),
              (std::vector<std::string>{"Run 1:POS1|2", "Run 1:POS2|2", "Run 1:POS3|2"}));
    EXPECT_EQ(control("OverWrite")->Text(), "True") << "the run's end selects Over Write";
    expectEndedCleanly();
}

} // namespace
