#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs them over their corpora.
#
#   bash scripts/fuzz.sh [RUNS]              RUNS per target (default 20000), each run
#                                            capped by time (below); the CI smoke run
#   bash scripts/fuzz.sh --time SECONDS      each target for SECONDS, no run limit
#   bash scripts/fuzz.sh --merge             minimise each target's corpus: the seeds in
#                                            fuzz/corpus/ and the inputs found so far,
#                                            merged into an empty folder that replaces
#                                            the seeds (the fewest inputs that keep
#                                            every edge)
#   --parallel N (with RUNS or --time)       N targets at once
#
# The targets are those fuzz/CMakeLists.txt declares (the build writes the list
# to <build>/fuzz/targets.txt with each target's own flags).
# Environment: FUZZ_TARGETS (names, default: all), FUZZ_BUILD_DIR (default
# build-fuzz), FUZZ_MAX_TIME (seconds per target in the RUNS form, default 45),
# FUZZ_BUDGET (seconds for all targets in the RUNS form when they run one after
# another, default 420: a target gets at most its share of what is left),
# FUZZ_FLAGS (more libFuzzer flags for every target, e.g. "-fork=2"),
# FUZZ_TMPDIR (scratch files of the targets, default /dev/shm when writable).
# Exits non-zero when a target finds a crash, a leak, a failed check or a hang;
# the input that did it is kept in <build>/fuzz-artifacts/.
set -euo pipefail

usage() {
  echo "usage: $0 [RUNS | --time SECONDS | --merge] [--parallel N]" >&2
  exit 2
}
is_number() { case "$1" in ''|*[!0-9]*) return 1 ;; *) return 0 ;; esac; }

mode=runs
runs=20000
seconds=0
parallel=1
while [ $# -gt 0 ]; do
  case "$1" in
    --time) [ $# -ge 2 ] && is_number "$2" || usage; mode=time; seconds=$2; shift 2 ;;
    --merge) mode=merge; shift ;;
    --parallel) [ $# -ge 2 ] && is_number "$2" && [ "$2" -ge 1 ] || usage; parallel=$2; shift 2 ;;
    *) is_number "$1" || usage; mode=runs; runs=$1; shift ;;
  esac
done

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
max_time=${FUZZ_MAX_TIME:-45}
budget=${FUZZ_BUDGET:-420}
extra_flags=(${FUZZ_FLAGS:-})

# The build's own packages, then clang and its sanitizer and fuzzer runtimes.
bash "$root/scripts/deps.sh" clang libclang-rt-14-dev

started=$SECONDS
# Everything in this folder is instrumented: the libraries and the look module
# report coverage to the fuzzer and run under the sanitizers.
cmake -S "$root" -B "$build" \
  -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLOOK_BUILD_FUZZ=ON -DLOOK_BUILD_TESTS=OFF -DLOOK_BUILD_BENCH=OFF \
  "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" \
  >/dev/null

# Each line of the list: a target's name, then its own libFuzzer flags.
declare -A own_flags=()
all_targets=()
while read -r name flags; do
  [ -n "$name" ] || continue
  all_targets+=("$name")
  own_flags[$name]=$flags
done <"$build/fuzz/targets.txt"
targets=(${FUZZ_TARGETS:-${all_targets[*]}})
for target in "${targets[@]}"; do
  [ -n "${own_flags[$target]+set}" ] || { echo "unknown fuzz target: $target" >&2; exit 2; }
done

cmake --build "$build" --target "${targets[@]}" -j "$(nproc)"
echo "built in $((SECONDS - started)) s"

