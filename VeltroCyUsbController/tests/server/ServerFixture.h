// The spectrometer server as its clients meet it: libVeltroUsbController.so registered in a
// registry of the test's own and created by ProgID, the electronics simulated by
// veltro-sim-spectrometer on a private socket at a fast time scale, the named objects in a
// private folder, a complete configuration (so that no box appears), the process clock moving by
// the sleeps alone, and a recorder of the controller's events. The server is unloaded at the end,
// while the simulator still runs.
#pragma once

#include "VeltroCyUsbController/interfaces/VeltroController.h"
#include "VeltroCyUsbController/testsupport/ServerConfiguration.h"
#include "VeltroCyUsbController/testsupport/SimulatedElectronics.h"
#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/com/EventSink.h"
#include "platform/com/SafeArray.h"
#include "platform/testsupport/ChildProcess.h"
#include "platform/testsupport/Shipped.h"
#include "platform/thread/Clock.h"
#include "platform/thread/OwnerQueue.h"
#include "platform/ui/ScriptedMessageService.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace servertest {

inline constexpr const char* ControllerProgId = "VeltroController.SpectrometerController";
inline constexpr const char* ServerModule = "libVeltroUsbController.so";

// The runs of the tests: the gold doublet in 120 points of 0.1 eV at resolution 1.
inline constexpr LONG Points = 120;
inline constexpr double LowBE = 80;
inline constexpr double Width = 12;
inline constexpr double Step = Width / Points;
inline constexpr LONG Resolution = 1;

// The gold doublet as the simulator's sample holds it.
inline constexpr double Au4f72 = 83.98;
inline constexpr double Au4f52 = 83.98 + 3.68;

inline std::string lastError() {
    return com::takeErrorInfo().description;
}

// The elements of a one-dimensional array of 4-byte integers.
inline std::vector<int32_t> elementsOf(SAFEARRAY* array) {
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    const com::SafeArrayData<int32_t> data(array);
    return std::vector<int32_t>(data.data(), data.data() + (upper - lower + 1));
}

inline int64_t totalOf(const std::vector<int32_t>& counts) {
    int64_t total = 0;
    for (const int32_t n : counts)
        total += n;
    return total;
}

// Runs the calling thread's queued calls (the server's events among them) until done() holds;
// false when `limit` of real time passed first.
inline bool pumpUntil(const std::function<bool()>& done,
                      std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto queue = thread::OwnerQueue::current();
    std::atomic<bool> expired{false};
    std::mutex mutex;
    std::condition_variable finished;
    bool over = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!finished.wait_for(lock, limit, [&] { return over; })) {
            expired = true;
            queue->wake();
        }
    });
    queue->waitUntil([&] { return done() || expired.load(); }, std::nullopt, thread::Serve::All);
    {
        const std::lock_guard lock(mutex);
        over = true;
    }
    finished.notify_all();
    watchdog.join();
    return done();
}

// A sink of DIDetectorEvents that writes every event into a log ("OnHalfScanComplete 3",
// "OnSpectrumComplete", ...) and runs the test's own handler of an event after logging it.
class Recorder {
public:
    explicit Recorder(std::string tag = {}) : m_tag(std::move(tag)) {
        m_sink = com::EventSink::create(DIDetectorEvents::info());
        for (const char* name : {"OnReadComplete", "OnSpectrumComplete", "OnScanDetectorFailure",
                                 "OnRecoveryFileFound", "OnHalfScanComplete", "OnReturnToIdle"})
            m_sink->on(name, [this, event = std::string(name)](com::EventArgs& args) {
                std::string line = m_tag + event;
                if (event == "OnHalfScanComplete" || event == "OnReadComplete")
                    line += " " + std::to_string(args[0].toLong());
                log.push_back(line);
                if (const auto it = handlers.find(event); it != handlers.end())
                    it->second(args);
            });
    }
    void advise(IUnknown* controller) { m_connection = m_sink->advise(controller); }
    void unadvise() { m_connection.disconnect(); }
    // How many events of that name were logged.
    std::size_t count(const std::string& event) const {
        std::size_t n = 0;
        for (const std::string& line : log)
            n += line.rfind(m_tag + event, 0) == 0 ? 1 : 0;
        return n;
    }

