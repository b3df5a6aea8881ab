# Shell helpers for the tests that run a window under a virtual X server; sourced, not run.
window_support_dir=$(dirname "${BASH_SOURCE[0]}")

# Exits 77 (skipped) unless Xvfb and xdotool are installed.
require_x_tools() {
    local tool
    for tool in Xvfb xdotool; do
        if ! command -v "$tool" >/dev/null; then
            echo "SKIP: $tool is not installed (Debian packages xvfb and xdotool; scripts/install-deps)"
            exit 77
        fi
    done
}

# Starts a 1024x768 Xvfb that writes its files into WORK; sets xvfb_pid and DISPLAY. Calls the
# caller's `fail` when the server does not come up within 5 s.
start_xvfb() {
    local work=$1
    # -noreset: without it the server resets when its last client leaves, and a client that
    # connects at that moment fails to open the display.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
    [ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    export DISPLAY=":$(cat "$work/display")"
}

# Makes the test's scratch folder $work and an exit trap that stops the program under test
# ($app_pid) and the X server ($xvfb_pid) and removes $work (PLAYER_TEST_KEEP=DIR keeps its
# screenshots first). Also defines `fail MESSAGE`: prints it and the program's standard error
# ($work/stderr, each line marked with LABEL) and exits 1.
start_window_test() {
    window_test_label=$1
    work=$(mktemp -d)
    xvfb_pid="" app_pid=""
    trap window_test_cleanup EXIT
}
window_test_cleanup() {
    [ -n "${PLAYER_TEST_KEEP:-}" ] && mkdir -p "$PLAYER_TEST_KEEP" && cp "$work"/shot*.png "$PLAYER_TEST_KEEP"/ 2>/dev/null
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
fail() {
    echo "FAIL: $*"
    [ -f "$work/stderr" ] && sed "s/^/  $window_test_label stderr: /" "$work/stderr"
    exit 1
}

# The usual start of a window test labelled LABEL: the system libraries' own leaks kept out of
# AddressSanitizer's report, the tools (or a skip), the scratch folder and its clean-up, a
# virtual X server and no sound device (the player then plays silent).
begin_window_test() {
    export LSAN_OPTIONS="suppressions=$window_support_dir/../player/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
    require_x_tools
    start_window_test "$1"
    start_xvfb "$work"
    export SDL_AUDIODRIVER=dummy
}
