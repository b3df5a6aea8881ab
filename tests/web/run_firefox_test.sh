#!/usr/bin/env bash
# Runs firefox_test.mjs; skips (exit 77) with a message when the page template (emscripten),
# firefox-esr or the test's node packages are missing.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
skip() { echo "skipped: $*"; exit 77; }
[ -f "$TEMPLATE" ] || skip "no web page template ($TEMPLATE): emscripten is not installed"
firefox="${FIREFOX:-/usr/bin/firefox-esr}"
[ -x "$firefox" ] || skip "no firefox at $firefox"
command -v node >/dev/null || skip "no node"
[ -d "$here/node_modules/puppeteer-core" ] ||
  skip "no puppeteer-core: run scripts/install-deps (npm ci in tests/web)"
exec node --test-reporter=spec "$here/firefox_test.mjs"
