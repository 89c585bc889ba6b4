#!/usr/bin/env bash
# Builds everything and runs the whole test suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
# scripts/demo.sh turns tests and benchmarks off in the same folder.
BUILD_DIR=$build bash "$root/scripts/build.sh" -DLOOK_BUILD_TESTS=ON -DLOOK_BUILD_BENCH=ON "$@"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
