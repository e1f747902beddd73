#!/usr/bin/env python3
"""Fails when a unit's includes would make an edit of the type library rebuild more than it must.

The type library's header is split per interface (build/idl/ZelkorACPwr/<interface>.h): a unit that
includes only the interfaces it names is rebuilt only when one of those changes. Two rules keep it so:
- a source that names an interface of the library (IZelkorACPwrX, IID_IZelkorACPwrX) includes
  "ZelkorACPwr/IZelkorACPwrX.h" itself, or the whole header "ZelkorACPwr.h", rather than getting it by
  chance through another header;
- a source that does not name the driver class (ZelkorACPwr in code) does not include its header
  "module/driver_object.h", which brings every interface with it: the test rigs hand out the driver
  object, its state and the creation function instead.

Usage: interface_includes_test.py <source root>
"""
import os
import re
import sys

SOURCE = (".h", ".cpp")
SKIP = {"build", ".git"}


def code_of(text):
    """The text without comments and string literals, which name things that nothing uses, without
    macro definitions (a list macro names interfaces for the units that expand it) and without forward
    declarations, which need no interface's header."""
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", " ", text)
    text = re.sub(r"^[ \t]*#[ \t]*define(?:[^\n]*\\\n)*[^\n]*", " ", text, flags=re.M)
    text = re.sub(r"^[ \t]*(?:struct|class|interface)[ \t]+\w+[ \t]*;", " ", text, flags=re.M)  # forward declarations
    return re.sub(r'"(\\.|[^"\\\n])*"', '""', text)


def main(root):
    with open(os.path.join(root, "module", "ZelkorACPwr.idl"), encoding="utf-8") as f:
        interfaces = set(re.findall(r"^\s*interface\s+(\w+)\s*:", f.read(), re.M))
    problems = []
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames[:] = sorted(d for d in dirnames if d not in SKIP and not d.startswith(("build", ".")))
        for name in sorted(filenames):
            if not name.endswith(SOURCE):
                continue
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, root)
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            includes = set(re.findall(r'^\s*#\s*include\s*"([^"]+)"', text, re.M))
            code = code_of(text)
            if "ZelkorACPwr.h" not in includes:
                named = {m for m in re.findall(r"\b(?:IID_)?(IZelkorACPwr\w*)\b", code) if m in interfaces}
                for missing in sorted(n for n in named if f"ZelkorACPwr/{n}.h" not in includes):
                    problems.append(f'{rel}: names {missing} without including "ZelkorACPwr/{missing}.h"')
            if "module/driver_object.h" in includes and rel != os.path.join("module", "driver_object.cpp"):
                if not re.search(r"\bZelkorACPwr\b(?!\.h)", code):
                    problems.append(f"{rel}: includes module/driver_object.h but never names the driver class")
    for p in problems:
        print(p)
    print(f"{len(problems)} problem(s)" if problems else "every unit includes the interfaces it names, and no more")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")))
