#!/usr/bin/env bash
# Virtual seconds per wall second of `marquee render` over 60 s of the shipped intro, without
# and with --frames. Usage: bench/render_speed.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
. "$(dirname "$0")/measure.sh"
echo "without frames: $(measure) virtual s per wall s"
echo "with --frames:  $(measure --frames "$out/frames") virtual s per wall s ($(nproc) cores)"
