#!/usr/bin/env bash
# Builds everything and starts the wizard from its package folder, as a user
# would. With a display it runs interactively. Without one it walks the
# wizard from the welcome page through the three DSP/MCU transfers (against
# unitsim) to the turn-on page under a virtual display (scripts/page-tour.sh)
# and saves a picture of every page in docs/screenshots.
set -euo pipefail
QV_ROOT="$(cd "$(dirname "$0")/.." && pwd)"

"$QV_ROOT/scripts/build.sh"
if [ -z "${DISPLAY:-}" ]; then
    exec "$QV_ROOT/scripts/page-tour.sh" "$QV_ROOT/docs/screenshots"
fi

source "$QV_ROOT/scripts/wine-env.sh"
trap qv_stop EXIT
qv_wine_prefix
qv_wineserver_start
cd "$QV_PACKAGE"
"$QV_WINE" QV_Upgrader.exe
