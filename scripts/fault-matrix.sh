#!/usr/bin/env bash
# Runs the fault matrix: whole transfers of the sample images through the
# link client against unitsim on a faulty line, each checked against the
# unit's flash (docs/reliability.md). Prints the table; exits non-zero on a
# silent corruption or a failed clean retry.
#   fault-matrix.sh [--short] [--per-cell N] [--seed N]
# The full run has 25 transfers per fault and target (1,000 in all); --short
# has one (40), as the test command runs it.
set -euo pipefail
QV_ROOT="$(cd "$(dirname "$0")/.." && pwd)"
QV_BUILD="${QV_BUILD:-$QV_ROOT/build}"
per_cell=25
seed=1
while [ $# -gt 0 ]; do
    case "$1" in
    --short) per_cell=1 ;;
    --per-cell) per_cell=$2; shift ;;
    --seed) seed=$2; shift ;;
    *) echo "usage: $0 [--short] [--per-cell N] [--seed N]" >&2; exit 2 ;;
    esac
    shift
done

work=$(mktemp -d "${TMPDIR:-/tmp}/fault-matrix.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$QV_BUILD/tools/mkpackage/mkpackage" --out "$work/package" --version 1.20 >/dev/null
"$QV_BUILD/tools/fault_matrix/fault_matrix" --unitsim "$QV_BUILD/tools/unitsim/unitsim" \
    --package "$work/package" --per-cell "$per_cell" --seed "$seed" --work "$work/run"
