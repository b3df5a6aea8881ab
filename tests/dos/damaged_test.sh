#!/usr/bin/env bash
# damaged_test.sh DOS_PROGRAM: the DOS program whose packed data set or packed code does not
# unpack (each stream overwritten with FFh, or its packed size made too large) ends at start-up
# with its one-line message and return code 1, as the processor refusals do, under DOSBox.
# Skips (77) without dosbox.
set -euo pipefail
program=$1
command -v dosbox >/dev/null || { echo "SKIP: dosbox is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/c"
python3 - "$program" "$work/c" <<'PY'
import sys
exe = bytearray(open(sys.argv[1], "rb").read())
at = exe.find(b"MQ-DATASET-v1##\x7f") + 16
end = len(exe) - 52  # before the description
stream = bytearray(exe)
stream[at + 8 : end] = b"\xff" * (end - at - 8)
open(sys.argv[2] + "/STREAM.EXE", "wb").write(stream)
size = bytearray(exe)
size[at : at + 4] = (200000).to_bytes(4, "little")
open(sys.argv[2] + "/SIZE.EXE", "wb").write(size)
# The near store: its file offset in the MZ header's bytes 28..31, its packed size, the stream.
near = int.from_bytes(exe[28:32], "little")
code = bytearray(exe)
code[near + 4 + 64 : at - 16] = b"\xff" * (at - 16 - near - 4 - 64)
open(sys.argv[2] + "/CODE.EXE", "wb").write(code)
code_size = bytearray(exe)
code_size[near : near + 4] = (70000).to_bytes(4, "little")
open(sys.argv[2] + "/CSIZE.EXE", "wb").write(code_size)
PY
printf '%s\r\n' '@echo off' 'STREAM.EXE > S.TXT' 'if errorlevel 1 echo 1> SRC.TXT' \
  'SIZE.EXE > Z.TXT' 'if errorlevel 1 echo 1> ZRC.TXT' \
  'CODE.EXE > C.TXT' 'if errorlevel 1 echo 1> CRC.TXT' \
  'CSIZE.EXE > K.TXT' 'if errorlevel 1 echo 1> KRC.TXT' 'exit' >"$work/c/RUN.BAT"
cat >"$work/dosbox.conf" <<CONF
[cpu]
core=normal
cycles=fixed 3000
[autoexec]
mount c $work/c
c:
RUN.BAT
CONF
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 dosbox -conf "$work/dosbox.conf" \
  >"$work/dosbox.log" 2>&1 || { cat "$work/dosbox.log"; exit 1; }
failures=0
for run in S Z C K; do
  message=$(tr -d '\r' <"$work/c/$run.TXT" 2>/dev/null || true)
  [ "$message" = "This program is damaged: it does not unpack." ] ||
    { echo "FAIL: $run: the program wrote '$message'"; failures=$((failures + 1)); }
  [ -f "$work/c/${run}RC.TXT" ] ||
    { echo "FAIL: $run: the return code is not 1"; failures=$((failures + 1)); }
done
[ "$failures" -eq 0 ]
