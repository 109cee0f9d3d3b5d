#!/usr/bin/env bash
# Prints the performance figures in one place: the link's throughput for
# each sample image against the line rate, and a retry after a pulled cable
# against the whole transfer, and a write at 460800 baud whose PC is held
# up for a while (host); the program's start-up time to its
# first page against a trivial Win32 program, the video engine's write and
# its retry after a pulled cable, the video page's user-interface thread
# during a transfer, and the whole sample upgrade through the wizard (under
# Wine); compressed data frames against plain ones on the samples and on
# outside firmware; transfers to units that program at 20, 40 and 100 KB/s
# and to one that programs in no time, also with erases of 1 s a sector;
# the whole sample upgrade at a raised line rate against 115200, what a
# raised rate that does not come about costs, and what each single fault
# costs at 460800 beside 115200.
# Takes about an hour: the transfers run at the real line rate.
set -euo pipefail
QV_ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$QV_ROOT/scripts/build.sh" >/dev/null
source "$QV_ROOT/scripts/wine-env.sh"

echo "== link throughput and resumed transfers (host, unitsim at 115200 baud), and a PC held up during a write at 460800"
"$QV_BUILD/bench/link_bench"

echo "== the raised line rate on the whole sample upgrade, raised rates that fail, and what each single fault costs at 460800 beside 115200 (host, unitsim)"
cmake --build "$QV_BUILD" --target line_rate_bench >/dev/null
"$QV_BUILD/bench/line_rate_bench" "$QV_BUILD/package"

echo "== compressed data frames against plain ones (host, unitsim at 115200 baud)"
bash "$QV_ROOT/bench/compression_bench.sh"

echo "== units whose flash takes real time to program and erase (host, unitsim at 115200 baud)"
bash "$QV_ROOT/bench/flash_timing_bench.sh"

echo "== units that erase a sector in 1 s, at 20 KB/s and in no time (host, unitsim at 115200 baud)"
bash "$QV_ROOT/bench/flash_timing_bench.sh" --erase-ms 1000 --rates 20000,0

qv_display
trap qv_stop EXIT
qv_wine_prefix
qv_wineserver_start
windows_path() { local p=${1//\//\\}; echo "Z:$p"; }

echo "== start-up to the first page (Wine, median of 9)"
"$QV_WINE" "$QV_WIN_BUILD/bench/startup/startup_bench.exe" 9 \
    "$(windows_path "$QV_WIN_BUILD/bench/startup/trivial_window.exe")" \
    "$(windows_path "$QV_PACKAGE/QV_Upgrader.exe")" 2>&1 | tr -d '\r'
qv_stop
trap - EXIT

echo "== video engine writing the sample video image (Wine, 115200 baud)"
bash "$QV_ROOT/bench/engine_bench.sh"

echo "== video engine: a retry after a pulled cable, and an image the unit holds (Wine, 115200 baud)"
bash "$QV_ROOT/bench/engine_resume_bench.sh" | grep -E '^engine resume|FAILED'

echo "== video page: user-interface thread during a transfer (Wine, 115200 baud)"
bash "$QV_ROOT/bench/video_page_bench.sh" | grep -vE '^\[|^Note|^$' || true

echo "== DSP/MCU page: processor share of each thread during DSP part 1 (Wine, 115200 baud and raised)"
bash "$QV_ROOT/bench/cpu_page_bench.sh" | grep -vE '^\[|^Note|^$' || true

echo "== the whole sample upgrade through the wizard (Wine, 115200 baud)"
pictures=$(mktemp -d)
"$QV_ROOT/scripts/page-tour.sh" "$pictures" | sed -n '/^stage /,/^all /p'
rm -rf "$pictures"
