#!/bin/sh
# Installs what the build needs, builds the suite with its benchmarks in a Release tree
# (build-bench beside the sources) and runs them.
# Arguments are passed to every benchmark program (e.g. --benchmark_filter=Fit).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh" build-bench -DCMAKE_BUILD_TYPE=Release -DVELTRO_BENCH=ON -DVELTRO_TESTS=OFF
"$root/build-bench/bin/fit_bench" "$@"
