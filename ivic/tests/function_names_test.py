#!/usr/bin/env python3
"""The C interface's names against the published list: the instrument functions that the table routes
to members are exactly those of the list written out in ivic_functions_c_test.c, the generated header
declares every function of the table, the built DLL exports every one of them, and each import library
a client links names the DLL, imports exactly the table's functions (the COM entry points are not
for C clients) and carries no path of the machine it was built on: neither the source folder's nor
the build folder's, as written or as dlltool turns a path into a name (each character other than a
letter or a digit an underscore).

Usage: function_names_test.py <c_api.table> <ivic_functions_c_test.c> <ZelkorACPwr.h> <ZelkorACPwr.dll> <objdump>
                              <nm> <dlltool> <source folder> <build folder> <import library>...
"""
import re
import subprocess
import sys


def path_forms(folder):
    """The folder's path as written and as a name made of it."""
    folder = folder.rstrip("/")
    return [folder, re.sub(r"[^A-Za-z0-9]", "_", folder)]


def main(table, c_test, header, dll, objdump, nm, dlltool, source_folder, build_folder, *import_libraries):
    failures = []
    table_names, routed = [], []
    with open(table, encoding="utf-8") as f:
        for line in f:
            m = re.match(r"^function\s+(\S+)\s+\(([^)]*)\)\s*(\S.*)?$", line)
            if m:
                table_names.append(m.group(1))
                if m.group(3):
                    routed.append(m.group(1))
    with open(c_test, encoding="utf-8") as f:
        listed = ["ZelkorACPwr_" + n for n in re.findall(r"^\s+X\((\w+),", f.read(), re.M)]
    if len(listed) != 140:
        failures.append(f"the written-out list has {len(listed)} functions, not 140")
    for name in sorted(set(listed) - set(routed)):
        failures.append(f"{name}: in the published list, not routed by the table")
    for name in sorted(set(routed) - set(listed)):
        failures.append(f"{name}: routed by the table, not in the published list")
    with open(header, encoding="utf-8") as f:
        declared = re.findall(r"^ViStatus _VI_FUNC (\w+)\(", f.read(), re.M)
    if sorted(declared) != sorted(table_names):
        failures.append(f"the header declares {len(declared)} functions, the table has {len(table_names)}: "
                        f"{sorted(set(declared) ^ set(table_names))}")
    dump = subprocess.run([objdump, "-p", dll], capture_output=True, text=True, check=True).stdout
    # The export table's name list: "[Ordinal/Name Pointer] Table" with one "[  n] Name" line each.
    names = dump.partition("[Ordinal/Name Pointer] Table")[2]
    exported = set(re.findall(r"^\s*\[\s*\d+\]\s+(\w+)\s*$", names, re.M))
    for name in table_names:
        if name not in exported:
            failures.append(f"{name}: not exported by {dll}")
    for library in import_libraries:
        named = subprocess.run([dlltool, "--identify", library], capture_output=True, text=True).stdout.strip()
        if named != "ZelkorACPwr.dll":
            failures.append(f"{library}: names the DLL '{named}', not ZelkorACPwr.dll")
        symbols = subprocess.run([nm, library], capture_output=True, text=True, check=True).stdout
        imported = set(re.findall(r"^[0-9a-f]+ I __imp_(\w+)$", symbols, re.M))
        for name in sorted(set(table_names) - imported):
            failures.append(f"{library}: does not import {name}")
        for name in sorted(imported - set(table_names)):
            failures.append(f"{library}: imports {name}, which is not in the table")
        with open(library, "rb") as f:
            content = f.read()
        for folder in (source_folder, build_folder):
            for form in path_forms(folder):
                if form.encode() in content:
                    failures.append(f"{library}: holds a path of the machine it was built on ('{form}')")
    for failure in failures:
        print(failure)
    print(f"{len(listed)} listed, {len(routed)} routed, {len(declared)} declared; {len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) < 10:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
