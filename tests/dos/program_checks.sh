#!/usr/bin/env bash
# program_checks.sh MARQUEE DOS_PROGRAM DOS_ELF SOURCE_DIR: the build checks of the DOS
# program. No 16-bit addressed operand in its code, the near part (code, data, stacks) under
# 64 KB, an MZ header that covers the file up to its description (the last 52 bytes, which
# begin "MQPROG"), the data set marker exactly once, the shipped intro
# within its size budget, and `marquee build -o X.EXE` of the shipped project equal to the
# program the build made with the same image.
set -euo pipefail
marquee=$1 program=$2 elf=$3 source=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

found=$(objdump -d -m i8086 "$elf" | grep -E '\((%si|%di|%bx|%bp)' || true)
[ -z "$found" ] || fail "16-bit addressing in the linked program:"$'\n'"$found"

near_end=$(nm "$elf" | awk '$3 == "__near_end" { print $1 }')
[ -n "$near_end" ] || fail "no __near_end symbol"
[ $((16#$near_end)) -le 65536 ] || fail "near part ends at 0x$near_end, above 64 KB"

size=$(stat -c %s "$program")
budget=131072
[ "$size" -le "$budget" ] || fail "the shipped intro is $size bytes, over the budget of $budget"

read -r magic last pages <<<"$(od -An -tu2 -N6 "$program")"
[ "$magic" -eq 23117 ] || fail "no MZ signature"
load=$((size - 52))
[ "$(tail -c 52 "$program" | head -c 6)" = MQPROG ] || fail "no description at the end"
expected_pages=$(((load + 511) / 512))
[ "$pages" -eq "$expected_pages" ] && [ "$last" -eq $((load % 512)) ] ||
  fail "the MZ header gives $pages pages, $last bytes in the last; the program part has $load bytes"

markers=$(grep -obUaP 'MQ-DATASET-v1##\x7f' "$program" | wc -l)
[ "$markers" -eq 1 ] || fail "the data set marker occurs $markers times"

"$marquee" build -q "$source/data/intro.toml" -o "$work/INTRO.EXE"
cmp -s "$work/INTRO.EXE" "$program" || fail "marquee build -o INTRO.EXE differs from $program"
# Lower case is the same target; another project gives another image in the same program.
"$marquee" build -q "$source/examples/showcase" -o "$work/show.exe"
# (behind the MZ header, whose sizes follow the packed data set's, and but for the exit line,
# which follows the stub; the description gives its offset)
# the exit line's offset: 24 bytes into the 52-byte description
line=$(tail -c 28 "$program" | od -An -tu4 -N4 | tr -d ' ')
same() { cmp -s <(head -c "$2" "$work/show.exe" | tail -c +"$1") <(head -c "$2" "$program" | tail -c +"$1"); }
same 33 "$line" && same $((line + 65)) $((line + 4096)) ||
  fail "show.exe does not start with the DOS program's stub and packed code"
cmp -s "$work/show.exe" "$program" && fail "show.exe holds the shipped image"
# And the image reads back: render takes the DOS program as its input.
"$marquee" render "$work/show.exe" --seconds 0.5 >/dev/null || fail "render cannot read show.exe"

# The target follows the extension in any case, or --target; a name that is no DOS name is
# written with a warning that says why.
"$marquee" build -q "$source/data/intro.toml" --target dos -o "$work/intro.bin"
cmp -s "$work/intro.bin" "$program" || fail "--target dos does not write the DOS program"
"$marquee" build -q "$source/data/intro.toml" -o "$work/Intro.Exe"
cmp -s "$work/Intro.Exe" "$program" || fail "Intro.Exe is not the DOS program"
while IFS='|' read -r name why; do
  "$marquee" build -q "$source/data/intro.toml" -o "$work/$name" 2>"$work/err" ||
    fail "$name: not written"
  if [ -z "$why" ]; then
    [ ! -s "$work/err" ] || fail "$name: a warning for a DOS name: $(cat "$work/err")"
  else
    grep -qF "not a DOS file name (8.3): $why" "$work/err" ||
      fail "$name: expected the warning '$why', got: $(cat "$work/err")"
  fi
done <<'CASES'
INTRO.EXE|
A1$_~-!.EXE|
TOOLONGNM.EXE|its name has more than 8 characters
MY INTRO.EXE|it holds the character ' '
X.Y.EXE|it has more than one dot
CASES

echo "size $size bytes (budget $budget), near part 0x$near_end bytes"
[ "$failures" -eq 0 ]
