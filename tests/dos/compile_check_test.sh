#!/usr/bin/env bash
# machine/dos/compile.sh on small sources where the answer is known: a string instruction from
# the compiler gets its addr32 prefix (and the object passes), a 16-bit addressed operand in
# hand-written assembly fails the build with the instruction named, and no object is left.
# usage: compile_check_test.sh COMPILE_SH CXX
set -u
compile=$1 cxx=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
flags=(-std=c++20 -m16 -march=i386 -Os -ffreestanding -fno-pic -fno-pie -fno-asynchronous-unwind-tables)

cat >"$work/copy.cpp" <<'CPP'
struct Block { char bytes[200]; };
void copy(Block* d, const Block* s) { *d = *s; }
void fill(char* d, unsigned n) { __builtin_memset(d, 0, n); }
CPP
"$compile" "$cxx" "$work/copy.o" "$work/copy.cpp" "$work/copy.d" "${flags[@]}" ||
  fail "a plain copy does not compile"
grep -Eq '^[[:space:]]*addr32 rep (movs|stos)' "$work/copy.o.s" || fail "no addr32 before the string instruction"
objdump -d -m i8086 "$work/copy.o" | grep -q 'movs.*%esi' || fail "the copy does not use 32-bit addresses"

printf '.code16\n.text\nmovw (%%si), %%ax\nmovw %%ax, 4(%%bp)\n' >"$work/bad.s"
if "$compile" "$cxx" "$work/bad.o" "$work/bad.s" "$work/bad.d" 2>"$work/err"; then
  fail "16-bit addressing passes"
fi
grep -q "16-bit addressing in the DOS object" "$work/err" || fail "no message: $(cat "$work/err")"
grep -q "(%si)" "$work/err" || fail "the instruction is not named: $(cat "$work/err")"
[ ! -e "$work/bad.o" ] || fail "the rejected object is left behind"
echo "PASS"
