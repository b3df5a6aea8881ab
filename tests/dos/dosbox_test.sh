#!/usr/bin/env bash
# The DOS program under DOSBox against the virtual PC: every graphics frame of the frame loop
# equals the virtual PC's frame at one offset, the picture's way in and out shows the virtual
# PC's states in its order, a key ends it with return code 0, and the text screen afterwards
# holds the exit line on row 0 (the project's own, when its intro.toml sets one) and nothing
# else. With the test tune in place of a project
# (tune:MAKE_TUNE_DATA), the notes heard in DOSBox start where --speaker-log has them, within
# 10 ms, instead of the frame checks.
#
# usage: dosbox_test.sh MARQUEE FRAME_MATCH SPEAKER_MATCH DUMP_COM (PROJECT | tune:MAKE_TUNE_DATA)
# (the tune put into the built program by $PUT_IMAGE, tests/dos/put_image.cpp)
# Needs dosbox, Xvfb, xdotool and ffmpeg (scripts/install-deps installs them); exits 77
# (skipped) without them. DOSBox runs on an X server of its own with SDL's dummy audio driver,
# at 30000 fixed cycles; its video capture (bound to F9 by a mapper file) records what it
# shows, one frame a refresh.
#
# DOSBOX_TEST_CYCLES=N runs it at N fixed cycles; DOSBOX_TEST_SECONDS=S sends the key S s after
# the start (default 10, at most 24); DOSBOX_TEST_FRAME_LOOP_ONLY=1 checks the frame loop (and
# the picture's way in, the return code and the text screen) but not the picture going out,
# whose steps a slow processor shows half-written; DOSBOX_TEST_KEEP=DIR keeps the run's files.
set -u
marquee=$1 frame_match=$2 speaker_match=$3 dump_com=$4 project=$5
tune=""
case $project in tune:*) tune=${project#tune:} ;; esac

for tool in dosbox Xvfb xdotool ffmpeg ffprobe; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/install-deps installs dosbox, xvfb, xdotool, ffmpeg)"
    exit 77
  fi
done
. "$(dirname "$0")/../support/xserver.sh"
work=$(mktemp -d)
xvfb_pid="" app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  if [ -n "${DOSBOX_TEST_KEEP:-}" ]; then mkdir -p "$DOSBOX_TEST_KEEP" && cp -r "$work"/. "$DOSBOX_TEST_KEEP"/; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  [ -f "$work/dosbox.log" ] && grep -v XGetInputFocus "$work/dosbox.log" | sed 's/^/  dosbox: /'
  exit 1
}

# The run: the batch file waits for a key, so that the capture starts before the intro.
mkdir -p "$work/c" "$work/capture"
if [ -n "$tune" ]; then
  # The shipped intro with the test tune, its music on from the start, in place of its image.
  "$tune" "$work/tune.mqi" --music-on || fail "make_tune_data failed"
  "$marquee" build -q "$(dirname "$0")/../../examples/shipped" -o "$work/c/INTRO.EXE" ||
    fail "marquee build failed"
  "$PUT_IMAGE" "$work/c/INTRO.EXE" "$work/tune.mqi" || fail "put_image failed"
else
  "$marquee" build -q "$project" -o "$work/c/INTRO.EXE" || fail "marquee build failed"
fi
cp "$dump_com" "$work/c/DUMP.COM"
printf '%s\r\n' '@echo off' 'pause' 'INTRO.EXE' 'if errorlevel 1 goto failed' 'DUMP.COM' \
  'echo 0> RC.TXT' 'goto end' ':failed' 'DUMP.COM' 'echo 1> RC.TXT' ':end' 'exit' >"$work/c/RUN.BAT"
# A mapper file replaces every default binding: Enter for the intro, F9 for video capture.
printf '%s\n' 'key_enter "key 13"' 'hand_video "key 290"' >"$work/mapper.map"
cat >"$work/dosbox.conf" <<CONF
[sdl]
fullscreen=false
output=surface
mapperfile=$work/mapper.map
[dosbox]
machine=svga_s3
captures=$work/capture
[cpu]
core=normal
cycles=fixed ${DOSBOX_TEST_CYCLES:-30000}
[mixer]
rate=48000
[speaker]
pcspeaker=true
[autoexec]
mount c $work/c
c:
RUN.BAT
CONF

start_xvfb "$work"
export SDL_AUDIODRIVER=dummy
dosbox -conf "$work/dosbox.conf" >"$work/dosbox.log" 2>&1 &
app_pid=$!
wid=$(timeout 10 xdotool search --sync --class dosbox | head -1)
[ -n "$wid" ] || fail "no DOSBox window appeared"
sleep 1
xdotool key --window "$wid" F9
sleep 0.3
xdotool key --window "$wid" Return
# The picture is in within 6 s of the start for both intros; then 4 s of the frame loop.
sleep "${DOSBOX_TEST_SECONDS:-10}"
xdotool key --window "$wid" Return
for _ in $(seq 200); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app_pid" 2>/dev/null; then fail "DOSBox did not end 20 s after the key"; fi
app_pid=""

