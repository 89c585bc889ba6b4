#!/usr/bin/env bash
# Configures and builds into BUILD_DIR (default: build); BUILD_TARGET builds
# one target instead of all. Extra arguments go to cmake.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
bash "$root/scripts/deps.sh"
cmake -S "$root" -B "$build" -DLOOK_WERROR="${LOOK_WERROR:-OFF}" "$@" >/dev/null
cmake --build "$build" -j"$(nproc)" ${BUILD_TARGET:+--target "$BUILD_TARGET"}
