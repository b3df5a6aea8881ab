#!/usr/bin/env bash
# `marquee play PROJECT` on a project that is broken at the start: the window opens all the
# same, its title gives the count of errors and the screen scrolls the findings; the save
# that fixes the project starts the intro (the title loses the count); a later broken save
# puts the count back in the title while the good intro runs on.
#
# usage: broken_start_test.sh MARQUEE PLAYER_PROBE MAKE_PROJECT
# Needs Xvfb and xdotool; exits 77 (skipped) without them.
set -u
marquee=$1 probe=$2 make_project=$3

. "$(dirname "$0")/../support/xserver.sh"
begin_window_test play

project="$work/p"
"$make_project" "$project" || fail "cannot make the project"
text="$project/scroll_text.txt"
printf 'Hello [Tf 9] there' >"$text"

"$marquee" play "$project" >"$work/stdout" 2>"$work/stderr" &
app_pid=$!
wid=$(timeout 10 xdotool search --sync --onlyvisible --name '^p - 1 error in ' | head -1)
[ -n "$wid" ] || fail "no window titled with the error count appeared: $(cat "$work/stderr")"
echo "title: $(xdotool getwindowname "$wid")"
grep -qE "scroll_text\.txt:1:[0-9]+: error: .*font 9" "$work/stderr" ||
    fail "the finding is not printed"
grep -q "1 error; fix them and save" "$work/stderr" || fail "no word of what to do"
eval "$(xdotool getwindowgeometry --shell "$wid")"

# The findings scroll through the band (rows 80..113 of the screen, y 180..290 of the window).
band_lit() {
    "$probe" grab "$work/$1.png" || fail "cannot grab the screen"
    "$probe" lit "$work/$1.png" "$X" $((Y + 180)) 640 110
}
lit=0
for _ in $(seq 40); do
    lit=$(band_lit shot_findings)
    [ "$lit" -gt 500 ] && break
    sleep 0.1
done
[ "$lit" -gt 500 ] || fail "the findings do not show on the screen: $lit lit pixels"
echo "findings on screen: $lit lit pixels in the band"
kill -0 "$app_pid" 2>/dev/null || fail "marquee play ended on the broken project"

# The fix: a text of spaces. The intro starts and the title is the project's name alone.
printf '%300s' "" >"$text.new" && mv "$text.new" "$text"
timeout 5 xdotool search --sync --name '^p$' >/dev/null ||
    fail "the title still names errors after the fix: $(xdotool getwindowname "$wid")"
grep -q "changed; started" "$work/stderr" || fail "the start is not reported"
dark=""
for _ in $(seq 30); do
    n=$(band_lit shot_started)
    [ "$n" -lt 50 ] && dark=$n && break
    sleep 0.1
done
[ -n "$dark" ] || fail "the intro of spaces did not replace the findings: $n lit pixels"
echo "fixed: the intro runs ($dark lit pixels in the band), title '$(xdotool getwindowname "$wid")'"

# Broken again while the good intro runs: the title counts the errors, the intro runs on.
printf '[Tf 9][Cs 16,1]%300s' "" >"$text"
timeout 5 xdotool search --sync --name '^p - 2 errors in ' >/dev/null ||
    fail "the title does not count the errors of the broken save: $(xdotool getwindowname "$wid")"
grep -q "the last good intro runs on" "$work/stderr" || fail "no word that the intro runs on"
kill -0 "$app_pid" 2>/dev/null || fail "marquee play ended after the broken save"
echo "broken save: title '$(xdotool getwindowname "$wid")'"
echo "PASS"
