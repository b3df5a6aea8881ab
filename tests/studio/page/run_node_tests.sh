#!/usr/bin/env bash
# node --test over the studio page's Node tests; skips without studio/page/node_modules.
set -euo pipefail
[ -d "$SOURCE_DIR/studio/page/node_modules/fflate" ] ||
  { echo "skipped: studio/page/node_modules is missing (scripts/install-deps runs npm ci there)"; exit 77; }
exec node --test "$SOURCE_DIR/tests/studio/page/state_test.mjs" "$SOURCE_DIR/tests/studio/page/toml_edit_test.mjs"
