#!/usr/bin/env bash
# Virtual seconds per wall second of `marquee render` over 60 s of the shipped intro, with --gif
# and with --mp4 (display rate, 1440x1080). Usage: bench/export_speed.sh [BUILD_DIR]
# (default build/release)
set -euo pipefail
build=${1:-build/release}
marquee="$build/app/marquee"
out=$(mktemp -d "${TMPDIR:-/tmp}/marquee-bench.XXXXXX")
trap 'rm -rf "$out"' EXIT
measure() {
  local start end
  start=$(date +%s.%N)
  "$marquee" render --seconds 60 "$@" >/dev/null
  end=$(date +%s.%N)
  echo "scale=1; 60 / ($end - $start)" | bc
}
echo "with --gif: $(measure --gif "$out/a.gif") virtual s per wall s"
if command -v ffmpeg >/dev/null; then
  echo "with --mp4: $(measure --mp4 "$out/a.mp4") virtual s per wall s ($(nproc) cores)"
else
  echo "with --mp4: skipped, ffmpeg is not installed"
fi
