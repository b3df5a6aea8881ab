#!/usr/bin/env bash
# The packed form against xz -9e and gzip -9, side by side: the shipped intro's DOS program and
# data set and the showcase's, each packed (pack_file) and as xz and gzip keep them, with the
# ratios, the time of the compressor (median of 5 runs) and the code size of the two decoders
# as the DOS program compiles them. Goals: the shipped program at most 1.35x its xz -9e size,
# better below gzip -9.
#
#   bench/pack_size.sh [BUILD_DIR]        (default build/release)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$src/build/release}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/marquee-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$build/app/marquee" build -q "$src/examples/showcase" -o "$work/SHOWCASE.EXE"
"$build/app/marquee" build -q "$src/examples/showcase" -o "$work/showcase.mqi"
cp "$build/generated/shipped.mqi" "$work/shipped.mqi"
# The DOS programs uncompressed (bench/plain_program.sh): each packed here as one stream.
"$src/bench/plain_program.sh" "$build" "$build/app/dosintro.exe" "$work/shipped.mqi" "$work/SHIPPED.EXE"
"$src/bench/plain_program.sh" "$build" "$work/SHOWCASE.EXE" "$work/showcase.mqi" "$work/plain.exe"
mv "$work/plain.exe" "$work/SHOWCASE.EXE"

printf '%-13s %8s %8s %8s %8s %9s %9s %9s\n' input bytes packed xz-9e gzip-9 /xz /gzip pack_ms
for f in SHIPPED.EXE shipped.mqi SHOWCASE.EXE showcase.mqi; do
    times=()
    for _ in 1 2 3 4 5; do
        start=$(date +%s%N)
        read -r size packed _ < <("$build/pack/pack_file" "$work/$f" "$work/$f.pk")
        times+=($((($(date +%s%N) - start) / 1000000)))
    done
    ms=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 3p)
    xz=$(xz -9e -c "$work/$f" | wc -c)
    gz=$(gzip -9 -c "$work/$f" | wc -c)
    printf '%-13s %8d %8d %8d %8d %9.3f %9.3f %9d\n' "$f" "$size" "$packed" "$xz" "$gz" \
        "$(echo "$packed / $xz" | bc -l)" "$(echo "$packed / $gz" | bc -l)" "$ms"
done

# The decoders' code as the DOS program holds it: the 386 decoder and its handler table, and the
# reference compiled by machine/dos/compile.sh with the program's flags.
as --32 -o "$work/unpack_386.o" "$src/pack/unpack_386.s"
flags=(-std=c++20 -m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti
    -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-pic -fno-pie -fno-stack-protector
    -fno-threadsafe-statics -fno-delete-null-pointer-checks -mno-mmx -mno-sse -mno-80387
    -mpreferred-stack-boundary=2 -ffunction-sections -fdata-sections -Wall -Wextra -Werror -I"$src")
"$src/machine/dos/compile.sh" g++ "$work/unpack.o" "$src/pack/unpack.cpp" "$work/unpack.d" "${flags[@]}"
code_size() {
    size -A "$1" | awk -v only="$2" '$1 ~ /^\.(text|data|rodata)/ && $1 ~ only { n += $2 } END { print n }'
}
echo "decoder code: 386 decoder $(code_size "$work/unpack_386.o" .) bytes (with its table)," \
    "reference $(code_size "$work/unpack.o" unpack) bytes (pack::unpack alone)"
