#!/usr/bin/env bash
# Runs every test program and the lookhost demo under valgrind's memcheck:
# invalid reads and writes, uses of uninitialised values, bad frees and
# memory definitely lost. A slow check, not part of the suite; the
# sanitizer build covers the same ground faster, valgrind needs no
# rebuild and also sees the system libraries.
#
#   bash scripts/valgrind.sh [GTEST_FILTER]
#
# Environment: VALGRIND_BUILD_DIR (default build-valgrind; an existing
# build folder works too).
# Test programs that replace the global allocation functions to count or
# fail allocations need --soname-synonyms=somalloc=nouserintercepts, or
# valgrind puts its own in their place; it is harmless for the others, so
# every program gets it. Leaks of TinyXML's parser under the
# out-of-memory sweeps are expected (scripts/valgrind.supp).
# Logs go to <build>/valgrind/; exit status 1 when any run had an error.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VALGRIND_BUILD_DIR:-$root/build-valgrind}
filter=${1:-*}

bash "$root/scripts/deps.sh" valgrind
cmake -S "$root" -B "$build" -DLOOK_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
logs="$build/valgrind"
rm -rf "$logs"
mkdir -p "$logs"

memcheck=(valgrind --tool=memcheck --error-exitcode=99 --leak-check=full
          --show-leak-kinds=definite --errors-for-leak-kinds=definite
          --soname-synonyms=somalloc=nouserintercepts
          --suppressions="$root/scripts/valgrind.supp")
failed=0
run() {
  local name=$1
  shift
  local status=0
  "${memcheck[@]}" --log-file="$logs/$name.log" "$@" >"$logs/$name.out" 2>&1 || status=$?
  local summary
  summary=$(grep -h 'ERROR SUMMARY' "$logs/$name.log" | tail -1 | sed 's/^==[0-9]*== //' || true)
  local lost
  lost=$(grep -h 'definitely lost:' "$logs/$name.log" | tail -1 | sed 's/^==[0-9]*== *//' || true)
  printf '%-22s exit %-3s %s%s\n' "$name" "$status" "$summary" "${lost:+; $lost}"
  if [ "$status" -ne 0 ]; then failed=1; fi
}

for program in "$build"/tests/*_tests; do
  [ -x "$program" ] || continue
  run "$(basename "$program")" "$program" --gtest_filter="$filter"
done
run lookhost-demo "$build/tools/lookhost" demo --module "$build/lib/libLookModule.so"

echo "logs: $logs"
exit "$failed"
