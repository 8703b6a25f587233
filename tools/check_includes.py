#!/usr/bin/env python3
"""Checks the include graph of the repository: no header includes another in a circle, and the
layers of the reduction server and of the viewer library include only the layers below them.

Usage: tools/check_includes.py [repository root]; exits non-zero and lists each fault."""
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
SKIP = ("build", ".git")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)

# Each layer of DataRed/ and the layers it may include (besides itself, common/ and platform/).
LAYERS = {
    "numeric": set(),
    "pkfit": set(),
    "core": {"numeric", "pkfit"},
    "dosimport": {"core", "numeric", "pkfit"},
    "fitwindow": {"core", "numeric", "pkfit"},
    "server": {"core", "numeric", "pkfit", "dosimport", "fitwindow"},
}


# Each layer of Viewer/ and the layers it may include (besides itself, and everything outside
# Viewer/). The layers are the libraries: mirlviewer (the frame at the root, interfaces/, graph/,
# prefs/, store/, modes/, toolkit/), mirlviewer_forms (forms/), then the three controls over them,
# mirlviewer_view (view/), mirlviewer_docpanel (docpanel/) and mirlviewer_comptbl (comptbl/),
# which reach each other only through their interfaces, late-bound; tools/ and the module's entry
# points over all of them, and the tests over everything.
VIEWER_LAYERS = {
    "core": set(),
    "forms": {"core"},
    "view": {"core", "forms"},
    "docpanel": {"core", "forms"},
    "comptbl": {"core", "forms"},
    "tools": {"core", "forms", "view", "docpanel", "comptbl"},
    "module": {"core", "forms", "view", "docpanel", "comptbl"},
    "tests": {"core", "forms", "view", "docpanel", "comptbl", "tools", "module"},
}
VIEWER_CORE = ("interfaces", "graph", "prefs", "store", "modes", "toolkit")


def datared_layer(parts):
    """The DataRed layer of a file (tests belong to the server layer)."""
    if "tests" in parts:
        return "server"
    if len(parts) > 2:
        return {"numeric": "numeric", "PkListClone": "pkfit", "dosimport": "dosimport",
                "FitWindow": "fitwindow", "interfaces": "core"}[parts[1]]
    return "server" if parts[1] in ("DllExports.cpp", "MirlReduceModule.cpp",
                                    "MirlReduceModule.h") else "core"


def viewer_layer(parts):
    """The Viewer layer of a file."""
    if "tests" in parts:
        return "tests"
    if len(parts) == 2:
        return "module" if parts[1] in ("DllExports.cpp", "MirlViewerModule.cpp",
                                        "MirlViewerModule.h") else "core"
    if parts[1] == "docpanel" and parts[2].startswith("ScanHelper."):
        return "core"  # the scan items' sorting callbacks, a class of mirlviewer's class table
    return "core" if parts[1] in VIEWER_CORE else parts[1]


# The layered trees: the layer of a file and the layers each layer may include.
TREES = {"DataRed": (datared_layer, LAYERS), "Viewer": (viewer_layer, VIEWER_LAYERS)}


def layer_of(path):
    """(tree, layer) of a file, None outside the layered trees."""
    parts = path.split("/")
    if parts[0] not in TREES or path == "DataRed/interfaces/MirlReduceTypes.h":
        return None  # the reduction server's plain enumerations serve every layer
    return parts[0], TREES[parts[0]][0](parts)


def sources():
    for folder, dirs, files in os.walk(ROOT):
        dirs[:] = [d for d in dirs if not d.startswith(SKIP)]
        for name in files:
            if name.endswith((".h", ".cpp")):
                path = os.path.relpath(os.path.join(folder, name), ROOT)
                with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
                    yield path, INCLUDE.findall(f.read())


def cycles(graph):
    """Strongly connected components of more than one header (Tarjan, iterative)."""
    index, low, stack, on, found, counter = {}, {}, [], set(), [], [0]
    for start in graph:
        if start in index:
            continue
        work = [(start, iter(graph[start]))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on.add(start)
        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is not None:
                if child not in index:
                    index[child] = low[child] = counter[0]
                    counter[0] += 1
                    stack.append(child)
                    on.add(child)
                    work.append((child, iter(graph.get(child, ()))))
                elif child in on:
                    low[node] = min(low[node], index[child])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    found.append(sorted(component))
    return found


def main():
    files = dict(sources())
    faults = []
    headers = {p: [i for i in inc if i in files and i.endswith(".h")]
               for p, inc in files.items() if p.endswith(".h")}
    for component in cycles(headers):
        faults.append("headers include each other in a circle: " + ", ".join(component))
    for path, includes in sorted(files.items()):
        mine = layer_of(path)
        if mine is None:
            continue
        tree, layer = mine
        for included in includes:
            theirs = layer_of(included)
            if theirs is None or theirs[0] != tree or theirs[1] == layer or \
                    theirs[1] in TREES[tree][1][layer]:
                continue
            faults.append(f"{path} ({layer}) includes {included} ({theirs[1]})")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
