#!/usr/bin/env bash
# Runs one case of the serial port page tests with the named COM ports mapped
# to pseudo-terminals, in a Wine prefix of these tests alone: ports that
# other tests map at the same time never show up in the list, and stopping
# this prefix's wineserver at the end disturbs nobody.
# Usage: run_case.sh PREFIX EMULATOR TEST_EXE CASE [PORT...]
set -euo pipefail

QV_ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
# The machine's own serial devices would show up as ports of every case.
if [ -z "${QV_SERIAL_DEVICES_HIDDEN:-}" ]; then
    exec "$QV_ROOT/scripts/without-serial-devices.sh" bash "$0" "$@"
fi

export WINEPREFIX=$1
emulator=$2
test_exe=$3
test_case=$4
shift 4
ports=$(IFS=,; echo "$*")
source "$QV_ROOT/scripts/wine-env.sh"
# A wineserver of this prefix started outside would still know those devices.
"$QV_WINESERVER" -k >/dev/null 2>&1 || true

output=$(mktemp)
trap 'rm -f "$output"; qv_stop' EXIT
qv_display
qv_wine_prefix
# The server and Wine's background processes outlive the case: they must not
# hold on to the output of the test run.
qv_wineserver_start

python3 "$QV_ROOT/scripts/com_ports.py" --ports "$ports" -- \
    "$emulator" "$test_exe" --gtest_filter="SerialPortPage.$test_case" 2>&1 | tee "$output"
# A filter that matches no case passes silently: insist that this one ran.
if ! grep -q '^\[  PASSED  \] 1 test\.' "$output"; then
    echo "case SerialPortPage.$test_case did not run" >&2
    exit 1
fi
