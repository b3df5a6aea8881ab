#!/usr/bin/env bash
# `marquee check PROJECT --timeline` prints the aligned table: each command's place in the
# text file, the pass in which it ran and what it set, then the length of one pass. The
# project runs at 8 pixels a pass, one glyph a pass: A, B, [Ts 2] with C, D, the line break's
# space, [Tc 3] with E in passes 1..6, the end marker in pass 7.
#
# usage: check_timeline_test.sh MARQUEE MAKE_PROJECT
set -u
marquee=$1 make_project=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; sed 's/^/  output: /' "$work/out"; exit 1; }

"$make_project" "$work/p" || { echo "FAIL: cannot make the project"; exit 1; }
printf 'AB[Ts 2]CD\n[Tc 3]E\n' >"$work/p/scroll_text.txt"
"$marquee" check -q "$work/p" --timeline >"$work/out" 2>&1 || fail "check --timeline failed"
grep -qE '^scroll_text\.txt:1:3 +\[Ts 2\] +3 +[0-9.]+ +speed 8 pixels a pass$' "$work/out" ||
    fail "no row for [Ts 2] at 1:3 in pass 3"
grep -qE '^scroll_text\.txt:2:1 +\[Tc 3\] +6 +[0-9.]+ +glyph colour 3$' "$work/out" ||
    fail "no row for [Tc 3] at 2:1 in pass 6"
grep -qE '^one pass through the text: 0\.1[0-9]+ s, passes 1\.\.7 ' "$work/out" ||
    fail "no pass length line for passes 1..7 (6 passes of 1/35 s)"
# The columns line up: every row's command starts where the header's does.
col=$(awk '/^where/ { print index($0, "command") }' "$work/out")
awk -v c="$col" '/^scroll_text/ && substr($0, c, 1) != "[" { bad = 1 } END { exit bad }' "$work/out" ||
    fail "the command column is not aligned"
cat "$work/out"
echo PASS
