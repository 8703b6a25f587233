#!/bin/sh
# Kills the capture program with SIGKILL at random moments of a recipe run, restores after each
# kill and checks the project database read back: every count of the recovery file in its row,
# with the scan count its counts hold, and every other row as the kill left it.
# Usage: tools/restore-kills.sh [build folder] [kills] [seed]   (defaults: build, 20, random)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case $build in /*) ;; *) build=$root/$build ;; esac
MIRLCAPTURE_RESTORE_KILLS=${2:-20}
export MIRLCAPTURE_RESTORE_KILLS
if [ -n "${3:-}" ]; then
    MIRLCAPTURE_RESTORE_SEED=$3
    export MIRLCAPTURE_RESTORE_SEED
fi
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export QT_QPA_PLATFORM
exec "$build/tests/mirlcapture_shipped_tests" \
    --gtest_filter=RestoreAfterKill.KillsAtRandomMomentsAreEachRestored
