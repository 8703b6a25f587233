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
PREFIX = re.compile(r"_Z(?:GV|TH|TW)?Z?(?:St)?")


def internal(name):
    """Whether the name is of internal linkage: an entity declared static ("L" before its name, at
    the top or inside a nested name such as a namespace's), or one in an anonymous namespace; the
    statics of such a function are its own too."""
    if "_GLOBAL__N" in name:
        return True
    i = PREFIX.match(name).end()
    if name.startswith("L", i):
        return True
    if not name.startswith("N", i):
        return False
    i += 1
    while i < len(name) and name[i] in "rVKO":  # the qualifiers of a member function
        i += 1
    while i < len(name):
        if name[i] == "L":
            return True
        digits = re.match(r"\d+", name[i:])
        if not digits:
            return False  # a substitution, a template's arguments or the end: no static here
        i += len(digits.group()) + int(digits.group())
    return False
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


def symbols(path, dynamic, out=None):
    """(name, type letter) of the defined symbols of the file's symbol table (or of `out`, what
    nm printed of it)."""
    if out is None:
        command = ["nm", "--defined-only", "-P"] + (["-D"] if dynamic else []) + [path]
        out = subprocess.run(command, capture_output=True, text=True).stdout
    for line in out.splitlines():
        parts = line.split()
        # Linker-made names ("x$got") stand for no object of the code.
        if (len(parts) >= 2 and parts[0].startswith("_Z") and "$" not in parts[0]
                and not internal(parts[0])):
            yield parts[0], parts[1]


def copy_relocated(path):
    """The names whose storage the dynamic linker moves into this program (copy relocations)."""
    if path.endswith(".so"):
        return set()  # only programs have them
    # The relocations of a sanitized program run into the hundreds of thousands: grep keeps the
    # few that matter.
    readelf = subprocess.Popen(["readelf", "-rW", path], stdout=subprocess.PIPE)
    out = subprocess.run(["grep", "_COPY"], stdin=readelf.stdout, capture_output=True,
                         text=True).stdout
    readelf.stdout.close()
    readelf.wait()
    return {line.split()[4].split("@")[0] for line in out.splitlines() if len(line.split()) >= 5}


class Binary:
    def __init__(self, path):
        self.path = path
        self.name = os.path.relpath(path, BUILD)
        dyn = subprocess.run(["nm", "-D", "--defined-only", "-P", path], capture_output=True,
                             text=True).stdout
        self.exported = {n for n, t in symbols(path, True, dyn)}
        self.data = {}  # C++ data objects: name -> exported
        self.strong = set()
        self.module = re.search(r"^DllGetClassObject ", dyn, re.M) is not None
        copies = copy_relocated(path)
        for n, t in symbols(path, False):
            # A module's own names are all local (its version script); elsewhere a local name is
            # of internal linkage, but for the statics of functions ("_ZZ").
            if not (self.module or t.isupper() or n.startswith("_ZZ")):
                continue
            if t in DATA and not TYPE_DATA.match(n):
                self.data[n] = n in self.exported
            # A program's copy of a library's variable (a copy relocation) is the one object of
            # the process: the library's own uses bind to it.
            if t in "TDB" and not TYPE_DATA.match(n) and n not in copies:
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

    # Every pair of libraries, and every program with every library, can share a process: the
    # names that two of them hold, found through an index of who holds each name.
    order = {id(b): i for i, b in enumerate(libraries + programs)}
    holders = {"data": {}, "strong": {}}
    for binary in libraries + programs:
        for name in binary.data:
            holders["data"].setdefault(name, []).append(binary)
        for name in binary.strong:
            holders["strong"].setdefault(name, []).append(binary)

    def pairs(owners):
        for i, a in enumerate(owners):
            for b in owners[i + 1:]:
                if a.library and b.library:
                    yield (a, b) if order[id(a)] < order[id(b)] else (b, a)
                elif a.library or b.library:
                    yield (b, a) if a.library else (a, b)  # the program first

    found = []  # (position of the pair, kind, text, name) in the order of a pairwise comparison
    for name, owners in holders["data"].items():
        for a, b in pairs(owners):
            if not (a.data[name] and b.data[name]):
                found.append((order[id(a)], order[id(b)], 0, f"{a.name} and {b.name} each hold {{}}",
                              name))
    for name, owners in holders["strong"].items():
        for a, b in pairs(owners):
            found.append((order[id(a)], order[id(b)], 1, f"{a.name} and {b.name} both define {{}}",
                          name))
    faults += [(text, name) for *_, text, name in sorted(found)]

    faults = [text.format(plain) for (text, _), plain in zip(faults, demangle([n for _, n in faults]))]
    for fault in faults:
        print(fault)
    print(f"{len(binaries)} binaries checked, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
