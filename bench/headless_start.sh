#!/usr/bin/env bash
# What a headless run costs to start: `marquee render --seconds 60` (no outputs) against the
# previous build's, and `marquee --help` against a program that links only the C++ runtime;
# interleaved runs, medians, ratios.
# Usage: bench/headless_start.sh BUILD_DIR PREVIOUS_BUILD_DIR [ROUNDS]   (default 21 rounds)
set -euo pipefail
. "$(dirname "$0")/timing.sh"
build=${1:?usage: headless_start.sh BUILD_DIR PREVIOUS_BUILD_DIR [ROUNDS]}
base=${2:?usage: headless_start.sh BUILD_DIR PREVIOUS_BUILD_DIR [ROUNDS]}
rounds=${3:-21}
now="$build/app/marquee"
before="$base/app/marquee"
echo "load before: $(load); $(nproc) cores"
echo "shared libraries bound: $(ldd "$now" | wc -l) now, $(ldd "$before" | wc -l) before"
interleaved "$rounds" now "$now render --seconds 60" before "$before render --seconds 60" \
  help "$now --help" cxx "$build/bench/cxx_runtime_only"
echo "render --seconds 60: median $(med now) s now, $(med before) s before: ratio $(ratio now before) (goal at most 0.5)"
echo "--help: median $(med help) s, C++ runtime only $(med cxx) s: ratio $(ratio help cxx) (goal at most 2)"
echo "load after: $(load)"
