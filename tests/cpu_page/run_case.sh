#!/usr/bin/env bash
# Runs one case of the DSP/MCU page tests under Wine, with a unitsim of its
# own on a pseudo-terminal mapped as each COM port the case needs:
#   run_case.sh UNITSIM TESTS PACKAGE_DIR CASE "COM_NUMBER [unitsim options]"...
# CASE is a test of CpuPageTransfer, or FIXTURE.TEST for another fixture.
# The ports go to the test as QV_TEST_PORTS ("COM27 COM28"), each
# simulator's flash lives in QV_TEST_WORK\COMn\flash. The program's current
# directory is the package folder, as when it is started from there. The
# links are removed again afterwards; every wait is bounded.
set -uo pipefail
unitsim=$1 tests=$2 package=$3 test_case=$4
shift 4

QV_ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
source "$QV_ROOT/scripts/wine-env.sh"

windows_path() { local p=${1//\//\\}; echo "Z:$p"; }

work=$(mktemp -d "${TMPDIR:-/tmp}/cpu-page-case.XXXXXX")
sim_pids=()
links=()
cleanup() {
    local pid
    for pid in "${sim_pids[@]}"; do
        kill -TERM "$pid" 2>/dev/null
    done
    for pid in "${sim_pids[@]}"; do
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    rm -f "${links[@]}"
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$WINEPREFIX/dosdevices"
ports=()
for sim in "$@"; do
    read -r -a options <<<"$sim"
    com=${options[0]}
    link="$WINEPREFIX/dosdevices/com$com"
    rm -f "$link"
    links+=("$link")
    mkdir -p "$work/COM$com"
    "$unitsim" --link "$link" --flash-dir "$work/COM$com/flash" \
        --report "$work/COM$com/report.json" --max-time 150 "${options[@]:1}" &
    sim_pids+=($!)
    for _ in $(seq 100); do [ -L "$link" ] && break; sleep 0.05; done
    if [ ! -L "$link" ]; then
        echo "unitsim did not publish COM$com" >&2
        exit 1
    fi
    ports+=("COM$com")
done

[[ $test_case == *.* ]] || test_case="CpuPageTransfer.$test_case"
cd "$package" || exit 1
QV_TEST_PORTS="${ports[*]}" QV_TEST_WORK="$(windows_path "$work")" \
    QV_TEST_PACKAGE="$(windows_path "$package")" \
    timeout -k 5 150 "$QV_WINE" "$tests" --gtest_filter="$test_case" \
    </dev/null | tee "$work/output.txt"
status=${PIPESTATUS[0]}
# A filter that matches no case would pass silently.
if ! grep -q '^\[  PASSED  \] 1 test\.' "$work/output.txt"; then
    echo "case $test_case did not pass" >&2
    exit 1
fi
exit "$status"
