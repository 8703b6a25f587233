#!/usr/bin/env bash
# Builds the tests labelled "tsan" (the owner queues and the threads built on them) with
# ThreadSanitizer in build-tsan/ and runs them. AddressSanitizer, which the main build uses, cannot
# share a build with it. The build is GCC's, as the programs' is (./test's main build is clang's):
# the tests labelled "gcc" (the fit engine's kernels, whose vector code only GCC builds) run here
# too. Usage: tools/tsan.sh [--build]   (--build: the build alone, without the
# run; jobs: VELTRO_JOBS, default the number of cores)
set -euo pipefail
cd "$(dirname "$0")/.."
build_only=false
[[ ${1:-} == --build ]] && build_only=true
jobs=${VELTRO_JOBS:-$(nproc)}
targets=(thread_tests veltrousb_threads_tests pkfit_tests)

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELTRO_SANITIZE=OFF -DVELTRO_TESTS=ON \
      -DCMAKE_CXX_FLAGS="-fsanitize=thread -g1 -O1" -DCMAKE_C_FLAGS="-fsanitize=thread -g1 -O1" \
      -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread \
      "${launcher[@]}" >/dev/null
cmake --build build-tsan -j "$jobs" --target "${targets[@]}"
$build_only && exit 0
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
(cd build-tsan && ctest -L '^(tsan|gcc)$' --output-on-failure -j "$jobs" --timeout 300)
