#!/usr/bin/env bash
# Where a pass of the DOS program's frame loop spends its time: the profiling build
# (app/dosprof.exe, the frame loop's timing points read from the PIT) runs a project under
# DOSBox at fixed cycles for SECONDS, and prints the table it writes before it ends: each part's
# average and longest time per pass, in microseconds of the emulated machine. At fixed N cycles
# DOSBox runs N instructions a millisecond, so a microsecond is N/1000 instructions; one pass
# has two refreshes, 28,536 us, and each half (after a retrace wait) one, 14,268 us.
# Before the table, how deep the main and the tick handler's stacks have been (bytes).
# usage: bench/dos_profile.sh [BUILD_DIR] [CYCLES] [PROJECT] [SECONDS]
#   (default build/release, 3000, data/intro.toml, 12; builds the dos_profile target; needs
#   dosbox, Xvfb, xdotool)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build/release}
cycles=${2:-3000}
project=${3:-data/intro.toml}
seconds=${4:-12}
for tool in dosbox Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "needs $tool (scripts/install-deps)"; exit 1; }
done
cmake --build "$build" --target dos_profile >/dev/null
. bench/xserver.sh
start_xvfb 800x600
export SDL_AUDIODRIVER=dummy
mkdir -p "$work/c"
"$build/app/marquee" build -q "$project" --player "$build/app/dosprof.exe" -o "$work/c/INTRO.EXE"
printf '%s\r\n' '@echo off' 'INTRO.EXE > PROF.TXT' 'exit' >"$work/c/RUN.BAT"
cat >"$work/dosbox.conf" <<CONF
[sdl]
fullscreen=false
output=surface
[dosbox]
machine=svga_s3
[cpu]
core=normal
cycles=fixed $cycles
[autoexec]
mount c $work/c
c:
RUN.BAT
CONF
dosbox -conf "$work/dosbox.conf" >"$work/log" 2>&1 &
pid=$!
wid=$(timeout 10 xdotool search --sync --class dosbox | head -1)
sleep "$seconds"
xdotool key --window "$wid" Return
for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && { echo "DOSBox did not end"; exit 1; }
pid=""
echo "$project at cycles=fixed $cycles:"
tr -d '\r' <"$work/c/PROF.TXT" | sed '/^$/d'
