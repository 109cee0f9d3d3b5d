#!/usr/bin/env bash
# Runs one video page test case under Wine, in a Wine prefix of these tests
# alone (the cases register engines of their own choosing), with the case's
# COM port served by its own unitsim:
#   run_case.sh PREFIX UNITSIM TEST_EXE PACKAGE_DIR COM_NUMBER FILTER [--no-sim | unitsim options...]
# The case learns its port, work folder and package folder from the
# environment. Every wait is bounded; the simulator, the link and the work
# folder are removed on every path.
set -uo pipefail
prefix=$1 unitsim=$2 tests=$3 package=$4 com=$5 filter=$6
shift 6

QV_ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
export WINEPREFIX=$prefix
source "$QV_ROOT/scripts/wine-env.sh"

windows_path() { local p=${1//\//\\}; echo "Z:$p"; }

work=$(mktemp -d "${TMPDIR:-/tmp}/video-case.XXXXXX")
link="$WINEPREFIX/dosdevices/com$com"
sim_pid=""
cleanup() {
    if [ -n "$sim_pid" ]; then
        kill -TERM "$sim_pid" 2>/dev/null
        for _ in $(seq 50); do kill -0 "$sim_pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$sim_pid" 2>/dev/null
        wait "$sim_pid" 2>/dev/null
    fi
    rm -f "$link"
    rm -rf "$work"
    qv_stop
}
trap cleanup EXIT

qv_display
qv_wine_prefix || exit 1
"$QV_WINESERVER" -p >/dev/null 2>&1
rm -f "$link"
if [ "${1:-}" != "--no-sim" ]; then
    "$unitsim" --link "$link" --flash-dir "$work/flash" --report "$work/report.json" \
        --max-time 280 "$@" &
    sim_pid=$!
    for _ in $(seq 100); do [ -L "$link" ] && break; sleep 0.05; done
    if [ ! -L "$link" ]; then
        echo "unitsim did not publish COM$com" >&2
        exit 1
    fi
fi

QV_TEST_PORT="COM$com" QV_TEST_WORK="$(windows_path "$work")" \
    QV_TEST_PACKAGE="$(windows_path "$package")" \
    timeout -k 5 280 "$QV_WINE" "$tests" --gtest_filter="$filter" </dev/null \
    | tee "$work/output.txt"
status=${PIPESTATUS[0]}
# A filter that matches no test would pass silently.
if ! grep -q '^\[==========\] [1-9][0-9]* tests\? from .* ran' "$work/output.txt"; then
    echo "no test matched $filter" >&2
    exit 1
fi
exit "$status"
