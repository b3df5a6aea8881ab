#!/usr/bin/env bash
# scripts/gallery builds a page for every example and an index that offers each of them, and
# refuses a folder that holds files. Exit 77 (skipped) without the web page template.
#   gallery_test.sh SOURCE_DIR MARQUEE
set -euo pipefail
source="$1"
marquee="$2"
if [ ! -f "$(dirname "$marquee")/marquee_web.html" ]; then
    echo "gallery_test: no web page template beside $marquee (emscripten); skipped"
    exit 77
fi
work="$(mktemp -d /tmp/marquee-gallery.XXXXXX)"
trap 'rm -rf "$work"' EXIT
python3 "$source/scripts/gallery" "$work/site" --marquee "$marquee"
count=0
for toml in "$source"/examples/*/intro.toml; do
    name="$(basename "$(dirname "$toml")")"
    head -c 200 "$work/site/$name.html" | grep -qi '<!doctype html>'
    [ -s "$work/site/$name.png" ]
    grep -q "data-page=\"$name.html\"" "$work/site/index.html"
    count=$((count + 1))
done
[ "$(grep -c 'data-page=' "$work/site/index.html")" -eq "$count" ]
# A folder with files in it is left alone.
if python3 "$source/scripts/gallery" "$work/site" --marquee "$marquee" 2>/dev/null; then
    echo "gallery_test: wrote into a folder that holds files" >&2
    exit 1
fi
[ -f "$work/site/index.html" ] && [ ! -e "$work/.site.partial" ]
echo "gallery_test: $count intro pages and the index"
