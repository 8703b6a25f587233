#!/usr/bin/env bash
# The analysis program's main window against a bare Qt main window, measured the same way: the
# wall time from the start of the process to the first expose event of its main window
# (window_shown_bench), the two started in turn, several rounds, in a private registry and data
# folder with the servers registered and the demonstration project written. Prints each pair and
# the ratio of the medians.
#   bench/window_shown.sh [build folder (build-rel)] [rounds (10)]
# Needs a display; without one it runs itself under xvfb-run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build-rel}")
rounds=${2:-10}
bin=$build/bin
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
    exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$build" "$rounds"
fi
for tool in window_shown_bench regsvr make_demo_project; do
    [[ -x $bin/$tool ]] || { echo "$bin/$tool is missing: build window_shown_bench" >&2; exit 1; }
done

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config
for server in "$bin"/libMirl*.so "$bin"/libVeltro*.so; do
    [[ -e $server ]] && "$bin/regsvr" -s "$server" >/dev/null
done
demo=$home/Demo.mdb
"$bin/make_demo_project" "$demo" >/dev/null

# Milliseconds from the start of the process to its window's first expose.
shown() {
    local start end
    start=$(date +%s%N)
    end=$("$bin/window_shown_bench" "$@" 2>/dev/null)
    echo $(((end - start) / 1000000))
}
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

shown bare >/dev/null # the first start of each also warms the file cache
shown analysis "$demo" >/dev/null
bare=()
analysis=()
for ((i = 0; i < rounds; ++i)); do
    bare+=("$(shown bare)")
    analysis+=("$(shown analysis "$demo")")
    echo "round $((i + 1)): bare ${bare[-1]} ms, analysis ${analysis[-1]} ms"
done
b=$(printf '%s\n' "${bare[@]}" | median)
a=$(printf '%s\n' "${analysis[@]}" | median)
echo "median: bare $b ms, analysis $a ms, ratio $(awk -v a="$a" -v b="$b" 'BEGIN {printf "%.2f", a / b}')"
