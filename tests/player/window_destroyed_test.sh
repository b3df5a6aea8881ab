#!/usr/bin/env bash
# Another X client destroys the player's window, during the run and on the final screen: the
# player ends as on a close of the window, with code 0 and no X error, within a few seconds.
#
# usage: window_destroyed_test.sh INTRO MARQUEE PLAYER_PROBE
# Needs Xvfb and xdotool; exits 77 (skipped) without them.
set -u
intro=$1 marquee=$2 probe=$3

. "$(dirname "$0")/../support/xserver.sh"
begin_window_test player

# $1: the window's name; $2: a key before the destruction (to reach the final screen) or "";
# the rest: the command.
destroyed_ends_run() {
    local name=$1 key=$2
    shift 2
    "$@" >"$work/stdout" 2>"$work/stderr" &
    app_pid=$!
    local wid
    wid=$(timeout 10 xdotool search --sync --onlyvisible --name "^$name\$" | head -1)
    [ -n "$wid" ] || fail "$name: no window appeared"
    if [ -n "$key" ]; then
        xdotool key --window "$wid" "$key"
        sleep 8  # the picture's way out and the final screen
    else
        sleep 1
    fi
    "$probe" destroy "$wid" || fail "cannot destroy the window"
    for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$app_pid" 2>/dev/null && fail "$name: still running 5 s after its window was destroyed"
    wait "$app_pid"
    local code=$?
    app_pid=""
    [ "$code" = 0 ] || fail "$name${key:+ (final screen)}: exit code $code, expected 0"
    grep -q "X Error" "$work/stderr" && fail "$name: Xlib reported the error"
    echo "$name${key:+ (final screen)}: ended with code 0"
}

destroyed_ends_run intro "" "$intro"
destroyed_ends_run intro Return "$intro"
# marquee play titles its window with the intro's name: "intro" for the built-in one, a built
# intro's file name without its extension.
destroyed_ends_run intro "" "$marquee" play
cp "$intro" "$work/my_intro.bin"
destroyed_ends_run my_intro "" "$marquee" play "$work/my_intro.bin"
echo PASS
