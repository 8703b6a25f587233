// One detector read end to end through the simulator backend: the read packet out, the sample
// stream and the response in on the thread service's worker, the reduction to 128 channel
// counts. The simulator runs as a child process at a time scale that makes its dwell vanish, so
// the time per read is the host's and the socket's. "host_cpu_us" is the CPU time the bench
// process spends per read (the caller, the worker and the socket's receiving thread): the cost
// outside the socket and the simulator; "host_share" is that time over the wall time per read,
// and "of_1ms_dwell" the same cost as a share of the shortest dwell the detector takes (1 ms).
// That CPU time splits into the host code's own ("user_us", "user_of_1ms_dwell": packets, tags,
// the job hand-over, the reduction to counts) and the system's ("system_us": the socket's and
// the thread hand-overs' system calls, which a real device's transfers make as well);
// "switches" counts the threads that blocked per read (the hand-overs between them).
#include "VeltroCyUsbController/USB_Driver/DetectorReadCommand.h"
#include "VeltroCyUsbController/USB_Driver/SPCommand.h"
#include "VeltroCyUsbController/testsupport/SimulatedElectronics.h"
#include "VeltroCyUsbController/threads/ThreadService.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <sys/resource.h>
#include <utility>

namespace {

using namespace veltro;
using veltro::testing::goldSettings;

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The voluntary context switches of the process so far: each a thread that blocked, so that
// their count per read counts the thread hand-overs.
double voluntarySwitches() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_nvcsw);
}

// The process's user and system CPU seconds.
std::pair<double, double> userAndSystemSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return double(t.tv_sec) + double(t.tv_usec) * 1e-6;
    };
    return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

void DetectorRead(benchmark::State& state) {
    const int dwellMs = int(state.range(0));
    testing::SimulatedElectronics electronics({"--time-scale", "1e9"});
    if (TSupplyCommand(1, uint32_t(dwellMs) * 4).Execute() != UsbOk) {
        state.SkipWithError("no simulator");
        return;
    }
    TDetectorReadCommand command;
    const auto data = goldSettings();
    std::array<uint32_t, 128> counts{};
    std::size_t samples = 0;
    const double cpuStart = processCpuSeconds();
    const auto [userStart, systemStart] = userAndSystemSeconds();
    const double switchesStart = voluntarySwitches();
    const auto wallStart = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (command.BeginRead(data.data(), 0, 8) != UsbOk ||
            command.CompleteRead(CompleteReadTimeout) != UsbOk) {
            state.SkipWithError("read failed");
            return;
        }
        command.ChannelCounts(counts);
        samples += command.Samples().size();
        benchmark::DoNotOptimize(counts);
    }
    const double cpuPerRead = (processCpuSeconds() - cpuStart) / double(state.iterations());
    const auto [userEnd, systemEnd] = userAndSystemSeconds();
    const double userPerRead = (userEnd - userStart) / double(state.iterations());
    const double systemPerRead = (systemEnd - systemStart) / double(state.iterations());
    const double wallPerRead =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count() /
        double(state.iterations());
    state.counters["host_cpu_us"] = cpuPerRead * 1e6;
    state.counters["of_1ms_dwell"] = cpuPerRead / 1e-3;
    state.counters["samples"] = double(samples) / double(state.iterations());
    state.counters["host_share"] = cpuPerRead / wallPerRead;
    state.counters["user_us"] = userPerRead * 1e6;
    state.counters["user_of_1ms_dwell"] = userPerRead / 1e-3;
    state.counters["system_us"] = systemPerRead * 1e6;
    state.counters["switches"] = (voluntarySwitches() - switchesStart) / double(state.iterations());
    TGlobalThreadService::Destroy(); // as the server's unload does, before the simulator ends
}

// Dwells of 1 ms (the shortest), 200 ms (the capture program's default) and 1 s: the sample
// stream grows with the dwell.
BENCHMARK(DetectorRead)->Arg(1)->Arg(200)->Arg(1000)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
