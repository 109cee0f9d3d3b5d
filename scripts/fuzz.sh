#!/usr/bin/env bash
# Runs each libFuzzer target for its share of SECONDS (default 60) on a copy
# of the seed corpus in fuzz/corpus. Builds the targets first if needed.
# Exits non-zero when a fuzzer finds a crash.
set -euo pipefail
QV_ROOT="$(cd "$(dirname "$0")/.." && pwd)"
QV_BUILD="${QV_BUILD:-$QV_ROOT/build}"
seconds="${1:-60}"

if ! command -v clang++ >/dev/null 2>&1; then
    echo "fuzz: clang++ not installed, skipped"
    exit 0
fi
cmake --build "$QV_BUILD" --target fuzzers >/dev/null

targets=(srecord_fuzzer:srec intel_hex_fuzzer:ihex frame_fuzzer:frame deflate_frames_fuzzer:deflate
    connection_string_fuzzer:connection)
share=$(( seconds / ${#targets[@]} ))
[ "$share" -ge 1 ] || share=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for entry in "${targets[@]}"; do
    fuzzer=${entry%%:*} corpus=${entry##*:}
    mkdir -p "$work/$corpus"
    echo "fuzz: $fuzzer for ${share}s"
    if ! "$QV_BUILD/fuzz/$fuzzer" -max_total_time="$share" -max_len=4096 \
        -artifact_prefix="$work/" "$work/$corpus" "$QV_ROOT/fuzz/corpus/$corpus" \
        >"$work/$fuzzer.log" 2>&1; then
        tail -n 40 "$work/$fuzzer.log"
        mkdir -p "$QV_BUILD/fuzz/crashes"
        cp "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$QV_BUILD/fuzz/crashes/" 2>/dev/null || true
        echo "fuzz: $fuzzer failed; inputs kept in $QV_BUILD/fuzz/crashes" >&2
        status=1
    else
        grep -E '^Done|stat::number_of_executed_units' "$work/$fuzzer.log" | tail -n 1
    fi
done
exit $status
