#!/usr/bin/env bash
# Virtual seconds per wall second of `marquee render` over 60 s of the shipped intro, without
# and with --frames. Usage: bench/render_speed.sh [BUILD_DIR]   (default build/release)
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
echo "without frames: $(measure) virtual s per wall s"
echo "with --frames:  $(measure --frames "$out/frames") virtual s per wall s ($(nproc) cores)"
