#!/usr/bin/env bash
# DSP/MCU page benchmark: DSP part 1 through the page under Wine with the real
# loader against unitsim at the real line rate (under a minute). Prints each
# thread's processor share during the transfer and the busiest one's.
# Needs a build (scripts/build.sh).
set -euo pipefail
QV_ROOT="$(cd "$(dirname "$0")/.." && pwd)"
source "$QV_ROOT/scripts/wine-env.sh"
exec bash "$QV_ROOT/tests/cpu_page/run_case.sh" "$QV_BUILD/tools/unitsim/unitsim" \
    "$QV_WIN_BUILD/tests/cpu_page/cpu_page_transfer_tests.exe" "$QV_PACKAGE" \
    CpuPageBench.DspPartOneAtLineRate "32 --baud 115200 --rates none"
