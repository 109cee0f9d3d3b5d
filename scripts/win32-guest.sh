#!/usr/bin/env bash
# Runs a command in a virtual machine whose kernel executes 32-bit programs,
# for hosts whose own kernel refuses them (32-bit Wine cannot start there):
#   win32-guest.sh [--scratch FOLDER] COMMAND [ARG...]
# The guest is Debian's kernel under qemu's software emulation (no KVM
# needed) with a small initramfs (scripts/win32-guest-init.sh): the host's
# own root is its root, read-only, with the guest's memory laid over it, so
# the host's Wine, 32-bit part included, runs inside as it is installed.
# The project tree is at its own path, read-only beneath the guest's memory
# too (what the command writes there is gone at power-off); FOLDER (default
# build/guest/scratch) is at its own path read-write, and what the command
# leaves there stays. COMMAND runs as root from the current directory, with
# QV_GUEST=1 and a plain environment (the guest has no serial devices, its
# console aside, hence QV_SERIAL_DEVICES_HIDDEN=1 too); its output comes out
# here and its exit status is this script's. Needs root (mounts, packages).
# QV_GUEST_TIMEOUT (seconds, default 3600) bounds the whole run.
# win32-guest.sh --prepare fetches and unpacks what the guest boots from,
# and ends there.
set -euo pipefail
QV_ROOT="$(cd "$(dirname "$0")/.." && pwd)"
guest="$QV_ROOT/build/guest"
scratch="$guest/scratch"
prepare=""
if [ "${1:-}" = --prepare ]; then
    prepare=1
    shift
elif [ "${1:-}" = --scratch ]; then
    scratch=$(realpath -m "$2")
    shift 2
