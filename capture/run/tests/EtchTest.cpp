// Etching: the run loop's Etch rows counted down by the etch timer, held by a pause for the time
// left, changed by a time typed during a pause and ended by a stop; a row whose time cannot be
// read switches nothing on; and the etch step doEtch with its durations of a day and more.
#include "capture/globals/TimeConvFunc.h"
#include "capture/run/tests/ExecutorFixture.h"

#include <cmath>

namespace {

using namespace runtest;

class EtchTest : public ExecutorTest {
protected:
    // The seconds of host time the ion gun etched, from the instrument's log and the host's clock.
    void trackGun() {
        m_host.afterPass = [this] {
            if (m_instrument->etching)
                m_etched += m_host.quantumMs / 1000.0;
        };
    }
    static Line etch(const std::string& time, const std::string& rotation = "OFF") {
        return {"Etch", "", {{"Etch Time", time}, {"Rotation", rotation}}};
    }
    double m_etched = 0;
};

TEST_F(EtchTest, AnEtchRowRunsTheGunForItsTimeAndCountsDown) {
    recipe("Etch", {etch("1:30")});
    trackGun();
    run("Etch");
    EXPECT_NEAR(m_etched, 90, 0.5);
    EXPECT_FALSE(m_instrument->etching);
    EXPECT_TRUE(m_instrument->logged("IsEtching True"));
    EXPECT_TRUE(m_instrument->logged("IsEtching False"));
    EXPECT_NE(
        std::find(m_host.statusLog.begin(), m_host.statusLog.end(), "1:Etch Time Remaining: 89.9"),
        m_host.statusLog.end());
    EXPECT_EQ(m_host.status[1], "Idle");
    EXPECT_FALSE(m_executor.EtchTimer().Enabled());
}

TEST_F(EtchTest, APauseHoldsTheEtchAndTheGunRunsItsTimeInAll) {
    int passes = 0;
    m_host.onDoEvents = [&] {
        ++passes;
        if (passes == 300 || passes == 900)
            capture::runState().PauseRequested = true;
        if (passes == 700 || passes == 1100)
            capture::runState().PauseRequested = false;
    };
    recipe("Pause", {etch("60")});
    trackGun();
    run("Pause");
    EXPECT_NEAR(m_etched, 60, 0.5);
    EXPECT_GE(m_instrument->count("IsEtching True"), 3) << "switched on again after each pause";
}

TEST_F(EtchTest, ATimeChangedDuringAPauseTakesEffectAtTheResume) {
    struct Case {
        const char* changed;
        double etched;
    };
    for (const Case& c : {Case{"80", 80}, Case{"20", 30}}) {
        static int n = 0;
        const std::string name = "Change " + std::to_string(++n);
        const int32_t id = recipe(name, {etch("60")});
        int passes = 0;
        m_etched = 0;
        m_host.onDoEvents = [&] {
            ++passes;
            if (passes == 600) { // 30 s etched
                capture::runState().PauseRequested = true;
                m_programdb->Execute(std::string("UPDATE tblExpList SET ov1 = '") + c.changed +
                                     "' WHERE experimentlink = " + std::to_string(id));
            }
            if (passes == 700)
                capture::runState().PauseRequested = false;
        };
        trackGun();
        run(name);
        EXPECT_NEAR(m_etched, c.etched, 0.5) << c.changed;
    }
}

TEST_F(EtchTest, AStopSwitchesTheGunOffWithinOnePass) {
    int passes = 0;
    m_host.onDoEvents = [&] {
        if (++passes == 100)
            capture::runState().StopRequestFlag = true;
    };
    recipe("Stop", {etch("90"), scanned("2")});
    trackGun();
    run("Stop");
    EXPECT_NEAR(m_etched, 5, 0.2);
    EXPECT_FALSE(m_instrument->etching);
    EXPECT_TRUE(starts().empty()) << "the run ends at its next row check";
}

TEST_F(EtchTest, AnEtchTimeThatCannotBeReadSwitchesNothingOn) {
    for (const char* time : {"soon", "1::x"}) {
        static int n = 0;
        const std::string name = "Unreadable " + std::to_string(++n);
        recipe(name, {etch(time), scanned("2")});
        clearBoxes();
        m_instrument->log.clear();
        capture::runState().StopRequestFlag = false;
        run(name);
        EXPECT_EQ(boxes().size(), 1u) << time;
        EXPECT_FALSE(m_instrument->logged("IsEtching True")) << time;
        EXPECT_TRUE(starts().empty()) << time;
        EXPECT_FALSE(capture::runState().RunInProgress);
    }
    EXPECT_EQ(boxes(), std::vector<std::string>{capture::TimeExtraCharactersMessage});
}

TEST_F(EtchTest, AnOnEtchAsksForATimeAndEndsTheRunWithoutLeavingItRunning) {
    recipe("On", {etch("ON"), scanned("2")});
    run("On");
    EXPECT_TRUE(boxShown("Please enter an etch time in seconds or HH:MM:SS."));
    EXPECT_TRUE(starts().empty());
    EXPECT_FALSE(capture::runState().StopRequestFlag) << "no stop request is made";
    EXPECT_FALSE(capture::runState().RunInProgress);
    EXPECT_EQ(m_host.status[1], "Idle");
    EXPECT_EQ(m_host.events, std::vector<std::string>{"ScanComplete"});
}

TEST_F(EtchTest, AnOffEtchSwitchesTheGunOffAndLeavesTheStageAlone) {
    recipe("Off", {etch("OFF")});
    run("Off");
    EXPECT_TRUE(m_instrument->logged("IsEtching False"));
    EXPECT_TRUE(m_host.motorColors.empty());
}

TEST_F(EtchTest, TheEtchTimerCountsItsTagDown) {
    capture::PollTimer& timer = m_executor.EtchTimer();
    m_executor.SetEtchTimerTag("1000");
    timer.SetInterval(100);
    timer.SetEnabled(true);
    for (int i = 0; i < 3; ++i)
        timer.fire();
    timer.SetEnabled(false);
    EXPECT_EQ(m_executor.EtchTimerTag(), "700");
}

// ----- the etch step

TEST_F(EtchTest, TheEtchStepRunsItsDurationDaysIncludedAndReportsWhatRan) {
    m_executor.InitSpectrometer();
    trackGun();
    EXPECT_NEAR(m_executor.doEtch(com::Variant(capture::SecondsToDate(4)), com::Variant(false), 2),
                4, 0.06);
    EXPECT_NEAR(m_etched, 4, 0.1);
    EXPECT_FALSE(m_executor.spectrometer) << "the etch gives its controller up";
    EXPECT_NE(m_host.status[2].find(", Cycle = 2"), std::string::npos);

    m_host.quantumMs = 60000;
    m_etched = 0;
    const double day =
        m_executor.doEtch(com::Variant(capture::SecondsToDate(90000)), com::Variant(false), 1);
    EXPECT_NEAR(day, 90000, 60) << "a day and an hour, not an hour";
    EXPECT_NEAR(m_etched, 90000, 120);
}

TEST_F(EtchTest, TheEtchStepRestartsARunningGunAndIsRefusedDuringAScan) {
    m_executor.InitSpectrometer();
    m_instrument->etching = true;
    m_executor.doEtch(com::Variant("00:00:00"), com::Variant(true), 1);
    EXPECT_EQ(m_instrument->log.back(), "AbortEtch");
    EXPECT_TRUE(m_instrument->logged("BeginEtch"));
    EXPECT_TRUE(m_host.motorColors.empty()) << "no rotation without an etch time";

    m_instrument->log.clear();
    m_host.statusLog.clear();
    capture::runState().ScanningFlag = true;
    EXPECT_EQ(m_executor.doEtch(com::Variant("00:00:10"), com::Variant(false), 1), 0);
    EXPECT_TRUE(m_instrument->log.empty());
    EXPECT_TRUE(m_host.statusLog.empty());
    capture::runState().ScanningFlag = false;

    clearBoxes();
    EXPECT_EQ(m_executor.doEtch(com::Variant("later"), com::Variant(false), 1), 0);
    EXPECT_EQ(boxes(), std::vector<std::string>{"Error in IonGun function: Invalid time format.  "
                                                "Must be in the form '00:00:00'."});
    EXPECT_FALSE(m_instrument->logged("BeginEtch"));
}

} // namespace
