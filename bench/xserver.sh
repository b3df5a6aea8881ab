# Shared by the bench scripts that run a window under a virtual X server; sourced, not run.
# Makes the scratch folder $work and an exit trap that stops the program under measure ($pid)
# and the server ($xvfb_pid) and removes $work. `start_xvfb WxH` starts a server with a screen
# of that size and sets DISPLAY (-noreset: the server stays up between clients); `stop_xvfb`
# stops it. `cpu_ticks PID` prints the processor ticks PID has used, $ticks of them a second.
work=$(mktemp -d)
xvfb_pid="" pid=""
# Either may have ended already; under set -e a failed kill must not end the clean-up early.
bench_x_cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap bench_x_cleanup EXIT
start_xvfb() {
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
    xvfb_pid=$!
    for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
    export DISPLAY=":$(cat "$work/display")"
}
stop_xvfb() {
    kill "$xvfb_pid"
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
}
ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
