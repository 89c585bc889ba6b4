#!/usr/bin/env bash
# Builds the module and the reference host, then runs the demo world.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
BUILD_DIR=$build BUILD_TARGET=lookhost bash "$root/scripts/build.sh" >/dev/null
"$build/tools/lookhost" demo "$@"
