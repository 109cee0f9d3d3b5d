#!/usr/bin/env bash
# Compressed against plain transfers at 115200 baud: the four sample images
# of the package, and firmware that nobody here wrote (Debian's SeaBIOS
# images and iPXE option ROMs, installed when missing), each turned into
# S-records and Intel HEX with objcopy. Takes about fifteen minutes: the
# transfers run at the real line rate.
set -euo pipefail
QV_ROOT="$(cd "$(dirname "$0")/.." && pwd)"
QV_BUILD="${QV_BUILD:-$QV_ROOT/build}"

outside=(/usr/share/seabios/bios-256k.bin /usr/share/seabios/bios.bin
    /usr/lib/ipxe/qemu/efi-e1000.rom /usr/lib/ipxe/qemu/pxe-e1000.rom)
missing=()
[ -f "${outside[0]}" ] || missing+=(seabios)
[ -f "${outside[2]}" ] || missing+=(ipxe-qemu)
if [ "${#missing[@]}" -gt 0 ]; then
    apt-get update -qq >/dev/null
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
images=("$QV_BUILD"/package/firmware/*)
for binary in "${outside[@]}"; do
    name=$(basename "$binary")
    objcopy -I binary -O srec "$binary" "$work/${name%.*}.srec"
    objcopy -I binary -O ihex "$binary" "$work/${name%.*}.hex"
    images+=("$work/${name%.*}.srec" "$work/${name%.*}.hex")
done
cmake --build "$QV_BUILD" --target compression_bench >/dev/null
"$QV_BUILD/bench/compression_bench" "$QV_BUILD/package/isp_16_ext.hex" "${images[@]}"
