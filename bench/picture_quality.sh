#!/usr/bin/env bash
# The picture import's default (dithered) result against `pngquant 255` with its default
# dither, from the same 320x200 pixels of true-colour pictures from Debian packages:
# butteraugli distance and 1 - SSIM of luminance (ffmpeg's ssim filter), each as the ratio of
# ours to pngquant's, per picture and as medians (goal: both at most 1). pngquant's palette is
# brought to the DAC's 6 bits, as ours is. And the time of each, side by side from the same
# source PNG to an output PNG (our import through picture_quantise, a process each, as
# pngquant is): the median wall time of REPS runs (default 7) taken in turns, and the ratio
# of ours to pngquant's. pngquant runs on one thread (OMP_NUM_THREADS=1), as our import does:
# on a shared machine its OpenMP threads spend more time waiting for each other than working. The packages are fetched with `apt-get download`
# into BUILD_DIR/bench-pictures (nothing is installed); a picture whose package cannot be
# fetched is left out with a message.
# Usage: [REPS=N] bench/picture_quality.sh BUILD_DIR [none]   (none: our import without dither)
set -euo pipefail
build=${1:?usage: picture_quality.sh BUILD_DIR [none]}
variant=${2:-}
for tool in pngquant butteraugli ffmpeg apt-get dpkg-deb; do
  if ! command -v "$tool" >/dev/null; then
    echo "picture_quality: skipped, $tool is missing (Debian: pngquant, butteraugli, ffmpeg)"
    exit 0
  fi
done
quantise="$build/bench/picture_quantise"
[ -x "$quantise" ] || { echo "picture_quality: build $quantise first" >&2; exit 1; }
cache="$build/bench-pictures"
mkdir -p "$cache"
out=$(mktemp -d "${TMPDIR:-/tmp}/marquee-picture.XXXXXX")
trap 'rm -rf "$out"' EXIT

# package, path inside it, licence, what it shows
pictures=(
  "python3-skimage|usr/lib/python3/dist-packages/skimage/data/astronaut.png|public domain (NASA)|portrait, skin, flag"
  "python3-skimage|usr/lib/python3/dist-packages/skimage/data/coffee.png|CC0|photo, cup and saucer"
  "python3-skimage|usr/lib/python3/dist-packages/skimage/data/chelsea.png|CC0|photo, cat, fur"
  "python3-skimage|usr/lib/python3/dist-packages/skimage/data/rocket.jpg|public domain|photo, sky, smoke"
  "python3-skimage|usr/lib/python3/dist-packages/skimage/data/hubble_deep_field.jpg|public domain (NASA)|dark, stars"
  "lomiri-wallpapers-20.04|usr/share/backgrounds/Fossa_by_Jasper_Roks.jpg|CC-BY-SA-3.0|artwork"
  "lomiri-wallpapers-20.04|usr/share/backgrounds/Infinite-Sea_by_Aury88.jpg|CC-BY-SA-3.0|photo, sea and sky"
  "lomiri-wallpapers-20.04|usr/share/backgrounds/Kleiber_by_Lukas_Baubkus.jpg|CC-BY-SA-3.0|photo, bird"
  "lomiri-wallpapers-20.04|usr/share/backgrounds/Painting-Colors_by__herobrine7gamer.jpg|CC-BY-SA-3.0|artwork, paint"
  "ukui-wallpapers|usr/share/backgrounds/calla.png|CC-BY-SA-3.0|photo, flower"
  "ukui-wallpapers|usr/share/backgrounds/city.png|CC-BY-SA-3.0|city"
  "ukui-wallpapers|usr/share/backgrounds/desert.png|CC-BY-SA-3.0|desert and sky"
  "ukui-wallpapers|usr/share/backgrounds/goldfish.png|CC-BY-SA-3.0|goldfish"
  "ukui-wallpapers|usr/share/backgrounds/the-mouse.jpg|CC-BY-SA-3.0|dark artwork"
)

