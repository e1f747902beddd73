#!/usr/bin/env python3
"""Fails when a source folder includes a folder above it.

The folders form layers: the driver and phase classes at the top (module/), the member folders under
them, the driver core under those, then trace, I/O, the model tables, the format engine, and at the
bottom the service contracts and the base helpers. Every #include "folder/..." of library code must
point to a folder of a lower layer. Member folders share one layer and may use each other, but never
in both directions. Test code (any tests/ folder) is a leaf that nothing includes: it may reach any
folder, and no library file may include it.

Usage: include_direction_test.py <source root>
"""
import os
import re
import sys

# Lower numbers lie further down. A new folder gets its layer here before it builds.
LAYERS = {
    "base": 0,
    "contracts": 1,
    # Components of their own that the driver uses through their contracts only.
    "combase": 2, "testsupport": 2, "simsource": 2, "configserver": 2, "visacom": 2, "ivicshared": 2,
    "ivitypelibs": 2,
    "format": 3,
    "models": 4,
    "io": 5,
    "trace": 6,
    "core": 7,
    # The member folders: each interface's rows and bodies, and their hooks.
    "output": 8, "measure": 8, "system": 8, "phase": 8, "avionics": 8, "ivic": 8,
    "module": 9,
    # Programs over everything.
    "examples": 10, "bench": 10,
}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([A-Za-z_]+)/([^"]+)"', re.M)
SOURCE = (".h", ".hpp", ".cpp", ".c", ".inl")


def is_test(path):
    return "tests" in path.split(os.sep)


def main(root):
    problems = []
    edges = {}
    for entry in sorted(os.listdir(root)):
        folder = os.path.join(root, entry)
        if not os.path.isdir(folder) or entry.startswith("."):
            continue
        if entry not in LAYERS:
            if os.path.exists(os.path.join(folder, "CMakeLists.txt")):
                problems.append(f"{entry}/ has no layer: give it one in {os.path.basename(__file__)}")
            continue
        for dirpath, dirnames, filenames in os.walk(folder):
            dirnames[:] = [d for d in dirnames if not d.startswith(".")]
            for name in sorted(filenames):
                if not name.endswith(SOURCE):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, root)
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for match in INCLUDE.finditer(text):
                    target, rest = match.group(1), match.group(2)
                    if target not in LAYERS:
                        continue
                    line = text.count("\n", 0, match.start()) + 1
                    included = f"{target}/{rest}"
                    if is_test(rel):
                        continue
                    if is_test(included):
                        problems.append(f"{rel}:{line}: library code includes test code {included}")
                    elif LAYERS[target] > LAYERS[entry]:
                        problems.append(f"{rel}:{line}: {entry}/ (layer {LAYERS[entry]}) includes {included} "
                                        f"from {target}/ (layer {LAYERS[target]}), which lies above it")
                    elif target != entry:
                        edges.setdefault(entry, {}).setdefault(target, f"{rel}:{line}")
    # Folders of one layer may use each other one way only.
    for a, targets in sorted(edges.items()):
        for b, where in sorted(targets.items()):
            if LAYERS[a] == LAYERS[b] and a < b and a in edges.get(b, {}):
                problems.append(f"{a}/ and {b}/ include each other: {where} and {edges[b][a]}")
    for p in problems:
        print(p)
    print(f"{len(problems)} include(s) against the direction" if problems else "every include points down")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")))
