#!/usr/bin/env bash
# The long run's parts added up per target from fuzz/ledger.tsv: parts, jobs ×
# seconds, executions, and the cov / ft of the latest part.
set -euo pipefail
cd "$(dirname "$0")/.."
ledger=fuzz/ledger.tsv
[[ -f $ledger ]] || { echo "no ledger at $ledger" >&2; exit 1; }
printf "%-18s %5s %12s %14s %6s %6s\n" target parts core-seconds executions cov ft
awk -F'\t' '
    { parts[$2]++; cs[$2] += $3 * $4; ex[$2] += $5; cov[$2] = $6; ft[$2] = $7 }
    END {

        for (t in parts) printf "%-18s %5d %12d %14d %6d %6d\n", t, parts[t], cs[t], ex[t], cov[t], ft[t]
    }' "$ledger" | sort
