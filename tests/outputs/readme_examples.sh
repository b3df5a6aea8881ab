#!/usr/bin/env bash
# readme_examples.sh MARQUEE SOURCE_DIR: every `build/release/app/marquee ...` line of the
# README's sh blocks, run as written, in order, in a fresh folder (the path of marquee put in
# for the build's); each must succeed. Left out: `play` (a window; its own tests), synopses
# with [brackets], and the web page when no template was built (said so).
set -euo pipefail
marquee=$(realpath "$1") source=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0 ran=0
template=$(dirname "$marquee")/marquee_web.html
while IFS= read -r line; do
  command=${line%%#*}
  case $command in
    *" play "* | *"["*) continue ;;
    *.html*) [ -f "$template" ] || { echo "not run (no web page template): $command"; continue; } ;;
  esac
  ran=$((ran + 1))
  if ! eval "${command/build\/release\/app\/marquee/\"$marquee\"}" >out.txt 2>&1; then
    echo "FAIL: $command"
    cat out.txt
    failures=$((failures + 1))
  fi
done < <(awk '/^```sh/ { on = 1; next } /^```/ { on = 0 } on && /^build\/release\/app\/marquee /' \
  "$source/README.md")
echo "$ran README examples run, $failures failed"
[ "$ran" -gt 0 ] && [ "$failures" -eq 0 ]
