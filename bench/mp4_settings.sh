#!/usr/bin/env bash
# Size and time of `marquee render --mp4` over the x264 presets (CRF 12) and a few CRFs
# (preset veryfast), for the docs' table of the trade-off.
# Usage: bench/mp4_settings.sh [BUILD_DIR] [SECONDS]   (default build/release, 10 s)
set -euo pipefail
. "$(dirname "$0")/timing.sh"
build=${1:-build/release}
seconds=${2:-10}
out=$(mktemp -d "${TMPDIR:-/tmp}/marquee-bench.XXXXXX")
trap 'rm -rf "$out"' EXIT
echo "load before: $(load); $(nproc) cores; $seconds s of the shipped intro, 1440x1080"
row() {
  local t
  t=$(wall "$build/app/marquee" render --seconds "$seconds" --mp4 "$out/a.mp4" "$@")
  printf '%-36s %8.2f s %10d bytes\n' "$*" "$t" "$(stat -c %s "$out/a.mp4")"
}
for p in ultrafast superfast veryfast faster fast medium slow slower veryslow; do
  row --mp4-preset "$p" --mp4-crf 12
done
for c in 0 6 18 23 28; do row --mp4-preset veryfast --mp4-crf "$c"; done
echo "load after: $(load)"
