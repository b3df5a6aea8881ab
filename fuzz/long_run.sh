#!/usr/bin/env bash
# The long run of every target at once, in libFuzzer's fork mode so that a finding is saved
# and the run goes on: fuzz/long_run.sh SECONDS (after cmake --build build/fuzz). Uses copies
# of the built targets (so that a rebuild does not change them under the run) in
# build/fuzz/long/, 15 jobs in all. A second call goes on from the corpus the first one left;
# each call's log is kept as log-<start time>.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-2400}
out=build/fuzz/long
stamp=$(date +%H%M%S)
rm -rf "$out/bin" && mkdir -p "$out/bin"
cp build/fuzz/fuzz/fuzz_* "$out/bin/"
declare -A jobs=([fuzz_run]=4 [fuzz_commands]=2 [fuzz_project]=2)
for t in fuzz_commands fuzz_run fuzz_png fuzz_psf fuzz_bdf fuzz_glyph_sheet fuzz_mml fuzz_midi fuzz_text fuzz_project; do
    mkdir -p "$out/$t/corpus" "$out/$t/findings"
    cp -n fuzz/corpus/"$t"/* "$out/$t/corpus/"
    case $t in
        fuzz_run) len=102666 ;;
        fuzz_commands | fuzz_text | fuzz_mml | fuzz_bdf | fuzz_project) len=8192 ;;
        *) len=65536 ;;
    esac
    dict=()
    [[ -f fuzz/$t.dict ]] && dict=(-dict="$PWD/fuzz/$t.dict")
    (cd "$out/$t" && exec ../bin/"$t" corpus "${dict[@]}" -fork="${jobs[$t]:-1}" \
        -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -max_len=$len -artifact_prefix=findings/ >"log-$stamp.txt" 2>&1) &
done
wait
