#!/usr/bin/env bash
# Without a display the player says in one line what is missing and how to run headless,
# and fails.
# usage: no_display_test.sh INTRO
set -u
# Under AddressSanitizer: the system libraries' own leaks are not the player's.
export LSAN_OPTIONS="suppressions=$(dirname "$0")/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
intro=$1
err=$(mktemp)
trap 'rm -f "$err"' EXIT
timeout 20 env -u DISPLAY -u WAYLAND_DISPLAY "$intro" >/dev/null 2>"$err"
code=$?
fail() {
    echo "FAIL: $*"
    sed 's/^/  stderr: /' "$err"
    exit 1
}
[ "$code" != 124 ] || fail "intro did not end within 20 s"
[ "$code" != 0 ] || fail "return code 0 without a display"
[ "$(wc -l <"$err")" = 1 ] || fail "expected exactly one line on stderr"
grep -q "no display" "$err" || fail "the line does not say that the display is missing"
grep -q "marquee render" "$err" || fail "the line does not name the headless way to run"
echo "PASS: return code $code: $(cat "$err")"
