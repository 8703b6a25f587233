// The run loop: rows read in recipe order and carried out by function type, the remaining time
// counted down, the end of a run by its rows, a stop, an error or a refusal (each putting the run
// flags and the status back), and the flow rows Label, BLoop and XPause.
#include "capture/globals/TimeConvFunc.h"
#include "capture/run/tests/ExecutorFixture.h"

namespace {

using namespace runtest;

class RunLoopTest : public ExecutorTest {
protected:
    // The scans of every scanned start, in order.
    std::vector<std::string> scansOfStarts() const {
        std::vector<std::string> scans;
        for (const std::string& line : starts()) {
            const auto at = line.find("scans=");
            scans.push_back(line.substr(at + 6, line.find(' ', at) - at - 6));
        }
        return scans;
    }
    void expectEndedCleanly() {
        const capture::RunState& state = capture::runState();
        EXPECT_FALSE(state.RunInProgress);
        EXPECT_FALSE(state.ScanningFlag);
        EXPECT_EQ(m_host.status[1], "Idle");
        EXPECT_EQ(m_host.status[2], "");
        EXPECT_FALSE(m_executor.spectrometer) << "the run's controller is given up";
        EXPECT_EQ(m_instrument->mode, AcqModeNone) << "no accumulation is left running";
    }
    std::string curToEnd() { return control("CurToEndTm")->Text(); }
};

TEST_F(RunLoopTest, TheRemainingTimeCountsDownByEachRowsScanTime) {
    recipe("Times",
           {scanned("2", "1:00"), scanned("2", "0:30"), flow("Label", "A"), scanned("2", "1:00")});
    m_script.LoadLastRun();
    std::vector<int32_t> shown;
    m_instrument->onBegin = [&](const std::string&) {
        shown.push_back(TimeConvFunc::TimeToSeconds(curToEnd()));
    };
    run("Times");
    ASSERT_EQ(shown.size(), 3u);
    // The run starts from the recipe's total as the grid gives it and takes off each row's own
    // scan time; a row without one takes nothing.
    const int32_t total = TimeConvFunc::TimeToSeconds(control("TopToBotTm")->Text());
    EXPECT_GT(total, 0);
    EXPECT_EQ(shown, (std::vector<int32_t>{total, total - 60, total - 90}));
    expectEndedCleanly();
    EXPECT_EQ(m_host.events, std::vector<std::string>{"ScanComplete"});
    EXPECT_EQ(spectra().size(), 3u);
}

TEST_F(RunLoopTest, OneLineRunsTheStartRowAloneAndToEndRunsFromIt) {
    recipe("Lines", {scanned("2", "1:00"), scanned("4", "0:30"), scanned("6", "0:20")});
    m_script.LoadLastRun();
    std::vector<std::string> shown;
    m_instrument->onBegin = [&](const std::string&) { shown.push_back(curToEnd()); };
    run("Lines", 1, true);
    EXPECT_EQ(scansOfStarts(), std::vector<std::string>{"4"});
    EXPECT_EQ(shown, std::vector<std::string>{"0:00:30"});
    m_instrument->log.clear();
    shown.clear();
    run("Lines", 1, false);
    EXPECT_EQ(scansOfStarts(), (std::vector<std::string>{"4", "6"}));
    expectEndedCleanly();
}

TEST_F(RunLoopTest, FunctionTypesMatchWithoutCaseAndOthersDoNothing) {
    recipe("Kinds", {{"System", "", {}},
                     {"PT  M", "", {}},
                     {"", "", {}},
                     resHi("2"),
                     {"rEsHi", "C 1s", resHi("4").parameters}});
    run("Kinds");
    EXPECT_EQ(starts().size(), 2u);
    EXPECT_EQ(spectra().size(), 2u);
    EXPECT_TRUE(m_boxes->questions().empty());
    expectEndedCleanly();
}

TEST_F(RunLoopTest, AMissingRecipeIsReportedAndLeavesNothingMarkedRunning) {
    run("Nowhere");
    EXPECT_TRUE(boxShown("A script with the name Nowhere cound not be found.  Aborting run."));
    const capture::RunState& state = capture::runState();
    EXPECT_TRUE(state.StopRequestFlag);
    EXPECT_FALSE(state.RunInProgress);
    EXPECT_EQ(m_host.status[1], "Idle");
    EXPECT_EQ(m_host.events, std::vector<std::string>{"ScanComplete"});
}

TEST_F(RunLoopTest, AStopDuringTheThirdRegionEndsAfterItAndCopiesTheRecipe) {
    recipe("Five", {scanned("2"), scanned("2"), scanned("2"), scanned("2"), scanned("2")});
    int begun = 0;
    m_instrument->onBegin = [&](const std::string&) {
        if (++begun == 3)
            capture::runState().StopRequestFlag = true;
    };
    control("Append")->SetText("True");
    control("OverWrite")->SetText("False");
    run("Five");
    EXPECT_EQ(starts().size(), 3u);
    EXPECT_EQ(spectra().size(), 3u);
    expectEndedCleanly();
    EXPECT_GT(com::getProperty(doc(), "ScriptCopyID").toLong(), 0) << "the recipe copy is added";
    EXPECT_EQ(rows(*m_project, "SELECT [cexperiment name] FROM tblSavedExperiment"),
              std::vector<std::string>{Experiment});
    EXPECT_EQ(control("OverWrite")->Text(), "True");
    EXPECT_EQ(control("Append")->Text(), "False");
    EXPECT_NE(std::find(m_main.calls.begin(), m_main.calls.end(), "FillList"), m_main.calls.end());
}

TEST_F(RunLoopTest, ARunnerErrorEndsTheRunWithItsDescriptionAndNoCopy) {
    recipe("Bad", {scanned("2"), scanned("2", "0:30", "80", "10", "12"), scanned("2")});
    run("Bad");
    EXPECT_TRUE(boxShown("An error occured while trying to execute the current script.  The error "
                         "was The Ev/Step parameter on line 2 must be > 0 and < = Window width.  "
                         "Run Aborted"));
    EXPECT_EQ(starts().size(), 1u);
    expectEndedCleanly();
    EXPECT_EQ(com::getProperty(doc(), "ScriptCopyID").toLong(), -1);
    EXPECT_EQ(control("OverWrite")->Text(), "True");
    EXPECT_EQ(m_host.events, std::vector<std::string>{"ScanComplete"});
}

TEST_F(RunLoopTest, ARecipeNameWithAnApostropheFindsItsRows) {
    recipe("O'Hara's; DROP TABLE tblExpList", {scanned("2")});
    run("O'Hara's; DROP TABLE tblExpList");
    EXPECT_EQ(starts().size(), 1u);
    EXPECT_FALSE(rows(*m_programdb, "SELECT ID FROM tblExpList").empty());
}

TEST_F(RunLoopTest, ARowEditedWhileAnEarlierOneRunsRunsWithItsNewValues) {
    const int32_t id = recipe("Edit", {scanned("2"), scanned("2")});
    m_instrument->onBegin = [&](const std::string&) {
        m_programdb->Execute(
            "UPDATE tblExpList SET ov4 = '6' WHERE Sort = 2 AND experimentlink = " +
            std::to_string(id));
    };
    run("Edit");
    EXPECT_EQ(scansOfStarts(), (std::vector<std::string>{"2", "6"}));
}

// ----- flow rows

TEST_F(RunLoopTest, ALoopRepeatsItsBlockAndItsLabelMatchesWithoutCase) {
    struct Case {
        const char* count;
        std::vector<std::string> scans;
    };
    for (const Case& c :
         {Case{"Count(3)", {"2", "2", "2", "4"}}, Case{"count(3)", {"2", "2", "2", "4"}},
          Case{"Count(1)", {"2", "4"}}, Case{"Count(x)", {"2", "4"}}, Case{"3", {"2", "4"}}}) {
        m_instrument->log.clear();
        const std::string name = std::string("Loop ") + c.count;
        recipe(name, {flow("Label", "A"), scanned("2"), flow("BLoop", "a", c.count), scanned("4")});
        run(name);
        EXPECT_EQ(scansOfStarts(), c.scans) << c.count;
    }
}

TEST_F(RunLoopTest, AnInnerLoopRepeatsOnEveryPassOfItsOuterLoop) {
    recipe("Nested",
           {flow("Label", "Outer"), scanned("2"), flow("Label", "Inner"), scanned("4"),
            flow("BLoop", "Inner", "Count(2)"), flow("BLoop", "Outer", "Count(2)"), scanned("6")});
    run("Nested");
    EXPECT_EQ(scansOfStarts(), (std::vector<std::string>{"2", "4", "4", "2", "4", "4", "6"}));
}

TEST_F(RunLoopTest, TwoLoopsRepeatTheirOwnBlocks) {
    recipe("Two", {flow("Label", "A"), scanned("2"), flow("BLoop", "A", "Count(2)"),
                   flow("Label", "B"), scanned("4"), flow("BLoop", "B", "Count(3)")});
    run("Two");
    EXPECT_EQ(scansOfStarts(), (std::vector<std::string>{"2", "2", "4", "4", "4"}));
}

TEST_F(RunLoopTest, AMissingLabelIsReportedAndTheRunGoesOnAfterTheLoop) {
    recipe("NoLabel", {scanned("2"), flow("BLoop", "Nowhere", "Count(2)"), scanned("4")});
    run("NoLabel");
    EXPECT_TRUE(boxShown("Could not find label Nowhere"));
    EXPECT_EQ(scansOfStarts(), (std::vector<std::string>{"2", "4"}));
}

// An XPause row holds the run in its box; an abort asked for meanwhile ends the run at the
// next row.
class PausingBoxes : public ui::ScriptedMessageService {
public:
    ui::Answer ask(const ui::Question& question) override {
        if (question.text == "The script has executed a pause instruction.")
            capture::runState().StopRequestFlag = true;
        return ScriptedMessageService::ask(question);
    }
};

TEST_F(RunLoopTest, APauseRowHoldsTheRunUntilItsBoxIsAnswered) {
    recipe("Pause", {scanned("2"), flow("XPause"), scanned("4")});
    run("Pause");
    EXPECT_TRUE(boxShown("The script has executed a pause instruction."));
    EXPECT_EQ(scansOfStarts(), (std::vector<std::string>{"2", "4"}));

    m_instrument->log.clear();
    auto boxes = std::make_shared<PausingBoxes>();
    ui::ScopedService scope(boxes);
    run("Pause");
    EXPECT_EQ(scansOfStarts(), std::vector<std::string>{"2"});
    EXPECT_EQ(m_host.status[1], "Idle");
    EXPECT_FALSE(capture::runState().RunInProgress);
}

TEST_F(RunLoopTest, ARunStartsFromCleanFlagsWhateverTheRunBeforeItLeft) {
    // Left by an aborted run: a pause request, a stop after the cycle, a depth profile under way
    // and a half-scan count.
    capture::RunState& state = capture::runState();
    state.PauseRequested = true;
    state.StopAfterCycle = true;
    state.DepthProfileActive = true;
    state.LastHalfScanCount = 10;
    bool held = false;
    m_host.onDoEvents = [&] {
        if (m_host.passes > 5000 && state.PauseRequested) {
            held = true; // the stale pause would hold the run for ever
            state.PauseRequested = false;
        }
    };
    recipe("Clean", {scanned("2"), scanned("4")});
    run("Clean");
    EXPECT_FALSE(held);
    EXPECT_EQ(scansOfStarts(), (std::vector<std::string>{"2", "4"}));
    EXPECT_EQ(spectra().size(), 2u);
    EXPECT_FALSE(state.PauseRequested);
    EXPECT_FALSE(state.StopAfterCycle);
    EXPECT_FALSE(state.DepthProfileActive);
    expectEndedCleanly();
}

TEST_F(RunLoopTest, APositionTableRowThatCannotStartEndsTheRunCleanly) {
    // No header of the row's name: its message and the end of the run.
    recipe("NoTable",
           {scanned("2"), {"PT M", "Nowhere", {{"Recipe", ""}, {"Positions", "1"}}}, scanned("4")});
    run("NoTable");
    EXPECT_TRUE(
        boxShown("Template with name Nowhere could not be found.  This script will terminate."));
    EXPECT_EQ(scansOfStarts(), std::vector<std::string>{"2"});
    expectEndedCleanly();

    // Drives off, for a table whose name reaches the database only as a value.
    addTemplate("PT M", "Lid's; DROP TABLE tblTemplate", {{"Recipe", ""}, {"Positions", ""}});
    capture::stage::stage().flgMotorsOn = false;
    capture::runState().StopRequestFlag = false; // as the main window starts a run
    m_instrument->log.clear();
    clearBoxes();
    recipe("DrivesOff",
           {scanned("2"),
            {"PT M", "Lid's; DROP TABLE tblTemplate", {{"Recipe", ""}, {"Positions", "1"}}},
            scanned("4")});
    run("DrivesOff");
    ASSERT_FALSE(boxes().empty());
    EXPECT_EQ(boxes()[0].rfind("Motors are not enabled.  Use Motion Control Panel", 0), 0u)
        << boxes()[0];
    EXPECT_EQ(boxes().size(), 1u) << "no general error message after it";
    EXPECT_EQ(scansOfStarts(), std::vector<std::string>{"2"});
    expectEndedCleanly();
}

} // namespace
