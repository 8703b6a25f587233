#!/usr/bin/env bash
# Installs the Debian packages the build needs (quiet when they are present) and builds.
# Usage: tools/setup.sh <build-dir> [cmake options...]   (--packages instead: no build)
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libsqlite3-dev
          libbenchmark-dev sqlite3 qt6-base-dev libgl-dev python3
          libboost-dev libtclap-dev poppler-utils librsvg2-bin libxlsxwriter-dev python3-openpyxl
          libxy-bin mold libusb-1.0-0-dev libsdl2-dev iproute2 xvfb xauth imagemagick
          libpugixml-dev clang libclang-rt-14-dev)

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

# A decimal-comma locale for the tests that read files under one (they skip without it).
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
    if [[ ! -e /usr/share/i18n/locales/de_DE ]]; then # the sources localedef reads
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        apt-get install -y -qq --no-install-recommends locales >/dev/null
    fi
    localedef -i de_DE -f UTF-8 de_DE.UTF-8 ||
        echo "de_DE.UTF-8 could not be generated; the tests that need it are skipped"
fi

[[ $1 == --packages ]] && exit 0
build_dir=$1
shift
cmake -S . -B "$build_dir" -G Ninja "$@" >/dev/null
jobs=$(nproc)
cmake --build "$build_dir" -j "$jobs"
