#!/usr/bin/env bash
# Installs the Debian packages the build needs, and any named as arguments,
# when one is missing.
#
#   bash scripts/deps.sh [--demo] [--list] [PACKAGE...]
#
#   --demo   only what building the module and lookhost needs (scripts/demo.sh);
#            without it, also the test, benchmark and baseline packages
#   --list   print the packages of the chosen set and exit
set -euo pipefail

# Build the module, the libraries and lookhost (msgpack, hiredis and SQLite
# for the real-servers parts of the host library; nlohmann's JSON for
# lookhost's JSON output).
demo_packages=(cmake make g++ binutils pkg-config libtinyxml-dev libicu-dev
              libmsgpack-cxx-dev libhiredis-dev libsqlite3-dev nlohmann-json3-dev)
# Tests (GoogleTest), benchmarks (Google Benchmark) and the libraries the
# benchmarks measure against, expat for the snapshot checks, and redis-server
# for the tests that run one.
dev_packages=(libgtest-dev libgmock-dev libbenchmark-dev libinih-dev libboost-dev libabsl-dev
              libexpat1-dev redis-server)

packages=("${demo_packages[@]}")
with_dev=1
list_only=0
extra=()
for arg in "$@"; do
  case "$arg" in
    --demo) with_dev=0 ;;
    --list) list_only=1 ;;
    *) extra+=("$arg") ;;
  esac
done
[ "$with_dev" -eq 1 ] && packages+=("${dev_packages[@]}")
packages+=(${extra[@]+"${extra[@]}"})

if [ "$list_only" -eq 1 ]; then
  echo "${packages[*]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "need root (or sudo) to install: ${missing[*]}" >&2; exit 1; }
  sudo=sudo
fi
export DEBIAN_FRONTEND=noninteractive
echo "apt-get update"
$sudo apt-get update -qq
# -q keeps apt's per-package lines (Get, Unpacking, Setting up) without
# progress bars, so a first run shows what it is doing.
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
