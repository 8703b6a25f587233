// The control panel as the capture program runs it: the spectrometer server and the reduction
// server registered from their modules in a registry of the test's own, the electronics
// simulated by veltro-sim-spectrometer (ServerFixture), the program's controller made by ProgID,
// a panel of the test's own installed as the program's, and the event loop's part played by
// pumpUntil with a ticker that fires the running timers on the user-interface thread. The
// windows the panel opens are answered by a scripted PanelWindows. The panel closes, the
// controller goes and the servers are unloaded at the end, before the simulator.
#pragma once

#include "VeltroCyUsbController/tests/server/ServerFixture.h"
#include "capture/globals/GGlobals.h"
#include "capture/globals/GlobalDeclares.h"
#include "capture/globals/RegistryAccess.h"
#include "capture/globals/RunState.h"
#include "capture/panel/NoticeWindows.h"
#include "capture/panel/PanelWindows.h"
#include "capture/panel/VezoControlPanel.h"
#include "capture/panel/XrayConf.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace paneltest {

using capture::panel::frmVezoControlPnl;

// The panel's other windows, recorded; the spot-type dialog is answered with `spotChoice`.
class ScriptedPanelWindows : public capture::panel::PanelWindows {
public:
    ScriptedPanelWindows() : m_previous(capture::panel::SetPanelWindows(this)) {}
    ~ScriptedPanelWindows() override { capture::panel::SetPanelWindows(m_previous); }

    void ShowModal(capture::panel::frmConfSpot& form) override {
        shown.push_back(capture::panel::frmConfSpot::Name);
        if (spotChoice >= 0)
            form.Option1_Click(int16_t(spotChoice));
        form.cmbClose_Click();
    }
    void ShowModal(capture::panel::frmUSBFailure& form, const char* owner) override {
        shown.push_back(std::string(capture::panel::frmUSBFailure::Name) + " over " + owner);
        form.Command1_Click();
    }
    void DoEvents() override {
        ++doEvents;
        if (onDoEvents)
            onDoEvents();
    }

    std::vector<std::string> shown;
    int spotChoice = -1;
    int doEvents = 0;
    std::function<void()> onDoEvents;

private:
    capture::panel::PanelWindows* m_previous;
};

// Fires the running timers on the user-interface thread while it lives, as an event loop does.
class TimerTicker {
public:
    TimerTicker() : m_queue(thread::OwnerQueue::current()) {
        m_thread = std::thread([this] {
            while (!m_stop) {
                m_queue->post([] { capture::fireEnabledTimers(); });
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~TimerTicker() {
        m_stop = true;
        m_thread.join();
    }

private:
    std::shared_ptr<thread::OwnerQueue> m_queue;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class PanelFixture : public servertest::ServerFixture {
protected:
    explicit PanelFixture(std::vector<std::string> simArguments = {})
        : ServerFixture(std::move(simArguments)) {
        testsupport::registerServers({"libMirlReduce.so"});
        capture::ReleaseControllers();
        capture::runState() = {};
        GlobalDeclares::EnsureRegKey(GlobalDeclares::ConfigurationKey, "XRays");
        setXRays("SpotType", com::Variant(LONG(4)));
        m_previousPanel = capture::panel::SetControlPanel(&panel);
    }
    ~PanelFixture() override {
        m_ticker.reset();
        panel.Form_Unload();
        capture::panel::SetControlPanel(m_previousPanel);
        capture::ReleaseControllers();
        // The controller's last queued calls, before the server goes.
        thread::OwnerQueue::current()->pump();
    }

    static void setXRays(const std::string& name, const VARIANT& value) {
        capture::OpenMachineKey(XrayConf::XRaysKey).WriteValue(value, name);
    }
    static void setConfiguration(const std::string& name, const VARIANT& value) {
        capture::OpenMachineKey(GlobalDeclares::ConfigurationKey).WriteValue(value, name);
    }

    // The program's controller, as the panel has it.
    static com::ComPtr<ISpectrometerController> programController() {
        return com::ComPtr<IDispatch>(VezoPanel::GetSpectrometer())
            .query<ISpectrometerController>();
    }

    // The panel opened, with the timers ticking from now on.
    void open() {
        panel.Form_Load();
        if (!m_ticker)
            m_ticker = std::make_unique<TimerTicker>();
    }

    // Runs the user-interface thread (events, timer ticks) until done() holds.
    static bool runUntil(const std::function<bool()>& done) {
        return servertest::pumpUntil(done, std::chrono::seconds(60));
    }

    // Types into a field and leaves it, as the operator does.
    static void type(capture::panel::Control& field, const std::string& text) {
        field.SetText(text);
        field.lostFocus();
    }
    static void choose(capture::panel::Control& list, const std::string& text) {
        ASSERT_TRUE(list.SelectText(text)) << text << " is no entry of " << list.Name();
        list.lostFocus();
    }

    EnumAcquisitionMode modeNow() {
        EnumAcquisitionMode mode{};
        EXPECT_EQ(programController()->get_AcquisitionMode(&mode), S_OK);
        return mode;
    }

    ScriptedPanelWindows m_windows;
    frmVezoControlPnl panel;
    std::unique_ptr<TimerTicker> m_ticker;

private:
    frmVezoControlPnl* m_previousPanel = nullptr;
};

// The texts of the boxes shown so far.
inline std::vector<std::string> boxTexts(const ui::ScriptedMessageService& boxes) {
    std::vector<std::string> texts;
    for (const ui::Question& q : boxes.questions())
        texts.push_back(q.text);
    return texts;
}

} // namespace paneltest