    std::vector<std::string> log;
    std::map<std::string, std::function<void(com::EventArgs&)>> handlers;

private:
    std::string m_tag;
    com::ComPtr<com::EventSink> m_sink;
    com::Connection m_connection;
};

// The named objects in a folder of the test's own.
class PrivateIpcFolder {
public:
    PrivateIpcFolder() { ::setenv("VELTRO_IPC_DIR", (m_dir.path() / "ipc").c_str(), 1); }
    ~PrivateIpcFolder() { ::unsetenv("VELTRO_IPC_DIR"); }

private:
    testsupport::TempDir m_dir;
};

class ServerFixture : public ::testing::Test {
protected:
    explicit ServerFixture(std::vector<std::string> simArguments = {})
        : m_electronics(std::move(simArguments)) {
        m_clock->setAdvanceOnSleep(true); // settle times and pauses take no real time
        testsupport::registerServers({ServerModule});
        veltro::testing::writeServerConfiguration(m_electronics.dir().path());
    }
    ~ServerFixture() override {
        // The server's end with its controller, before the simulator goes.
        CoFreeUnusedLibraries();
    }

    com::ComPtr<ISpectrometerController> controller() {
        return com::createInstance<ISpectrometerController>(ControllerProgId);
    }

    // The dwell of the reads, and the X-rays on as a run has them (the sample shows nothing
    // but the dark counts without).
    void setDwell(ISpectrometerController* c, LONG ms) {
        com::ComPtr<IDetector> detector;
        ASSERT_EQ(c->GetDetector(detector.put()), S_OK) << lastError();
        ASSERT_EQ(detector->put_DwellTime(ms), S_OK) << lastError();
        com::ComPtr<IXRaySource> xrays;
        ASSERT_EQ(c->GetXRaySource(xrays.put()), S_OK) << lastError();
        ASSERT_EQ(xrays->put_XRayActive(VARIANT_TRUE), S_OK) << lastError();
    }

    // The whole spectrum of the run (inside its events or while it runs).
    static std::vector<int32_t> spectrumOf(ISpectrometerController* c) {
        SAFEARRAY* buffer = nullptr;
        EXPECT_EQ(c->GetSpectrumData(&buffer), S_OK) << lastError();
        if (!buffer)
            return {};
        const com::SafeArray owned(buffer);
        return elementsOf(buffer);
    }

    // The recovery file, where the configuration leaves it (the user's private data folder).
    static std::filesystem::path recoveryFile() {
        return std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "veltro" / "_sp_rcv.dat";
    }

    PrivateIpcFolder m_ipc;
    veltro::testing::SimulatedElectronics m_electronics;
    std::shared_ptr<ui::ScriptedMessageService> m_boxes =
        std::make_shared<ui::ScriptedMessageService>();
    ui::ScopedService m_scope{m_boxes};
    std::shared_ptr<thread::ManualClock> m_clock = std::make_shared<thread::ManualClock>();
    thread::ScopedClock m_scopedClock{m_clock};
};

// The delivered order runs from the highest binding energy down: element i of a spectrum of n
// points from lowBE in steps of step lies at lowBE + (n - 1 - i) step.
inline double energyOf(std::size_t i, std::size_t n, double lowBE, double step) {
    return lowBE + double(n - 1 - i) * step;
}

// The binding energy of the largest count between two energies.
inline double peakBetween(const std::vector<int32_t>& counts, double lowBE, double step,
                          double from, double to) {
    double best = 0;
    int32_t most = -1;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        const double be = energyOf(i, counts.size(), lowBE, step);
        if (be >= from && be <= to && counts[i] > most) {
            most = counts[i];
            best = be;
        }
    }
    return best;
}

} // namespace servertest
