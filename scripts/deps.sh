#!/usr/bin/env bash
# Installs the Debian packages the build needs, and any named as arguments,
# when one is missing.
set -euo pipefail

packages=(cmake make g++ binutils pkg-config libtinyxml-dev libicu-dev libgtest-dev libgmock-dev
          libbenchmark-dev libinih-dev libboost-dev libabsl-dev libexpat1-dev
          libmsgpack-cxx-dev libhiredis-dev libsqlite3-dev redis-server "$@")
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
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
