// The 6K link's costs on loopback against the simulator: one command round trip through the
// machine-wide command lock, and one fresh fast-status fetch (update request and record). Goal:
// each at most 1 ms, so that the 250 ms watch of four axes costs under 2 % of a core.
#include "MotorControlIP/CompumotorRegistry.h"
#include "MotorControlIP/CompumotorUtil.h"
#include "platform/testsupport/TestSupport.h"
#include "sim/sixk/testsupport/SimProcess.h"

#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

struct Link {
    Link() : sim({}, 1) {
        setenv("VELTRO_IPC_DIR", (dir.path() / "ipc").c_str(), 1);
        vmc::WriteRegistryString("IpAddress", "127.0.0.1");
        vmc::WriteRegistryString("Port", std::to_string(sim.port()));
        HRESULT hr = S_OK;
        bool reset = false;
        net = vmc::Get6KConnection(hr, reset);
    }
    testsupport::ScopedRegistry registry;
    testsupport::TempDir dir;
    sim6k::SimProcess sim;
    vmc::NetPtr net;
};

Link& link() {
    static Link l;
    return l;
}

void BM_CommandRoundTrip(benchmark::State& state) {
    const vmc::NetPtr net = link().net;
    std::string reply;
    for (auto _ : state)
        benchmark::DoNotOptimize(vmc::Send6KCommand(net, "bench", "!1DRES\n", reply));
}
BENCHMARK(BM_CommandRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_FreshFastStatus(benchmark::State& state) {
    const vmc::NetPtr net = link().net;
    vmc::FastStatusCache cache;
    for (auto _ : state)
        benchmark::DoNotOptimize(vmc::FreshFastStatus(cache, net).AxisStatus(0));
}
BENCHMARK(BM_FreshFastStatus)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
