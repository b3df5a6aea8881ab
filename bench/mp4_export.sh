#!/usr/bin/env bash
# `marquee render --mp4` of the shipped intro against ffmpeg alone doing the same encoding:
# one run through a stand-in `ffmpeg` on PATH records each ffmpeg command with its inputs
# (the picture stream, the picture-only MP4 and the WAV); then, in interleaved runs,
# `marquee render` against those same ffmpeg commands on the recorded inputs, and against
# the previous build's render when given. Medians and ratios.
# Usage: bench/mp4_export.sh BUILD_DIR [PREVIOUS_BUILD_DIR] [ROUNDS] [SECONDS]
#   (default 5 rounds of 10 s; the picture stream of 10 s at 1440x1080 takes 1 GB in TMPDIR)
set -euo pipefail
. "$(dirname "$0")/timing.sh"
build=${1:?usage: mp4_export.sh BUILD_DIR [PREVIOUS_BUILD_DIR] [ROUNDS] [SECONDS]}
base=${2:-}
rounds=${3:-5}
seconds=${4:-10}
extra=${MP4_OPTIONS:-}
ffmpeg=$(command -v ffmpeg) || { echo "needs ffmpeg"; exit 1; }
out=$(mktemp -d "${TMPDIR:-/tmp}/marquee-bench.XXXXXX")
trap 'rm -rf "$out"' EXIT
mkdir "$out/wrap" "$out/rec"
# The stand-in: keeps its arguments, its standard input when it reads one, and copies of the
# files it reads, then runs the real ffmpeg on them.
cat >"$out/wrap/ffmpeg" <<WRAP
#!/usr/bin/env bash
set -eu
n=\$(ls "$out/rec" | grep -c '^args' || true)
args=()
prev=
for a in "\$@"; do
  if [ "\$prev" = -i ]; then
    if [ "\$a" = pipe:0 ]; then cat >"$out/rec/in.\$n.0"; a="$out/rec/in.\$n.0"
    else cp "\$a" "$out/rec/in.\$n.\${#args[@]}"; a="$out/rec/in.\$n.\${#args[@]}"; fi
  fi
  args+=("\$a")
  prev=\$a
done
printf '%s\n' "\${args[@]}" >"$out/rec/args.\$n"
exec "$ffmpeg" "\${args[@]}"
WRAP
chmod +x "$out/wrap/ffmpeg"
PATH="$out/wrap:$PATH" "$build/app/marquee" render --seconds "$seconds" $extra --mp4 "$out/rec.mp4" >/dev/null
# The recorded commands with their outputs in this folder.
alone() {
  local n
  for n in 0 1; do
    mapfile -t a <"$out/rec/args.$n"
    a[-1]="$out/alone.$n.mp4"
    "$ffmpeg" "${a[@]}" || return 1
  done
}
# The same, the picture stream coming through a pipe from cat, as it comes from marquee.
piped() {
  local n
  mapfile -t a <"$out/rec/args.0"
  local raw=
  for n in "${!a[@]}"; do [ "${a[$n]}" = "$out/rec/in.0.0" ] && a[$n]=pipe:0 && raw=1; done
  a[-1]="$out/piped.0.mp4"
  cat "$out/rec/in.0.0" | "$ffmpeg" "${a[@]}" || return 1
  mapfile -t a <"$out/rec/args.1"
  a[-1]="$out/piped.1.mp4"
  "$ffmpeg" "${a[@]}"
}
echo "load before: $(load); $(nproc) cores; $seconds s at ${extra:-the default settings}"
echo "ffmpeg alone: $(grep -v "^$out" "$out/rec/args.0" | tr '\n' ' ')"
if [ -n "$base" ]; then
  interleaved "$rounds" render "$build/app/marquee render --seconds $seconds $extra --mp4 $out/a.mp4" \
    alone alone piped piped before "$base/app/marquee render --seconds $seconds --mp4 $out/b.mp4"
else
  interleaved "$rounds" render "$build/app/marquee render --seconds $seconds $extra --mp4 $out/a.mp4" \
    alone alone piped piped
fi
echo "render --mp4: median $(med render) s; ffmpeg alone on the same input: $(med alone) s: ratio $(ratio render alone) (goal at most 1.15)"
echo "ffmpeg alone, the input through a pipe from cat: $(med piped) s: ratio render / that $(ratio render piped)"
[ -n "$base" ] && echo "previous build's render --mp4: median $(med before) s: ratio now / before $(ratio render before)"
echo "load after: $(load)"
