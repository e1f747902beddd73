#!/usr/bin/env python3
"""Generates the driver's public C interface from ivic/c_api.table.

Usage: make_c_api.py <table> <vi_types.h> <COM export list .def> <driver IDL> <class IDL>
                     <out header> <out .def> <out status rows>

Writes the C header ZelkorACPwr.h (our VISA and IVI-C types, unless a VISA type header came first; the
status codes; the attribute ids; a constant for each enumerator of the two IDL files' enumerations; the
declarations), the DLL's export list (the COM entry points followed by the table's functions) and the C
layer's status rows ({value, text}, included by ivic/status.cpp), and beside the header the units of
the functions whose rows name their member (functions_<family>.cpp, one per family of interfaces) and
the enumeration values' rows ({enumerator, constant, constant's name}, value_rows.inc), by which a test
checks every constant against the type libraries. Each output is rewritten only when it changes, so an
unchanged table rebuilds nothing.
"""
import os
import re
import sys

from idl_values import value_constants
from make_attributes import constant_name, family_of, read_attributes, write_if_changed, write_units

ROW = re.compile(r"^(status|function)\s+(\S+)\s+(.*)$")


def read_table(path):
    statuses, functions, routes = [], [], []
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
                params, _, route = rest.partition(")")
                if not params.startswith("("):
                    sys.exit(f"{path}:{number}: parameters must be in parentheses")
                functions.append((name, params + ")"))
                if route.strip():
                    routes.append(read_route(f"{path}:{number}", name, params[1:], route.split()))
    names = [s[0] for s in statuses] + [f[0] for f in functions]
    if len(names) != len(set(names)):
        sys.exit(f"{path}: a name appears twice")
    return statuses, functions, routes


# The routed functions: a row naming its member gets a generated body, one call of the generic road
# (ivic/functions.h) with one argument object per member parameter, derived from the C parameters.
MODES = {"driver": "OnDriver{}", "fanout": "OnEachPhase{ChannelName}", "single": "OnFirstPhase{ChannelName}"}
SCALARS = ("ViInt16", "ViInt32", "ViInt64", "ViReal32", "ViReal64", "ViBoolean")
ELEMENTS = ("ViInt16", "ViReal32", "ViReal64", "ViBoolean")


def read_route(where, name, params, words):
    if len(words) not in (2, 4) or words[0] not in MODES or "::" not in words[1] \
            or (len(words) == 4 and words[2] != "null"):
        sys.exit(f"{where}: expected <mode> <Interface>::<member> [null <names>] after the parameters")
    declared = [tuple(p.split()) for p in params.split(",")]
    if any(len(p) != 2 for p in declared) or declared[0] != ("ViSession", "Vi"):
        sys.exit(f"{where}: parameters must be '<type> <name>' pairs beginning with ViSession Vi")
    rest = declared[1:]
    if words[0] != "driver":
        if not rest or rest[0] != ("ViConstString", "ChannelName"):
            sys.exit(f"{where}: a phase function takes ViConstString ChannelName second")
        rest = rest[1:]
    named = words[3].split(",") if len(words) == 4 else []
    args, nulls = adapter_arguments(where, rest, named)
    if named != nulls:
        sys.exit(f"{where}: the VI_NULL names {named} are not the pointer parameters {nulls}")
    interface, _, member = words[1].partition("::")
    return name, params, MODES[words[0]], interface, member, args


def adapter_arguments(where, params, named):
    """The argument objects, and the pointer parameters they test for VI_NULL in parameter order: every
    one but a string result's buffer (a null buffer there asks the size the text needs) and an input
    text the table does not name (the member takes a null text)."""
    args, nulls, i = [], [], 0
    kind = lambda k: params[k][0] if k < len(params) else None
    pname = lambda k: params[k][1]
    while i < len(params):
        t, n = params[i]
        if t == "ViInt32" and kind(i + 1) == "ViChar" and pname(i + 1).endswith("[]"):
            args.append(f"StringResult{{{n}, {pname(i + 1)[:-2]}}}")
            i += 2
        elif t == "ViInt32" and kind(i + 1) == "ViByte" and kind(i + 2) == "ViInt64*":
            buffer = pname(i + 1)[:-2]
            args.append(f'ByteResult{{{n}, {buffer}, {pname(i + 2)}, "{n}", "{buffer}", "{pname(i + 2)}"}}')
            nulls += [buffer, pname(i + 2)]
            i += 3
        elif t == "ViInt32" and kind(i + 1) in ELEMENTS and pname(i + 1).endswith("[]") and kind(i + 2) == "ViInt32*":
            array = pname(i + 1)[:-2]
            args.append(f'ArrayResult<{kind(i + 1)}>{{{n}, {array}, {pname(i + 2)}, "{n}", "{array}", "{pname(i + 2)}"}}')
            nulls += [array, pname(i + 2)]
            i += 3
        elif t == "ViInt32" and kind(i + 1) in ELEMENTS and pname(i + 1).endswith("[]"):
            array = pname(i + 1)[:-2]
            args.append(f'ArrayInput<{kind(i + 1)}>{{{n}, {array}, "{n}", "{array}"}}')
            nulls.append(array)
            i += 2
        elif t == "ViByte" and n.endswith("[]") and kind(i + 1) == "ViInt32":
            args.append(f'ByteInput{{{n[:-2]}, {pname(i + 1)}, "{pname(i + 1)}", "{n[:-2]}"}}')
            nulls.append(n[:-2])
            i += 2
        elif t == "ViConstString" and n in named:
            args.append(f'StringIn{{{n}, "{n}"}}')
            nulls.append(n)
            i += 1
        elif t == "ViConstString":
            args.append(f"StringIn{{{n}, nullptr}}")
            i += 1
        elif t in SCALARS:
            args.append(f"In<{t}>{{{n}}}")
            i += 1
        elif t.endswith("*") and t[:-1] in SCALARS:
            args.append(f'Out<{t[:-1]}>{{{n}, "{n}"}}')
            nulls.append(n)
            i += 1
        else:
            sys.exit(f"{where}: no adapter for the parameter {t} {n}")
    return args, nulls


