#!/usr/bin/env python3
"""Runs a command while COM ports of the Wine prefix are mapped to pseudo-terminals.

Each port named in --ports becomes a link $WINEPREFIX/dosdevices/comN to the
terminal end of a fresh pseudo-terminal pair, held open until the command
ends; each --device N=PATH maps COMN to an existing terminal instead (such as
the one a unitsim publishes). The links are removed afterwards on every path.
Ports 1 to 19 belong to the serial port page tests and the page tour, each in
a prefix of its own: links left there by an interrupted run are removed first.
"""

import argparse
import os
import pty
import signal
import subprocess
import sys

OWN_PORTS = range(1, 20)


def own_port(port):
    if port not in OWN_PORTS:
        raise SystemExit(f"COM{port} is outside the ports that may be mapped here (1 to 19)")
    return port


def parse_ports(text):
    return [own_port(int(part)) for part in text.split(",") if part]


def parse_device(text):
    port, separator, path = text.partition("=")
    if not separator or not path:
        raise SystemExit(f"--device wants N=PATH, not {text}")
    return own_port(int(port)), os.path.realpath(path)


def stop_on_terminate(signum, frame):
    raise SystemExit(128 + signum)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--ports", default="", help="COM numbers to map, comma separated")
    parser.add_argument("--device", action="append", default=[], type=parse_device,
                        help="N=PATH: map COMN to the existing terminal PATH")
    parser.add_argument("--timeout", type=float, default=180, help="seconds the command may take")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command given")
    ports = parse_ports(args.ports)
    dosdevices = os.path.join(os.environ["WINEPREFIX"], "dosdevices")
    signal.signal(signal.SIGTERM, stop_on_terminate)

    for port in OWN_PORTS:
        link = os.path.join(dosdevices, f"com{port}")
        if os.path.islink(link):
            os.unlink(link)

    descriptors = []
    links = []
    try:
        for port in ports:
            master, terminal = pty.openpty()
            descriptors += [master, terminal]
            link = os.path.join(dosdevices, f"com{port}")
            os.symlink(os.ttyname(terminal), link)
            links.append(link)
        for port, path in args.device:
            link = os.path.join(dosdevices, f"com{port}")
            os.symlink(path, link)
            links.append(link)
        try:
            return subprocess.run(command, timeout=args.timeout).returncode
        except subprocess.TimeoutExpired:
            print(f"{command[0]} did not finish within {args.timeout:g} s", file=sys.stderr)
            return 1
    finally:
        for link in links:
            os.unlink(link)
        for descriptor in descriptors:
            os.close(descriptor)


if __name__ == "__main__":
    sys.exit(main())
