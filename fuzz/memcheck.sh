#!/usr/bin/env bash
# Every test binary of a build under valgrind's memcheck: fuzz/memcheck.sh [BUILD_DIR]
# (default build/debug, built beforehand). Logs go to BUILD_DIR/memcheck/<binary>.log; the
# script fails if any binary has a memcheck error or a failing test.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/debug}
mkdir -p "$build/memcheck"
failed=0
for t in "$build"/tests/*/test_*; do
    [[ -x $t && -f $t ]] || continue
    name=$(basename "$t")
    start=$(date +%s)
    valgrind -q --error-exitcode=99 --suppressions=fuzz/valgrind.supp "$t" --gtest_brief=1 \
        >"$build/memcheck/$name.log" 2>&1
    rc=$?
    echo "$name: exit $rc, $(grep -E '^\[  (PASSED|FAILED)' "$build/memcheck/$name.log" | tr '\n' ' ')$(($(date +%s) - start)) s"
    ((rc == 0)) || failed=1
done
exit $failed
