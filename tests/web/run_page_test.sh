#!/usr/bin/env bash
# Runs page_test.mjs; skips (exit 77) with a message when the page template (emscripten),
# chromium or the test's node packages are missing.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
skip() { echo "skipped: $*"; exit 77; }
[ -f "$TEMPLATE" ] || skip "no web page template ($TEMPLATE): emscripten is not installed"
chromium="${CHROMIUM:-/usr/bin/chromium}"
[ -x "$chromium" ] || skip "no chromium at $chromium"
command -v node >/dev/null || skip "no node"
[ -d "$here/node_modules/playwright-core" ] ||
  skip "no playwright-core: run scripts/install-deps (npm ci in tests/web)"
exec node --test-reporter=spec "$here/page_test.mjs"
