#!/usr/bin/env bash
# The committed pictures drawn by scripts (the examples' and the docs fixtures' stage.png) are
# what the scripts draw now.
#   generated_pictures_test.sh SOURCE_DIR
set -euo pipefail
source="$1"
work="$(mktemp -d /tmp/marquee-drawn.XXXXXX)"
trap 'rm -rf "$work"' EXIT
python3 "$source/scripts/make-example-pictures" --out "$work" >/dev/null
python3 "$source/tests/docs/make_stage.py" "$work/stage.png"
stale=0
for drawn in "$work"/*.png; do
    name="$(basename "$drawn" .png)"
    committed="$source/examples/$name/picture.png"
    [ "$name" = stage ] && committed="$source/tests/docs/stage.png"
    if ! cmp -s "$drawn" "$committed"; then
        echo "${committed#"$source"/} differs from what its script draws now" >&2
        stale=1
    fi
done
if [ "$stale" -ne 0 ]; then
    echo "run scripts/make-example-pictures and tests/docs/make_stage.py, then scripts/regenerate-docs" >&2
    exit 1
fi
echo "generated_pictures: $(ls "$work" | wc -l) pictures as their scripts draw them"
