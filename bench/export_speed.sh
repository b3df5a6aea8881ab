#!/usr/bin/env bash
# Virtual seconds per wall second of `marquee render` over 60 s of the shipped intro, with --gif
# and with --mp4 (display rate, 1440x1080). Usage: bench/export_speed.sh [BUILD_DIR]
# (default build/release)
set -euo pipefail
. "$(dirname "$0")/measure.sh"
echo "with --gif: $(measure --gif "$out/a.gif") virtual s per wall s"
if command -v ffmpeg >/dev/null; then
  echo "with --mp4: $(measure --mp4 "$out/a.mp4") virtual s per wall s ($(nproc) cores)"
else
  echo "with --mp4: skipped, ffmpeg is not installed"
fi
