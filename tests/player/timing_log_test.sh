#!/usr/bin/env bash
# The player's --timing-log is an output as every other: a FIFO with no reader is refused at
# once (it used to hold the player in open() for ever), another user's link in a shared sticky
# folder is refused (as root), and a file target is replaced only whole, leaving no temporary;
# skipped (77) without Xvfb or xdotool.
# usage: timing_log_test.sh MARQUEE
set -u
export LSAN_OPTIONS="suppressions=$(dirname "$0")/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
marquee=$1

. "$(dirname "$0")/../support/xserver.sh"
require_x_tools
start_window_test marquee
start_xvfb "$work"
"$marquee" new "$work/p" >/dev/null && "$marquee" build -q "$work/p" -o "$work/in.mqi" ||
    fail "cannot make the input"

mkfifo "$work/fifo"
timeout 30 "$marquee" play "$work/in.mqi" --timing-log "$work/fifo" >"$work/stdout" 2>"$work/stderr"
code=$?
[ $code -eq 2 ] || fail "a FIFO without a reader: code $code, expected 2"
grep -q "fifo: cannot write: nothing reads there" "$work/stderr" || fail "no 'nothing reads there'"

if [ "$(id -u)" -eq 0 ]; then
    mkdir "$work/shared" && chmod 1777 "$work/shared" && echo precious >"$work/victim"
    ln -s ../victim "$work/shared/t.log" && chown -h nobody "$work/shared/t.log"
    timeout 30 "$marquee" play "$work/in.mqi" --timing-log "$work/shared/t.log" \
        >"$work/stdout" 2>"$work/stderr"
    code=$?
    [ $code -eq 2 ] || fail "another user's link: code $code, expected 2"
    grep -q "a link of another user in a shared folder" "$work/stderr" || fail "no link message"
    [ "$(cat "$work/victim")" = precious ] || fail "the link's file was written"
fi

# A file target: the whole log once the player ends (a key ends the intro), no temporary.
echo "an older log" >"$work/t.log"
"$marquee" play "$work/in.mqi" --timing-log "$work/t.log" >"$work/stdout" 2>"$work/stderr" &
app_pid=$!
wid=$(timeout 10 xdotool search --sync --onlyvisible --name '^in$' | head -1)
[ -n "$wid" ] || fail "no window named in (the file in.mqi) appeared"
sleep 1
[ "$(cat "$work/t.log")" = "an older log" ] || fail "the log was written in place while playing"
xdotool windowfocus --sync "$wid"
# A key starts the exit; keys on the final screen end the player.
xdotool key Return
for _ in $(seq 20); do
    sleep 1
    kill -0 "$app_pid" 2>/dev/null || break
    xdotool key --window "$wid" space 2>/dev/null
done
kill -0 "$app_pid" 2>/dev/null && fail "the player did not end"
app_pid=""
head -1 "$work/t.log" | grep -q "^# play " || fail "the log is not the new one: $(head -1 "$work/t.log")"
grep -q "^# dropped " "$work/t.log" || fail "the log has no last line"
ls -A "$work" | grep -q '^\.t\.log\.' && fail "a temporary of the log was left"
echo "PASS"
