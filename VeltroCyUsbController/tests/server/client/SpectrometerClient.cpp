// A client of the spectrometer server in a process of its own, for the tests that need a second
// process or one that is killed: commands on standard input, one a line, answers and the
// controller's events on standard output.
//   create                               -> "created 0x<HRESULT>"
//   scan <scans> <points> <lowbe> <width> <resolution> <dwell ms>   -> the X-rays on, the dwell
//                                        set, the run begun: "begun 0x<HRESULT>"
//   release                              -> the controller let go, the server unloaded: "released"
//   quit
// Events: "halfscan <n>", "complete", "idle", "failure". The process clock moves by the sleeps
// alone, as in the tests.
#include "VeltroCyUsbController/interfaces/VeltroController.h"
#include "platform/com/Activation.h"
#include "platform/com/EventSink.h"
#include "platform/thread/Clock.h"
#include "platform/thread/OwnerQueue.h"

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string hex(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", unsigned(hr));
    return text;
}

class Client {
public:
    void handle(const std::string& line) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "create") {
            const HRESULT hr = CoCreateInstance(
                com::clsidFromProgId("VeltroController.SpectrometerController"), nullptr,
                CLSCTX_INPROC_SERVER, ISpectrometerController::uuid, m_controller.putVoid());
            if (SUCCEEDED(hr))
                connect();
            say("created " + hex(hr));
        } else if (command == "scan") {
            LONG scans = 0, points = 0, resolution = 0, dwell = 0;
            double low = 0, width = 0;
            words >> scans >> points >> low >> width >> resolution >> dwell;
            say("begun " + hex(scan(scans, points, low, width, resolution, dwell)));
        } else if (command == "release") {
            m_connection.disconnect();
            m_controller = nullptr;
            CoFreeUnusedLibraries();
            say("released");
        } else if (command == "quit") {
            m_quit = true;
        }
    }
    bool quit() const { return m_quit; }

private:
    void connect() {
        m_sink = com::EventSink::create(DIDetectorEvents::info());
        m_sink->on("OnHalfScanComplete", [](com::EventArgs& args) {
            say("halfscan " + std::to_string(args[0].toLong()));
        });
        m_sink->on("OnSpectrumComplete", [](com::EventArgs&) { say("complete"); });
        m_sink->on("OnReturnToIdle", [](com::EventArgs&) { say("idle"); });
        m_sink->on("OnScanDetectorFailure", [](com::EventArgs&) { say("failure"); });
        m_connection = m_sink->advise(m_controller.get());
    }
    HRESULT scan(LONG scans, LONG points, double low, double width, LONG resolution, LONG dwell) {
        if (!m_controller)
            return E_POINTER;
        {
            com::ComPtr<IDetector> detector;
            if (const HRESULT hr = m_controller->GetDetector(detector.put()); FAILED(hr))
                return hr;
            detector->put_DwellTime(dwell);
            com::ComPtr<IXRaySource> xrays;
            if (const HRESULT hr = m_controller->GetXRaySource(xrays.put()); FAILED(hr))
                return hr;
            xrays->put_XRayActive(VARIANT_TRUE);
        }
        return m_controller->BeginScannedAccumulation(CF_HORIZONTAL_LINEARIZATION, scans, points,
                                                      low, width, resolution);
    }

    com::ComPtr<ISpectrometerController> m_controller;
    com::ComPtr<com::EventSink> m_sink;
    com::Connection m_connection;
    bool m_quit = false;
};

} // namespace

int main() {
    auto clock = std::make_shared<thread::ManualClock>();
    clock->setAdvanceOnSleep(true);
    const thread::ScopedClock scoped(clock);
    const auto queue = thread::OwnerQueue::current();
    Client client;
    bool ended = false;
    // The commands reach the main thread through its queue, between the server's events.
    std::thread reader([queue, &client, &ended] {
        for (std::string line; std::getline(std::cin, line);)
            queue->post([&client, line] { client.handle(line); });
        queue->post([&ended] { ended = true; });
    });
    queue->waitUntil([&] { return client.quit() || ended; }, std::nullopt, thread::Serve::All);
    client.handle("release");
    reader.detach(); // still reading its standard input
    std::fflush(stdout);
    ::_exit(0);
}
