#!/usr/bin/env bash
# The analysis program's main window against a bare Qt main window, measured the same way: the
# wall time from the start of the process to the first expose event of its main window
# (window_shown_bench), the two started in turn, several rounds, in a private registry and data
# folder with the servers registered and the demonstration project written. With a second build
# folder its analysis window runs in the same rounds (another version of the program, say the one
# before a change), in a home of its own made by its own tools. Each analysis window is also timed
# complete: until the part of its start-up that runs under the shown window has ended and been
# drawn (for a build whose bench knows it). Prints each round and the medians and minimums with
# their ratios.
#   bench/window_shown.sh [build folder (build-rel)] [rounds (10)] [other build folder]
# Needs a display; without one it runs itself under xvfb-run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build-rel}")
rounds=${2:-10}
other=${3:+$(realpath "$3")}
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
    exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$build" "$rounds" ${other:+"$other"}
fi
for folder in "$build" ${other:+"$other"}; do
    for tool in window_shown_bench regsvr make_demo_project; do
        [[ -x $folder/bin/$tool ]] ||
            { echo "$folder/bin/$tool is missing: build window_shown_bench" >&2; exit 1; }
    done
done

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
# A private home for each build: its servers registered, the demonstration project written.
home_of() { echo "$root/home-$1"; }
prepare() {
    local bin=$1/bin home
    home=$(home_of "$2")
    mkdir -p "$home"
    (
        export HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config
        for server in "$bin"/libMirl*.so "$bin"/libVeltro*.so; do
            [[ -e $server ]] && "$bin/regsvr" -s "$server" >/dev/null
        done
        "$bin/make_demo_project" "$home/Demo.mdb" >/dev/null
    )
}
prepare "$build" this
[[ -z $other ]] || prepare "$other" other

# Milliseconds from the start of the process to its window's first expose: build, its home's
# name, then the bench's arguments.
shown() {
    local bin=$1/bin home start end
    home=$(home_of "$2")
    shift 2
    start=$(date +%s%N)
    end=$(HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config \
        "$bin/window_shown_bench" "$@" 2>/dev/null)
    echo $(((end - start) / 1000000))
}
analysis() { shown "$1" "$2" analysis "$(home_of "$2")/Demo.mdb"; }
complete() { shown "$1" "$2" complete "$(home_of "$2")/Demo.mdb"; }
knows_complete() { { "$1/bin/window_shown_bench" 2>&1 || true; } | grep -q complete; }
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
minimum() { sort -n | head -1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

# The first start of each also warms the file cache.
shown "$build" this bare >/dev/null
analysis "$build" this >/dev/null
[[ -z $other ]] || analysis "$other" other >/dev/null
this_complete=true
knows_complete "$build" || this_complete=false
other_complete=false
[[ -n $other ]] && knows_complete "$other" && other_complete=true
bare=()
this=()
this_done=()
that=()
that_done=()
for ((i = 0; i < rounds; ++i)); do
    bare+=("$(shown "$build" this bare)")
    this+=("$(analysis "$build" this)")
    line="round $((i + 1)): bare ${bare[-1]} ms, analysis ${this[-1]} ms"
    if $this_complete; then
        this_done+=("$(complete "$build" this)")
        line+=" (complete ${this_done[-1]} ms)"
    fi
    if [[ -n $other ]]; then
        that+=("$(analysis "$other" other)")
        line+=", analysis of $other ${that[-1]} ms"
        if $other_complete; then
            that_done+=("$(complete "$other" other)")
            line+=" (complete ${that_done[-1]} ms)"
        fi
    fi
    echo "$line"
done
for statistic in median minimum; do
    b=$(printf '%s\n' "${bare[@]}" | $statistic)
    a=$(printf '%s\n' "${this[@]}" | $statistic)
    line="$statistic: bare $b ms, analysis $a ms (ratio $(ratio "$a" "$b"))"
    if $this_complete; then
        line+=", complete $(printf '%s\n' "${this_done[@]}" | $statistic) ms"
    fi
    if [[ -n $other ]]; then
        o=$(printf '%s\n' "${that[@]}" | $statistic)
        line+="; analysis of $other $o ms (ratio $(ratio "$o" "$b"))"
        if $other_complete; then
            line+=", complete $(printf '%s\n' "${that_done[@]}" | $statistic) ms"
        fi
        line+="; this build's analysis to the other's $(ratio "$a" "$o")"
    fi
    echo "$line"
done
