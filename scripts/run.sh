#!/usr/bin/env bash
# Builds everything and starts the wizard from its package folder, as a user
# would. With a display it runs interactively. Without one it runs under a
# virtual display, saves a screenshot of the first page to
# docs/screenshots/welcome.png and closes the program.
set -euo pipefail
QV_ROOT="$(cd "$(dirname "$0")/.." && pwd)"
interactive=0
[ -n "${DISPLAY:-}" ] && interactive=1

"$QV_ROOT/scripts/build.sh"
source "$QV_ROOT/scripts/wine-env.sh"
qv_display
trap qv_stop EXIT
qv_wine_prefix
qv_wineserver_start

cd "$QV_PACKAGE"
if [ "$interactive" -eq 1 ]; then
    "$QV_WINE" QV_Upgrader.exe
    exit $?
fi

"$QV_WINE" QV_Upgrader.exe &
program=$!
# The window shows within a few seconds of the start; wait for it to settle.
sleep 6
if ! kill -0 "$program" 2>/dev/null; then
    echo "QV_Upgrader.exe ended before its window showed" >&2
    exit 1
fi
mkdir -p "$QV_ROOT/docs/screenshots"
import -window root -crop 617x525+0+0 +repage "$QV_ROOT/docs/screenshots/welcome.png"
echo "screenshot: docs/screenshots/welcome.png"

# Close it the way the title bar does: taskkill without /f sends WM_CLOSE.
"$QV_WINE" taskkill /im QV_Upgrader.exe >/dev/null 2>&1 || true
for _ in $(seq 1 50); do
    kill -0 "$program" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$program" 2>/dev/null; then
    echo "the program did not close when asked; stopping it" >&2
    kill "$program" 2>/dev/null || true
fi
wait "$program" 2>/dev/null || true