# Return code and the text screen after exit.
[ -f "$work/c/RC.TXT" ] || fail "the batch file did not finish"
rc=$(tr -d ' \r\n' <"$work/c/RC.TXT")
[ "$rc" = 0 ] || fail "the intro's return code (ERRORLEVEL) is not 0"
[ -f "$work/c/SCREEN.BIN" ] || fail "no screen dump"
# The project's own exit line (intro.toml's exit_line, in code page 437), else the program's.
exit_line="Made with marquee - make your own intro: marquee new my-intro   "
if [ -z "$tune" ]; then
  own=$(sed -n 's/^exit_line *= *"\(.*\)".*$/\1/p' "$project/intro.toml")
  [ -n "$own" ] && { exit_line=$(printf '%s' "$own" | iconv -f UTF-8 -t CP437) || fail "iconv failed"; }
fi
cells=$(od -An -v -tx1 -w2 "$work/c/SCREEN.BIN")
attributes=$(awk '{ print $2 }' <<<"$cells" | sort | uniq -c | tr -s ' ')
[ "$attributes" = " 2000 07" ] || fail "the text screen has attributes other than 07h:$attributes"
expected=$(LC_ALL=C printf '%-80s%1920s' "$exit_line" '' | od -An -v -tx1 -w1 | tr -d ' ')
[ "$(awk '{ print $1 }' <<<"$cells")" = "$expected" ] ||
  fail "the text screen is not the exit line on row 0 alone; row 0: '$(od -An -v -c -w2 "$work/c/SCREEN.BIN" | awk 'NR <= 80 { printf "%s", ($1 == "" ? " " : $1) }')'"
echo "return code 0; text screen: the exit line on row 0, 24 blank rows, attribute 07h"

# The captured graphics frames, one a refresh, as raw RGB.
avi=""
for f in "$work"/capture/*.avi; do
  [ "$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 "$f")" = "320,200" ] && avi=$f
done
[ -n "$avi" ] || fail "no 320x200 video capture"
if [ -n "$tune" ]; then
  # The speaker as DOSBox's capture holds it, against the virtual PC's log of the same data.
  ffmpeg -v error -i "$avi" -map 0:a:0 -ac 1 -ar 48000 -f s16le "$work/dosbox.pcm" ||
    fail "ffmpeg cannot decode the sound of $avi"
  "$marquee" render "$work/c/INTRO.EXE" --seconds 20 --speaker-log "$work/speaker.log" >/dev/null ||
    fail "marquee render of the DOS program failed"
  "$speaker_match" "$work/dosbox.pcm" "$work/speaker.log" || fail "the notes are not where the log has them"
  echo "PASS"
  exit 0
fi
ffmpeg -v error -i "$avi" -fps_mode passthrough -f rawvideo -pix_fmt rgb24 "$work/dosbox.rgb" ||
  fail "ffmpeg cannot decode $avi"

# The virtual PC's frames: the frame loop starts with the pass that reads the first character
# (refresh n begins at n / 70.086 s); the key comes long after DOSBox's.
first=$("$marquee" check "$project" --timeline | sed -n 's/.*first character read at \([0-9.]*\) s.*/\1/p')
[ -n "$first" ] || fail "no timeline for $project"
first_loop=$(awk -v t="$first" 'BEGIN { printf "%d", t * 70.086 + 2 }')
"$marquee" render "$work/c/INTRO.EXE" --seconds 30 --key-at 25 --frames "$work/virtual" >/dev/null ||
  fail "marquee render of the DOS program failed"
"$frame_match" "$work/virtual" "$work/dosbox.rgb" "$first_loop" >"$work/match.txt"
status=$?
cat "$work/match.txt"
[ "$status" = 0 ] || fail "the DOSBox frames are not the virtual PC's"
if [ -n "${DOSBOX_TEST_FRAME_LOOP_ONLY:-}" ]; then
  echo "PASS (the frame loop at ${DOSBOX_TEST_CYCLES:-30000} cycles)"
  exit 0
fi
# Again with the key in the pass where DOSBox saw it, for the picture going out. Where in that
# pass the key came is not known: one of the four half-refresh moments around the last frame of
# the loop gives the same pass.
loop_end=$(sed -n 's/^loop_end //p' "$work/match.txt")
for shift in -1.5 -0.5 0.5 1.5; do
  key=$(awk -v n="$loop_end" -v s="$shift" 'BEGIN { printf "%.6f", (n + s) / 70.086 }')
  rm -rf "$work/fade"
  "$marquee" render "$work/c/INTRO.EXE" --seconds 30 --key-at "$key" --frames "$work/fade" >/dev/null ||
    fail "marquee render of the DOS program failed"
  if "$frame_match" "$work/virtual" "$work/dosbox.rgb" "$first_loop" "$work/fade" >"$work/fade.txt"; then
    echo "key at $key s: $(tail -1 "$work/fade.txt")"
    echo "PASS"
    exit 0
  fi
done
tail -2 "$work/fade.txt"
fail "the picture going out shows other states than the virtual PC's"
