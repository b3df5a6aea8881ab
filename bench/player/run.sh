#!/usr/bin/env bash
# The window player's costs under a virtual X server, at twice 320 x 240 (a 640 x 480 window
# on an 800 x 600 screen):
#   - CPU time of `intro` over 20 s (goal: at most 2 % of one core), and of the X server
#   - resident memory of `intro` (goal: at most 30 MB)
#   - time from the launch to the first shown refresh (goal: at most 50 ms)
#   - when shown refreshes reach the screen against their due times (jitter)
# usage: bench/player/run.sh [BUILD_DIR]   (default build/release; needs Xvfb and xdotool)
set -eu
cd "$(dirname "$0")/../.."
build=${1:-build/release}
intro=$build/app/intro
timed=$build/tests/player/player_timed
seconds=20
for f in "$intro" "$timed"; do
    [ -x "$f" ] || { echo "missing $f: build the $(basename "$f") target first"; exit 1; }
done
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "needs $tool (Debian: xvfb, xdotool)"; exit 1; }
done

. bench/xserver.sh
start_xvfb 800x600

# CPU and memory of intro itself.
x0=$(cpu_ticks "$xvfb_pid")
"$intro" >/dev/null 2>"$work/intro.err" &
pid=$!
wid=$(timeout 10 xdotool search --sync --onlyvisible --name '^intro$' | head -1)
eval "$(xdotool getwindowgeometry --shell "$wid")"
c0=$(cpu_ticks "$pid")
t0=$(date +%s.%N)
sleep "$seconds"
c1=$(cpu_ticks "$pid")
t1=$(date +%s.%N)
x1=$(cpu_ticks "$xvfb_pid")
rss=$(awk '/^VmRSS/ { print $2 }' "/proc/$pid/status")
hwm=$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status")
xdotool windowfocus --sync "$wid" key Return
sleep 3
xdotool key space
wait "$pid" || true
awk -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" -v hz="$ticks" -v x0="$x0" -v x1="$x1" \
    -v rss="$rss" -v hwm="$hwm" -v w="$WIDTH" -v h="$HEIGHT" 'BEGIN {
    wall = t1 - t0
    printf "window %dx%d; over %.1f s of the run:\n", w, h, wall
    printf "  intro CPU      %.2f %% of one core (%.2f s)\n", 100 * (c1 - c0) / hz / wall, (c1 - c0) / hz
    printf "  X server CPU   %.2f %% of one core (whole run, drawing the window)\n", 100 * (x1 - x0) / hz / wall
    printf "  resident       %.1f MB now, %.1f MB at most\n", rss / 1024, hwm / 1024
}'

# Start-up and timing of the shown refreshes, with the timing log.
launch=$(date +%s%N)
"$timed" "$work/timing.log" >/dev/null 2>"$work/timed.err" &
pid=$!
wid=$(timeout 10 xdotool search --sync --onlyvisible --name '^intro$' | head -1)
sleep "$seconds"
xdotool windowfocus --sync "$wid" key Return
sleep 3
xdotool key space
wait "$pid" || true
read -r real mono < <(awk '/main at realtime/ { print $5, $7 }' "$work/timed.err")
first=$(awk '/^#/ { next } { print $3; exit }' "$work/timing.log")
awk -v launch="$launch" -v real="$real" -v mono="$mono" -v first="$first" 'BEGIN {
    # The launch on the monotonic clock: realtime at launch, moved by the two clocks at main.
    launch_mono = mono - (real - launch)
    printf "start-up: %.1f ms from the launch to the first shown refresh (%.1f ms from main)\n",
           (first - launch_mono) / 1e6, (first - mono) / 1e6 }'
awk '/^#/ { next } { print ($3 - $2) / 1e6 }' "$work/timing.log" | sort -g >"$work/late"
awk '{ v[NR] = $1; s += $1 } END {
    printf "shown refreshes: %d; shown after their due time by mean %.3f ms, median %.3f ms, " \
           "99th percentile %.3f ms, max %.3f ms\n", NR, s / NR, v[int(NR * 0.5)], v[int(NR * 0.99)], v[NR] }' "$work/late"
grep '^#' "$work/timing.log" | sed 's/^# /pacer: /'
