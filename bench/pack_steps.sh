#!/usr/bin/env bash
# The 386 decoder's instructions for the two streams of the DOS program's start-up (the data
# set and the code and data, as bench/dos/pack_time.sh takes them), counted exactly on its
# 32-bit build (pack_steps.cpp): DOSBox's normal core charges one cycle an instruction and one
# a REP iteration, so at cycles=fixed 3000 the steps over 3000 are the milliseconds that
# bench/dos/pack_time.sh measures, without its tick's rounding. A quick measure to weigh a
# change of the decoder or the parse; needs g++-multilib and a build.
#
#   bench/pack_steps.sh [BUILD_DIR]        (default build/release)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$src/build/release}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! echo 'int main() { return 0; }' | g++ -m32 -x c++ -o "$work/probe" - 2>/dev/null; then
    echo "SKIP: g++ cannot build 32-bit programs (g++-multilib)"
    exit 77
fi
"$src/bench/dos/start_streams.sh" "$build" "$work"
# The decoder with a symbol at its code's end, where the counting stops.
{ cat "$src/pack/unpack_386.s"
  printf '    .section .text.pack_unpack_386, "ax"\n    .globl pack_unpack_386_end\npack_unpack_386_end:\n'
} >"$work/unpack_386.s"
as --32 --defsym PACK_CODE32=1 -o "$work/unpack_386.o" "$work/unpack_386.s"
g++ -std=c++20 -O2 -m32 -I"$src" -no-pie -o "$work/pack_steps" "$src/bench/pack_steps.cpp" \
    "$src/pack/pack.cpp" "$src/pack/unpack.cpp" "$work/unpack_386.o"
(cd "$work" && ./pack_steps data_set near_part) | awk '
    { printf "%-9s %6d bytes packed to %5d: %6d steps (%5d of them REP iterations), %.1f ms at 3000 cycles\n",
          $1, $2, $3, $4, $5, $4 / 3000; sum += $4 }
    END { printf "start-up (both streams): %d steps, %.1f ms at 3000 cycles\n", sum, sum / 3000 }'
