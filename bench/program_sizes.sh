#!/usr/bin/env bash
# The sizes of what `marquee build` writes for the shipped intro and the showcase, against
# `xz -9e` and `gzip -9` of the uncompressed DOS program (its code, data and data set stored
# plain: bench/plain_program.sh), side by side, and the conventional memory that the program
# asks DOS for (the MZ header's load size and minimum allocation, and the 256-byte program
# segment prefix). Goals: the shipped program at most 1.35x xz, memory at most 148,880 bytes.
#
#   bench/program_sizes.sh [BUILD_DIR]        (default build/release)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$src/build/release}" && pwd)
marquee=$build/app/marquee
for tool in xz gzip python3; do
    command -v $tool >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%-10s %9s %9s %9s %9s %7s %9s %9s\n' intro plain "xz -9e" "gzip -9" packed "/ xz" memory page
for project in shipped showcase; do
    "$marquee" build -q "$src/examples/$project" -o "$work/$project.exe"
    "$marquee" build -q "$src/examples/$project" -o "$work/$project.mqi"
    # The uncompressed program: the code, data and data set stored plain.
    "$src/bench/plain_program.sh" "$build" "$work/$project.exe" "$work/$project.mqi" \
        "$work/$project.plain"
    plain=$(stat -c %s "$work/$project.plain")
    xz_size=$(xz -9e -c "$work/$project.plain" | wc -c)
    gz_size=$(gzip -9 -c "$work/$project.plain" | wc -c)
    packed=$(stat -c %s "$work/$project.exe")
    page=-
    if [ -f "$build/app/marquee_web.html" ]; then
        "$marquee" build -q "$src/examples/$project" -o "$work/$project.html"
        page=$(stat -c %s "$work/$project.html")
    fi
    memory=$(python3 - "$work/$project.exe" <<'PY'
import struct, sys
h = open(sys.argv[1], "rb").read(14)
last, pages, _, header, minimum = struct.unpack("<5H", h[2:12])
load = pages * 512 - (512 - last if last else 0) - header * 16
print(load + minimum * 16 + 256)
PY
)
    ratio=$(awk -v p="$packed" -v x="$xz_size" 'BEGIN { printf "%.3f", p / x }')
    printf '%-10s %9d %9d %9d %9d %7s %9d %9s\n' "$project" "$plain" "$xz_size" "$gz_size" \
        "$packed" "$ratio" "$memory" "$page"
done
