#!/usr/bin/env bash
# Runs firefox_test.mjs; skips (exit 77) with a message when the studio page (emscripten),
# firefox-esr or puppeteer-core is missing.
set -euo pipefail
skip() { echo "skipped: $*"; exit 77; }
[ -f "${STUDIO_PAGE:-}" ] || skip "no studio page (${STUDIO_PAGE:-}): emscripten is not installed"
firefox="${FIREFOX:-/usr/bin/firefox-esr}"
[ -x "$firefox" ] || skip "no firefox-esr at $firefox"
[ -d "$SOURCE_DIR/studio/page/node_modules/puppeteer-core" ] ||
  skip "no puppeteer-core: run scripts/install-deps (npm ci in studio/page)"
exec node --test-reporter=spec --test "$SOURCE_DIR/tests/studio/page/firefox_test.mjs"
