#!/usr/bin/env bash
# The soak run: builds tools/soak in Release and runs a million looks of
# all four kinds over all three routes, in a world of 1,000 players on 4
# servers with players logging in and out meanwhile. Prints looks per
# second, the resident set size every 100,000 looks, and requests against
# every kind of ending (answered, refused, dropped, each with its reason).
# A benchmark-style run, not a test: the rate depends on the machine's load.
#
#   bash scripts/soak.sh [look_soak options, e.g. --looks 200000 --seed 7]
#
# Environment: SOAK_BUILD_DIR (default build-soak).
# Exit status 1 when requests and endings do not balance or messages are
# left in the world, 2 when the world cannot be built or an option is wrong.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${SOAK_BUILD_DIR:-$root/build-soak}

bash "$root/scripts/deps.sh" --demo
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DLOOK_BUILD_TESTS=OFF -DLOOK_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target look_soak -j"$(nproc)" >/dev/null
"$build/tools/soak/look_soak" --module "$build/lib/libLookModule.so" \
  --looks 1000000 --players 1000 --servers 4 --report-every 100000 "$@"
