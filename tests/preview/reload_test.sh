#!/usr/bin/env bash
# `marquee play PROJECT` under a virtual X server restarts the intro when the project's text
# changes: a save that turns the text from spaces into solid blocks lights the band within
# 1.5 s; a save with an error prints its diagnostic in file:line:column form and the running
# intro stays on; the next good save (written beside and renamed over, as editors do) runs;
# saving the picture restarts it too.
#
# usage: reload_test.sh MARQUEE PLAYER_PROBE MAKE_PROJECT
# Needs Xvfb and xdotool; exits 77 (skipped) without them.
set -u
marquee=$1 probe=$2 make_project=$3

. "$(dirname "$0")/../support/xserver.sh"
begin_window_test play

project="$work/p"
"$make_project" "$project" || fail "cannot make the project"
text="$project/scroll_text.txt"

"$marquee" play "$project" >"$work/stdout" 2>"$work/stderr" &
app_pid=$!
wid=$(timeout 10 xdotool search --sync --onlyvisible --name '^p$' | head -1)
[ -n "$wid" ] || fail "no window named after the project 'p' appeared"
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$WIDTH" = 640 ] && [ "$HEIGHT" = 480 ] || fail "window is ${WIDTH}x${HEIGHT}, expected 640x480"

# The band stands on screen rows 80..113, window rows 192..272 at 2.4 window rows a screen
# row; the glyphs (14 rows from row 91) lie well inside y 180..290.
band_lit() {
    "$probe" grab "$work/$1.png" || fail "cannot grab the screen"
    "$probe" lit "$work/$1.png" "$X" $((Y + 180)) 640 110
}
# Waits up to $2 seconds for the band's lit pixel count to satisfy the awk test $1 (on n);
# prints the count and the seconds it took.
wait_band() {
    local t0 n=0
    t0=$(date +%s.%N)
    while :; do
        n=$(band_lit shot)
        local waited
        waited=$(awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
        if awk -v n="$n" "BEGIN { exit !($1) }"; then echo "$n $waited"; return 0; fi
        if awk -v w="$waited" -v lim="$2" 'BEGIN { exit !(w > lim) }'; then echo "$n $waited"; return 1; fi
        sleep 0.05
    done
}

sleep 1.5
n=$(band_lit shot0)
[ "$n" -lt 50 ] || fail "the text of spaces lights $n pixels of the band"
echo "spaces: $n lit pixels in the band"

# Solid blocks (U+2588, code 219): one glyph a pass, 16 window columns each, so half a
# second after the restart some 17 glyphs light thousands of pixels.
saved=$(date +%s.%N)
for _ in $(seq 300); do printf '\xe2\x96\x88'; done >"$text"
r=$(wait_band 'n > 3000' 1.5) || fail "no blocks on screen 1.5 s after the save: $r"
echo "blocks: $r (lit pixels, seconds after the save)"
grep -q "restarted" "$work/stderr" || fail "no restart reported"
full=$(wait_band 'n > 15000' 3) || fail "the blocks do not fill the band: $full"
echo "band full: $full"

# A font out of range: an error at its line and column; the intro with the blocks runs on.
restarts=$(grep -c restarted "$work/stderr")
{ printf '[Tf 9]'; for _ in $(seq 300); do printf '\xe2\x96\x88'; done; } >"$text"
for _ in $(seq 30); do grep -q "error" "$work/stderr" && break; sleep 0.1; done
grep -qE "scroll_text\.txt:1:[0-9]+: error: .*font 9" "$work/stderr" ||
    fail "no file:line:column diagnostic for the broken text"
echo "diagnostic: $(grep -m1 -E 'scroll_text\.txt:1:[0-9]+: error' "$work/stderr")"
sleep 1
kill -0 "$app_pid" 2>/dev/null || fail "marquee play ended after the broken save"
[ "$(grep -c restarted "$work/stderr")" = "$restarts" ] || fail "the broken text restarted the intro"
n=$(band_lit shot2)
[ "$n" -gt 15000 ] || fail "the last good intro is not on screen after the broken save: $n lit pixels"
echo "after the broken save: $n lit pixels, the blocks run on"

# Back to spaces, written beside and renamed over the file: the band goes dark again.
printf '%300s\n' "" >"$text.new" && mv "$text.new" "$text"
r=$(wait_band 'n < 50' 1.5) || fail "the band is not dark 1.5 s after the good save: $r"
echo "spaces again: $r"

# The picture is watched too: saving it again (same pixels, a new time) restarts the intro.
restarts=$(grep -c restarted "$work/stderr")
cp "$project/picture.png" "$work/picture.png" && touch -d '+2 seconds' "$work/picture.png" &&
    cp -p "$work/picture.png" "$project/picture.png"
for _ in $(seq 20); do [ "$(grep -c restarted "$work/stderr")" -gt "$restarts" ] && break; sleep 0.05; done
[ "$(grep -c restarted "$work/stderr")" -gt "$restarts" ] || fail "saving the picture did not restart the intro within 1 s"
echo "picture saved: restarted"
echo "PASS"
