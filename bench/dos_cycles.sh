#!/usr/bin/env bash
# The lowest DOSBox speed at which the DOS program keeps every frame of its frame loop the
# virtual PC's: for the shipped intro, the showcase and the heavy test project, DOSBox's
# `cycles=fixed N` is bisected (to 10 cycles) with tests/dos/dosbox_test.sh, which checks the
# frame loop only (DOSBOX_TEST_FRAME_LOOP_ONLY) over 14 s of it (DOSBOX_TEST_SECONDS=20).
# With a second build folder, the same for that build's program, printed beside it. Every
# probe runs on its own X server; the projects and builds run side by side.
#
# usage: bench/dos_cycles.sh BUILD [PREVIOUS_BUILD]
#   e.g. bench/dos_cycles.sh build/release /tmp/previous/build/release
#   Each BUILD holds app/marquee with its app/dosintro.exe; the test tools (frame comparer,
#   DUMP.COM) come from the first. Needs dosbox, Xvfb, xdotool, ffmpeg. About 6 minutes.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 1 ] || { echo "usage: $0 BUILD [PREVIOUS_BUILD]" >&2; exit 2; }
first=$(cd "$1" && pwd)
builds=("$first")
[ $# -ge 2 ] && builds+=("$(cd "$2" && pwd)")
projects=(examples/shipped examples/showcase tests/dos/heavy)
low=1000 high=40000 step=10
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

passes() {  # BUILD PROJECT CYCLES
  DOSBOX_TEST_CYCLES=$3 DOSBOX_TEST_SECONDS=20 DOSBOX_TEST_FRAME_LOOP_ONLY=1 \
    "$root/tests/dos/dosbox_test.sh" "$1/app/marquee" "$first/tests/dos/dos_frame_match" \
    "$first/tests/dos/dos_speaker_match" "$first/tests/dos/DUMP.COM" "$root/$2" >/dev/null 2>&1
}

# Prints the lowest passing count; ">HIGH" when HIGH fails too.
bisect() {  # BUILD PROJECT
  local lo=$low hi=$high mid
  passes "$1" "$2" "$hi" || { echo ">$high"; return; }
  while [ $((hi - lo)) -gt $step ]; do
    mid=$(((lo + hi) / 2 / step * step))
    if passes "$1" "$2" "$mid"; then hi=$mid; else lo=$mid; fi
  done
  echo "$hi"
}

for b in "${!builds[@]}"; do
  for p in "${!projects[@]}"; do
    bisect "${builds[$b]}" "${projects[$p]}" >"$work/$b.$p" &
  done
done
wait

printf '%-20s %12s' project "this build"
[ ${#builds[@]} -eq 2 ] && printf ' %16s' "previous build"
printf '\n'
for p in "${!projects[@]}"; do
  printf '%-20s %12s' "${projects[$p]}" "$(cat "$work/0.$p")"
  [ ${#builds[@]} -eq 2 ] && printf ' %16s' "$(cat "$work/1.$p")"
  printf '\n'
done
