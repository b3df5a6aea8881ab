#!/usr/bin/env bash
# The window player under a virtual X server: the window's size, the picture at its place and
# scale against the headless refreshes of the same moments, letterboxing after a resize, a
# key that ends the run, the final text screen with the prompt, one carriage return on
# standard output and return code 0.
#
# usage: window_test.sh INTRO MARQUEE PLAYER_PROBE
# Needs Xvfb and xdotool (Debian: xvfb, xdotool; scripts/install-deps installs them);
# exits 77 (skipped) without them.
set -u
# Under AddressSanitizer: the system libraries' own leaks are not the player's.
export LSAN_OPTIONS="suppressions=$(dirname "$0")/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
intro=$1 marquee=$2 probe=$3

. "$(dirname "$0")/../support/xserver.sh"
require_x_tools

start_window_test intro
# Waits until $1 seconds have passed since the start of the intro.
sleep_until() {
    sleep "$(awk -v t="$1" -v s="$start" -v n="$(date +%s.%N)" 'BEGIN { d = t - (n - s); printf "%.3f", (d > 0 ? d : 0) }')"
}

# A 1024 x 768 screen: the window opens at twice 320 x 240, the largest size that leaves a
# tenth of the screen free.
start_xvfb "$work"

# The headless refreshes of the first 8 s, and the final screen of a run.
"$marquee" render --seconds 8 --frames "$work/ref" >/dev/null || fail "marquee render failed"
"$marquee" render --seconds 30 --key-at 5 --every 100000 --frames "$work/end" >/dev/null ||
    fail "marquee render failed"
final_ref=$(ls "$work/end"/*.png | tail -1)
# Refreshes whose time lies between $1 and $2 seconds (refresh n at n / 70.086 s).
refs() {
    local first last
    first=$(awk -v s="$1" 'BEGIN { printf "%d", s * 70.086 }')
    last=$(awk -v s="$2" 'BEGIN { printf "%d", s * 70.086 }')
    for n in $(seq "$first" "$last"); do
        local f
        f=$(printf '%s/ref/%06d.png' "$work" "$n")
        [ -f "$f" ] && echo "$f"
    done
}

start=$(date +%s.%N)
"$intro" >"$work/stdout" 2>"$work/stderr" &
app_pid=$!
wid=$(timeout 10 xdotool search --sync --onlyvisible --name '^intro$' | head -1)
[ -n "$wid" ] || fail "no window named intro appeared"
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$WIDTH" = 640 ] && [ "$HEIGHT" = 480 ] || fail "window is ${WIDTH}x${HEIGHT}, expected 640x480"

# With this data set the picture transition is over by 3.2 s; at 4 s the screen is steady
# but for the scroll band. Wall time and virtual time differ by the start-up, so the shot is
# compared with the refreshes of 2.5 s to 5.5 s and must match one of them.
sleep_until 4.0
"$probe" grab "$work/shot1.png" || fail "cannot grab the screen"
echo "at 4 s, 640x480 window at $X,$Y:"
"$probe" match "$work/shot1.png" "$X" "$Y" 640 480 0 0 640 480 $(refs 2.5 5.5) ||
    fail "the picture does not fill the 640x480 window as the headless refreshes show it"

# Wider than 4:3: the picture keeps 640x480, centred, black bars of 80 on either side.
xdotool windowsize "$wid" 800 480
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$WIDTH" = 800 ] || fail "the window did not take 800x480"
"$probe" grab "$work/shot2.png"
echo "after the resize to 800x480:"
"$probe" match "$work/shot2.png" "$X" "$Y" 800 480 80 0 640 480 $(refs 2.5 7.0) ||
    fail "the picture is not 640x480 between black bars in an 800x480 window"

# A key ends the run; the final text screen stays until the next key. The program's own
# text screen (the exit line alone) shows for a few refreshes before it terminates; after
# that the prompt is on row 1: 720x400 text in 640x480, so row 1 is y 19..38, and its 9 cells
# are x 0..72.
xdotool windowfocus --sync "$wid"
xdotool key Return
shown=0 lit=0
for _ in $(seq 60); do
    sleep 0.2
    kill -0 "$app_pid" 2>/dev/null || fail "intro ended before the final screen was dismissed"
    "$probe" grab "$work/shot3.png"
    if "$probe" match "$work/shot3.png" "$X" "$Y" 800 480 80 0 640 480 "$final_ref" >"$work/m3"; then
        lit=$("$probe" lit "$work/shot3.png" $((X + 80)) $((Y + 20)) 72 18)
        if [ "$lit" -gt 100 ]; then
            shown=1
            break
        fi
    fi
done
[ "$shown" = 1 ] || fail "no final text screen with a prompt on row 1: $(cat "$work/m3"), $lit lit pixels on row 1"
echo "final screen: $(cat "$work/m3"), prompt: $lit lit pixels"
[ "$(wc -c <"$work/stdout")" = 0 ] || [ "$(od -An -tx1 "$work/stdout" | tr -d ' \n')" = 0d ] ||
    fail "unexpected standard output"
sleep 1
kill -0 "$app_pid" 2>/dev/null || fail "intro did not wait on its final screen"

xdotool key space
code=""
for _ in $(seq 50); do
    if ! kill -0 "$app_pid" 2>/dev/null; then
        wait "$app_pid"
        code=$?
        break
    fi
    sleep 0.1
done
intro_pid_done=$app_pid
app_pid=""
[ -n "$code" ] || { kill "$intro_pid_done"; fail "intro did not end after the key on the final screen"; }
[ "$code" = 0 ] || fail "return code $code, expected 0"
out=$(od -An -tx1 "$work/stdout" | tr -d ' \n')
[ "$out" = 0d ] || fail "standard output was '$out', expected exactly 0d"

# Full screen under an X server without a window manager: nobody carries out the switch, so
# the window keeps its 640x480 while SDL takes it to be as large as the screen; the picture
# must fill the window it has, not be laid out for 1024x768 and cut off.
start=$(date +%s.%N)
"$marquee" play --fullscreen --no-watch >/dev/null 2>"$work/full.err" &
app_pid=$!
wid=$(timeout 10 xdotool search --sync --onlyvisible --name '^intro$' | head -1)
[ -n "$wid" ] || fail "no window named 'intro' (the built-in intro) appeared"
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$WIDTH" = 640 ] && [ "$HEIGHT" = 480 ] || fail "full screen window is ${WIDTH}x${HEIGHT}, expected 640x480 without a window manager"
sleep_until 4.0
"$probe" grab "$work/shot4.png"
echo "full screen without a window manager, 640x480 window at $X,$Y:"
"$probe" match "$work/shot4.png" "$X" "$Y" 640 480 0 0 640 480 $(refs 2.5 5.5) ||
    fail "in full screen the picture does not fit the window it has"
kill "$app_pid"
wait "$app_pid" 2>/dev/null
app_pid=""
echo "PASS: return code 0, standard output 0d"
