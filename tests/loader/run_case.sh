#!/usr/bin/env bash
# Runs one loader test case under Wine against its own unitsim:
#   run_case.sh UNITSIM LOADER_TESTS PACKAGE_DIR COM_NUMBER FILTER [--no-sim | unitsim options...]
# The simulator's pty is published as COM<COM_NUMBER> of the Wine prefix and
# removed again afterwards; every wait is bounded (QV_CASE_SECONDS, default
# 150 s). QV_CASE_UNIT_OPTIONS adds simulator options to every case's own.
set -uo pipefail
unitsim=$1 tests=$2 package=$3 com=$4 filter=$5
shift 5
limit=${QV_CASE_SECONDS:-150}

QV_ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
source "$QV_ROOT/scripts/wine-env.sh"

windows_path() { local p=${1//\//\\}; echo "Z:$p"; }

work=$(mktemp -d "${TMPDIR:-/tmp}/loader-case.XXXXXX")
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
}
trap cleanup EXIT

mkdir -p "$WINEPREFIX/dosdevices"
rm -f "$link"
if [ "${1:-}" != "--no-sim" ]; then
    "$unitsim" --link "$link" --flash-dir "$work/flash" --report "$work/report.json" \
        --max-time "$limit" "$@" ${QV_CASE_UNIT_OPTIONS:-} &
    sim_pid=$!
    for _ in $(seq 100); do [ -L "$link" ] && break; sleep 0.05; done
    if [ ! -L "$link" ]; then
        echo "unitsim did not publish COM$com" >&2
        exit 1
    fi
fi

QV_TEST_PORT="COM$com" QV_TEST_WORK="$(windows_path "$work")" \
    QV_TEST_PACKAGE="$(windows_path "$package")" \
    timeout -k 5 "$limit" "${QV_WINE:-wine}" "$tests" --gtest_filter="$filter" </dev/null \
    | tee "$work/output.txt"
status=${PIPESTATUS[0]}
# A filter that matches no test would pass silently.
if ! grep -q '^\[==========\] [1-9][0-9]* tests\? from .* ran' "$work/output.txt"; then
    echo "no test matched $filter" >&2
    exit 1
fi
exit "$status"
