#!/usr/bin/env python3
"""Checks a whole upgrade against the simulated unit and prints its summary.

For each of the four images: the unit's flash must hold the image byte for
byte (tools/flashcheck) and the unit must report the target complete. Prints
one row per image: bytes, seconds from Upgrade to Continue (from the page
tour's log), the fraction of the line-rate bound (bytes / 11,520 B/s) that
the transfer reached, the CRC-32 of the image as read back from the flash and
the CRC-32 of each region the unit confirmed. Exits 1 when anything differs.
"""

import argparse
import glob
import json
import os
import re
import subprocess
import sys

LINE_BYTES_PER_SECOND = 115200 / 10

# tour page, unit target, image file pattern
STAGES = [
    ("dsp-part-1", "dsp1", "AVRq71q72_DSP1_*.s24"),
    ("dsp-part-2", "dsp2", "AVRq71q72_DSP2_*.s24"),
    ("mcu", "mcu", "AVRq71q72_MCU_*.s24"),
    ("video", "video", "AVRq71q72_VID_*.hex"),
]


def transfer_seconds(tour_log):
    seconds = {}
    with open(tour_log, encoding="latin-1") as log:
        for line in log:
            match = re.match(r"transfer (\S+): ([0-9.]+) s", line)
            if match:
                seconds[match.group(1)] = float(match.group(2))
    return seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--tour-log", required=True)
    parser.add_argument("--unit-report", required=True)
    parser.add_argument("--flash-dir", required=True)
    parser.add_argument("--firmware", required=True)
    parser.add_argument("--flashcheck", required=True)
    args = parser.parse_args()

    seconds = transfer_seconds(args.tour_log)
    with open(args.unit_report, encoding="utf-8") as report_file:
        report = json.load(report_file)
    targets = report.get("targets", {})
    timing = report.get("flash_timing", {})

    failures = []
    rows = []
    total_bytes = 0
    total_seconds = 0.0
    for page, target, pattern in STAGES:
        images = glob.glob(os.path.join(args.firmware, pattern))
        if len(images) != 1:
            failures.append(f"{page}: expected one image {pattern}, found {len(images)}")
            continue
        check = subprocess.run(
            [args.flashcheck, os.path.join(args.flash_dir, target + ".bin"), images[0]],
            capture_output=True, text=True, check=False)
        fields = check.stdout.split()
        if check.returncode != 0 or len(fields) != 4:
            failures.append(f"{page}: {check.stdout.strip() or check.stderr.strip()}")
            continue
        size, crc = int(fields[1]), fields[2]
        unit = targets.get(target, {})
        if not unit.get("complete"):
            failures.append(f"{page}: the unit does not report {target} complete")
        confirmed = "+".join(region["crc32"] for region in unit.get("regions", []))
        took = seconds.get(page)
        if took is None:
            failures.append(f"{page}: the tour reported no transfer time")
            took = float("nan")
        bound = size / LINE_BYTES_PER_SECOND
        total_bytes += size
        total_seconds += took
        rows.append((page, size, took, bound / took, crc, confirmed))

    print(f"{'stage':<12}{'bytes':>10}{'seconds':>10}{'of bound':>10}  "
          f"{'CRC-32 read back':<18}CRC-32 confirmed by the unit")
    for page, size, took, fraction, crc, confirmed in rows:
        print(f"{page:<12}{size:>10}{took:>10.1f}{fraction:>10.3f}  {crc:<18}{confirmed}")
    if rows and total_seconds > 0:
        bound = total_bytes / LINE_BYTES_PER_SECOND
        print(f"{'all':<12}{total_bytes:>10}{total_seconds:>10.1f}{bound / total_seconds:>10.3f}"
              f"  (line-rate bound {bound:.1f} s)")
    if timing:
        rate = timing.get("program_bytes_per_second", 0)
        erase = timing.get("erase_ms_per_sector", {})
        programs = f"programs {rate / 1000:g} KB/s" if rate else "programs in no time"
        erases = ", ".join(f"{name} {ms} ms" for name, ms in erase.items())
        print(f"the unit's flash {programs}; one sector erases in {erases}")
    for failure in failures:
        print(f"upgrade summary: {failure}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
