#!/usr/bin/env bash
# Runs the libFuzzer targets (ASan and UBSan built in) on a copy of the seed
# corpus in fuzz/corpus. Builds the targets first if needed.
#   fuzz.sh [SECONDS]      short: the targets share SECONDS (default 60)
#   fuzz.sh --long [RUNS]  long: each target runs RUNS inputs (default 10 million)
#                          and a table of executions, coverage and findings is printed;
#                          the deflate round trip, which reads no outside input and
#                          runs some tens of inputs a second, is held to 20,000
# Exits non-zero when a fuzzer finds a crash, a leak or a time-out; the
# inputs are kept in build/fuzz/crashes.
set -euo pipefail
QV_ROOT="$(cd "$(dirname "$0")/.." && pwd)"
QV_BUILD="${QV_BUILD:-$QV_ROOT/build}"

long_runs=""
if [ "${1:-}" = "--long" ]; then
    long_runs=${2:-10000000}
fi

if ! command -v clang++ >/dev/null 2>&1; then
    echo "fuzz: clang++ not installed, skipped"
    exit 0
fi
cmake --build "$QV_BUILD" --target fuzzers >/dev/null

# fuzzer:corpus[:most runs in the long mode]
targets=(srecord_fuzzer:srec intel_hex_fuzzer:ihex frame_fuzzer:frame
    inflate_frames_fuzzer:inflate deflate_frames_fuzzer:deflate:20000
    connection_string_fuzzer:connection)
share=$(( ${1:-60} / ${#targets[@]} ))
[ "$share" -ge 1 ] || share=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
table="target|executions|seconds|coverage (edges)|features|corpus (seeds → grown)|findings"
for entry in "${targets[@]}"; do
    IFS=: read -r fuzzer corpus most <<<"$entry"
    if [ -n "$long_runs" ]; then
        limit=(-runs="$(( most && most < long_runs ? most : long_runs ))")
    else
        limit=(-max_total_time="$share")
    fi
    mkdir -p "$work/$corpus"
    seeds=$(find "$QV_ROOT/fuzz/corpus/$corpus" -type f | wc -l)
    echo "fuzz: $fuzzer (${limit[*]})"
    start=$SECONDS
    findings=0
    if ! "$QV_BUILD/fuzz/$fuzzer" "${limit[@]}" -max_len=4096 -print_final_stats=1 \
        -artifact_prefix="$work/" "$work/$corpus" "$QV_ROOT/fuzz/corpus/$corpus" \
        >"$work/$fuzzer.log" 2>&1; then
        tail -n 40 "$work/$fuzzer.log"
        mkdir -p "$QV_BUILD/fuzz/crashes"
        cp "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$QV_BUILD/fuzz/crashes/" 2>/dev/null || true
        echo "fuzz: $fuzzer failed; inputs kept in $QV_BUILD/fuzz/crashes" >&2
        findings=1
        status=1
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$fuzzer.log" | tail -n 1)
    last=$(grep -E '^#[0-9]+' "$work/$fuzzer.log" | tail -n 1)
    cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
    ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
    grown=$(find "$work/$corpus" -type f | wc -l)
    echo "fuzz: $fuzzer ran ${runs:-?} inputs, coverage ${cov:-?}"
    table+=$'\n'"$fuzzer|${runs:-?}|$((SECONDS - start))|${cov:-?}|${ft:-?}|$seeds → $((seeds + grown))|$findings"
done
echo
column -t -s '|' <<<"$table"
exit $status
