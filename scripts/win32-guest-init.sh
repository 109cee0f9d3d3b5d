#!/bin/busybox sh
# The guest's /init (scripts/win32-guest.sh packs it with a static busybox
# and the kernel modules it loads). Mounts the host's root read-only over
# virtio-9p with the guest's memory laid over it, the project tree the same
# way at its own path, the scratch folder read-write at its own path, runs
# /control/command.sh in that tree and powers off. The command's exit status
# goes to /control/status; its output, and this script's, to the console.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev

say() { echo "guest: $*"; }
uptime_seconds() { cut -d' ' -f1 /proc/uptime; }

for module in virtio_ring virtio virtio_pci_modern_dev virtio_pci_legacy_dev virtio_pci \
    9pnet 9pnet_virtio netfs fscache 9p overlay; do
    insmod "/modules/$module.ko" || say "cannot load the module $module"
done
# The shares appear once virtio has probed its devices.
for _ in $(seq 100); do
    [ "$(ls /sys/bus/virtio/devices 2>/dev/null | wc -l)" -ge 4 ] && break
    sleep 0.1
done

share() { mount -t 9p -o "trans=virtio,version=9p2000.L,msize=512000,$2" "$1" "$3"; }
mkdir -p /control /lower /project-lower /rw /newroot
share control cache=none /control || { say "cannot mount the control share"; poweroff -f; }
rm -f /control/status
fail() {
    say "$*"
    echo 125 >/control/status
    umount /control
    poweroff -f
}
. /control/paths.sh

# Everything written outside the scratch folder lands in guest memory and is
# gone at power-off.
mount -t tmpfs -o size=75% tmpfs /rw || fail "cannot mount the guest's memory"
mkdir -p /rw/root/upper /rw/root/work /rw/project/upper /rw/project/work
share hostroot ro,cache=loose /lower || fail "cannot mount the host's root"
mount -t overlay overlay -o lowerdir=/lower,upperdir=/rw/root/upper,workdir=/rw/root/work \
    /newroot || fail "cannot lay the guest's memory over the host's root"
# The guest's own /tmp and /run come first: the project tree and the scratch
# folder may lie beneath them, and are mounted over them next.
mount -t tmpfs tmpfs /newroot/tmp
mount -t tmpfs tmpfs /newroot/run
share project ro,cache=loose /project-lower || fail "cannot mount the project tree"
mkdir -p "/newroot$project" "/newroot$scratch"
mount -t overlay overlay \
    -o lowerdir=/project-lower,upperdir=/rw/project/upper,workdir=/rw/project/work \
    "/newroot$project" || fail "cannot lay the guest's memory over the project tree"
share scratch cache=none "/newroot$scratch" || fail "cannot mount the scratch folder"
mkdir -p /newroot/control
mount --bind /control /newroot/control

mount -t proc proc /newroot/proc
mount -t sysfs sys /newroot/sys
mount -t devtmpfs dev /newroot/dev
# The console aside, the guest has no serial devices for Wine to find.
rm -f /newroot/dev/ttyS*
ln -s /proc/self/fd /newroot/dev/fd
ln -s /proc/self/fd/0 /newroot/dev/stdin
ln -s /proc/self/fd/1 /newroot/dev/stdout
ln -s /proc/self/fd/2 /newroot/dev/stderr
mkdir -p /newroot/dev/pts /newroot/dev/shm
mount -t devpts -o ptmxmode=666 devpts /newroot/dev/pts
mount -t tmpfs tmpfs /newroot/dev/shm
say "ready after $(uptime_seconds) s"

chroot /newroot /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    QV_GUEST=1 QV_SERIAL_DEVICES_HIDDEN=1 /bin/bash /control/command.sh </dev/null
echo $? >/control/status
say "command done after $(uptime_seconds) s"
sync
umount "/newroot$scratch" /newroot/control /control
poweroff -f
