// What the stage tests share: stage windows that record what they were asked to show and answer
// the dialogs from queues, and, for the tests against the motion controller, the simulator on a
// private port with the motor server registered from its module in a private registry, the
// process clock at the simulator's pace, and the program's controllers released before and after.
#pragma once

#include "MotorControlIP/CompumotorUtil.h"
#include "capture/globals/GGlobals.h"
#include "capture/globals/WaitWindow.h"
#include "capture/stage/StageState.h"
#include "capture/stage/StageWindows.h"
#include "capture/testsupport/CaptureFixture.h"
#include "capture/testsupport/FakeMainWindow.h"
#include "capture/testsupport/SimulatorSupport.h"
#include "platform/registry/Registry.h"
#include "platform/testsupport/Shipped.h"
#include "platform/thread/OwnerQueue.h"
#include "sim/sixk/testsupport/ScaledClock.h"
#include "sim/sixk/testsupport/SimProcess.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace stagetest {

class RecordingWindows : public capture::stage::StageWindows {
public:
    void ShowLimit(const std::string& text, bool removeButton,
                   capture::stage::WindowOwner) override {
        limitShown = true;
        limitText = text;
        limitButton = removeButton;
    }
    void UnloadLimit() override { limitShown = false; }
    bool LimitLoaded() override { return limitShown; }
    void ShowModal(capture::stage::SetUpMotorsForm& form) override {
        if (answerSetUp)
            answerSetUp(form);
    }
    void ShowModal(capture::stage::TableNameForm& form) override {
        shownNames.push_back(form.text);
        if (names.empty()) {
            form.Cancel_Click();
            return;
        }
        form.text = names.front();
        names.pop_front();
        form.OK_Click();
    }
    void ShowModal(capture::stage::MoveWarningForm& form) override {
        ++warnings;
        if (warningAnswers.empty())
            return form.Cancel_Click();
        const auto [ok, dontShow] = warningAnswers.front();
        warningAnswers.pop_front();
        form.dontShowAgain = dontShow;
        ok ? form.OK_Click() : form.Cancel_Click();
    }
    void DoEvents() override { thread::OwnerQueue::current()->pump(); }
    void LogEvent(const std::string& text) override { log.push_back(text); }

    bool limitShown = false;
    std::string limitText;
    bool limitButton = false;
    std::function<void(capture::stage::SetUpMotorsForm&)> answerSetUp;
    std::deque<std::string> names; // typed into the name dialog, OK each; Cancel when empty
    std::vector<std::string> shownNames;
    std::deque<std::pair<bool, bool>> warningAnswers; // OK?, "Don't show" ticked
    int warnings = 0;
    std::vector<std::string> log;
};

// The stage state of a 6K4 interface with the given axes installed and the drives off.
inline void setStage(bool x, bool y, bool z, bool r, const char* interfaceType = "6K4") {
    capture::stage::StageState& s = capture::stage::stage();
    s = {};
    s.strInterfaceType = interfaceType;
    s.flgXInstalled = x;
    s.flgYInstalled = y;
    s.flgZInstalled = z;
    s.flgRInstalled = r;
}

// The simulator's state of one axis (1 to 4), as its control line "axis N" reports it.
struct SimAxis {
    long commanded = 0;
    long velocity = 0;
    std::string status; // bits 0 to 31
    bool bit(int n) const { return n < int(status.size()) && status[std::size_t(n)] == '1'; }
    bool moving() const { return bit(0); }
    bool driveShutDown() const { return bit(12); }
};

// The simulated controller with the motor server registered (in the registry in force, which a
// fixture before it made private), the process clock at the simulator's pace and the program's
// controllers and stage windows set up: a base of the fixtures that drive the stage. Each case
// starts as a fresh process would: the 6K layer's connection state (the shared link to the last
// case's simulator, the first-process marker, the initialisation done) is closed before and
// after, as unloading the layer closes it.
class SimulatedStage {
protected:
    explicit SimulatedStage(std::vector<std::string> simArguments = {})
        : m_sim(std::move(simArguments)),
          m_clock(std::make_shared<sim6k::ScaledClock>(m_sim.timeScale())) {
        testsupport::registerServers({"libVeltroMotorControlLib.so"});
        capturetest::pointStageController(m_sim);
        capture::ReleaseControllers();
        vmc::CloseConnectionState();
        m_previousWindows = capture::stage::SetStageWindows(&m_windows);
        setStage(true, true, true, true);
    }
    ~SimulatedStage() {
        capture::stage::SetStageWindows(m_previousWindows);
        capture::ReleaseControllers();
        vmc::CloseConnectionState();
    }

    SimAxis simAxis(int n) {
        std::istringstream in(m_sim.control("axis " + std::to_string(n)));
        SimAxis axis;
        std::string word;
        while (in >> word) {
            if (word == "commanded")
                in >> axis.commanded;
            else if (word == "velocity")
                in >> axis.velocity;
            else if (word == "status")
                in >> axis.status;
        }
        axis.status.erase(std::remove(axis.status.begin(), axis.status.end(), '_'),
                          axis.status.end());
        return axis;
    }
    std::string history() { return m_sim.control("history"); }
    // Pumps the thread's queue until done holds, polling the simulator's state; false after ten
    // seconds of real time.
    bool eventually(const std::function<bool()>& done) {
        for (int i = 0; i < 2000; ++i) {
            thread::OwnerQueue::current()->processMessages();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Steps of one millimetre on an axis of 25000 steps per revolution and 10 revolutions an inch.
    static long mmSteps(double mm) { return std::lround(mm * 25000 * 10 / 25.4); }

    capturetest::RuntimeFolder m_runtime;
    sim6k::SimProcess m_sim;
    thread::ScopedClock m_clock;
    RecordingWindows m_windows;
    capture::stage::StageWindows* m_previousWindows = nullptr;
};

class StageSimTest : public capturetest::CaptureFixture, public SimulatedStage {
protected:
    ~StageSimTest() override { capture::frmWaitRes().Unload(); }
    // Whether the wait window frmWaitRes is shown.
    static bool waitShown() { return capture::frmWaitRes().Visible(); }

    capturetest::FakeMainWindow m_main;
};

} // namespace stagetest
