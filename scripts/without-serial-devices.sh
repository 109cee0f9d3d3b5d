#!/usr/bin/env bash
# Runs a command in a mount namespace whose /dev has every entry of the real
# one except the machine's serial devices.
#   without-serial-devices.sh COMMAND [ARG...]
# Each time its devices start, Wine gives every serial device that exists
# (/dev/ttyS0 on most machines) the lowest free COM number, whatever the
# prefix holds. In here the only COM ports are those the prefix maps itself;
# the wineserver of that prefix must be started in here too. Needs root.
set -euo pipefail
if [ -z "${QV_SERIAL_DEVICES_HIDDEN:-}" ]; then
    exec unshare --mount --propagation private env QV_SERIAL_DEVICES_HIDDEN=1 bash "$0" "$@"
fi
real_dev=$(mktemp -d)
mount --rbind /dev "$real_dev"
mount -t tmpfs -o mode=755 tmpfs /dev
shopt -s nullglob dotglob
for entry in "$real_dev"/*; do
    name=${entry##*/}
    case $name in
    ttyS* | ttyUSB* | ttyACM*) continue ;;
    # A pseudo-terminal master is found beside its pts directory.
    ptmx) ln -s pts/ptmx /dev/ptmx && continue ;;
    esac
    if [ -L "$entry" ]; then
        cp -P "$entry" "/dev/$name"
    elif [ -d "$entry" ]; then
        mkdir "/dev/$name"
        mount --rbind "$entry" "/dev/$name"
    else
        touch "/dev/$name"
        mount --bind "$entry" "/dev/$name"
    fi
done
shopt -u nullglob dotglob
umount -R "$real_dev"
rmdir "$real_dev"
exec "$@"
