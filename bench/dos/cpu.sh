#!/usr/bin/env bash
# CPU of DOSBox playing the DOS program against the window player playing the same intro, one
# after the other under one Xvfb (800 x 600), both with SDL's dummy audio driver: each program's
# CPU time over 15 s of its frame loop (from 6 s after the launch), as a share of one core.
# DOSBox runs at 30000 fixed cycles, the pacing docs/dos.md recommends.
# usage: bench/dos/cpu.sh [BUILD_DIR] [RUNS]   (default build/release, 3 runs; needs dosbox, Xvfb, xdotool)
set -eu
cd "$(dirname "$0")/../.."
build=${1:-build/release}
runs=${2:-3}
intro=$build/app/intro
marquee=$build/app/marquee
for f in "$intro" "$marquee" "$build/app/dosintro.exe"; do
  [ -e "$f" ] || { echo "missing $f: build the release preset first"; exit 1; }
done
for tool in dosbox Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "needs $tool (scripts/install-deps)"; exit 1; }
done

. bench/xserver.sh
start_xvfb 800x600
export SDL_AUDIODRIVER=dummy

mkdir -p "$work/c"
"$marquee" build -q data/intro.toml -o "$work/c/INTRO.EXE"
cat >"$work/dosbox.conf" <<CONF
[sdl]
fullscreen=false
output=surface
[cpu]
core=normal
cycles=fixed 30000
[autoexec]
mount c $work/c
c:
INTRO.EXE
exit
CONF

# Prints the CPU share of one core that process $pid used from 6 s to 21 s after its launch.
measure() {
  sleep 6
  local c0 t0 c1 t1
  [ -e "/proc/$pid/stat" ] || { echo "the program ended early" >&2; cat "$work/log" >&2; exit 1; }
  c0=$(cpu_ticks "$pid") t0=$(date +%s.%N)
  sleep 15
  c1=$(cpu_ticks "$pid") t1=$(date +%s.%N)
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null || true
  pid=""
  awk -v c="$((c1 - c0))" -v hz="$ticks" -v t0="$t0" -v t1="$t1" \
    'BEGIN { printf "%.2f", 100 * c / hz / (t1 - t0) }'
}

printf '%-4s %12s %12s %8s\n' run "DOSBox %" "player %" ratio
for run in $(seq "$runs"); do
  dosbox -conf "$work/dosbox.conf" >"$work/log" 2>&1 &
  pid=$!
  dos=$(measure)
  "$intro" >"$work/log" 2>&1 &
  pid=$!
  player=$(measure)
  printf '%-4s %12s %12s %8s\n' "$run" "$dos" "$player" \
    "$(awk -v d="$dos" -v p="$player" 'BEGIN { printf "%.3f", p / d }')"
done
