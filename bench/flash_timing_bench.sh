#!/usr/bin/env bash
# Transfers at 115200 baud against units that program at 20, 40 and 100 KB/s
# and one that programs in no time, compressed and plain: the sample DSP
# part 1 image, Debian's SeaBIOS bios-256k.bin (installed when missing) as
# S-records, and random bytes. Takes about fifteen minutes: the transfers
# run at the real line rate. Options (--erase-ms MS, --rates R,R...) go to
# flash_timing_bench.
set -euo pipefail
QV_ROOT="$(cd "$(dirname "$0")/.." && pwd)"
QV_BUILD="${QV_BUILD:-$QV_ROOT/build}"

bios=/usr/share/seabios/bios-256k.bin
if [ ! -f "$bios" ]; then
    apt-get update -qq >/dev/null
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq seabios >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
objcopy -I binary -O srec "$bios" "$work/bios-256k.srec"
cmake --build "$QV_BUILD" --target flash_timing_bench >/dev/null
"$QV_BUILD/bench/flash_timing_bench" "$@" "$QV_BUILD"/package/firmware/*_DSP1_*.s24 "$work/bios-256k.srec"