fi
if [ -z "$prepare" ] && [ $# -eq 0 ]; then
    echo "usage: win32-guest.sh [--scratch FOLDER] COMMAND [ARG...] | --prepare" >&2
    exit 2
fi
if [ "$(id -u)" -ne 0 ]; then
    echo "win32-guest.sh needs root" >&2
    exit 2
fi

# qemu comes from its package; the kernel and busybox are only unpacked from
# theirs into build/guest/kernel, so that nothing of the host's /boot changes
# and no initramfs of the host's is rebuilt. The kernel is kept uncompressed:
# unpacking itself under emulation took the guest half a minute.
if ! command -v qemu-system-x86_64 >/dev/null; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends qemu-system-x86 >/dev/null
fi
kernel="$guest/kernel"
modules=(drivers/virtio/virtio_ring drivers/virtio/virtio drivers/virtio/virtio_pci_modern_dev
    drivers/virtio/virtio_pci_legacy_dev drivers/virtio/virtio_pci net/9p/9pnet
    net/9p/9pnet_virtio fs/netfs/netfs fs/fscache/fscache fs/9p/9p fs/overlayfs/overlay)
kernel_package() {
    apt-cache depends linux-image-amd64 2>/dev/null |
        sed -n 's/^ *Depends: \(linux-image-[0-9].*-amd64\)$/\1/p' | head -1
}
if [ ! -f "$kernel/release" ]; then
    package=$(kernel_package)
    if [ -z "$package" ]; then
        apt-get update -qq
        package=$(kernel_package)
    fi
    release=${package#linux-image-}
    rm -rf "$kernel"
    mkdir -p "$kernel/debs"
    (cd "$kernel/debs" && apt-get download -qq "$package" busybox-static 2>&1 |
        { grep -v '^W: Download is performed unsandboxed' || true; })
    members=("./boot/vmlinuz-$release")
    for module in "${modules[@]}"; do
        members+=("./lib/modules/$release/kernel/$module.ko")
    done
    dpkg-deb --fsys-tarfile "$kernel/debs/$package"_*.deb | tar -x -C "$kernel" "${members[@]}"
    dpkg-deb --fsys-tarfile "$kernel/debs"/busybox-static_*.deb | tar -x -C "$kernel" ./bin/busybox
    compressed="$kernel/boot/vmlinuz-$release"
    offset=$(grep -abo -m1 $'\xfd7zXZ' "$compressed" | head -1 | cut -d: -f1)
    # xz stops with a complaint at the bytes after the kernel.
    tail -c +"$((offset + 1))" "$compressed" | xz -dq >"$kernel/vmlinux" 2>/dev/null || true
    if ! head -c 4 "$kernel/vmlinux" | grep -q ELF; then
        echo "cannot unpack the kernel of $package" >&2
        exit 1
    fi
    rm -rf "$kernel/debs" "$compressed"
    echo "$release" >"$kernel/release"
fi
release=$(cat "$kernel/release")

# The initramfs: busybox, the modules for virtio, 9p and overlayfs, the init.
initramfs="$guest/initramfs.cpio.gz"
init="$QV_ROOT/scripts/win32-guest-init.sh"
if [ ! -f "$initramfs" ] || [ "$init" -nt "$initramfs" ] || [ "$kernel/release" -nt "$initramfs" ]; then
    tree="$guest/initramfs"
    rm -rf "$tree"
    mkdir -p "$tree"/{bin,modules,proc,sys,dev}
    cp "$kernel/bin/busybox" "$tree/bin/busybox"
    for module in "${modules[@]}"; do
        cp "$kernel/lib/modules/$release/kernel/$module.ko" "$tree/modules/"
    done
    install -m 755 "$init" "$tree/init"
    (cd "$tree" && find . | "$kernel/bin/busybox" cpio -o -H newc 2>/dev/null |
        gzip -1 >"$initramfs.new")
    mv "$initramfs.new" "$initramfs"
    rm -rf "$tree"
fi

if [ -n "$prepare" ]; then
    exit 0
fi

# What the guest runs: the command from here, and where the shares go.
# Each run has a control folder of its own, so that runs may overlap.
mkdir -p "$guest/runs" "$scratch" "$guest/host-root"
control=$(mktemp -d "$guest/runs/control.XXXXXX")
trap 'rm -rf "$control"' EXIT
printf 'project=%q\nscratch=%q\n' "$QV_ROOT" "$scratch" >"$control/paths.sh"
{
    printf 'cd %q || exit 125\n' "$PWD"
    printf 'exec'
    printf ' %q' "$@"
    printf '\n'
} >"$control/command.sh"

# The host's root is shared through a read-only bind of it made in a mount
# namespace of qemu's own: the bind holds the root file system alone, without
# the host's /proc, /sys, /dev and other mounts beneath it (exporting those
# would hide the guest's own, and Wine could not start), and it disappears
# with qemu (here build/guest/host-root stays an empty folder). SMAP is off:
# qemu's emulation of it kills 32-bit programs at their first return from
# the kernel. Without the timer check: on a busy host the emulated timer can
# miss it, and the kernel then stops at boot. qemu runs at the host's own
# priority: in the test command the guest is the longest part, and the parts
# beside it end well before it.
cpus=$(nproc)
[ "$cpus" -gt 4 ] && cpus=4
export QV_GUEST_CPUS=$cpus QV_GUEST_DIR=$guest QV_GUEST_KERNEL="$kernel/vmlinux"
export QV_GUEST_ROOT=$QV_ROOT QV_GUEST_SCRATCH=$scratch QV_GUEST_CONTROL=$control
start=$(date +%s)
timeout -k 10 "${QV_GUEST_TIMEOUT:-3600}" unshare --mount --propagation private bash -c '
    set -e
    root=$QV_GUEST_DIR/host-root
    mount --bind / "$root"
    mount -o remount,bind,ro "$root"
    exec qemu-system-x86_64 -accel tcg -cpu max,-smap -smp "$QV_GUEST_CPUS" -m 3G \
        -display none -monitor none -serial stdio -no-reboot -nic none \
        -kernel "$QV_GUEST_KERNEL" -initrd "$QV_GUEST_DIR/initramfs.cpio.gz" \
        -append "console=ttyS0 panic=-1 quiet loglevel=3 no_timer_check" \
        -virtfs local,path="$QV_GUEST_CONTROL",mount_tag=control,security_model=passthrough \
        -virtfs local,path="$root",mount_tag=hostroot,security_model=passthrough,readonly=on,multidevs=forbid \
        -virtfs local,path="$QV_GUEST_ROOT",mount_tag=project,security_model=passthrough,readonly=on,multidevs=forbid \
        -virtfs local,path="$QV_GUEST_SCRATCH",mount_tag=scratch,security_model=passthrough
' </dev/null | sed -u 's/\r$//' || true
echo "the guest ran for $(($(date +%s) - start)) s" >&2
if [ ! -s "$control/status" ]; then
    echo "the guest ended without the command's exit status" >&2
    exit 125
fi
exit "$(cat "$control/status")"
