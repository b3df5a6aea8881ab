#!/usr/bin/env bash
# Coverage of each target as libFuzzer counts it on one process (-runs=0 over a corpus): edges
# (cov), features (ft) and entries of the committed corpus (fuzz/corpus/<target>) and of the
# long run's corpus after minimizing (-merge=1 into a scratch folder; build/fuzz/long/<target>).
#
#   fuzz/coverage.sh [TARGET...]        (after cmake --build build/fuzz; default: all ten)
set -euo pipefail
cd "$(dirname "$0")/.."
all=(fuzz_commands fuzz_run fuzz_png fuzz_psf fuzz_bdf fuzz_glyph_sheet fuzz_mml fuzz_midi fuzz_text fuzz_project)
targets=("${@:-${all[@]}}")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# "#N INITED cov: C ft: F corp: E/..." -> "C / F (E)"
figures() { sed -nE 's/.*INITED cov: ([0-9]+) ft: ([0-9]+) corp: ([0-9]+).*/\1 \/ \2 (\3)/p' | tail -1; }
measure() {
    local t=$1 bin=build/fuzz/fuzz/$1 committed long="-"
    committed=$("$bin" -runs=0 fuzz/corpus/"$t" 2>&1 | figures)
    if [[ -d build/fuzz/long/$t/corpus ]]; then
        mkdir -p "$scratch/$t"
        "$bin" -merge=1 -timeout=30 "$scratch/$t" build/fuzz/long/"$t"/corpus >/dev/null 2>&1
        long=$("$bin" -runs=0 "$scratch/$t" 2>&1 | figures)
    fi
    printf '| `%s` | %s | %s |\n' "$t" "$committed" "$long"
}
echo "| target | committed: cov / ft (entries) | long run: cov / ft (entries) |"
echo "|---|---|---|"
for t in "${targets[@]}"; do measure "$t" >"$scratch/$t.row" & done
wait
for t in "${targets[@]}"; do cat "$scratch/$t.row"; done
