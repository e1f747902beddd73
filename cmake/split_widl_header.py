#!/usr/bin/env python3
"""Splits a widl header into one header per interface, so that a unit includes only the interfaces it
uses and an edit of one interface rebuilds only the units that use it.

    split_widl_header.py WIDL_HEADER OUT_DIR UMBRELLA LIST_FILE

OUT_DIR/types.h       the header's head: its imports, the forward declarations, the enumerations and
                      the library's GUID (every interface header includes it);
OUT_DIR/<I>.h         interface I, after its base when the base is one of this library's;
OUT_DIR/classes.h     the coclasses and the marshaling prototypes;
UMBRELLA              all of them, in the widl header's order (what including the widl header gave);
LIST_FILE             the interface names, one per line, sorted (the build declares the headers from it).

Every file is written only when its text changes, and a header of an interface that is gone is
removed: an edit that leaves an interface as it was rebuilds none of the units that include it.
"""
import os
import re
import sys

BLOCK = re.compile(r"^/\*{20,}\n \* (\w+) (interface|coclass)\n \*/\n", re.M)


def fail(message):
    sys.exit(f"split_widl_header.py: {message}")


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8", newline="") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="") as f:
        f.write(text)
    os.replace(tmp, path)


def cut(text, pattern, what):
    """The text without the one line that matches pattern."""
    found = re.subn(pattern, "", text, count=1, flags=re.M)
    if found[1] != 1:
        fail(f"the widl header has no {what}")
    return found[0]


def main(header_path, out_dir, umbrella_path, list_path):
    with open(header_path, encoding="utf-8") as f:
        text = f.read()
    stem = os.path.splitext(os.path.basename(umbrella_path))[0]
    folder = os.path.basename(os.path.normpath(out_dir))
    guard = f"__{stem.lower()}_h__"

    blocks = list(BLOCK.finditer(text))
    interfaces = [m for m in blocks if m.group(2) == "interface"]
    coclasses = [m for m in blocks if m.group(2) == "coclass"]
    if not interfaces or not coclasses or blocks[-1].group(2) != "coclass":
        fail("the widl header has not its interfaces followed by its coclasses")

    # The head: everything before the first interface, without the guards the tail closes.
    head = text[: interfaces[0].start()]
    head = cut(head, rf"^#ifndef {guard}\n#define {guard}\n", "include guard")
    head = cut(head, r"^#ifndef __\w+_LIBRARY_DEFINED__\n#define __\w+_LIBRARY_DEFINED__\n", "library guard")
    extern_c_open = '#ifdef __cplusplus\nextern "C" {\n#endif\n'
    extern_c_close = '#ifdef __cplusplus\n}\n#endif\n'
    if extern_c_open not in head:
        fail('the widl header\'s head has no extern "C" block')

    # The tail: the coclasses up to the library's end, then the prototypes up to the extern block's end.
    tail = text[coclasses[0].start():]
    library_end = re.search(r"^#endif /\* __\w+_LIBRARY_DEFINED__ \*/\n", tail, re.M)
    tail_end = tail.rfind(extern_c_close)
    if not library_end or tail_end < 0:
        fail("the widl header's tail is not the library's end and the extern block's")
    classes = tail[: library_end.start()] + tail[library_end.end(): tail_end]

    generated = f"/* Generated from {os.path.basename(header_path)} by split_widl_header.py - Do not edit */\n"
    os.makedirs(out_dir, exist_ok=True)
    write_if_changed(os.path.join(out_dir, "types.h"),
                     generated + "#pragma once\n" + head + extern_c_close)

    own = {m.group(1) for m in interfaces}
    names = []
    for i, m in enumerate(interfaces):
        name = m.group(1)
        body = text[m.start(): (interfaces[i + 1].start() if i + 1 < len(interfaces) else coclasses[0].start())]
        base = re.search(rf"^{name} : public (\w+)$", body, re.M)
        includes = f'#include "{folder}/types.h"\n'
        if base and base.group(1) in own:
            includes += f'#include "{folder}/{base.group(1)}.h"\n'
        write_if_changed(os.path.join(out_dir, f"{name}.h"),
                         generated + "#pragma once\n" + includes + extern_c_open + "\n" + body + extern_c_close)
        names.append(name)
    write_if_changed(os.path.join(out_dir, "classes.h"),
                     generated + "#pragma once\n" + f'#include "{folder}/types.h"\n' + extern_c_open + "\n"
                     + classes + extern_c_close)

    umbrella = [generated, f"#ifndef {guard}\n#define {guard}\n", f'#include "{folder}/types.h"\n']
    umbrella += [f'#include "{folder}/{name}.h"\n' for name in names]
    umbrella += [f'#include "{folder}/classes.h"\n', f"#endif /* {guard} */\n"]
    write_if_changed(umbrella_path, "".join(umbrella))

    for entry in os.listdir(out_dir):
        if entry.endswith(".h") and entry[:-2] not in own and entry not in ("types.h", "classes.h"):
            os.remove(os.path.join(out_dir, entry))
    write_if_changed(list_path, "".join(f"{n}\n" for n in sorted(names)))


if __name__ == "__main__":
    if len(sys.argv) != 5:
        fail("usage: split_widl_header.py WIDL_HEADER OUT_DIR UMBRELLA LIST_FILE")
    main(*sys.argv[1:])
