#!/usr/bin/env bash
# Builds everything: the host part and the Windows part, and assembles
# build/package. Installs what is missing first.
set -euo pipefail
QV_ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$QV_ROOT/scripts/setup.sh"
source "$QV_ROOT/scripts/machine-kind.sh"
cmake -S "$QV_ROOT" -B "$QV_ROOT/build" -DCMAKE_BUILD_TYPE="${QV_BUILD_TYPE:-RelWithDebInfo}" \
    -DQV_32BIT="$QV_32BIT" >/dev/null
cmake --build "$QV_ROOT/build" -j"$(nproc)"
