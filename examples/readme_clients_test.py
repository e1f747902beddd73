"""The README's client lines against what they name, so that neither drifts from the build: the COM
lines it quotes from examples/example_session.cpp are lines of that file, and the C build lines (the
mingw-w64 one and the one for Microsoft's compiler) name the folder of the C header and the import
libraries that the build makes there. The README writes the build folder as "build".
   readme_clients_test.py <README.md> <example_session.cpp> <build folder>"""
import os
import re
import sys


def code_lines(readme):
    """The README's indented code lines, without their indent."""
    return [line[4:].rstrip() for line in readme.splitlines() if line.startswith("    ")]


def built(build, path):
    """A path the README writes under build/ (either slash), in the build folder given."""
    parts = re.split(r"[\\/]", path)
    if parts[0] != "build":
        return None
    return os.path.join(build, *parts[1:])


def main(readme_path, example_path, build):
    readme = open(readme_path, encoding="utf-8").read()
    example = {line.strip() for line in open(example_path, encoding="utf-8")}
    lines = code_lines(readme)
    failures = []

    quoted = [line for line in lines if line.startswith("CHECK(")]
    if not quoted:
        failures.append("no COM line quoted from the example")
    for line in quoted:
        if line.strip() not in example:
            failures.append(f"COM line not in {example_path}: {line}")

    gcc = [line for line in lines if line.startswith("x86_64-w64-mingw32-gcc ")]
    cl = [line for line in lines if line.startswith("cl ")]
    if len(gcc) != 1 or len(cl) != 1:
        failures.append(f"expected one mingw-w64 and one cl build line, found {len(gcc)} and {len(cl)}")
    named = []
    for line in gcc:
        words = line.split()
        include = [w[2:] or words[i + 1] for i, w in enumerate(words) if w.startswith("-I")]
        libdir = [w[2:] or words[i + 1] for i, w in enumerate(words) if w.startswith("-L")]
        libs = [w[2:] for w in words if w.startswith("-l")]
        named += [(line, d, "ZelkorACPwr.h") for d in include]
        named += [(line, d, f"lib{name}.dll.a") for d in libdir for name in libs]
        if not libs:
            failures.append(f"no library in: {line}")
    for line in cl:
        words = line.split()
        include = [words[i + 1] for i, w in enumerate(words) if w == "/I"]
        libs = [w for w in words if w.lower().endswith(".lib")]
        named += [(line, d, "ZelkorACPwr.h") for d in include]
        named += [(line, os.path.dirname(w.replace("\\", "/")), os.path.basename(w.replace("\\", "/"))) for w in libs]
        if not libs:
            failures.append(f"no library in: {line}")
    for line, folder, name in named:
        path = built(build, folder)
        if path is None:
            failures.append(f"{folder} is not under build/ in: {line}")
        elif not os.path.isfile(os.path.join(path, name)):
            failures.append(f"the build made no {name} in {folder}, named by: {line}")

    for failure in failures:
        print(failure)
    print(f"{len(quoted)} COM lines, {len(named)} files of the C build lines checked")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
