#!/usr/bin/env bash
# `marquee render --seconds 30 --gif` of the shipped intro against the previous build's:
# wall time (interleaved runs, medians), file size against what `gifsicle -O3` makes of the
# previous build's GIF, and the duration ffprobe gives each (the run is 30 s).
# Usage: bench/gif_export.sh BUILD_DIR PREVIOUS_BUILD_DIR [ROUNDS]   (default 11 rounds)
set -euo pipefail
. "$(dirname "$0")/timing.sh"
build=${1:?usage: gif_export.sh BUILD_DIR PREVIOUS_BUILD_DIR [ROUNDS]}
base=${2:?usage: gif_export.sh BUILD_DIR PREVIOUS_BUILD_DIR [ROUNDS]}
rounds=${3:-11}
out=$(mktemp -d "${TMPDIR:-/tmp}/marquee-bench.XXXXXX")
trap 'rm -rf "$out"' EXIT
echo "load before: $(load); $(nproc) cores"
interleaved "$rounds" now "$build/app/marquee render --seconds 30 --gif $out/now.gif" \
  before "$base/app/marquee render --seconds 30 --gif $out/before.gif"
echo "time: median $(med now) s now, $(med before) s before: ratio $(ratio now before) (goal: at most 0.3 s)"
size() { stat -c %s "$1"; }
duration() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1"; }
if command -v gifsicle >/dev/null; then
  gifsicle -O3 "$out/before.gif" -o "$out/before-O3.gif"
  echo "size: $(size "$out/now.gif") bytes now, $(size "$out/before.gif") before," \
    "$(size "$out/before-O3.gif") gifsicle -O3 of before:" \
    "ratio $(echo "scale=3; $(size "$out/now.gif") / $(size "$out/before-O3.gif")" | bc) (goal at most 1.1)"
  # The same frames losslessly optimised: what is left for an encoder to find.
  gifsicle -O3 "$out/now.gif" -o "$out/now-O3.gif"
  echo "size against gifsicle -O3 of the same frames: $(size "$out/now-O3.gif") bytes:" \
    "ratio $(echo "scale=3; $(size "$out/now.gif") / $(size "$out/now-O3.gif")" | bc)"
fi
if command -v ffprobe >/dev/null; then
  echo "duration as played: $(duration "$out/now.gif") s now, $(duration "$out/before.gif") s before (the run: 30 s)"
fi
echo "load after: $(load)"
