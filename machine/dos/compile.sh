#!/bin/sh
# compile.sh CXX OUT.o SOURCE DEPFILE FLAGS...: one source of the DOS program to an object.
# C++ goes through the compiler's assembly, where every string instruction takes the addr32
# prefix: g++ -m16 addresses memory with 32-bit offsets everywhere else, and a string
# instruction without it would use SI, DI and CX. An object that still holds a 16-bit
# addressed operand fails the build.
set -eu
cxx=$1 out=$2 src=$3 dep=$4
shift 4
case $src in
  *.s) as --32 -o "$out" "$src"; : > "$dep" ;;
  *)
    "$cxx" "$@" -MD -MF "$dep" -MT "$out" -S -o "$out.raw.s" "$src"
    sed 's/^\([[:space:]]*\)\(rep[a-z]*[[:space:]]\{1,\}\)\{0,1\}\(movs\|stos\|lods\|scas\|cmps\|ins\|outs\)\([bwl]\{0,1\}\)\([[:space:]]\|$\)/\1addr32 \2\3\4\5/' \
      "$out.raw.s" > "$out.s"
    as --32 -I "$(dirname "$out")" -o "$out" "$out.s"
    ;;
esac
found=$(objdump -d -m i8086 "$out" | grep -E '\((%si|%di|%bx|%bp)' || true)
if [ -n "$found" ]; then
  echo "$src: 16-bit addressing in the DOS object:" >&2
  echo "$found" >&2
  rm -f "$out"
  exit 1
fi