# The targets write their inputs to scratch files: memory-backed is far faster.
scratch=${FUZZ_TMPDIR:-}
if [ -z "$scratch" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then scratch=/dev/shm; fi
export TMPDIR=${scratch:-${TMPDIR:-/tmp}}

artifacts="$build/fuzz-artifacts"
logs="$build/fuzz-logs"
mkdir -p "$artifacts" "$logs"

# The flags every run of a target takes: its dictionary and its own flags.
target_flags() {
  local target=$1 dict="$root/fuzz/${1#fuzz_}.dict"
  flags=(-max_len=4096 -timeout=10)
  [ -f "$dict" ] && flags+=(-dict="$dict")
  flags+=(${own_flags[$target]} "${extra_flags[@]}")
}

if [ "$mode" = merge ]; then
  for target in "${targets[@]}"; do
    seeds="$root/fuzz/corpus/${target#fuzz_}"
    found="$build/fuzz-corpus/${target#fuzz_}"
    merged=$(mktemp -d)
    mkdir -p "$seeds" "$found"
    target_flags "$target"
    # The fewest inputs that keep every edge (hit counts left out: the
    # fuzzer finds those again in seconds, and the corpus stays small).
    if "$build/fuzz/$target" "${flags[@]}" -set_cover_merge=1 -use_counters=0 "$merged" "$seeds" "$found" \
        >"$logs/$target-merge.log" 2>&1; then
      before=$(find "$seeds" -type f | wc -l)
      find "$seeds" -type f -delete
      cp "$merged"/* "$seeds"/ 2>/dev/null || true
      printf '%-16s %4d -> %4d inputs, %d bytes\n' "$target" "$before" "$(find "$seeds" -type f | wc -l)" \
        "$(find "$seeds" -type f -exec cat {} + | wc -c)"
    else
      echo "$target: merge failed, seeds kept; log: $logs/$target-merge.log" >&2
    fi
    rm -rf "$merged"
  done
  exit 0
fi

# Runs one target; writes its result line to $logs/<target>.result and
# returns the fuzzer's exit status.
run_target() {
  local target=$1 cap=$2
  local seeds="$root/fuzz/corpus/${target#fuzz_}"
  local work="$build/fuzz-corpus/${target#fuzz_}"   # new inputs; the seeds stay as they are
  local log="$logs/$target.log"
  rm -f "$logs/$target.result"
  mkdir -p "$work" "$seeds"
  target_flags "$target"
  if [ "$mode" = runs ]; then
    flags+=(-runs="$runs" -max_total_time="$cap")
  else
    flags+=(-max_total_time="$seconds")
  fi
  local target_started=$SECONDS status=0
  "$build/fuzz/$target" "${flags[@]}" -artifact_prefix="$artifacts/$target-" \
    "$work" "$seeds" >"$log" 2>&1 || status=$?
  local elapsed=$((SECONDS - target_started))
  local last summary
  last=$(grep -E '^#[0-9]+.*cov:' "$log" | tail -n 1 || true)
  # "#N  DONE  cov: ..." lines, or "#N: cov: ..." lines under -fork.
  summary=$(echo "$last" | sed -E 's/^#([0-9]+):?[[:space:]]+([A-Z]+[[:space:]]+)?/runs \1 /; s/[[:space:]]+lim:.*exec\/s:/ exec\/s:/; s/[[:space:]]+(rss:|oom\/).*//')
  {
    if [ "$status" -eq 0 ]; then
      printf '%-16s ok    %4ds  %s\n' "$target" "$elapsed" "$summary"
    else
      printf '%-16s FAIL  %4ds  %s (exit %d)\n' "$target" "$elapsed" "$summary" "$status"
      grep -E 'ERROR:|SUMMARY:|check failed|runtime error|Test unit written' "$log" | head -n 20 || true
      echo "  full log: $log"
    fi
  } >"$logs/$target.result"
  return "$status"
}

failed=()
fuzz_started=$SECONDS
if [ "$parallel" -eq 1 ]; then
  left=${#targets[@]}
  for target in "${targets[@]}"; do
    # A fair share of what is left of the budget, so that fast targets leave
    # their time to the slower ones and the whole run stays bounded.
    share=$(( (budget - (SECONDS - fuzz_started)) / left ))
    cap=$(( share < max_time ? share : max_time ))
    [ "$cap" -ge 5 ] || cap=5
    run_target "$target" "$cap" || failed+=("$target")
    cat "$logs/$target.result"
    left=$((left - 1))
  done
else
  for target in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
    run_target "$target" "$max_time" &
  done
  wait || true
  for target in "${targets[@]}"; do
    if [ -f "$logs/$target.result" ]; then cat "$logs/$target.result"; else echo "$target: no result"; fi
    grep -qs ' ok ' "$logs/$target.result" || failed+=("$target")
  done
fi
echo "fuzzing took $((SECONDS - fuzz_started)) s, $((SECONDS - started)) s in all"
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi
