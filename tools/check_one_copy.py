#!/usr/bin/env python3
"""Checks the built binaries for the one-copy rule: in a process (one program or test and the
shared libraries it links or loads) every class's type identity and every static exists once.

- A server's module (a library exporting DllGetClassObject) holds no C++ data of its own, no
  statics above all: everything it uses lives in shared libraries, which the programs that load
  it link as well.
- No C++ data that can hold state (a variable, a static of a function) is in two binaries of one
  process unless every copy is exported, so that the dynamic linker binds all uses to one of them.
- No strong definition of code or data is in two binaries of one process: that would be the same
  code linked twice.
Names of internal linkage (static, anonymous namespace) belong to their own file and are left out,
and so are constants, virtual tables and type information of classes of external linkage (copies
of those are alike: type identity of such classes is compared by name).

Usage: tools/check_one_copy.py <build folder>; exits non-zero and lists each fault."""
import os
import re
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
INTERNAL = re.compile(r"^_Z(?:GV|TH|TW)?Z?(?:St)?L|_GLOBAL__N")
# Data that can hold state (read-only constants cannot); virtual tables and type information of
# classes of external linkage are compared by name, so their copies are alike.
DATA = set("BbDdVvu")
TYPE_DATA = re.compile(r"^_ZT[VIST]")


def is_elf(path):
    try:
        with open(path, "rb") as f:
            return f.read(4) == b"\x7fELF"
    except OSError:
        return False


def symbols(path, dynamic):
    """(name, type letter) of the defined symbols of the file's symbol table."""
    command = ["nm", "--defined-only", "-P"] + (["-D"] if dynamic else []) + [path]
    out = subprocess.run(command, capture_output=True, text=True).stdout
    for line in out.splitlines():
        parts = line.split()
        # Linker-made names ("x$got") stand for no object of the code.
        if (len(parts) >= 2 and parts[0].startswith("_Z") and "$" not in parts[0]
                and not INTERNAL.search(parts[0])):
            yield parts[0], parts[1]


class Binary:
    def __init__(self, path):
        self.path = path
        self.name = os.path.relpath(path, BUILD)
        self.exported = {n for n, t in symbols(path, True)}
        self.data = {}  # C++ data objects: name -> exported
        self.strong = set()
        dyn = subprocess.run(["nm", "-D", "--defined-only", "-P", path], capture_output=True,
                             text=True).stdout
        self.module = re.search(r"^DllGetClassObject ", dyn, re.M) is not None
        for n, t in symbols(path, False):
            # A module's own names are all local (its version script); elsewhere a local name is
            # of internal linkage, but for the statics of functions ("_ZZ").
            if not (self.module or t.isupper() or n.startswith("_ZZ")):
                continue
            if t in DATA and not TYPE_DATA.match(n):
                self.data[n] = n in self.exported
            if t in "TDB" and not TYPE_DATA.match(n):
                self.strong.add(n)
        self.library = path.endswith(".so")


def demangle(names):
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True)
    return out.stdout.splitlines()


def main():
    paths = []
    for folder in ("bin", "tests"):
        root = os.path.join(BUILD, folder)
        if os.path.isdir(root):
            paths += [os.path.join(root, f) for f in sorted(os.listdir(root))
                      if os.path.isfile(os.path.join(root, f)) and is_elf(os.path.join(root, f))]
    with ThreadPoolExecutor(max_workers=2) as pool:
        binaries = list(pool.map(Binary, paths))
    libraries = [b for b in binaries if b.library]
    programs = [b for b in binaries if not b.library]
    faults = []  # (text with {} for the symbol, mangled symbol)

    for module in (b for b in libraries if b.module):
        for name in sorted(module.data):
            faults.append((f"{module.name} holds its own {{}}", name))

    def compare(a, b):
        for name in a.data.keys() & b.data.keys():
            if not (a.data[name] and b.data[name]):
                faults.append((f"{a.name} and {b.name} each hold {{}}", name))
        for name in a.strong & b.strong:
            faults.append((f"{a.name} and {b.name} both define {{}}", name))

    for i, a in enumerate(libraries):
        for b in libraries[i + 1:]:
            compare(a, b)
    for program in programs:
        for library in libraries:
            compare(program, library)

    faults = [text.format(plain) for (text, _), plain in zip(faults, demangle([n for _, n in faults]))]
    for fault in faults:
        print(fault)
    print(f"{len(binaries)} binaries checked, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
