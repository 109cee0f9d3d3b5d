#!/usr/bin/env bash
# Builds everything and runs every test: host tests natively, Windows tests
# under Wine with one wineserver for the whole run, the shipped 32-bit files
# (in a guest where this kernel refuses them), then a short fuzz run.
set -euo pipefail
QV_ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$QV_ROOT/scripts/build.sh"
source "$QV_ROOT/scripts/wine-env.sh"

status=0
ctest --test-dir "$QV_ROOT/build" --output-on-failure -j"$(nproc)" || status=1

qv_display
trap qv_stop EXIT
qv_wine_prefix
qv_wineserver_start
ctest --test-dir "$QV_WIN_BUILD" --output-on-failure --timeout 300 || status=1

# The shipped 32-bit files, executed: in a guest with a kernel of its own
# where this one refuses 32-bit programs.
"$QV_ROOT/scripts/test-32bit.sh" || status=1

if [ -x "$QV_ROOT/scripts/fuzz.sh" ]; then
    "$QV_ROOT/scripts/fuzz.sh" 20 || status=1
fi
exit $status
