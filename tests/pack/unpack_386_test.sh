#!/bin/sh
# unpack_386_test.sh CXX SOURCE_DIR WORK_DIR INPUT...: builds the 386 decoder as 32-bit code
# with the reference and unpack_386_check.cpp (g++ -m32), and runs the comparison over the
# inputs. Exits 77 (skipped) where the compiler cannot build 32-bit programs (g++-multilib).
set -eu
cxx=$1 src=$2 work=$3
shift 3
mkdir -p "$work"
if ! echo 'int main() { return 0; }' | "$cxx" -m32 -x c++ -o "$work/probe" - 2>/dev/null; then
  echo "SKIP: $cxx cannot build 32-bit programs (g++-multilib)"
  exit 77
fi
as --32 --defsym PACK_CODE32=1 -o "$work/unpack_386.o" "$src/pack/unpack_386.s"
"$cxx" -std=c++20 -O2 -m32 -Wall -Wextra -Werror -I"$src" -o "$work/unpack_386_check" \
  "$src/tests/pack/unpack_386_check.cpp" "$src/pack/pack.cpp" "$src/pack/unpack.cpp" \
  "$work/unpack_386.o"
"$work/unpack_386_check" "$@"
