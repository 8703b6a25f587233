#!/bin/sh
# Builds the benchmarks in a Release tree (build-bench beside the sources) and runs them.
# Arguments are passed to every benchmark program (e.g. --benchmark_filter=Fit).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTRO_BENCH=ON \
    -DVELTRO_TESTS=OFF
cmake --build "$build" -j3 --target fit_bench
"$build/bin/fit_bench" "$@"
