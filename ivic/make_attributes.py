#!/usr/bin/env python3
"""Reads ivic/attributes.table, the IVI-C attribute map, and writes the C layer's map rows.

Usage: make_attributes.py <attributes.table> <out attribute_families.inc>

Each row becomes one macro call (ivic/attribute_rows.h), which names the family's callbacks for the
row's interface and property; an access of R or W names only the member that exists. The rows go into
one unit per family of interfaces beside the out file (attributes_<family>.cpp, each defining
AddAttributes_<family>), and the out file lists the families for ivic/attribute_map.cpp. make_c_api.py
reads the same table through read_attributes() and constant_name() for the header's id constants.
Each output is rewritten only when it changes.
"""
import os
import sys

from idl_values import split_words

TYPES = {"ViInt32": "Int32", "ViReal64": "Real64", "ViBoolean": "Boolean", "ViString": "String"}
ACCESS = ("R", "W", "RW")
FAMILIES = {
    "driver": "DriverProperty",
    "phase": "PhaseProperty",
    "flag": "OptionFlag",
    "status-flag": "StatusFlag",
    "operation": "OperationString",
    "identity": "IdentityValue",
    "prefix": None,
}
# The three id ranges and the interfaces' prefixes dropped from the constants' names.
RANGES = (1050000, 1150000, 1250000)
INTERFACE_PREFIXES = (("IZelkorACPwr", ""), ("IIviACPwr", "ACPWR_"), ("IIvi", ""))


def read_attributes(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            fields = line.split()
            if len(fields) != 7 or fields[0] != "attribute":
                sys.exit(f"{path}:{number}: not an attribute row: {line}")
            _, ident, vtype, access, family, interface, prop = fields
            if not ident.isdigit() or not any(base < int(ident) < base + 100000 for base in RANGES):
                sys.exit(f"{path}:{number}: id {ident} is in no attribute range")
            if vtype not in TYPES or access not in ACCESS or family not in FAMILIES:
                sys.exit(f"{path}:{number}: unknown type, access or family: {line}")
            if (family == "prefix") != (interface == "-"):
                sys.exit(f"{path}:{number}: only the prefix has no interface")
            rows.append({"id": int(ident), "type": vtype, "access": access, "family": family,
                         "interface": interface, "property": prop})
    ids = [r["id"] for r in rows]
    if len(ids) != len(set(ids)):
        sys.exit(f"{path}: an id appears twice")
    names = [constant_name(r) for r in rows]
    if len(names) != len(set(names)):
        sys.exit(f"{path}: two rows give one constant name")
    return rows


def snake(name):
    try:
        return "_".join(word.upper() for word in split_words(name))
    except ValueError as e:
        sys.exit(f"attributes.table: {e}")


def constant_name(row):
    interface = row["interface"]
    if interface == "-":
        return "ZELKORACPWR_ATTR_" + snake(row["property"])
    for prefix, replacement in INTERFACE_PREFIXES:
        if interface.startswith(prefix):
            interface = replacement + snake(interface[len(prefix):])
            break
    return f"ZELKORACPWR_ATTR_{interface}_{snake(row['property'])}"


def row_macro(row):
    if row["family"] == "prefix":
        return f"ZK_ATTRIBUTE_PREFIX({row['id']})"
    return (f"ZK_ATTRIBUTE_{row['access']}({row['id']}, {TYPES[row['type']]}, {FAMILIES[row['family']]}, "
            f"{row['interface']}, {row['property']})")


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8", newline="") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text)


# The families of interfaces the generated units are cut by: each unit includes only its interfaces'
# headers, so an edit of one interface rebuilds one unit. make_c_api.py cuts the functions the same way.
INTERFACE_FAMILIES = ("Output", "Measurement", "Status", "Trigger", "DO160", "MIL704", "MS704")


def family_of(interface):
    if interface.startswith("IIvi") or interface == "-":
        return "ivi"
    name = interface[len("IZelkorACPwr"):]
    if name == "WattHourMeter":
        return "measurement"
    return next((f.lower() for f in INTERFACE_FAMILIES if name.startswith(f)), "system")


def write_units(folder, prefix, units):
    """Writes {name: text} into folder and removes the units of prefix that are not among them."""
    for name, text in units.items():
        write_if_changed(os.path.join(folder, name), text)
    for name in os.listdir(folder):
        if name.startswith(prefix) and name.endswith(".cpp") and name not in units:
            os.remove(os.path.join(folder, name))


def main(table, out_families):
    rows = read_attributes(table)
    families = {}
    for r in rows:
        families.setdefault(family_of(r["interface"]), []).append(r)
    units = {}
    for family, members in sorted(families.items()):
        interfaces = sorted({r["interface"] for r in members if r["interface"].startswith("IZelkorACPwr")})
        out = ["// Generated from ivic/attributes.table; do not edit. The attribute rows of one family of",
               "// interfaces (see ivic/attribute_rows.h).",
               '#include "ivic/attribute_rows.h"']
        out += [f'#include "ZelkorACPwr/{i}.h"' for i in interfaces]
        out += ["", "namespace zk::ivic {", "", f"void AddAttributes_{family}(CIviCAttributeMap::Map& map)", "{"]
        out += ["    " + row_macro(r) for r in members]
        out += ["}", "", "} // namespace zk::ivic"]
        units[f"attributes_{family}.cpp"] = "\n".join(out) + "\n"
    write_units(os.path.dirname(os.path.abspath(out_families)), "attributes_", units)
    write_if_changed(out_families, "// Generated from ivic/attributes.table; do not edit.\n"
                     + "".join(f"ZK_ATTRIBUTE_FAMILY({f})\n" for f in sorted(families)))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(*sys.argv[1:])