fetch() {  # package -> its files under $cache/package
  local pkg=$1
  [ -d "$cache/$pkg" ] && return 0
  (cd "$out" && apt-get download -qq "$pkg" >/dev/null 2>&1) || return 1
  mkdir -p "$cache/$pkg.partial" && dpkg-deb -x "$out/${pkg}"_*.deb "$cache/$pkg.partial" &&
    mv "$cache/$pkg.partial" "$cache/$pkg"
}
ssim_y() {  # picture reference -> 1 - SSIM of luminance
  ffmpeg -hide_banner -nostats -i "$1" -i "$2" \
    -lavfi "[0]format=gray[a];[1]format=gray[b];[a][b]ssim" -f null - 2>&1 |
    sed -n 's/.*SSIM Y:\([0-9.]*\).*/\1/p' | awk '{ printf "%.6f", 1 - $1 }'
}
reps=${REPS:-7}
# The wall time of a command in microseconds.
micros() {
  local t0 t1
  t0=$(date +%s%N)
  "$@" >/dev/null 2>&1
  t1=$(date +%s%N)
  echo $(((t1 - t0) / 1000))
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 1) }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-44s %8s %8s %6s   %9s %9s %6s   %7s %7s %6s\n' picture "b ours" "b pngq" ratio "1-ssim" "pngq" ratio \
  "ms ours" "ms pngq" ratio
n=0
for entry in "${pictures[@]}"; do
  IFS='|' read -r pkg path licence what <<<"$entry"
  if ! fetch "$pkg"; then echo "left out: $pkg cannot be fetched"; continue; fi
  file="$cache/$pkg/$path"
  [ -f "$file" ] || { echo "left out: $file is missing from $pkg"; continue; }
  name=$(basename "$path")
  # The same 320x200 pixels for both: the middle 4:3 of the picture (the screen's shape),
  # area-averaged to 320x200.
  ffmpeg -hide_banner -loglevel error -y -i "$file" -frames:v 1 \
    -vf "crop='min(iw,ih*4/3)':'min(ih,iw*3/4)',scale=320:200:flags=area,format=rgb24" \
    "$out/source.png"
  "$quantise" ours "$out/source.png" "$out/ours.png" $variant
  pngquant 255 --force --output "$out/pngquant.png" "$out/source.png"
  "$quantise" dac "$out/pngquant.png" "$out/pngquant6.png"
  b_ours=$(butteraugli "$out/source.png" "$out/ours.png" 2>/dev/null)
  b_pq=$(butteraugli "$out/source.png" "$out/pngquant6.png" 2>/dev/null)
  s_ours=$(ssim_y "$out/ours.png" "$out/source.png")
  s_pq=$(ssim_y "$out/pngquant6.png" "$out/source.png")
  rb=$(ratio "$b_ours" "$b_pq")
  rs=$(ratio "$s_ours" "$s_pq")
  : >"$out/t_ours"
  : >"$out/t_pq"
  for _ in $(seq "$reps"); do
    micros "$quantise" ours "$out/source.png" "$out/timed.png" $variant >>"$out/t_ours"
    OMP_NUM_THREADS=1 micros pngquant 255 --force --output "$out/timed.png" "$out/source.png" >>"$out/t_pq"
  done
  t_ours=$(median <"$out/t_ours" | awk '{ printf "%.1f", $1 / 1000 }')
  t_pq=$(median <"$out/t_pq" | awk '{ printf "%.1f", $1 / 1000 }')
  rt=$(ratio "$t_ours" "$t_pq")
  printf '%-44s %8.3f %8.3f %6s   %9s %9s %6s   %7s %7s %6s\n' "$pkg/$name" "$b_ours" "$b_pq" "$rb" "$s_ours" "$s_pq" "$rs" \
    "$t_ours" "$t_pq" "$rt"
  echo "$rb" >>"$out/rb"
  echo "$rs" >>"$out/rs"
  echo "$rt" >>"$out/rt"
  n=$((n + 1))
done
[ "$n" -gt 0 ] || { echo "picture_quality: no picture could be fetched"; exit 0; }
echo "$n pictures; median ratio to pngquant 255: butteraugli $(median <"$out/rb"), 1-SSIM of luminance $(median <"$out/rs") (goal: both at most 1)"
echo "median ratio of the time to pngquant 255's: $(median <"$out/rt") (load $(cut -d' ' -f1-3 /proc/loadavg))"
