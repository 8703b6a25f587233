// The spectrometer server's accumulation costs.
// - ChannelMerge: one 128-channel read merged into a 1,000-point scanned spectrum with signature
//   weighting and gating, the work an accumulation does under its lock once per read; the goal
//   is at most 2 us, 500 times less than the shortest dwell (1 ms).
// - ScannedAccumulation: a whole scanned run through the registered server against the simulator
//   at a time scale that makes its dwell vanish, so that the time per read is the host's.
//   "host_cpu_us" is the CPU time the process spends per read (the client's thread, the run's
//   thread, the USB worker, the socket); "of_dwell" is that time over the run's dwell (the goal:
//   at most 2 %), "of_1ms_dwell" the same against the shortest dwell.
#include "VeltroCyUsbController/MergeCells.h"
#include "VeltroCyUsbController/interfaces/VeltroController.h"
#include "VeltroCyUsbController/testsupport/ServerConfiguration.h"
#include "VeltroCyUsbController/testsupport/SimulatedElectronics.h"
#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/com/EventSink.h"
#include "platform/testsupport/Shipped.h"
#include "platform/thread/Clock.h"
#include "platform/thread/OwnerQueue.h"
#include "platform/ui/ScriptedMessageService.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <random>
#include <vector>

namespace {

using namespace veltro;

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void ChannelMerge(benchmark::State& state) {
    // Resolution 3's channels (0.168 eV) over 1,000 points of 0.05 eV: 3.4 points a channel, so
    // most channels split over several cells.
    const ChannelEdge edge = [](int c) { return c * (0.16796875 + c * (c * 1e-7 + 2e-5)); };
    const double step = 0.05;
    const TMergeTable table = ComputeMergeCells(edge, step);
    const int points = 1000;
    std::vector<double> spectrum(std::size_t(points + table.maxOff - table.minOff + 4), 0.0);
    std::array<double, 128> signature{};
    std::mt19937 random(1);
    std::uniform_real_distribution<double> factor(0.8, 1.2);
    for (double& s : signature)
        s = factor(random);
    std::array<uint32_t, 128> read{};
    std::uniform_int_distribution<uint32_t> count(0, 4000);
    for (uint32_t& n : read)
        n = count(random);
    TMergeOptions options;
    options.gateLeft = 2;
    options.gateRight = 126;
    options.signature = &signature;
    int k = 0;
    for (auto _ : state) {
        std::array<uint32_t, 128> counts = read; // the gate zeroes channels in place
        MergeRead(table, counts, options, &spectrum[std::size_t(k - table.minOff + 2)]);
        benchmark::DoNotOptimize(spectrum.data());
        k = k + 1 == points ? 0 : k + 1;
    }
    state.counters["cells"] = double(table.cells.size());
}
BENCHMARK(ChannelMerge)->Unit(benchmark::kNanosecond);

void ScannedAccumulation(benchmark::State& state) {
    const LONG dwellMs = LONG(state.range(0));
    const testsupport::TempDir ipc; // the named objects of this run alone
    ::setenv("VELTRO_IPC_DIR", (ipc / "ipc").c_str(), 1);
    testing::SimulatedElectronics electronics({"--time-scale", "1e9"});
    auto boxes = std::make_shared<ui::ScriptedMessageService>();
    const ui::ScopedService scope(boxes);
    auto clock = std::make_shared<thread::ManualClock>();
    clock->setAdvanceOnSleep(true); // settle waits and pauses take no real time
    const thread::ScopedClock scoped(clock);
    testsupport::registerServers({"libVeltroUsbController.so"});
    testing::writeServerConfiguration(electronics.dir().path());
    {
        const auto controller =
            com::createInstance<ISpectrometerController>("VeltroController.SpectrometerController");
        {
            com::ComPtr<IDetector> detector;
            controller->GetDetector(detector.put());
            detector->put_DwellTime(dwellMs);
            com::ComPtr<IXRaySource> xrays;
            controller->GetXRaySource(xrays.put());
            xrays->put_XRayActive(VARIANT_TRUE);
        }
        bool done = false;
        auto sink = com::EventSink::create(DIDetectorEvents::info());
        sink->on("OnReturnToIdle", [&](com::EventArgs&) { done = true; });
        sink->on("OnScanDetectorFailure", [&](com::EventArgs&) { done = true; });
        const com::Connection connection = sink->advise(controller.get());
        uint64_t reads = 0;
        double cpu = 0, wall = 0;
        for (auto _ : state) {
            done = false;
            const uint64_t before = electronics.sim().reads();
            const double cpuStart = processCpuSeconds();
            const auto wallStart = std::chrono::steady_clock::now();
            // 1,000 points of 0.02 eV over the gold doublet at resolution 3: one scan.
            if (FAILED(controller->BeginScannedAccumulation(CF_HORIZONTAL_LINEARIZATION, 1, 1000,
                                                            78, 20, 3))) {
                state.SkipWithError("the run did not start");
                break;
            }
            thread::OwnerQueue::current()->waitUntil([&] { return done; }, std::nullopt,
                                                     thread::Serve::All);
            cpu += processCpuSeconds() - cpuStart;
            wall +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
            reads += electronics.sim().reads() - before;
        }
        const double cpuPerRead = cpu / double(std::max<uint64_t>(reads, 1));
        state.counters["reads"] = double(reads) / double(state.iterations());
        state.counters["host_cpu_us"] = cpuPerRead * 1e6;
        state.counters["wall_us_per_read"] = wall / double(std::max<uint64_t>(reads, 1)) * 1e6;
        state.counters["of_dwell"] = cpuPerRead / (dwellMs * 1e-3);
        state.counters["of_1ms_dwell"] = cpuPerRead / 1e-3;
    }
    CoFreeUnusedLibraries(); // the server's end, before the simulator goes
}
// The capture program's default dwell (200 ms) and the shortest (1 ms): the samples of a read
// grow with its dwell.
BENCHMARK(ScannedAccumulation)->Arg(1)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
