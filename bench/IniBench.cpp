// Reading ini files of many keys: 40,000 keys in one section, and 40,000 sections of one key
// each, with every key read back once. The time grows with the size of the file alone.
#include "platform/ini/IniFile.h"
#include "platform/testsupport/TestSupport.h"

#include <benchmark/benchmark.h>
#include <fstream>
#include <string>

namespace {

void writeFile(const std::string& path, int sections, int keysPerSection) {
    std::ofstream out(path);
    for (int s = 0; s < sections; ++s) {
        out << "[Section" << s << "]\n";
        for (int k = 0; k < keysPerSection; ++k)
            out << "Key" << k << "=" << k << "\n";
    }
}

void readAll(benchmark::State& state, int sections, int keysPerSection) {
    testsupport::TempDir dir;
    const std::string path = (dir / "big.ini").string();
    writeFile(path, sections, keysPerSection);
    for (auto _ : state) {
        const IniFile ini(path);
        int64_t total = 0;
        for (int s = 0; s < sections; ++s)
            for (int k = 0; k < keysPerSection; ++k)
                total +=
                    ini.ReadInteger("section" + std::to_string(s), "KEY" + std::to_string(k), 0);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * sections * keysPerSection);
}

void BM_IniManyKeys(benchmark::State& state) {
    readAll(state, 1, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_IniManyKeys)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

void BM_IniManySections(benchmark::State& state) {
    readAll(state, static_cast<int>(state.range(0)), 1);
}
BENCHMARK(BM_IniManySections)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
