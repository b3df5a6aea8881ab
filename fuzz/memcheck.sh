#!/usr/bin/env bash
# Every test binary of a build under valgrind's memcheck: fuzz/memcheck.sh [BUILD_DIR [JOBS]]
# (default build/debug, built beforehand, and one binary a core at a time). Logs go to
# BUILD_DIR/memcheck/<binary>.log; the script fails if any binary has a memcheck error or a
# failing test.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/debug}
jobs=${2:-$(nproc)}
mkdir -p "$build/memcheck"

one() {
    local t=$1 build=$2 name start rc
    name=$(basename "$t")
    start=$(date +%s)
    valgrind -q --error-exitcode=99 --suppressions=fuzz/valgrind.supp "$t" --gtest_brief=1 \
        >"$build/memcheck/$name.log" 2>&1
    rc=$?
    echo "$name: exit $rc, $(grep -E '^\[  (PASSED|FAILED)' "$build/memcheck/$name.log" | tr '\n' ' ')$(($(date +%s) - start)) s"
    return $((rc == 0 ? 0 : 1))
}
export -f one

find "$build"/tests -mindepth 2 -maxdepth 2 -type f -executable -name 'test_*' | sort |
    xargs -P "$jobs" -I{} bash -c 'one "$1" "$2"' _ {} "$build"
