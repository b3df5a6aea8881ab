#!/usr/bin/env bash
# tsc --noEmit over the studio page's modules (studio/page/tsconfig.json), with the DOM's types;
# skips without the npm packages.
set -euo pipefail
tsc="$SOURCE_DIR/studio/node_modules/typescript/bin/tsc"
if [ ! -f "$tsc" ] || [ ! -d "$SOURCE_DIR/studio/page/node_modules/@codemirror" ]; then
  echo "skipped: studio/node_modules or studio/page/node_modules is missing (scripts/install-deps runs npm ci there)"
  exit 77
fi
exec node "$tsc" -p "$SOURCE_DIR/studio/page/tsconfig.json"
