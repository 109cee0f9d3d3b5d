#!/usr/bin/env bash
# Builds everything and runs the wizard from its package folder, as a user
# would, against the simulated receiver.
# Without a display it walks the whole upgrade under a virtual display
# (scripts/page-tour.sh): welcome to congratulations, all four images
# written at the real line rate into unitsim, checked byte for byte, a
# summary table printed and a picture of every page saved in
# build/screenshots. With a display it opens the wizard for you, with
# unitsim serving COM1.
set -euo pipefail
QV_ROOT="$(cd "$(dirname "$0")/.." && pwd)"

"$QV_ROOT/scripts/build.sh"
if [ -z "${DISPLAY:-}" ]; then
    exec "$QV_ROOT/scripts/page-tour.sh" "$QV_ROOT/build/screenshots"
fi

source "$QV_ROOT/scripts/wine-env.sh"
qv_wine_prefix
flash="$QV_BUILD/unit-flash"
mkdir -p "$flash"
"$QV_BUILD/tools/unitsim/unitsim" --link "$WINEPREFIX/dosdevices/com1" --flash-dir "$flash" \
    --report "$flash/report.json" &
unit_pid=$!
trap 'kill -TERM "$unit_pid" 2>/dev/null || true; wait "$unit_pid" 2>/dev/null || true; qv_stop' EXIT
qv_wineserver_start
echo "The simulated receiver (unitsim) answers on COM1; its flash files and"
echo "report are in $flash. Choose COM1 on the serial port page."
cd "$QV_PACKAGE"
"$QV_WINE" QV_Upgrader.exe
