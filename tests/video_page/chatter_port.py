#!/usr/bin/env python3
"""A serial peer that never goes quiet: a pseudo-terminal published at the
path given by --link (as unitsim publishes its own) whose far end transmits
bytes without pause until the process is ended. Takes unitsim's other
options and ignores them, so that the case runner can start it in unitsim's
place."""
import os
import pty
import signal
import sys
import tty


def main():
    args = sys.argv[1:]
    link = args[args.index("--link") + 1]
    master, slave = pty.openpty()
    tty.setraw(slave)
    tty.setraw(master)
    if os.path.lexists(link):
        os.remove(link)
    os.symlink(os.ttyname(slave), link)

    def end(*_):
        os.remove(link)
        sys.exit(0)

    signal.signal(signal.SIGTERM, end)
    signal.signal(signal.SIGINT, end)
    chunk = bytes(range(32, 127))
    while True:
        # Blocks while the reader lags behind: the line stays full.
        os.write(master, chunk)


if __name__ == "__main__":
    main()
