# Shared by the bench scripts; sourced, not run. Sets $marquee from BUILD_DIR (default
# build/release) and a scratch folder $out removed at exit; `measure ARGS...` prints the
# virtual seconds per wall second of `marquee render --seconds 60 ARGS...`.
build=${1:-build/release}
marquee="$build/app/marquee"
out=$(mktemp -d "${TMPDIR:-/tmp}/marquee-bench.XXXXXX")
trap 'rm -rf "$out"' EXIT
measure() {
  local start end
  start=$(date +%s.%N)
  "$marquee" render --seconds 60 "$@" >/dev/null
  end=$(date +%s.%N)
  echo "scale=1; 60 / ($end - $start)" | bc
}
