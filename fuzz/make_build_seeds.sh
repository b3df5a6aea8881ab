#!/usr/bin/env bash
# The seeds of fuzz_image and fuzz_built_intro: real outputs of `marquee build` (the shipped
# and the showcase project as .mqi images, native and DOS programs, the web page template, the
# DOS program as linked) and
# hostile ones made from them (an image one byte short, a program cut inside its data set, the
# marker twice, 'MZ' overwritten, code bytes replaced, lying MZ sizes, only the marker and a
# data set, the packed data set damaged or its size lying, the packed code damaged, a template
# cut short, a file of just the two marks). The DOS programs hold their code, data and data
# set packed.
#
#   fuzz/make_build_seeds.sh [build/release]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
marquee=$build/app/marquee
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
images=fuzz/corpus/fuzz_image built=fuzz/corpus/fuzz_built_intro
mkdir -p "$images" "$built"
for project in shipped showcase; do
    "$marquee" build -q "examples/$project" -o "$images/$project.mqi"
done
"$marquee" build -q examples/shipped -o "$built/shipped_native"
"$marquee" build -q examples/showcase -o "$built/SHOWCASE.EXE"
cp "$build/app/marquee_web.html" "$built/template.html"
# The DOS program as linked, before its code and data are packed (targets::pack_near_part).
cp "$build/machine/dos/linked.exe" "$built/linked_dos"
head -c 102672 "$images/shipped.mqi" >"$images/one_byte_short.mqi"
head -c 8 "$images/shipped.mqi" >"$images/magic_only.mqi"
# Cut from the DOS program: inside its data set, and with the marker once more at the end.
python3 - "$built/SHOWCASE.EXE" "$built" <<'PY'
import sys
exe = open(sys.argv[1], "rb").read()
at = exe.find(b"MQ-DATASET-v1##\x7f")
assert at >= 0, "no marker in the DOS program"
open(sys.argv[2] + "/cut_in_data_set", "wb").write(exe[: at + 16 + 5000])
open(sys.argv[2] + "/marker_twice", "wb").write(exe + exe[at : at + 16])
def spoiled(name, data):
    open(sys.argv[2] + "/" + name, "wb").write(bytes(data))
spoiled("mz_overwritten", b"XY" + exe[2:])
spoiled("code_replaced", exe[:64] + b"\xcc" * 512 + exe[576:])
spoiled("mz_pages_lie", exe[:4] + bytes([exe[4] + 3]) + exe[5:])
spoiled("marker_and_data", exe[at : at + 16] + bytes(102665))
# The packed data set damaged: a byte of the stream, the packed size in its head.
tail = len(exe) - 52 - 300
spoiled("packed_damaged", exe[:tail] + bytes([exe[tail] ^ 0x5A]) + exe[tail + 1 :])
spoiled("packed_size_lies", exe[: at + 16] + bytes([exe[at + 16] + 1]) + exe[at + 17 :])
# The packed code and data damaged: a byte of the stream behind the near store's size.
near = int.from_bytes(exe[28:32], "little") + 4 + 100
spoiled("code_packed_damaged", exe[:near] + bytes([exe[near] ^ 0x5A]) + exe[near + 1 :])
page = open(sys.argv[2] + "/template.html", "rb").read()
spoiled("template_cut", page[:20000])
spoiled("marks_only", b"@MARQUEE_IMAGE@@MARQUEE_TITLE@")
PY
ls -l "$images" "$built"
