#!/usr/bin/env bash
# Builds the benchmarks in Release and runs every benchmark named in
# bench/ratios.tsv with interleaved repetitions, then prints each row's ratio
# against its baseline, its target and PASS or FAIL. A benchmark, not a test:
# the machine's load shows in the figures, so read them with `uptime`.
#
#   bash scripts/bench.sh [REPETITIONS] [-- extra benchmark flags]
#
# Environment: BENCH_BUILD_DIR (default build-bench), BENCH_FILTER (a regex
# of benchmarks to run instead of those of the table), BENCH_MIN_TIME
# (seconds per repetition, default 0.2).
# Exit status 1 when a row misses its target.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD_DIR:-$root/build-bench}
reps=${1:-5}
shift $(( $# > 0 ? 1 : 0 ))
[ "${1:-}" = "--" ] && shift

bash "$root/scripts/deps.sh" python3
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DLOOK_BUILD_TESTS=OFF -DLOOK_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target look_bench -j"$(nproc)"

ratios="$root/bench/ratios.tsv"
if [ -n "${BENCH_FILTER:-}" ]; then
  filter=$BENCH_FILTER
else
  # Every benchmark and baseline the table names, as one anchored regex.
  filter=$(awk -F'\t' '!/^#/ && NF == 6 { print $3; if ($4 != "-") print $4 }' "$ratios" |
           sort -u | sed 's/[][\.*^$()+?{}|]/\\&/g' | paste -sd'|')
  filter="^($filter)\$"
fi

results="$build/bench-results.json"
echo "uptime: $(uptime)"
"$build/bench/look_bench" --benchmark_filter="$filter" \
  --benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true \
  --benchmark_min_time="${BENCH_MIN_TIME:-0.2}" \
  --benchmark_out="$results" --benchmark_out_format=json "$@" >/dev/null
echo "uptime: $(uptime)"
echo
python3 "$root/scripts/bench_table.py" "$ratios" "$results"
