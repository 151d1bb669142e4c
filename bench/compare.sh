#!/usr/bin/env bash
# Compares benchmark binaries on a shared, noisy machine: runs each in turn, pinned to one core, for a number
# of short rounds, and prints per binary the best and the median xRealTime of the rounds. The best round is
# the least disturbed one, so the best figures are the fair comparison.
#   bench/compare.sh FILTER BINARY...   (FILTER names one benchmark), e.g.
#   bench/compare.sh 'SingleEngine/block:512' old/bench_engine new/bench_engine
# Environment: ROUNDS (default 12), CORE (default 3).
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 FILTER BINARY..." >&2
  exit 2
fi
filter=$1
shift
rounds=${ROUNDS:-12}
core=${CORE:-3}
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
for ((round = 0; round < rounds; ++round)); do
  for ((i = 1; i <= $#; ++i)); do
    taskset -c "$core" "${!i}" --benchmark_filter="$filter" --benchmark_min_time=0.15 2>/dev/null |
      awk 'match($0, /xRealTime=[0-9.]+[kM]?/) {
             v = substr($0, RSTART + 10, RLENGTH - 10)
             scale = v ~ /k$/ ? 1e3 : (v ~ /M$/ ? 1e6 : 1)
             print v * scale }' >>"$results/$i"
  done
done
for ((i = 1; i <= $#; ++i)); do
  sort -g "$results/$i" | awk -v name="${!i}" '{ v[NR] = $1 } END { printf "%s: best %.0f, median %.0f (%d rounds)\n", name, v[NR], v[int((NR + 1) / 2)], NR }'
done
