# Shared by the bench scripts that compare two commands; sourced, not run.
# `wall CMD...` prints the wall seconds CMD takes (its output discarded);
# `median` prints the median of the numbers on standard input;
# `interleaved N NAME_A "CMD_A" NAME_B "CMD_B" ...` runs each command once per round, N rounds,
# in turn, and sets times_NAME (one line per run); `ratio A B` prints median(A) / median(B).
wall() {
  local start end
  start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1
  end=$EPOCHREALTIME
  echo "scale=6; $end - $start" | bc
}
median() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
interleaved() {
  local rounds=$1 i j
  shift
  local -a names=() cmds=()
  while [ $# -gt 0 ]; do names+=("$1"); cmds+=("$2"); shift 2; done
  for j in "${!names[@]}"; do eval "times_${names[$j]}="; done
  for ((i = 0; i < rounds; ++i)); do
    for j in "${!names[@]}"; do
      local t
      t=$(eval "wall ${cmds[$j]}")
      eval "times_${names[$j]}+=\"$t\"\$'\n'"
    done
  done
}
med() { local v="times_$1"; printf '%s' "${!v}" | grep . | median; }
ratio() { echo "scale=3; $(med "$1") / $(med "$2")" | bc; }
load() { cut -d' ' -f1-3 /proc/loadavg; }
