#!/usr/bin/env bash
# Runs one case of the serial port page tests with the named COM ports mapped
# to pseudo-terminals, in a Wine prefix of these tests alone: ports that
# other tests map at the same time never show up in the list, and stopping
# this prefix's wineserver at the end disturbs nobody.
# Usage: run_case.sh PREFIX EMULATOR TEST_EXE CASE [PORT...]
set -euo pipefail

# Each time its devices start, Wine gives every serial device that exists
# (/dev/ttyS0 on most machines) the lowest free COM number, whatever the
# prefix holds. The case runs in a mount namespace whose /dev has every entry
# of the real one except those devices, so that the only ports are its own.
if [ -z "${QV_SERIAL_DEVICES_HIDDEN:-}" ]; then
    exec unshare --mount --propagation private env QV_SERIAL_DEVICES_HIDDEN=1 bash "$0" "$@"
fi
real_dev=$(mktemp -d)
mount --rbind /dev "$real_dev"
mount -t tmpfs -o mode=755 tmpfs /dev
shopt -s nullglob dotglob
for entry in "$real_dev"/*; do
    name=${entry##*/}
    case $name in
    ttyS* | ttyUSB* | ttyACM*) continue ;;
    # A pseudo-terminal master is found beside its pts directory.
    ptmx) ln -s pts/ptmx /dev/ptmx && continue ;;
    esac
    if [ -L "$entry" ]; then
        cp -P "$entry" "/dev/$name"
    elif [ -d "$entry" ]; then
        mkdir "/dev/$name"
        mount --rbind "$entry" "/dev/$name"
    else
        touch "/dev/$name"
        mount --bind "$entry" "/dev/$name"
    fi
done
shopt -u nullglob dotglob
umount -R "$real_dev"
rmdir "$real_dev"

export WINEPREFIX=$1
emulator=$2
test_exe=$3
test_case=$4
shift 4
ports=$(IFS=,; echo "$*")
QV_ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
source "$QV_ROOT/scripts/wine-env.sh"
# A wineserver of this prefix started outside would still know those devices.
"$QV_WINESERVER" -k >/dev/null 2>&1 || true

output=$(mktemp)
trap 'rm -f "$output"; qv_stop' EXIT
qv_display
qv_wine_prefix
# The server and Wine's background processes outlive the case: they must not
# hold on to the output of the test run.
"$QV_WINESERVER" -p >/dev/null 2>&1
"$QV_WINE" cmd /c exit >/dev/null 2>&1 </dev/null || true

python3 "$QV_ROOT/tests/serial_page/com_ports.py" --ports "$ports" -- \
    "$emulator" "$test_exe" --gtest_filter="SerialPortPage.$test_case" 2>&1 | tee "$output"
# A filter that matches no case passes silently: insist that this one ran.
if ! grep -q '^\[  PASSED  \] 1 test\.' "$output"; then
    echo "case SerialPortPage.$test_case did not run" >&2
    exit 1
fi
