#!/usr/bin/env bash
# Runs studio_test.mjs (or the test file named as the argument); skips (exit 77) with a message when the studio page (emscripten),
# chromium or the node packages are missing.
set -euo pipefail
skip() { echo "skipped: $*"; exit 77; }
[ -f "${STUDIO_PAGE:-}" ] || skip "no studio page (${STUDIO_PAGE:-}): emscripten is not installed"
chromium="${CHROMIUM:-/usr/bin/chromium}"
[ -x "$chromium" ] || skip "no chromium at $chromium"
[ -d "$SOURCE_DIR/tests/web/node_modules/playwright-core" ] ||
  skip "no playwright-core: run scripts/install-deps (npm ci in tests/web)"
[ -d "$SOURCE_DIR/studio/page/node_modules/fflate" ] || skip "no studio/page/node_modules: run scripts/install-deps"
exec node --test-reporter=spec --test "$SOURCE_DIR/tests/studio/page/${1:-studio_test.mjs}"
