# Sourced by the scripts that build and test: how this machine executes the
# shipped 32-bit files, in QV_32BIT.
#   direct  the kernel runs 32-bit programs: 32-bit Wine runs the 32-bit
#           build, and the Windows tests run that build itself;
#   guest   the kernel refuses them (32-bit Wine cannot start): the same
#           sources build a 64-bit twin for the Windows tests under 64-bit
#           Wine, and the 32-bit files run in a guest with a kernel of its
#           own (scripts/win32-guest.sh).
# Found out unless set; QV_32BIT=guest takes the second path on a machine of
# the first kind, so that both can be run on one machine.
if [ -z "${QV_32BIT:-}" ]; then
    if /usr/lib/wine/wine --version >/dev/null 2>&1; then
        QV_32BIT=direct
    else
        QV_32BIT=guest
    fi
fi
case $QV_32BIT in
direct)
    if ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
        echo "QV_32BIT=direct, but 32-bit Wine cannot start on this kernel" >&2
        return 1 2>/dev/null || exit 1
    fi
    ;;
guest) ;;
*)
    echo "QV_32BIT is direct or guest, not $QV_32BIT" >&2
    return 1 2>/dev/null || exit 1
    ;;
esac
export QV_32BIT
