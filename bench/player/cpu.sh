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
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# Percent of one core that `marquee play ARGS` takes over $seconds on a WxH screen.
measure() {
    local marquee=$1/app/marquee screen=$2
    shift 2
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$work/display" 2>/dev/null &
    xvfb_pid=$!
    for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
    export DISPLAY=":$(cat "$work/display")"
    "$marquee" play --no-watch "$@" >/dev/null 2>"$work/play.err" &
    local pid=$!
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
    kill "$xvfb_pid"
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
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