def adapter_units(routes):
    """{unit file name: text}: the routed functions, one unit per family of their interfaces."""
    families = {}
    for route in routes:
        families.setdefault(family_of(route[3]), []).append(route)
    units = {}
    for family, members in sorted(families.items()):
        interfaces = sorted({r[3] for r in members if not r[3].startswith("IIvi")})
        out = ["// Generated from ivic/c_api.table; do not edit. The routed functions of one family of",
               "// interfaces, one call of the generic road (ivic/functions.h) each.",
               '#include "c_api/ZelkorACPwr.h"  // the generated C header: these definitions must match it',
               '#include "ivic/functions.h"']
        out += [f'#include "ZelkorACPwr/{i}.h"' for i in interfaces]
        out += ["", "using namespace zk::ivic;", "", 'extern "C" {', ""]
        for name, params, mode, interface, member, args in members:
            out.append(f"ViStatus _VI_FUNC {name}({params})")
            out.append("{")
            out.append(f"    return Export<&{interface}::{member}>({', '.join(['Vi', mode] + args)});")
            out.append("}")
        out += ["", '} // extern "C"']
        units[f"functions_{family}.cpp"] = "\n".join(out) + "\n"
    return units


def attribute_constants(table):
    """The attribute ids of attributes.table, beside the function table, as the header's constants."""
    rows = read_attributes(os.path.join(os.path.dirname(os.path.abspath(table)), "attributes.table"))
    return ["", "/* Attribute ids (ViAttr), from ivic/attributes.table. */"] + [
        f"#define {constant_name(r)} ((ViAttr){r['id']}UL)" for r in rows]


def enumeration_values(idls, header):
    """The header's value constants, and the rows of value_rows.inc. The names already in the header
    are taken: no constant may reuse one."""
    taken = [line.split()[1] for line in "\n".join(header).splitlines() if line.startswith("#define ")]
    constants, rows = ["", "/* Enumeration values (ViInt32): one constant per enumerator of the type libraries' enumerations",
                       " * (the driver's and the IviACPwr class's), named after the enumerator without its library's",
                       " * prefix. The names keep the type library's spelling: ZelkorACPwrOuputFrequencyModeEnum's",
                       " * values are ZELKORACPWR_VAL_OUPUT_FREQUENCY_MODE_*. */"], []
    for type_name, values in value_constants(idls, taken):
        constants += ["", f"/* {type_name} */"]
        for constant, enumerator, value in values:
            constants.append(f"#define {constant} {value if value >= 0 else f'({value})'}")
            rows.append(f'{{"{enumerator}", {constant}, "{constant}"}},')
    return constants, rows


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def main(table, vi_types, com_def, driver_idl, class_idl, out_header, out_def, out_rows):
    statuses, functions, routes = read_table(table)
    with open(vi_types, encoding="utf-8") as f:
        types = f.read()
    header = [
        "/* ZelkorACPwr.h: the IVI-C interface of ZelkorACPwr.dll. Generated from ivic/c_api.table and the type\n * libraries' IDL (the enumeration values); do not edit. */",
        "#ifndef ZELKORACPWR_C_API_H",
        "#define ZELKORACPWR_C_API_H",
        "",
        "/* The VISA types: a VISA type header included before this one (visatype.h, which defines",
        " * __VISATYPE_HEADER__) has them; else they are defined here. Include visa.h before this header. */",
        "#ifndef __VISATYPE_HEADER__",
        types.strip(),
        "#endif",
        "",
        "/* Status codes (ViStatus). */",
    ]
    for name, value, _ in statuses:
        if name != "VI_SUCCESS":
            header.append(f"#define {name} ((ViStatus)0x{value:08X})")
    header += attribute_constants(table)
    values, value_rows = enumeration_values((driver_idl, class_idl), header)
    header += values
    header += ["", "#ifdef __cplusplus", 'extern "C" {', "#endif", ""]
    for name, params in functions:
        header.append(f"ViStatus _VI_FUNC {name}{params};")
    header += ["", "#ifdef __cplusplus", "}", "#endif", "#endif", ""]
    write_if_changed(out_header, "\n".join(header))

    with open(com_def, encoding="utf-8") as f:
        base = f.read().rstrip("\n")
    write_if_changed(out_def, base + "\n" + "".join(f"    {name}\n" for name, _ in functions))

    # The routed functions' units go beside the header; a unit of a family no row names any more goes.
    folder = os.path.dirname(out_header)
    write_units(folder, "functions_", adapter_units(routes))
    write_if_changed(os.path.join(folder, "value_rows.inc"),
                     "/* Generated from the type libraries' IDL; do not edit. */\n" + "\n".join(value_rows) + "\n")

    rows = [f"{{static_cast<ViStatus>(0x{value:08X}), {c_string(text)}}},  // {name}" for name, value, text in statuses]
    write_if_changed(out_rows, "// Generated from ivic/c_api.table; do not edit.\n" + "\n".join(rows) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 9:
        sys.exit(__doc__)
    main(*sys.argv[1:])
