#!/usr/bin/env bash
# The module library must export exactly its two entry points.
set -euo pipefail
lib=${1:?usage: check-exports.sh LIBRARY}
actual=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TDBRVWiu]$/ {print $3}' | sort)
expected=$(printf '%s\n' QvGameLogic_GetModuleCreator QvGameLogic_GetVersion)
if [ "$actual" != "$expected" ]; then
  echo "unexpected exports from $lib:" >&2
  echo "$actual" >&2
  exit 1
fi
echo "exports: $(echo $actual)"
