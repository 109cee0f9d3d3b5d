#!/usr/bin/env bash
# Runs the fault matrix: whole transfers of the sample images through the
# link client against unitsim on a faulty line, each checked against the
# unit's flash (docs/reliability.md). Prints the table; exits non-zero on a
# silent corruption, a failed clean retry or a frame chosen for damage that
# was never hit.
#   fault-matrix.sh [--short] [--wine | --engine] [--per-cell N] [--seed N] [--fault NAME]...
#                   [--target dsp1|dsp2|mcu|video]...
# The full run has 14 transfers per cell and target, a fifth of that on the
# slow units (1,555 in all); --short has one per cell and target and one per
# slow cell (113), as the test command runs it (one part per target, side by
# side; --target keeps a run to those targets). --wine sends the DSP and MCU
# images through QV_MCULoader.dll under Wine instead (2 per cell and
# target); --engine sends only the video image, through the video engine
# under Wine (4 per cell).
set -euo pipefail
QV_ROOT="$(cd "$(dirname "$0")/.." && pwd)"
QV_BUILD="${QV_BUILD:-$QV_ROOT/build}"
per_cell=""
seed=1
wine=""
engine=""
only=()
while [ $# -gt 0 ]; do
    case "$1" in
    --short) per_cell=1 ;;
    --wine) wine=1 ;;
    --engine) engine=1 ;;
    --per-cell) per_cell=$2; shift ;;
    --seed) seed=$2; shift ;;
    --fault) only+=(--fault "$2"); shift ;;
    --target) only+=(--target "$2"); shift ;;
    *) echo "usage: $0 [--short] [--wine | --engine] [--per-cell N] [--seed N] [--fault NAME]... [--target KEY]..." >&2; exit 2 ;;
    esac
    shift
done

work=$(mktemp -d "${TMPDIR:-/tmp}/fault-matrix.XXXXXX")
through=()
if [ -n "$wine" ] || [ -n "$engine" ]; then
    source "$QV_ROOT/scripts/wine-env.sh"
    qv_display
    trap 'qv_stop; rm -rf "$work"' EXIT
    qv_wine_prefix
    qv_wineserver_start
    if [ -n "$engine" ]; then
        through=(--target video --video-command "$QV_ROOT/tests/engine/matrix_transfer.sh")
        per_cell=${per_cell:-4}
    else
        through=(--target dsp1 --target dsp2 --target mcu
                 --transfer-command "$QV_ROOT/tests/loader/matrix_transfer.sh")
        per_cell=${per_cell:-2}
    fi
else
    trap 'rm -rf "$work"' EXIT
fi
"$QV_BUILD/tools/mkpackage/mkpackage" --out "$work/package" --version 1.20 >/dev/null
"$QV_BUILD/tools/fault_matrix/fault_matrix" --unitsim "$QV_BUILD/tools/unitsim/unitsim" \
    --package "$work/package" --per-cell "${per_cell:-14}" --seed "$seed" --work "$work/run" \
    "${through[@]}" "${only[@]}"
