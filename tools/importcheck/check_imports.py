#!/usr/bin/env python3
"""Tells whether Windows programs and libraries load on the oldest Windows we
ship for: every function each one imports (statically or delay-loaded) must
be exported by that Windows' system DLLs, and its header must not ask for a
later Windows. Wine exports every function of every Windows, so only this
look at the import tables shows what an old Windows lacks.

    check_imports.py [--target 2000SP4|XPSP2|...] FILE_OR_ZIP...

The reference (windows_exports.tsv beside this script) gives, for each
function, the first Windows whose DLL exports it, from the sources that
README.md names. An import the reference does not know fails too: look it up
and add it with its source.
"""
import argparse
import pathlib
import sys
import zipfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from pe_imports import NotAPortableExecutable, read_pe  # noqa: E402

# The Windows versions of the NT line, oldest first, by the labels of the
# reference; a function of a later label is missing on an earlier Windows.
# Server 2003 came out between XP SP1 and SP2 and has functions that no XP
# has, so it is placed after XP SP3: an XP target refuses what only 2003 has.
VERSIONS = [
    ("NT3.1", "Windows NT 3.1", (3, 10)),
    ("NT4", "Windows NT 4.0", (4, 0)),
    ("2000", "Windows 2000", (5, 0)),
    ("2000SP4", "Windows 2000 SP4", (5, 0)),
    ("XP", "Windows XP", (5, 1)),
    ("XPSP1", "Windows XP SP1", (5, 1)),
    ("XPSP2", "Windows XP SP2", (5, 1)),
    ("XPSP3", "Windows XP SP3", (5, 1)),
    ("2003", "Windows Server 2003", (5, 2)),
    ("2003SP1", "Windows Server 2003 SP1", (5, 2)),
    ("Vista", "Windows Vista", (6, 0)),
    ("7", "Windows 7", (6, 1)),
    ("8", "Windows 8", (6, 2)),
    ("8.1", "Windows 8.1", (6, 3)),
    ("10", "Windows 10", (10, 0)),
    ("none", "no Windows (mingw-w64 has its own)", (99, 0)),
]
RANK = {label: rank for rank, (label, _, _) in enumerate(VERSIONS)}
NAME = {label: name for label, name, _ in VERSIONS}
HEADER_VERSION = {label: version for label, _, version in VERSIONS}
REFERENCE = pathlib.Path(__file__).resolve().parent / "windows_exports.tsv"


def load_reference(path=REFERENCE):
    reference = {}
    for number, line in enumerate(path.read_text().splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        fields = line.split("\t")
        if len(fields) < 3 or fields[2] not in RANK:
            raise SystemExit(f"{path}:{number}: not 'dll<TAB>function<TAB>version...': {line!r}")
        reference[(fields[0].lower(), fields[1])] = fields[2]
    return reference


def pe_files(argument):
    """(name, bytes) of the program or library, or of each one in a zip."""
    path = pathlib.Path(argument)
    if zipfile.is_zipfile(path):
        with zipfile.ZipFile(path) as archive:
            for entry in sorted(archive.namelist()):
                if entry.lower().endswith((".exe", ".dll")):
                    yield entry, archive.read(entry)
    else:
        yield path.name, path.read_bytes()


def faults_of(name, data, reference, target):
    """The reasons why the file would not load on the target Windows."""
    try:
        pe = read_pe(data)
    except (NotAPortableExecutable, IndexError, ValueError) as error:
        return [f"{name}: cannot read its headers ({error})"], 0
    faults = []
    floor = HEADER_VERSION[target]
    for what, version in (("OS", pe.os_version), ("subsystem", pe.subsystem_version)):
        if version > floor:
            faults.append(f"{name}: its header asks for {what} version "
                          f"{version[0]}.{version[1]}; {NAME[target]} is {floor[0]}.{floor[1]}")
    known_dlls = {dll for dll, _ in reference}
    for dll, function, delayed in pe.imports:
        how = " (delay-loaded)" if delayed else ""
        key = (dll.lower(), function)
        if dll.lower() not in known_dlls:
            faults.append(f"{name}: imports {dll}{how}, a DLL the reference does not know "
                          "(not one that Windows ships?)")
        elif key not in reference:
            faults.append(f"{name}: imports {dll}!{function}{how}, which the reference "
                          "does not know: look it up and add it")
        elif RANK[reference[key]] > RANK[target]:
            faults.append(f"{name}: imports {dll}!{function}{how}, first exported by "
                          f"{NAME[reference[key]]}")
    return faults, len(pe.imports)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--target", default="2000SP4", choices=list(RANK)[:-1],
                        help="the oldest Windows the files must load on (default: 2000SP4)")
    parser.add_argument("--reference", type=pathlib.Path, default=REFERENCE)
    parser.add_argument("files", nargs="+")
    arguments = parser.parse_args(argv)
    reference = load_reference(arguments.reference)
    all_faults = []
    checked = 0
    for argument in arguments.files:
        for name, data in pe_files(argument):
            faults, imports = faults_of(name, data, reference, arguments.target)
            checked += 1
            print(f"{name}: {imports} imports, "
                  f"{len(faults) or 'none'} refused by {NAME[arguments.target]}")
            all_faults += faults
    for fault in all_faults:
        print(fault)
    if checked == 0:
        print("no program or library to check")
        return 1
    return 1 if all_faults else 0


if __name__ == "__main__":
    sys.exit(main())
