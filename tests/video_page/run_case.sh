#!/usr/bin/env bash
# Runs one video page test case under Wine in a Wine prefix of these tests
# alone (the cases register the engine of their choosing), with a wineserver
# of its own, through the loader tests' runner: unitsim serves the case's COM
# port, and the case learns its port, work folder and package folder from
# the environment.
#   run_case.sh PREFIX UNITSIM TEST_EXE PACKAGE_DIR COM_NUMBER FILTER [--no-sim | unitsim options...]
set -uo pipefail
QV_ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
export WINEPREFIX=$1
shift
source "$QV_ROOT/scripts/wine-env.sh"
trap qv_stop EXIT
qv_display
qv_wine_prefix || exit 1
"$QV_WINESERVER" -p >/dev/null 2>&1
QV_WINESERVER_PREFIX=$WINEPREFIX
bash "$QV_ROOT/tests/loader/run_case.sh" "$@"
