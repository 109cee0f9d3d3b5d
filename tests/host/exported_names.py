#!/usr/bin/env python3
"""Every DLL of the Windows builds exports its functions under their plain
names, as callers look them up with GetProcAddress: a __stdcall function left
to the compiler is exported as "Name@bytes" by the 32-bit build only. Where the
64-bit twin is built too, each of its DLLs exports the same names as the
32-bit one.

    exported_names.py BUILD_DIR
"""
import os
import pathlib
import subprocess
import sys

BUILDS = {"win": "i686-w64-mingw32-objdump", "win64": "x86_64-w64-mingw32-objdump"}


def exported_names(objdump, dll):
    text = subprocess.run([objdump, "-p", str(dll)], check=True, capture_output=True,
                          text=True).stdout
    names, in_table = [], False
    for line in text.splitlines():
        if line.startswith("[Ordinal/Name Pointer] Table"):
            in_table = True
        elif in_table and line.strip().startswith("["):
            names.append(line.split("]", 1)[1].strip())
        elif in_table:
            break
    return names


def libraries(build):
    """The DLLs the build made: not CMake's own, nor Windows' in the Wine
    prefixes that tests make inside the build tree."""
    found = {}
    for folder, subfolders, files in os.walk(build):
        subfolders[:] = [name for name in subfolders
                         if name != "CMakeFiles" and not name.startswith("wineprefix")]
        for name in files:
            if name.lower().endswith(".dll"):
                dll = pathlib.Path(folder, name)
                found[dll.relative_to(build)] = dll
    return dict(sorted(found.items()))


def main():
    root = pathlib.Path(sys.argv[1])
    faults, exports = [], {}
    for folder, objdump in BUILDS.items():
        build = root / folder
        if not build.is_dir():
            continue
        found = libraries(build)
        if folder == "win" and not found:
            faults.append(f"no DLL under {build}")
        for relative, dll in found.items():
            names = exported_names(objdump, dll)
            exports.setdefault(relative, {})[folder] = names
            faults += [f"{folder}/{relative}: decorated export {name}"
                       for name in names if "@" in name]
    for relative, builds in exports.items():
        if len(builds) == 2 and sorted(builds["win"]) != sorted(builds["win64"]):
            faults.append(f"{relative}: win exports {builds['win']}, win64 {builds['win64']}")
    for fault in faults:
        print(fault)
    print(f"{len(exports)} libraries checked, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
