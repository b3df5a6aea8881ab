#!/usr/bin/env bash
# Renders the same intros with two builds and compares what they wrote byte for byte: every
# frame, the speaker log and the WAV of the shipped intro, the showcase project, the heavy
# DOSBox test project (every mask, cycling slot and the widest window) and the test tune, and the
# data sets that the builds make of the showcase and the tune. For a change that
# must not alter what a person sees or hears (a refactoring): its build against the one before.
# A project's start screen lists the DOS program that `build` makes of it with that program's
# size, which any change of the DOS program's code changes: frames that differ only in those
# lines (text rows 9 to 11) are counted apart, as "the listing".
#
# usage: bench/compare_renders.sh BUILD_A BUILD_B [WORK_DIR]
#   BUILD_A, BUILD_B: build folders (e.g. ../base/build/release build/release), each with
#   app/marquee and tests/music/make_tune_data. Exits 0 when everything is the same.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 BUILD_A BUILD_B [WORK_DIR]" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
work=${3:-$(mktemp -d)}
mkdir -p "$work"
showcase="$root/examples/showcase"

# What a render prints, less the wall time and the output folder.
summary() { sed -E -e "s/, [0-9.]+ s of wall time//" -e "s#[^ ]*/$1\b#$1#g" "$1.out"; }

render_all() {  # BUILD OUT
    local b=$1 out=$2
    mkdir -p "$out"
    local m="$b/app/marquee"
    # The shipped intro: a key at 30 s brings the exit and the final text screen.
    "$m" render --seconds 40 --key-at 30 --frames "$out/shipped" \
        --speaker-log "$out/shipped.log" --wav "$out/shipped.wav" >"$out/shipped.out"
    "$m" build -q "$showcase" -o "$out/showcase.mqi"
    "$m" render "$showcase" --seconds 60 --key-at 50 --frames "$out/showcase" \
        --speaker-log "$out/showcase.log" --wav "$out/showcase.wav" >"$out/showcase.out"
    "$m" render "$root/tests/dos/heavy" --seconds 40 --key-at 30 --frames "$out/heavy" \
        --speaker-log "$out/heavy.log" --wav "$out/heavy.wav" >"$out/heavy.out"
    "$b/tests/music/make_tune_data" "$out/tune.mqi"
    "$m" render "$out/tune.mqi" --seconds 40 --frames "$out/tune" \
        --speaker-log "$out/tune.log" --wav "$out/tune.wav" >"$out/tune.out"
}

render_all "$(cd "$1" && pwd)" "$work/a" &
a=$!
render_all "$(cd "$2" && pwd)" "$work/b" &
b=$!
wait $a && wait $b

# The frames of DIR_A and DIR_B that differ outside the start screen's listing of the program.
differ_outside_listing() {  # DIR_A DIR_B
    diff -rq "$1" "$2" | awk '{print $2}' | xargs -r -n1 basename | python3 -c '
import struct, sys, zlib
def pixels(path):
    d = open(path, "rb").read()[8:]
    width = height = 0
    idat = b""
    while d:
        n = struct.unpack(">I", d[:4])[0]
        kind, body = d[4:8], d[8:8 + n]
        if kind == b"IHDR":
            width, height = struct.unpack(">II", body[:8])
        elif kind == b"IDAT":
            idat += body
        d = d[12 + n:]
    return width, height, zlib.decompress(idat)
for name in sys.stdin.read().split():
    wa, ha, a = pixels(sys.argv[1] + "/" + name)
    wb, hb, b = pixels(sys.argv[2] + "/" + name)
    stride = wa * 3 + 1
    rows = {i // stride for i in range(len(a)) if a[i] != b[i]} if len(a) == len(b) else {-1}
    if (wa, ha) != (720, 400) or (wb, hb) != (720, 400) or not rows <= set(range(144, 192)):
        print(name)
' "$1" "$2"
}

status=0
for what in shipped showcase heavy tune; do
    frames=$(ls "$work/a/$what" | wc -l)
    listing=$(diff -rq "$work/a/$what" "$work/b/$what" | wc -l || true)
    if [ -z "$(differ_outside_listing "$work/a/$what" "$work/b/$what")" ] &&
        cmp -s "$work/a/$what.log" "$work/b/$what.log" &&
        cmp -s "$work/a/$what.wav" "$work/b/$what.wav" &&
        [ "$(cd "$work/a" && summary "$what")" = "$(cd "$work/b" && summary "$what")" ]; then
        echo "$what: same ($frames frames, $(wc -l <"$work/a/$what.log") speaker log lines," \
            "$(stat -c %s "$work/a/$what.wav") WAV bytes; the program's listed size differs in" \
            "$listing start screen frames)"
    else
        echo "$what: DIFFERENT"
        differ_outside_listing "$work/a/$what" "$work/b/$what" | head -5 || true
        for f in log wav; do cmp "$work/a/$what.$f" "$work/b/$what.$f" || true; done
        status=1
    fi
done
for image in showcase.mqi tune.mqi; do
    if cmp -s "$work/a/$image" "$work/b/$image"; then
        echo "$image: same data set"
    else
        echo "$image: DIFFERENT"
        status=1
    fi
done
[ $# -ge 3 ] || rm -rf "$work"
exit $status
