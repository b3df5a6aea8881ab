#!/usr/bin/env bash
# What syncing the outputs to the disk costs (each file before its rename, the folder after):
# a 60 s MP4 and a 60 s frames run, timed against another build (the one before the syncing)
# in interleaved rounds, on the file system of WORK_DIR (a real disk: tmpfs syncs for free).
#
# usage: bench/sync_cost.sh BUILD_NOW BUILD_BEFORE [ROUNDS] [WORK_DIR]
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 BUILD_NOW BUILD_BEFORE [ROUNDS] [WORK_DIR]" >&2; exit 2; }
. "$(dirname "$0")/timing.sh"
now=$(cd "$1" && pwd)/app/marquee
before=$(cd "$2" && pwd)/app/marquee
rounds=${3:-3}
work=${4:-$(mktemp -d)}
mkdir -p "$work"
echo "file system of $work: $(df -T "$work" | awk 'NR == 2 { print $2 }')"
interleaved "$rounds" \
    mp4_now "$now render -q --seconds 60 --mp4 $work/now.mp4" \
    mp4_before "$before render -q --seconds 60 --mp4 $work/before.mp4" \
    frames_now "$now render -q --seconds 60 --force --frames $work/now_frames" \
    frames_before "$before render -q --seconds 60 --force --frames $work/before_frames"
for what in mp4 frames; do
    printf '%s: now %.2f s, before %.2f s, ratio %.3f (medians of %d rounds)\n' "$what" \
        "$(med "${what}_now")" "$(med "${what}_before")" \
        "$(echo "scale=6; $(med "${what}_now") / $(med "${what}_before")" | bc)" "$rounds"
done
echo "frames written: $(ls "$work/now_frames" | wc -l)"
rm -rf "$work"
