#!/usr/bin/env bash
# The DOSBox test's two comparers on inputs made from the virtual PC itself, where the answer is
# known: its own frames (as ffmpeg reads the PNGs, the rounding DOSBox does not use) at an
# offset match, and one changed pixel in the frame loop fails, as does a frame loop that falls a
# pass behind near its end; its own WAV matches its speaker log, and one note moved by 20 ms
# fails.
# usage: match_tools_test.sh MARQUEE FRAME_MATCH SPEAKER_MATCH MAKE_TUNE_DATA
set -u
marquee=$1 frame_match=$2 speaker_match=$3 make_tune=$4
for tool in ffmpeg sox; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/install-deps)"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$marquee" render "$(dirname "$0")/../../data/intro.toml" --seconds 7 --frames "$work/v" >/dev/null ||
  fail "marquee render failed"
# The first graphics refresh: the PNG header's width is 320.
first=0
while [ "$(od -An -tu1 -j18 -N2 "$(printf '%s/v/%06d.png' "$work" "$first")" | tr -d ' ')" != 164 ]; do
  first=$((first + 1))
done
start=$((first + 10))
ffmpeg -v error -start_number "$start" -i "$work/v/%06d.png" -frames:v $((440 - start)) \
  -pix_fmt rgb24 -f rawvideo "$work/good.rgb" || fail "ffmpeg cannot read the frames"
"$frame_match" "$work/v" "$work/good.rgb" 226 >"$work/out" || { cat "$work/out"; fail "its own frames do not match"; }
grep -q "^offset $start:.* 0 of them differ" "$work/out" || { cat "$work/out"; fail "not found at offset $start"; }
cp "$work/good.rgb" "$work/bad.rgb"
printf '\377' | dd of="$work/bad.rgb" bs=1 seek=$(((300 - start) * 192000 + 96000)) conv=notrunc status=none
if "$frame_match" "$work/v" "$work/bad.rgb" 226 >"$work/out"; then cat "$work/out"; fail "a changed frame passes"; fi
grep -q "FAIL: DOSBox frame $((300 - start)) is not virtual refresh 300" "$work/out" ||
  { cat "$work/out"; fail "the changed frame is not the one reported"; }
# From refresh 400 on, a pass late: refreshes 398 and 399 twice, then on from 400.
ffmpeg -v error -start_number 398 -i "$work/v/%06d.png" -frames:v 40 -pix_fmt rgb24 -f rawvideo \
  "$work/tail.rgb" || fail "ffmpeg cannot read the frames"
head -c $(((400 - start) * 192000)) "$work/good.rgb" | cat - "$work/tail.rgb" >"$work/late.rgb"
if "$frame_match" "$work/v" "$work/late.rgb" 226 >"$work/out"; then cat "$work/out"; fail "a late pass passes"; fi
grep -q "FAIL: the frame loop goes on out of step" "$work/out" ||
  { cat "$work/out"; fail "the late pass is not reported"; }

"$make_tune" "$work/tune.mqi" --music-on >/dev/null || fail "make_tune_data failed"
"$marquee" render "$work/tune.mqi" --seconds 12 --wav "$work/tune.wav" --speaker-log "$work/log" >/dev/null ||
  fail "marquee render failed"
sox "$work/tune.wav" -t raw "$work/tune.pcm" || fail "sox cannot read the WAV"
"$speaker_match" "$work/tune.pcm" "$work/log" >"$work/out" || { cat "$work/out"; fail "its own sound does not match"; }
awk 'NR == 9 { $1 += 0.02 } { print }' "$work/log" >"$work/moved.log"
if "$speaker_match" "$work/tune.pcm" "$work/moved.log" >"$work/out"; then cat "$work/out"; fail "a moved note passes"; fi
echo "PASS"
