#!/usr/bin/env bash
# The long run, in libFuzzer's fork mode so that a finding is saved and the run goes on:
#
#   fuzz/long_run.sh SECONDS [TARGET[=JOBS]...]      (after cmake --build build/fuzz)
#
# Without targets all twelve run at once on 17 jobs. Each target runs on copies of the built
# binaries (a rebuild does not change them under the run) in build/fuzz/long/, goes on from the
# corpus an earlier call left, keeps its findings in build/fuzz/long/<target>/findings/ and its
# log as log-<start time>.txt. When a target ends, one line goes to fuzz/ledger.tsv (committed):
# end time, target, jobs, seconds, executions, the last cov and ft; fuzz/ledger_totals.sh adds
# the parts up.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-2400}
shift || true
specs=("$@")
if ((${#specs[@]} == 0)); then
    specs=(fuzz_commands=2 fuzz_run=4 fuzz_png fuzz_psf fuzz_bdf fuzz_glyph_sheet fuzz_mml fuzz_midi
        fuzz_text fuzz_project=2 fuzz_image fuzz_built_intro)
fi
out=build/fuzz/long
stamp=$(date +%Y%m%d-%H%M%S)
bin=$out/bin-$stamp
mkdir -p "$bin"
cp build/fuzz/fuzz/fuzz_* "$bin/"

run_one() {
    local t=$1 jobs=$2 len extra=()
    mkdir -p "$out/$t/corpus" "$out/$t/findings"
    cp -n fuzz/corpus/"$t"/* "$out/$t/corpus/"
    case $t in
        fuzz_run) len=102666 ;;
        fuzz_image) len=102700 ;;
        fuzz_built_intro) len=262144 ;;
        fuzz_commands | fuzz_text | fuzz_mml | fuzz_bdf | fuzz_project) len=8192 ;;
        *) len=65536 ;;
    esac
    [[ -f fuzz/$t.dict ]] && extra=(-dict="$PWD/fuzz/$t.dict")
    # The whole-run target's inputs differ in cost by a hundred times (a few cycle slots or
    # sixteen long ones); weighing the corpus by speed gives it about a quarter more runs.
    [[ $t == fuzz_run ]] && extra+=(-entropic_scale_per_exec_time=1)
    local log=log-$stamp.txt start
    start=$(date +%s)
    (cd "$out/$t" && exec "$PWD/../bin-$stamp/$t" corpus "${extra[@]}" -fork="$jobs" \
        -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -max_len=$len -artifact_prefix=findings/ >"$log" 2>&1) || true
    # The fork mode's status lines: "#EXECS: cov: C ft: F corp: ... time: Ts job: J ...".
    local last
    last=$(grep -E '^#[0-9]+: cov:' "$out/$t/$log" | tail -1 || true)
    if [[ -n $last ]]; then
        local execs cov ft
        execs=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$last")
        cov=$(sed -E 's/.* cov: ([0-9]+) .*/\1/' <<<"$last")
        ft=$(sed -E 's/.* ft: ([0-9]+) .*/\1/' <<<"$last")
        printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$(date -u +%FT%TZ)" "$t" "$jobs" \
            "$(($(date +%s) - start))" "$execs" "$cov" "$ft" >>fuzz/ledger.tsv
    fi
}

for spec in "${specs[@]}"; do
    t=${spec%%=*}
    jobs=1
    [[ $spec == *=* ]] && jobs=${spec#*=}
    run_one "$t" "$jobs" &
done
wait
