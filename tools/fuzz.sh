#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/README.md) with clang (build-fuzz/) and runs each over its
# seeds for a bounded number of inputs with a fixed seed, as many at once as there are cores
# (VELTRO_JOBS, when set, for the build and the runs).
# Usage: tools/fuzz.sh [runs]   (runs: the inputs of the DOS-era reader; the other targets take
# their share of it below, by how long one of their inputs takes)
#        tools/fuzz.sh --build     (the build alone, without the runs)
set -euo pipefail
cd "$(dirname "$0")/.."
build_only=false
if [[ ${1:-} == --build ]]; then
    build_only=true
    shift
fi
runs=${1:-20000}
parallel=${VELTRO_JOBS:-$(nproc)}

packages=(clang libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# target, seed folder under fuzz/corpus, percent of runs
targets=(
    "dos_import_fuzzer dos_import 100"
    "formula_fuzzer formula 40"
    "workbook_fuzzer workbook 60"
    "chart_fuzzer chart 12"
    "ini_fuzzer ini 60"
    "recovery_file_fuzzer recovery 100"
    "sixk_link_fuzzer sixk_link 20"
    "usb_transport_fuzzer usb_transport 20"
    "registry_file_fuzzer registry_file 60"
    "recipe_values_fuzzer recipe_values 8"
)

cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 \
      -DVELTRO_SANITIZE=ON -DVELTRO_TESTS=OFF >/dev/null
names=()
for t in "${targets[@]}"; do
    names+=("${t%% *}")
done
cmake --build build-fuzz --target "${names[@]}" -j "$parallel"
$build_only && exit 0

# New inputs go to scratch folders; a crashing input is kept in build-fuzz/ as
# <kind>-<target>-<hash>.
root=$(pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

run() {
    local name=$1 seeds=$2 count=$3
    mkdir -p "$scratch/$name"
    build-fuzz/fuzz/"$name" -seed=1 -runs="$count" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$root/build-fuzz/$name-" -print_final_stats=1 \
        "$scratch/$name" "fuzz/corpus/$seeds" >"build-fuzz/$name.log" 2>&1
}

for t in "${targets[@]}"; do
    read -r name seeds percent <<<"$t"
    while (($(jobs -rp | wc -l) >= parallel)); do
        wait -n || true
    done
    (if run "$name" "$seeds" $((runs * percent / 100)); then echo 0; else echo 1; fi \
        >"$scratch/$name.rc") &
done
wait

for name in "${names[@]}"; do
    echo "== $name: $(grep -m1 -E '^Done [0-9]+ runs' "build-fuzz/$name.log" || echo 'no end')"
done
failed=0
for name in "${names[@]}"; do
    if [[ $(cat "$scratch/$name.rc") != 0 ]]; then
        echo "== $name failed:"
        tail -40 "build-fuzz/$name.log"
        failed=1
    fi
done
exit $failed
