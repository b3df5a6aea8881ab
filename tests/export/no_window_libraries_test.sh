#!/usr/bin/env bash
# marquee (render, check, build, new) names no window, sound or desktop library among the
# libraries it needs; only marquee-play does, and `marquee play` starts it.
# usage: no_window_libraries_test.sh MARQUEE MARQUEE_PLAY
set -eu
marquee=$1
player=$2
window_libs='libSDL|libX|libxcb|libwayland|libasound|libpulse|libdbus|libdecor|libxkbcommon|libgbm|libdrm'
needed() { ldd "$1" | awk '{ print $1 }'; }
bad=$(needed "$marquee" | grep -E "$window_libs" || true)
if [ -n "$bad" ]; then
    echo "FAIL: $marquee loads window or sound libraries:"
    echo "$bad"
    exit 1
fi
# The player is the one that does: the check above would pass on a list of nothing.
needed "$player" | grep -q libSDL2 || { echo "FAIL: $player does not link SDL"; exit 1; }
echo "ok: $(needed "$marquee" | wc -l) libraries for marquee, none of them a window library"
