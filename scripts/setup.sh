#!/usr/bin/env bash
# One command from a fresh Debian 12 machine to a working Pelmora:
# installs what is missing, builds the plug-in in Release (VST3, LV2 and the
# Standalone application), installs the VST3 and LV2 bundles where Linux hosts
# look (~/.vst3, ~/.lv2), prints where the Standalone is and how to start it,
# plays a short demo signal through the installed LV2 bundle in jalv on JACK's
# dummy backend, and prints where the result is and its levels.
#
# Usage: scripts/setup.sh [options]
#   --build-dir DIR   build directory (default: build/release)
#   --config NAME     build type (default: Release)
#   --no-build        use the bundles already in the build directory
#   --no-deps         do not install Debian packages
#   --no-demo         stop after installing the bundles
#   --demo-dir DIR    where the demo files go (default: BUILD_DIR/demo)
#   --seconds N       length of the demo signal (default: 4)
# Environment: JOBS (parallel build jobs, default: number of cores).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/release"
config="Release"
do_build=1
do_deps=1
do_demo=1
demo_dir=""
seconds=4

usage()
{
    sed -n '2,17p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
    exit "${1:-2}"
}

while [ $# -gt 0 ]; do
    case "$1" in
        --build-dir) build="$(realpath -m -- "${2:?}")"; shift 2 ;;
        --config) config="${2:?}"; shift 2 ;;
        --no-build) do_build=0; shift ;;
        --no-deps) do_deps=0; shift ;;
        --no-demo) do_demo=0; shift ;;
        --demo-dir) demo_dir="$(realpath -m -- "${2:?}")"; shift 2 ;;
        --seconds) seconds="${2:?}"; shift 2 ;;
        -h | --help) usage 0 ;;
        *) echo "unknown option: $1" >&2; usage >&2 ;;
    esac
done
case "$seconds" in '' | *[!0-9]* | 0) echo "--seconds takes a whole number above 0" >&2; exit 2 ;; esac
demo_dir="${demo_dir:-$build/demo}"

step() { printf '\n== %s\n' "$*"; }

if [ "$do_deps" -eq 1 ]; then
    step "Debian packages"
    # shellcheck source=deps.sh
    source "$root/scripts/deps.sh"
    pelmora_install_deps
fi

if [ "$do_build" -eq 1 ]; then
    step "Build ($config) in $build"
    extra=()
    # A fresh release build needs only the bundles, not the tests.
    [ -f "$build/CMakeCache.txt" ] || extra=(-DPELMORA_BUILD_TESTS=OFF -DPELMORA_BUILD_BENCHMARKS=OFF)
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$config" "${extra[@]}"
    cmake --build "$build" --config "$config" --target Pelmora_VST3 Pelmora_LV2 Pelmora_Standalone --parallel "${JOBS:-$(nproc)}"
fi

artefacts="$build/Pelmora_artefacts/$config"
lv2_bundle="$artefacts/LV2/Pelmora.lv2"
vst3_bundle="$artefacts/VST3/Pelmora.vst3"
standalone="$artefacts/Standalone/Pelmora"
for bundle in "$lv2_bundle" "$vst3_bundle"; do
    if [ ! -d "$bundle" ]; then
        echo "missing bundle: $bundle (build first, or drop --no-build)" >&2
        exit 1
    fi
done

step "Install"
# Copy next to the target first, then swap, so a host never sees half a bundle.
install_bundle()
{
    local source="$1" folder="$2"
    local target
    target="$folder/$(basename "$source")"
    mkdir -p "$folder"
    rm -rf "$target.new"
    cp -R "$source" "$target.new"
    rm -rf "$target"
    mv "$target.new" "$target"
    echo "installed $target"
}
install_bundle "$lv2_bundle" "$HOME/.lv2"
install_bundle "$vst3_bundle" "$HOME/.vst3"

step "Standalone"
if [ -x "$standalone" ]; then
    # It runs from the build directory; its window needs an X display, and it
    # plays through JACK or ALSA (Options > Audio/MIDI Settings).
    echo "Standalone application: $standalone"
    echo "  on a desktop:    \"$standalone\""
    echo "  without display: xvfb-run -a \"$standalone\""
else
    echo "Standalone application not built: $standalone (build without --no-build)"
fi

if [ "$do_demo" -eq 0 ]; then
    exit 0
fi

step "Demo: jalv on JACK's dummy backend"
uri="https://nubrak.invalid/plugins/pelmora"
rate=48000
mkdir -p "$demo_dir"
input="$demo_dir/demo-input.wav"
capture="$demo_dir/capture.wav"
output="$demo_dir/demo-output.wav"
logs="$demo_dir/logs"
rm -rf "$logs" "$capture" "$output"
mkdir -p "$logs"

# Pink noise (independent per channel) under a 110 Hz sawtooth: broadband, so
# the moving notches are easy to hear. -R keeps the file identical every run.
sox -R -n -r "$rate" -c 2 -e floating-point -b 32 "$logs/noise.wav" synth "$seconds" pinknoise pinknoise gain -6
sox -R -n -r "$rate" -c 2 -e floating-point -b 32 "$logs/saw.wav" synth "$seconds" sawtooth 110 sawtooth 110 gain -14
sox -R -m "$logs/noise.wav" "$logs/saw.wav" -e floating-point -b 32 "$input" fade 0.05 "$seconds" 0.05
rm -f "$logs/noise.wav" "$logs/saw.wav"

# Our own JACK server, named per run so parallel runs never meet, and clients
# that never start a server of their own. Every process has its own time-out,
# so nothing outlives a killed run for long.
JACK_DEFAULT_SERVER="pelmora-$$-$(date +%s%N)"
export JACK_DEFAULT_SERVER
export JACK_NO_START_SERVER=1
client="pelmora-demo"
player="pelmora-demo-play"
limit=$((seconds + 60))
pids=()

cleanup()
{
    # Clients first, the server last, so that it can tidy up after them.
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill -TERM "${pids[i]}" 2> /dev/null || true
        wait "${pids[i]}" 2> /dev/null || true
    done
    # JACK leaves its clients' semaphores behind; these name our server only.
    rm -f "/dev/shm/jack_sem.$(id -u)_${JACK_DEFAULT_SERVER}_"*
}
trap cleanup EXIT

# Polls until the port exists; a silent JACK client must not hang the script.
wait_for_port()
{
    local port="$1"
    for _ in $(seq 100); do
        if timeout 5 jack_lsp 2> /dev/null | grep -qxF "$port"; then
            return 0
        fi
        sleep 0.1
    done
    echo "timed out waiting for JACK port $port (logs in $logs)" >&2
    return 1
}

timeout "$limit" jackd --no-realtime --name "$JACK_DEFAULT_SERVER" -d dummy -r "$rate" -p 256 > "$logs/jackd.log" 2>&1 &
pids+=($!)
if ! timeout 15 jack_wait --wait --timeout 10 > /dev/null 2>&1; then
    echo "JACK did not start (see $logs/jackd.log)" >&2
    exit 1
fi

# The installed bundle and nothing else: jalv looks only in ~/.lv2.
# -i: no console commands on stdin; -x: exactly this client name. No window
# opens, but JUCE inside the plug-in connects to DISPLAY (or :0 when unset),
# which may be a short-lived test X server: a display that cannot exist keeps
# it headless.
DISPLAY=:65535 LV2_PATH="$HOME/.lv2" timeout "$limit" jalv -i -x -n "$client" "$uri" < /dev/null > "$logs/jalv.log" 2>&1 &
pids+=($!)
wait_for_port "$client:audio_out_2"

# The player waits for the transport, so the recorder can be wired up first and
# hears the input and the output from the same JACK cycles. Waiting for the
# transport, it never exits: after the file it plays silence.
JACK_PLAY_CONNECT_TO="$client:audio_in_%d" timeout "$limit" jack-play -t -u -n "$player" "$input" > "$logs/jack-play.log" 2>&1 &
pids+=($!)
wait_for_port "$player:out_2"

# No timer: however long the clients take to start, the recorder runs until
# the capture holds the whole input (below); its time-out is a safety limit.
# It quits without closing the file when its ring buffer fills, and once told
# to stop it no longer empties that buffer before it leaves JACK: -b 65536
# frames (1.4 s rather than the default 85 ms) gives a busy machine time for
# both its writing and its shutdown.
timeout "$limit" jack-record -n 4 -b 65536 "$capture" > "$logs/jack-record.log" 2>&1 &
recorder_pid=$!
pids+=("$recorder_pid")
recorder=""
for _ in $(seq 100); do
    recorder="$(timeout 5 jack_lsp 2> /dev/null | sed -n 's/^\(jack-record-[0-9]*\):in_4$/\1/p' | head -n 1)"
    [ -n "$recorder" ] && break
    sleep 0.1
done
if [ -z "$recorder" ]; then
    echo "jack-record did not come up (see $logs)" >&2
    exit 1
fi
timeout 5 jack_connect "$player:out_1" "$recorder:in_1"
timeout 5 jack_connect "$player:out_2" "$recorder:in_2"
timeout 5 jack_connect "$client:audio_out_1" "$recorder:in_3"
timeout 5 jack_connect "$client:audio_out_2" "$recorder:in_4"
printf 'play\n' | timeout 5 jack_transport > /dev/null 2>&1

if ! timeout "$limit" python3 "$root/scripts/demo_wait.py" --capture "$capture" --input "$input"; then
    echo "the capture did not get the whole input in time (see $logs)" >&2
    exit 1
fi
# jack-record closes its file properly on SIGTERM (timeout passes it on).
kill -TERM "$recorder_pid" 2> /dev/null || true
if ! wait "$recorder_pid"; then
    echo "jack-record failed (see $logs/jack-record.log)" >&2
    exit 1
fi
cleanup
pids=()
trap - EXIT

step "Result"
python3 "$root/scripts/demo_report.py" --capture "$capture" --input "$input" --output "$output"
rm -f "$capture"
