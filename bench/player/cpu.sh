#!/usr/bin/env bash
# The window player's CPU at two sizes under a virtual X server without a window manager:
# a 640 x 480 window on an 800 x 600 screen, and full screen on 1920 x 1080 (the window keeps
# its 1280 x 960 there: nobody carries out the switch); and full screen with the previous
# build when given. Interleaved runs of `marquee play` (the shipped intro), each over
# SECONDS, medians and their ratios.
# usage: bench/player/cpu.sh [BUILD_DIR] [PREVIOUS_BUILD_DIR] [ROUNDS] [SECONDS]
#   (default build/release, none, 3, 20)
set -eu
cd "$(dirname "$0")/../.."
. bench/timing.sh
build=${1:-build/release}
base=${2:-}
rounds=${3:-3}
seconds=${4:-20}
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "needs $tool (Debian: xvfb, xdotool)"; exit 1; }
done
. bench/xserver.sh
# Percent of one core that `marquee play ARGS` takes over $seconds on a WxH screen.
measure() {
    local marquee=$1/app/marquee screen=$2
    shift 2
    start_xvfb "$screen"
    "$marquee" play --no-watch "$@" >/dev/null 2>"$work/play.err" &
    pid=$!
    timeout 10 xdotool search --sync --onlyvisible --name '^marquee play$' >/dev/null
    sleep 1
    local c0 c1 t0 t1
    c0=$(cpu_ticks "$pid")
    t0=$EPOCHREALTIME
    sleep "$seconds"
    c1=$(cpu_ticks "$pid")
    t1=$EPOCHREALTIME
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    pid=""
    stop_xvfb
    echo "scale=3; 100 * ($c1 - $c0) / $ticks / ($t1 - $t0)" | bc
}
echo "load before: $(load); $(nproc) cores"
small= large= before=
for ((i = 0; i < rounds; ++i)); do
    small+="$(measure "$build" 800x600)"$'\n'
    large+="$(measure "$build" 1920x1080 --fullscreen)"$'\n'
    [ -n "$base" ] && before+="$(measure "$base" 1920x1080 --fullscreen)"$'\n'
done
s=$(printf '%s' "$small" | grep . | median)
l=$(printf '%s' "$large" | grep . | median)
echo "640x480 window: median $s % of one core ($(echo $small))"
echo "1920x1080 full screen: median $l % of one core ($(echo $large)): ratio to 640x480 $(echo "scale=3; $l / $s" | bc) (goals: at most 1.3 % and 1.2)"
if [ -n "$base" ]; then
    b=$(printf '%s' "$before" | grep . | median)
    echo "previous build, full screen: median $b % of one core ($(echo $before)): ratio now / before $(echo "scale=3; $l / $b" | bc)"
fi
echo "load after: $(load)"
