#!/usr/bin/env bash
# The window player's start: from the launch to the first shown refresh, over RUNS launches of
# player_timed (the shipped intro) under a virtual X server (800 x 600, no window manager),
# medians of each part: to main() (the dynamic loader and static set-up), to play(), SDL's
# video subsystem up, the window open, the first refresh shown; and, launched in turn with
# them, the previous build's player_timed, launch to first shown, when given.
# usage: bench/player/startup.sh [BUILD_DIR] [RUNS] [PREVIOUS_BUILD_DIR]
#   (default build/release, 10)
set -eu
cd "$(dirname "$0")/../.."
. bench/timing.sh
build=${1:-build/release}
runs=${2:-10}
base=${3:-}
timed=$build/tests/player/player_timed
[ -x "$timed" ] || { echo "missing $timed: build the player_timed target first"; exit 1; }
command -v Xvfb >/dev/null || { echo "needs Xvfb (Debian: xvfb)"; exit 1; }
. bench/xserver.sh
start_xvfb 800x600
echo "load before: $(load); $(nproc) cores; libraries bound: $(ldd "$timed" | wc -l)"
: >"$work/parts"
: >"$work/before"
# One launch of $1; appends its parts to $2.
launch_once() {
    local timed=$1 parts=$2
    rm -f "$work/timing.log"
    launch=${EPOCHREALTIME/./}
    "$timed" "$work/timing.log" >/dev/null 2>"$work/timed.err" &
    pid=$!
    for _ in $(seq 200); do
        [ -s "$work/timing.log" ] && grep -q '^[0-9]' "$work/timing.log" && break
        sleep 0.02
    done
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    read -r real mono < <(awk '/main at realtime/ { print $5, $7 }' "$work/timed.err")
    # The launch on the monotonic clock: realtime at launch (microseconds), moved by the two
    # clocks at main.
    awk -v launch="${launch}000" -v real="$real" -v mono="$mono" '
        /^# play/ { play = $3; video = $5; window = $7; next }
        /^#/ { next }
        !shown { shown = $3 }
        END {
            l = mono - (real - launch)
            printf "%.2f %.2f %.2f %.2f %.2f %.2f\n", (mono - l) / 1e6, (play - mono) / 1e6,
                   (video - play) / 1e6, (window - video) / 1e6, (shown - window) / 1e6,
                   (shown - l) / 1e6
        }' "$work/timing.log" >>"$parts"
    sleep 0.3
}
for ((i = 0; i < runs; ++i)); do
    launch_once "$timed" "$work/parts"
    [ -n "$base" ] && launch_once "$base/tests/player/player_timed" "$work/before"
done
col() { awk -v c="$1" '{ print $c }' "$work/parts" | median; }
echo "medians over $runs launches, ms:"
echo "  launch to main:          $(col 1)"
echo "  main to play():          $(col 2)"
echo "  SDL_Init(VIDEO):         $(col 3)"
echo "  window open:             $(col 4)"
echo "  window to first shown:   $(col 5)"
echo "  launch to first shown:   $(col 6)   (goal: at most 50; each run: $(awk '{ printf "%s ", $6 }' "$work/parts"))"
if [ -n "$base" ]; then
    b=$(awk '{ print $6 }' "$work/before" | median)
    echo "previous build, launch to first shown: $b   (ratio now / before $(echo "scale=3; $(col 6) / $b" | bc))"
fi
echo "load after: $(load)"
