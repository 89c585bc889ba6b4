#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each over its seed corpus for a bounded number of runs.
#
#   bash scripts/fuzz.sh [RUNS]     RUNS per target, default 20000
#
# Environment: FUZZ_BUILD_DIR (default build-fuzz), FUZZ_MAX_TIME (seconds per
# target, default 45), FUZZ_TARGETS (default: all six), FUZZ_TMPDIR (scratch
# files of the targets, default /dev/shm when writable).
# Exits non-zero when a target finds a crash, a leak, a failed check or a hang;
# the input that did it is kept in <build>/fuzz-artifacts/.
set -euo pipefail

runs=${1:-20000}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
max_time=${FUZZ_MAX_TIME:-45}
targets=(${FUZZ_TARGETS:-fuzz_ini fuzz_text fuzz_xml fuzz_state fuzz_look fuzz_wire})

case "$runs" in
  ''|*[!0-9]*) echo "usage: $0 [RUNS]" >&2; exit 2 ;;
esac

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
cmake --build "$build" --target "${targets[@]}" -j "$(nproc)"
echo "built in $((SECONDS - started)) s"

# The targets write their inputs to scratch files: memory-backed is far faster.
scratch=${FUZZ_TMPDIR:-}
if [ -z "$scratch" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then scratch=/dev/shm; fi

artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"
failed=()
for target in "${targets[@]}"; do
  seeds="$root/fuzz/corpus/${target#fuzz_}"
  work="$build/fuzz-corpus/${target#fuzz_}"   # new inputs; the seeds stay as they are
  log="$build/fuzz-logs/$target.log"
  rm -rf "$work"
  mkdir -p "$work" "$(dirname "$log")"
  options=(-runs="$runs" -max_total_time="$max_time" -max_len=4096 -timeout=10
           -artifact_prefix="$artifacts/$target-")
  dict="$root/fuzz/${target#fuzz_}.dict"
  [ -f "$dict" ] && options+=(-dict="$dict")

  target_started=$SECONDS
  status=0
  TMPDIR=${scratch:-${TMPDIR:-/tmp}} "$build/fuzz/$target" "${options[@]}" "$work" "$seeds" >"$log" 2>&1 || status=$?
  elapsed=$((SECONDS - target_started))
  last=$(grep -E '^#[0-9]+.*cov:' "$log" | tail -n 1 || true)
  summary=$(echo "$last" | sed -E 's/^#([0-9]+)[[:space:]]+[A-Z]+[[:space:]]+/runs \1 /; s/[[:space:]]+lim:.*exec\/s:/ exec\/s:/; s/[[:space:]]+rss:.*//')
  if [ "$status" -eq 0 ]; then
    printf '%-11s ok    %3ds  %s\n' "$target" "$elapsed" "$summary"
  else
    printf '%-11s FAIL  %3ds  %s (exit %d)\n' "$target" "$elapsed" "$summary" "$status"
    grep -E 'ERROR:|SUMMARY:|check failed|runtime error|Test unit written' "$log" | head -n 20 || true
    echo "  full log: $log"
    failed+=("$target")
  fi
done

echo "fuzzing took $((SECONDS - started)) s in all"
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi
