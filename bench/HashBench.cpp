// PBKDF2-HMAC-SHA-256 of a password at the workgroup file's 4,096 iterations, the work of a
// process's first logon, through each form of the hash's block function: the portable code, the
// peer, beside the processor's SHA instructions (an error where the processor lacks them). Run
// with --benchmark_repetitions and --benchmark_enable_random_interleaving to set the two side by
// side in the same run.
#include "platform/dao/detail/Sha256.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <string>

namespace {

using dao::detail::BlockForm;

void stretch(benchmark::State& state, BlockForm form) {
    if (!dao::detail::hasBlockForm(form)) {
        state.SkipWithError("this processor has no SHA instructions");
        return;
    }
    const std::string password = "a password of some length";
    const std::string salt(16, '\x5a');
    const auto bytes = [](const std::string& s) {
        return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    };
    for (auto _ : state)
        benchmark::DoNotOptimize(
            dao::detail::pbkdf2Sha256(bytes(password), bytes(salt), 4096, 32, form));
}

void BM_Pbkdf2Portable(benchmark::State& state) {
    stretch(state, BlockForm::Portable);
}
BENCHMARK(BM_Pbkdf2Portable)->Unit(benchmark::kMicrosecond);

void BM_Pbkdf2ShaInstructions(benchmark::State& state) {
    stretch(state, BlockForm::ShaInstructions);
}
BENCHMARK(BM_Pbkdf2ShaInstructions)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
