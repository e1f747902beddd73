#!/usr/bin/env python3
"""Generates the driver's public C interface from ivic/c_api.table.

Usage: make_c_api.py <table> <vi_types.h> <COM export list .def> <out header> <out .def> <out status rows>

Writes the C header ZelkorACPwr.h (our VISA and IVI-C types, the status codes, the declarations),
the DLL's export list (the COM entry points followed by the table's functions) and the C layer's
status rows ({value, text}, included by ivic/status.cpp). Each output is rewritten only when it
changes, so an unchanged table rebuilds nothing.
"""
import os
import re
import sys

ROW = re.compile(r"^(status|function)\s+(\S+)\s+(.*)$")


def read_table(path):
    statuses, functions = [], []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            m = ROW.match(line)
            if not m:
                sys.exit(f"{path}:{number}: not a row: {line}")
            kind, name, rest = m.groups()
            if kind == "status":
                value, _, text = rest.partition(" ")
                statuses.append((name, int(value, 16), text))
            else:
                if not (rest.startswith("(") and rest.endswith(")")):
                    sys.exit(f"{path}:{number}: parameters must be in parentheses")
                functions.append((name, rest))
    names = [s[0] for s in statuses] + [f[0] for f in functions]
    if len(names) != len(set(names)):
        sys.exit(f"{path}: a name appears twice")
    return statuses, functions


def attribute_constants(table):
    """The attribute ids of attributes.table, beside the function table, as the header's constants."""
    from make_attributes import constant_name, read_attributes
    rows = read_attributes(os.path.join(os.path.dirname(os.path.abspath(table)), "attributes.table"))
    return ["", "/* Attribute ids (ViAttr), from ivic/attributes.table. */"] + [
        f"#define {constant_name(r)} ((ViAttr){r['id']}UL)" for r in rows]


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8", newline="") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text)


def main(table, vi_types, com_def, out_header, out_def, out_rows):
    statuses, functions = read_table(table)
    with open(vi_types, encoding="utf-8") as f:
        types = f.read()
    header = [
        "/* ZelkorACPwr.h: the IVI-C interface of ZelkorACPwr.dll. Generated from ivic/c_api.table; do not edit. */",
        "#ifndef ZELKORACPWR_C_API_H",
        "#define ZELKORACPWR_C_API_H",
        "",
        types.strip(),
        "",
        "/* Status codes (ViStatus). */",
    ]
    for name, value, _ in statuses:
        if name != "VI_SUCCESS":
            header.append(f"#define {name} ((ViStatus)0x{value:08X})")
    header += attribute_constants(table)
    header += ["", "#ifdef __cplusplus", 'extern "C" {', "#endif", ""]
    for name, params in functions:
        header.append(f"ViStatus _VI_FUNC {name}{params};")
    header += ["", "#ifdef __cplusplus", "}", "#endif", "#endif", ""]
    write_if_changed(out_header, "\n".join(header))

    with open(com_def, encoding="utf-8") as f:
        base = f.read().rstrip("\n")
    write_if_changed(out_def, base + "\n" + "".join(f"    {name}\n" for name, _ in functions))

    rows = [f"{{static_cast<ViStatus>(0x{value:08X}), {c_string(text)}}},  // {name}" for name, value, text in statuses]
    write_if_changed(out_rows, "// Generated from ivic/c_api.table; do not edit.\n" + "\n".join(rows) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 7:
        sys.exit(__doc__)
    main(*sys.argv[1:])
