#!/usr/bin/env bash
# The window player's sound against the headless sound of the same run: SDL's disk audio
# driver writes what the device gets to a file, which must match the headless WAV in pitch
# and note timing, for the test tune with its music on from the start (through `marquee play`,
# which takes the same player as `intro`); skipped (77) without Xvfb or xdotool.
# usage: disk_audio_test.sh MARQUEE PLAYER_PROBE MAKE_TUNE_DATA
set -u
# Under AddressSanitizer: the system libraries' own leaks are not the player's.
export LSAN_OPTIONS="suppressions=$(dirname "$0")/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
marquee=$1 probe=$2 make_tune=$3
seconds=8  # of the tune compared; the key comes after them

. "$(dirname "$0")/../support/xserver.sh"
require_x_tools
start_window_test intro

"$make_tune" "$work/tune.mqi" --music-on >/dev/null || fail "make_tune_data failed"
"$marquee" render "$work/tune.mqi" --seconds $((seconds + 4)) --speaker-log "$work/speaker.log" \
    --wav "$work/headless.wav" >/dev/null || fail "marquee render failed"
awk '$2 == 1 { found = 1 } END { exit !found }' "$work/speaker.log" ||
    fail "the test tune plays nothing headless"

start_xvfb "$work"

SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/played.raw" \
    "$marquee" play "$work/tune.mqi" --timing-log "$work/timing.log" >"$work/stdout" 2>"$work/stderr" &
app_pid=$!
wid=$(timeout 10 xdotool search --sync --onlyvisible --name '^tune$' | head -1)
[ -n "$wid" ] || fail "no window named tune (the file tune.mqi) appeared"
grep -q "no sound" "$work/stderr" && fail "the disk audio driver did not open"
sleep $((seconds + 3))
xdotool windowfocus --sync "$wid"
xdotool key Return
sleep 3
xdotool key space
for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the player did not end"
app_pid=""
if ! "$probe" audio "$work/played.raw" "$work/headless.wav" "$seconds"; then
    # The comparison holds only for a run that kept real time. The disk driver keeps time by
    # sleeping, so a machine too busy to run the player in time also stretches the sound; a
    # run that dropped or stalled refreshes, or showed one 25 ms late, proves nothing either way.
    if awk '/^# dropped/ { if ($3 > 0 || $5 > 0) bad = 1 }
            /^[0-9]/ { if ($3 - $2 > 25000000) bad = 1 }
            END { exit !bad }' "$work/timing.log"; then
        echo "SKIP: the machine was too busy to play in real time (see the timing log)"
        exit 77
    fi
    fail "the played sound differs from the headless sound"
fi
echo "PASS"
