// The calibrations as the operator runs them: libVeltroSetup.so, libVeltroUsbController.so and
// libMirlReduce.so registered in a registry of the test's own, the set-up form with its
// calibration tabs on the registered controller, and veltro-sim-spectrometer at a fast time
// scale with a true instrument of the test's own, whose constants differ from the host's
// configuration. The process clock moves only by the sleeps; the form's waits block on the
// thread's queue until the server's events come (a watchdog ends a wait that never would).
#pragma once

#include "VeltroCyUsbController/tests/server/ServerFixture.h"
#include "VtSetup/CalibrationPlugin.h"
#include "VtSetup/ControlForm.h"
#include "platform/com/Variant.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace calibtest {

// The simulator's default instrument with some keys given other numbers, and its default sample
// or the lines of one of the test's own.
class TrueInstrument {
public:
    explicit TrueInstrument(const std::map<std::string, std::string>& keys,
                            const std::string& sampleLines = {}) {
        if (!sampleLines.empty()) {
            std::ofstream(m_samplePath) << sampleLines;
            m_arguments.insert(m_arguments.end(), {"--sample", m_samplePath.string()});
        }
        std::ifstream in(simspec::simulatorDataFolder() / "instrument.txt");
        std::ostringstream out;
        std::string line;
        while (std::getline(in, line)) {
            const std::string key = line.substr(0, line.find(' '));
            const auto given = keys.find(key);
            out << (given == keys.end() ? line : key + " " + given->second) << "\n";
        }
        std::ofstream(m_path) << out.str();
    }
    std::vector<std::string> simulatorArguments() const { return m_arguments; }

private:
    testsupport::TempDir m_dir;
    std::filesystem::path m_path = m_dir.path() / "instrument.txt";
    std::filesystem::path m_samplePath = m_dir.path() / "sample.txt";
    std::vector<std::string> m_arguments{"--instrument", m_path.string()};
};

// The host's built-in constants, as the configuration holds them after a first run.
inline constexpr double HostWidth[5] = {3.64117916327029, 4.99189733439714, 15.3, 21.5, 1.45};
inline constexpr double HostPassEnergy[5] = {32.1926819564579, 59.7074726431291, 111, 163.1, 16};

class CalibrationFixture : private TrueInstrument, public servertest::ServerFixture {
protected:
    explicit CalibrationFixture(const std::map<std::string, std::string>& truth,
                                const std::string& sampleLines = {})
        : TrueInstrument(truth, sampleLines), ServerFixture(simulatorArguments()) {
        testsupport::registerServers({"libMirlReduce.so", "libVeltroSetup.so"});
    }
    ~CalibrationFixture() override { m_form.reset(); }

    // The form on the controller, the X-rays on and the reads of `dwell` ms.
    vtsetup::TSpControllerForm& openForm(LONG dwell = 50) {
        m_controller = controller();
        setDwell(m_controller.get(), dwell);
        m_form = std::make_unique<vtsetup::TSpControllerForm>(vtsetup::calibrationTabs());
        m_form->SetMessagePump([this] { blockingPump(); });
        if (!m_form->Configurator)
            m_form->Configurator = com::createInstance<ISpectrometerConfigurator>(
                "VeltroController.SpectrometerConfigurator");
        m_form->SetController(m_controller);
        return *m_form;
    }

public:
    // Stores configuration entries as an installation holds them, before the controller reads
    // them.
    static void configure(const std::vector<std::pair<std::string, com::Variant>>& entries) {
        const auto writer = com::createInstance<ISpectrometerConfigurator>(
            "VeltroController.SpectrometerConfigurator");
        for (const auto& [name, value] : entries)
            EXPECT_EQ(writer->put_ValueEntry(com::Bstr(name).get(), value), S_OK) << name;
        EXPECT_EQ(writer->WriteToRegistry(), S_OK);
    }

protected:
    // A configuration entry as the registry holds it now (a configurator of its own reads it).
    static com::Variant storedEntry(const std::string& name) {
        const auto reader = com::createInstance<ISpectrometerConfigurator>(
            "VeltroController.SpectrometerConfigurator");
        com::Variant value;
        EXPECT_EQ(reader->get_ValueEntry(com::Bstr(name).get(), value.out()), S_OK) << name;
        return value;
    }
    static double storedNumber(const std::string& name) { return storedEntry(name).toDouble(); }

    // The boxes that nobody scripted: none is expected.
    void expectNoUnscriptedBoxes() {
        for (const auto& q : m_boxes->unscripted())
            ADD_FAILURE() << "unexpected box " << q.caption << ": " << q.text;
    }

    // Runs what is queued for the thread, waiting for at least one call when none is; a wait of
    // more than two minutes of real time fails the test's procedure instead of hanging it.
    void blockingPump() {
        if (m_whileWaiting && m_whileWaiting())
            return; // the waiting code looks again at what the operator did
        const auto queue = thread::OwnerQueue::current();
        if (queue->pump() > 0)
            return;
        std::atomic<bool> expired{false};
        std::mutex mutex;
        std::condition_variable finished;
        bool over = false;
        std::thread watchdog([&] {
            std::unique_lock lock(mutex);
            if (!finished.wait_for(lock, std::chrono::seconds(120), [&] { return over; })) {
                expired = true;
                queue->wake();
            }
        });
        queue->waitUntil([&] { return queue->pending() > 0 || expired.load(); }, std::nullopt,
                         thread::Serve::Nothing);
        {
            const std::lock_guard lock(mutex);
            over = true;
        }
        finished.notify_all();
        watchdog.join();
        if (expired)
            throw std::runtime_error("the form waited two minutes for the spectrometer");
        queue->pump();
    }

    // What the operator does while the form waits, called at every pass of its waits: true
    // when it did something.
    std::function<bool()> m_whileWaiting;
    com::ComPtr<ISpectrometerController> m_controller;
    std::unique_ptr<vtsetup::TSpControllerForm> m_form;
};

} // namespace calibtest
