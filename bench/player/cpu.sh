#!/usr/bin/env bash
# The window player's CPU at two sizes under a virtual X server without a window manager:
# a 640 x 480 window on an 800 x 600 screen, and full screen on 1920 x 1080 (the window keeps
# its 1280 x 960 there: nobody carries out the switch); and full screen with the previous
# build when given. Interleaved runs of `marquee play` (the shipped intro), each over
# SECONDS, medians and their ratios; beside each, the X server's CPU over the same time (what
# it takes to put the window's changes on its screen).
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
# Percent of one core that `marquee play ARGS` takes over $seconds on a WxH screen, and that
# the X server takes meanwhile.
measure() {
    local marquee=$1/app/marquee screen=$2
    shift 2
    start_xvfb "$screen"
    "$marquee" play --no-watch "$@" >/dev/null 2>"$work/play.err" &
    pid=$!
    timeout 10 xdotool search --sync --onlyvisible --name '^marquee play$' >/dev/null
    sleep 1
    local c0 c1 x0 x1 t0 t1
    c0=$(cpu_ticks "$pid")
    x0=$(cpu_ticks "$xvfb_pid")
    t0=$EPOCHREALTIME
    sleep "$seconds"
    c1=$(cpu_ticks "$pid")
    x1=$(cpu_ticks "$xvfb_pid")
    t1=$EPOCHREALTIME
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    pid=""
    stop_xvfb
    echo "$(echo "scale=3; 100 * ($c1 - $c0) / $ticks / ($t1 - $t0)" | bc)" \
        "$(echo "scale=3; 100 * ($x1 - $x0) / $ticks / ($t1 - $t0)" | bc)"
}
# The median of column $1 of standard input, and the column itself on one line.
column_median() { awk -v c="$1" '{ print $c }' | grep . | median; }
column_list() { awk -v c="$1" '{ printf "%s ", $c }' | sed 's/ $//'; }
echo "load before: $(load); $(nproc) cores"
small= large= before=
for ((i = 0; i < rounds; ++i)); do
    small+="$(measure "$build" 800x600)"$'\n'
    large+="$(measure "$build" 1920x1080 --fullscreen)"$'\n'
    [ -n "$base" ] && before+="$(measure "$base" 1920x1080 --fullscreen)"$'\n'
done
s=$(printf '%s' "$small" | column_median 1)
l=$(printf '%s' "$large" | column_median 1)
echo "640x480 window: median $s % of one core ($(printf '%s' "$small" | column_list 1))"
echo "  X server meanwhile: median $(printf '%s' "$small" | column_median 2) % ($(printf '%s' "$small" | column_list 2))"
echo "1920x1080 full screen: median $l % of one core ($(printf '%s' "$large" | column_list 1)): ratio to 640x480 $(echo "scale=3; $l / $s" | bc) (goals: at most 1.3 % and 1.2)"
echo "  X server meanwhile: median $(printf '%s' "$large" | column_median 2) % ($(printf '%s' "$large" | column_list 2))"
if [ -n "$base" ]; then
    b=$(printf '%s' "$before" | column_median 1)
    echo "previous build, full screen: median $b % of one core ($(printf '%s' "$before" | column_list 1)): ratio now / before $(echo "scale=3; $l / $b" | bc)"
    echo "  X server meanwhile: median $(printf '%s' "$before" | column_median 2) % ($(printf '%s' "$before" | column_list 2))"
fi
echo "load after: $(load)"
