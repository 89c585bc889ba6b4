#!/usr/bin/env bash
# Installs what the demo needs, builds the module and the reference host, then
# runs the demo world. Arguments go to `lookhost demo`.
#
# What the script does (packages, build progress) goes to stderr, so that the
# demo's own output on stdout can be piped, e.g. `scripts/demo.sh --json`.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
started=$SECONDS

step() { echo "== $*" >&2; }

step "packages: $(bash "$root/scripts/deps.sh" --demo --list)"
bash "$root/scripts/deps.sh" --demo >&2

step "configuring $build"
# Tests and benchmarks need packages the demo does not install;
# scripts/test.sh turns them back on.
cmake -S "$root" -B "$build" -DLOOK_WERROR="${LOOK_WERROR:-OFF}" \
  -DLOOK_BUILD_TESTS=OFF -DLOOK_BUILD_BENCH=OFF >/dev/null

step "building lookhost and libLookModule.so"
cmake --build "$build" --target lookhost -j"$(nproc)" >&2

step "running lookhost demo (ready after $((SECONDS - started)) s)"
"$build/tools/lookhost" demo "$@"
