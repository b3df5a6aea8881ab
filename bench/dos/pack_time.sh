#!/usr/bin/env bash
# The time to unpack the shipped data set on a slow 386: DOSBox at fixed cycles (3000 by
# default, about 3000 instructions a millisecond) runs a timing program (pack_time_main.cpp)
# built like the DOS program (machine/dos/compile.sh, dos.ld, start.s) that unpacks the data
# set in place over its own image 20 times with the 386 decoder and 20 times with the reference
# decoder, and prints the milliseconds a pass takes with each, without the copy of the packed
# bytes that each pass starts with. Needs dosbox and a build (pack_file, generated/shipped.mqi).
#
#   bench/dos/pack_time.sh [BUILD_DIR] [CYCLES]        (default build/release 3000)
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$src/build/release}" && pwd)
cycles=${2:-3000}
command -v dosbox >/dev/null || { echo "SKIP: dosbox is not installed"; exit 77; }
work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT

# The data set's record, as the program holds it behind its marker.
tail -c +9 "$build/generated/shipped.mqi" >"$work/record.bin"
read -r size packed margin < <("$build/pack/pack_file" "$work/record.bin" "$work/record.pk")
# The program's own stored image, which its start-up unpacks (targets/program.hpp).
"$build/targets/marquee_pack_image" "$build/generated/shipped.mqi" "$work/record.store"
{
    echo "#include <cstdint>"
    echo "alignas(4) const std::uint8_t packed[] = {"
    od -An -v -tu1 "$work/record.pk" | tr -s ' ' ',' | sed 's/^,//;s/$/,/'
    echo "0, 0, 0, 0};"
    echo "constexpr std::uint32_t packed_size = $packed, unpacked_size = $size, margin = $margin;"
} >"$work/pack_time_data.hpp"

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
# The program's link script, but with the 386 decoder kept in the code: the intro places it in
# start-up's part, which becomes near BSS, and this program calls it again and again.
sed -e 's/EXCLUDE_FILE(\*unpack_386\.s\.o) //g' -e '/\*unpack_386\.s\.o(/d' \
    "$src/machine/dos/dos.ld" >"$work/dos.ld"
ld -m elf_i386 -T "$work/dos.ld" --orphan-handling=error --no-warn-rwx-segments \
    --gc-sections -o "$work/packtime.elf" "${objects[@]}"
mkdir -p "$work/c"
objcopy -O binary "$work/packtime.elf" "$work/c/PACKTIME.EXE"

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
# "passes N copy C asm A reference R ok": ticks of 54.925 ms.
read -r _ n _ c _ a _ r verdict <"$work/out.txt"
[ "$verdict" = ok ] || { echo "the unpacked data set differs from the image" >&2; exit 1; }
awk -v n="$n" -v c="$c" -v a="$a" -v r="$r" -v cyc="$cycles" -v size="$size" -v p="$packed" 'BEGIN {
    t = 54.925 / n
    printf "data set %d bytes, packed %d: at cycles=fixed %d, 386 decoder %.1f ms, reference %.1f ms a pass (copy of the packed bytes %.1f ms, taken off)\n",
        size, p, cyc, (a - c) * t, (r - c) * t, c * t
}'
