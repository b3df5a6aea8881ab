#!/usr/bin/env bash
# plain_program.sh BUILD_DIR PROGRAM.EXE IMAGE.mqi OUT: the uncompressed form of a DOS program
# that `marquee build` wrote, for the size benches: everything before its near store (MZ
# header, start-up's stub, the exit line), the near part's code and data as the link left them
# (BUILD_DIR/machine/dos/linked.exe, the same for every project), the marker, then the data
# set's record itself. What xz and gzip are given to compare with the packed program.
set -euo pipefail
python3 - "$1/machine/dos/linked.exe" "$2" "$3" "$4" <<'PY'
import sys
linked, exe = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
record = open(sys.argv[3], "rb").read()[8:]
store = lambda f: int.from_bytes(f[28:32], "little")
near = store(linked)
size = int.from_bytes(linked[near:near + 4], "little")
assert store(exe) == near, "the program's near store is not where the link left it"
marker = b"MQ-DATASET-v1##\x7f"
open(sys.argv[4], "wb").write(exe[:near] + linked[near:near + 4 + size] + marker + record)
PY
