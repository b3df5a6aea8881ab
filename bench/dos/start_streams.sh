#!/usr/bin/env bash
# The two streams that the DOS program unpacks at start-up, as they are before packing: the
# shipped data set's record (its .mqi behind the 8-byte head) and the near part (code and
# data) as the link leaves it in the near store (machine/dos/dos.ld: MZ bytes 28..31 give
# where the store lies, its first 4 bytes the size). Writes DIR/data_set and DIR/near_part.
#
#   bench/dos/start_streams.sh BUILD_DIR DIR
set -euo pipefail
build=$1
dir=$2
tail -c +9 "$build/generated/shipped.mqi" >"$dir/data_set"
python3 -c '
import sys
exe = open(sys.argv[1], "rb").read()
at = int.from_bytes(exe[28:32], "little")
size = int.from_bytes(exe[at:at + 4], "little")
open(sys.argv[2], "wb").write(exe[at + 4:at + 4 + size])
' "$build/machine/dos/linked.exe" "$dir/near_part"
