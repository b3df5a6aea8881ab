#!/usr/bin/env bash
# The DOS program on a machine without a VGA: under DOSBox with machine=MACHINE (ega,
# hercules...) it ends at once with return code 1 and the one line that says what it needs, and
# leaves the text screen as it was (the screen dumped before and after the run is the same; the
# line goes to a file).
#
# usage: dosbox_refusal_test.sh MARQUEE DUMP_COM MACHINE
# Needs dosbox and Xvfb; exits 77 (skipped) without them.
set -u
marquee=$1 dump_com=$2 machine=$3
for tool in dosbox Xvfb; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/install-deps installs dosbox, xvfb)"
    exit 77
  fi
done
. "$(dirname "$0")/../support/xserver.sh"
work=$(mktemp -d)
xvfb_pid="" app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL ($machine): $*"
  exit 1
}

mkdir -p "$work/c"
"$marquee" build -q "$(dirname "$0")/../../examples/shipped" -o "$work/c/INTRO.EXE" ||
  fail "marquee build failed"
cp "$dump_com" "$work/c/DUMP.COM"
printf '%s\r\n' '@echo off' 'DUMP.COM' 'ren SCREEN.BIN BEFORE.BIN' 'INTRO.EXE > MSG.TXT' \
  'if errorlevel 2 goto other' 'if errorlevel 1 goto one' 'echo 0> RC.TXT' 'goto end' \
  ':other' 'echo 2> RC.TXT' 'goto end' ':one' 'echo 1> RC.TXT' ':end' 'DUMP.COM' 'exit' \
  >"$work/c/RUN.BAT"
cat >"$work/dosbox.conf" <<CONF
[sdl]
fullscreen=false
output=surface
[dosbox]
machine=$machine
[cpu]
core=normal
cycles=fixed 30000
[autoexec]
mount c $work/c
c:
RUN.BAT
CONF

start_xvfb "$work"
export SDL_AUDIODRIVER=dummy
timeout 20 dosbox -conf "$work/dosbox.conf" >"$work/dosbox.log" 2>&1 || fail "DOSBox did not end by itself"

[ -f "$work/c/RC.TXT" ] || fail "the batch file did not finish"
rc=$(tr -d ' \r\n' <"$work/c/RC.TXT")
[ "$rc" = 1 ] || fail "the return code (ERRORLEVEL) is $rc, not 1"
expected=$(printf 'This program needs a VGA.\r\n' | od -An -c)
[ "$(od -An -c "$work/c/MSG.TXT")" = "$expected" ] ||
  fail "the program wrote '$(cat -v "$work/c/MSG.TXT")', not the one line"
[ -f "$work/c/BEFORE.BIN" ] && [ -f "$work/c/SCREEN.BIN" ] || fail "no screen dumps"
cmp -s "$work/c/BEFORE.BIN" "$work/c/SCREEN.BIN" || fail "the text screen changed"
echo "PASS: return code 1, the one line, the text screen as it was"
