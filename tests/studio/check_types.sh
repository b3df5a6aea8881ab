#!/usr/bin/env bash
# tsc --noEmit over studio/toolkit.mjs (studio/tsconfig.json); skips without the npm packages.
set -euo pipefail
tsc="$SOURCE_DIR/studio/node_modules/typescript/bin/tsc"
if [ ! -f "$tsc" ]; then
  echo "skipped: studio/node_modules is missing (scripts/install-deps runs npm ci there)"
  exit 77
fi
exec node "$tsc" -p "$SOURCE_DIR/studio/tsconfig.json"
