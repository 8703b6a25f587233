#!/usr/bin/env bash
# Builds the libFuzzer target of the DOS-era file reader and imports with clang (build-fuzz/) and
# runs it over the seeds for a bounded number of inputs with a fixed seed.
# Usage: tools/fuzz.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-20000}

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

cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1" \
      -DVELTRO_SANITIZE=ON -DVELTRO_TESTS=OFF >/dev/null
cmake --build build-fuzz --target dos_import_fuzzer -j "$(nproc)"

# New inputs go to a scratch folder; a crashing input is kept in build-fuzz/.
root=$(pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
build-fuzz/fuzz/dos_import_fuzzer -seed=1 -runs="$runs" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$root/build-fuzz/" -print_final_stats=1 \
    "$scratch" fuzz/corpus/dos_import > build-fuzz/fuzz.log 2>&1 || {
    tail -40 build-fuzz/fuzz.log
    exit 1
}
tail -5 build-fuzz/fuzz.log
