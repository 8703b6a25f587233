#!/usr/bin/env bash
# The capture program's main window on the simulated instrument against a bare Qt main window,
# measured the same way: the wall time from the start of the process to the first expose event of
# its main window, the programs started in turn, several rounds. MirlCapture runs as shipped, on the
# demonstration capture project, with the spectrometer's and the stage controller's simulators
# started as ./run capture starts them (at real time) and this user's instrument configuration
# pointed at them, in a private registry and data folder; the probe first_shown_probe, preloaded
# into it, takes the time (window_shown_bench bare for the bare window). With a second build folder
# its MirlCapture runs in the same rounds (another version of the program, say the one before a
# change), on the same simulators and the same configuration. Prints each round and the medians
# with their ratios.
#   bench/capture_window_shown.sh [build folder (build-rel)] [rounds (10)] [other build folder]
# Needs a display; without one it runs itself under xvfb-run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build-rel}")
rounds=${2:-10}
other=${3:+$(realpath "$3")}
bin=$build/bin
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
    exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$build" "$rounds" ${other:+"$other"}
fi
for tool in window_shown_bench regsvr make_demo_capture_project configure_simulated_instrument \
    veltro-sim-spectrometer veltro-sim-6k MirlCapture; do
    [[ -x $bin/$tool ]] || { echo "$bin/$tool is missing: build first_shown_probe" >&2; exit 1; }
done
probe=$bin/libfirst_shown_probe.so
[[ -f $probe ]] || { echo "first_shown_probe is missing: build it" >&2; exit 1; }
[[ -z $other || -x $other/bin/MirlCapture ]] || { echo "$other/bin/MirlCapture is missing" >&2; exit 1; }
# A sanitized build's probe needs the sanitizer's run time loaded before it.
preload=$probe
if asan=$(ldd "$probe" | awk '/libasan/ {print $3}') && [[ -n $asan ]]; then
    preload=$asan:$probe
fi

root=$(mktemp -d)
pids=()
finish() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$root"
}
trap finish EXIT
export VELTRO_LOOPBACK_ONLY=1
mkdir -m 700 "$root/run"
export HOME=$root XDG_DATA_HOME=$root/data XDG_CONFIG_HOME=$root/config XDG_RUNTIME_DIR=$root/run

# The simulators as ./run capture starts them, shared by the builds.
"$bin/veltro-sim-spectrometer" --socket "$root/run/spectrometer.sock" --no-input --time-scale 1 \
    >"$root/spectrometer.out" 2>&1 &
pids+=($!)
"$bin/veltro-sim-6k" --port 0 --no-serial --no-stdin --time-scale 1 >"$root/6k.out" 2>&1 &
pids+=($!)
await_line() {
    for _ in $(seq 100); do
        grep -m1 -- "$2" "$1" 2>/dev/null && return 0
        sleep 0.1
    done
    echo "A simulator did not start:" >&2
    cat "$1" >&2
    return 1
}
line=$(await_line "$root/spectrometer.out" "listening on sim:")
device=sim:${line#*listening on sim:}
line=$(await_line "$root/6k.out" "ready tcp=127.0.0.1:")
port=${line#*tcp=127.0.0.1:}
port=${port%% *}

# A private home for each build: its servers registered, the instrument configured, the
# demonstration capture project written.
home_of() { echo "$root/home-$1"; }
prepare() {
    local folder=$1/bin home
    home=$(home_of "$2")
    mkdir -p "$home"
    (
        export HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config \
            XDG_RUNTIME_DIR=$root/run
        for server in "$folder"/libMirl*.so "$folder"/libVeltro*.so; do
            [[ -e $server ]] && "$folder/regsvr" -s "$server" >/dev/null
        done
        "$folder/make_demo_capture_project" "$home/DemoCapture.mdb" >/dev/null
        "$folder/configure_simulated_instrument" --spectrometer "$device" --stage-port "$port" \
            >/dev/null
    )
}
prepare "$build" this
[[ -z $other ]] || prepare "$other" other

# Milliseconds from the start of the process to its window's first expose.
shown() {
    local start end
    start=$(date +%s%N)
    end=$("$@" 2>/dev/null </dev/null) || true
    [[ -n $end ]] || { echo "no window was shown by: $*" >&2; return 1; }
    echo $(((end - start) / 1000000))
}
capture() {
    local home
    home=$(home_of "$2")
    HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$root/run \
        VELTRO_SHOWN_TITLE="VEZO Capture" LD_PRELOAD=$preload \
        shown "$1/bin/MirlCapture" "$home/DemoCapture.mdb"
}
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

# The first start of each also warms the file cache.
shown "$bin/window_shown_bench" bare >/dev/null
capture "$build" this >/dev/null
[[ -z $other ]] || capture "$other" other >/dev/null
bare=()
this=()
that=()
for ((i = 0; i < rounds; ++i)); do
    bare+=("$(shown "$bin/window_shown_bench" bare)")
    this+=("$(capture "$build" this)")
    line="round $((i + 1)): bare ${bare[-1]} ms, capture ${this[-1]} ms"
    if [[ -n $other ]]; then
        that+=("$(capture "$other" other)")
        line+=", capture of $other ${that[-1]} ms"
    fi
    echo "$line"
done
b=$(printf '%s\n' "${bare[@]}" | median)
c=$(printf '%s\n' "${this[@]}" | median)
line="median: bare $b ms, capture $c ms (ratio $(ratio "$c" "$b"))"
if [[ -n $other ]]; then
    o=$(printf '%s\n' "${that[@]}" | median)
    line+=", capture of $other $o ms (ratio $(ratio "$o" "$b")); this build to the other $(ratio "$c" "$o")"
fi
echo "$line"
