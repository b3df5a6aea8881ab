#!/usr/bin/env bash
# The time to unpack the shipped data set on a slow 386: DOSBox at fixed cycles (3000 by
# default, about 3000 instructions a millisecond) runs a timing program (pack_time_main.cpp)
# built like the DOS program (machine/dos/compile.sh, dos.ld, start.s) that unpacks the data
# set and the near part (code and data, the two streams of start-up) in place over its own
# image 50 times with the 386 decoder and
# 50 times with the reference decoder, and prints the milliseconds a pass takes with each,
# without the copy of the packed bytes that each pass starts with, and their sum: start-up's
# unpacking. Needs dosbox and a build (pack_file, generated/shipped.mqi, the DOS program's link).
#
#   bench/dos/pack_time.sh [BUILD_DIR] [CYCLES]        (default build/release 3000)
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$src/build/release}" && pwd)
cycles=${2:-3000}
command -v dosbox >/dev/null || { echo "SKIP: dosbox is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The two streams that the DOS program unpacks at start-up, before they are packed.
"$src/bench/dos/start_streams.sh" "$build" "$work"
# The timing program's own stored image, which its start-up unpacks (targets/program.hpp).
"$build/targets/marquee_pack_image" "$build/generated/shipped.mqi" "$work/record.store"
for set in data_set near_part; do
    read -r size packed margin < <("$build/pack/pack_file" "$work/$set" "$work/$set.pk")
    echo "$set $size $packed" >>"$work/sizes.txt"
    python3 - "$work/$set" "$work/$set.pk" "$set" "$margin" <<'PY' >>"$work/pack_time_data.hpp"
import sys
data, packed, name, margin = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read(), sys.argv[3], sys.argv[4]
s = 0
for b in data:
    s = (s * 31 + b) & 0xFFFFFFFF
print("alignas(4) const std::uint8_t %s_bytes[] = {%s, 0, 0, 0, 0};" % (name, ", ".join(map(str, packed))))
print("const DataSet %s = {%s_bytes, %d, %d, %s, %du};" % (name, name, len(packed), len(data), margin, s))
PY
done

# The DOS program's compiler flags (machine/dos/CMakeLists.txt).
flags=(-std=c++20 -m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti
    -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-pic -fno-pie -fno-stack-protector
    -fno-threadsafe-statics -fno-delete-null-pointer-checks -mno-mmx -mno-sse -mno-80387
    -mpreferred-stack-boundary=2 -ffunction-sections -fdata-sections -Wall -Wextra -Werror
    -I"$src" -I"$build/generated" -I"$work")
objects=()
for s in machine/dos/start.s machine/dos/runtime.cpp machine/dos/image.cpp pack/unpack.cpp \
    pack/unpack_386.s bench/dos/pack_time_main.cpp; do
    o=$work/$(echo "$s" | tr / _).o
    "$src/machine/dos/compile.sh" g++ "$o" "$src/$s" "$o.d" "${flags[@]}" \
        -DMARQUEE_DOS_IMAGE="$work/record.store"
    objects+=("$o")
done
# The decoder is in start-up's stub, which becomes the stacks: a second copy under another name
# lies in the near part for the timing program to call again and again.
as --32 -o "$work/resident_unpack.o" "$src/pack/unpack_386.s"
objcopy --redefine-sym pack_unpack_386=resident_unpack_386 \
    --rename-section .text.pack_unpack_386=.text.resident_unpack \
    --rename-section .data.rel.ro.pack_unpack_386=.data.resident_unpack \
    --rename-section .bss.pack_unpack_386=.bss.resident_unpack "$work/resident_unpack.o"
main=$work/bench_dos_pack_time_main.cpp.o
objcopy --redefine-sym pack_unpack_386=resident_unpack_386 "$main"
objects+=("$work/resident_unpack.o")
ld -m elf_i386 -T "$src/machine/dos/dos.ld" --orphan-handling=error --no-warn-rwx-segments \
    --gc-sections -o "$work/packtime.elf" "${objects[@]}"
objcopy -O binary "$work/packtime.elf" "$work/linked.exe"
mkdir -p "$work/c"
"$build/targets/marquee_pack_program" "$work/linked.exe" "$work/c/PACKTIME.EXE"

cat >"$work/dosbox.conf" <<CONF
[cpu]
core=normal
cycles=fixed $cycles
[autoexec]
mount c $work/c
c:
PACKTIME.EXE > OUT.TXT
exit
CONF
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 300 dosbox -conf "$work/dosbox.conf" \
    >"$work/dosbox.log" 2>&1 || { cat "$work/dosbox.log"; exit 1; }
tr -d '\r' <"$work/c/OUT.TXT" >"$work/out.txt"
cat "$work/out.txt"
# "NAME passes N copy C asm A reference R ok", in ticks of 54.925 ms.
while read -r name _ n _ c _ a _ r verdict; do
    [ "$verdict" = ok ] || { echo "$name: the unpacked bytes differ from the original" >&2; exit 1; }
    read -r _ size packed < <(grep "^$name " "$work/sizes.txt")
    awk -v name="$name" -v n="$n" -v c="$c" -v a="$a" -v r="$r" -v cyc="$cycles" -v size="$size" -v p="$packed" 'BEGIN {
        t = 54.925 / n
        printf "%s: %d bytes packed to %d; at cycles=fixed %d a pass takes %.1f ms with the 386 decoder, %.1f ms with the reference (+-%.1f ms; copying the packed bytes, %.1f ms, taken off)\n",
            name, size, p, cyc, (a - c) * t, (r - c) * t, 2 * t, c * t
    }'
done <"$work/out.txt" | tee "$work/report.txt"
awk '/a pass takes/ { for (i = 1; i <= NF; ++i) if ($i == "takes") { sum += $(i + 1); break } }
    END { printf "start-up (both streams): %.1f ms with the 386 decoder\n", sum }' "$work/report.txt"
