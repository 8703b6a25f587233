#!/usr/bin/env python3
"""Checks that the sources of each unity-built target can share one translation unit, whatever
batches the build makes of them: no two files of a target declare the same file-local name (in an
anonymous namespace, static, a namespace-scope constant, a type defined in the file) in one
namespace, no file's own variable, type or enumerator is named by another file (a local of that
name would shadow it), no file-local name is declared by a header that other files include, no
file leaves a macro defined that another file of the target names, and no header without include
guard is included by two files of a target.

The build combines a target's files in batches in the order of its source list, so adding a file
moves the batches' borders: two files that clash would meet some day. This checks every pair.

Usage: tools/check_unity.py [--cache <file>] <list>   (<list>: lines "target<TAB>source file"
written by the configuration; the cache keeps what unchanged files declare); exits non-zero and
names each clash."""
import collections
import json
import os
import re
import sys

TOKEN = re.compile(r"[A-Za-z_]\w*|\d[\w.']*|::|->|[^\s\w]")
IDENT = re.compile(r"[A-Za-z_]\w*$")
MACRO_CALL = re.compile(r"[A-Z][A-Z0-9_]*$")  # TEST(...), Q_DECLARE_METATYPE(...), ...
SPECIFIERS = {"static", "inline", "constexpr", "consteval", "constinit", "const", "volatile",
              "extern", "thread_local", "mutable", "virtual", "explicit", "friend", "typename",
              "unsigned", "signed", "long", "short", "int", "char", "double", "float", "bool",
              "void", "auto", "noexcept", "override", "final"}
CLASS_KEYS = {"class", "struct", "union", "enum"}


LEXEME = re.compile(r"""
    (?P<directive>^[ \t]*\#(?:\\\n|[^\n])*)
  | //[^\n]*
  | /\*.*?\*/
  | (?<!\w)(?:u8|u|U|L)?R"(?P<delimiter>[^(\s]{0,16})\(.*?\)(?P=delimiter)"
  | (?<!\w)(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*"
  | (?<![\w'])'(?:\\.|[^'\\\n])+'
""", re.M | re.S | re.X)


def strip(text):
    """The text without comments, literals' contents and preprocessor lines; the macros it
    defines and leaves defined (with their lines); the identifiers its directives name."""
    defined, named, included = {}, set(), []

    def replace(match):
        lexeme = match.group()
        newlines = "\n" * lexeme.count("\n")
        if match.group("directive") is not None:
            body = re.sub(r"/\*.*?\*/|//.*", "", lexeme.replace("\\\n", " "))
            words = re.sub(r"^\s*#\s*", "", body).split()
            if len(words) > 1 and words[0] == "define":
                defined[re.match(r"\w+", words[1]).group()] = text.count("\n", 0, match.start()) + 1
            elif len(words) > 1 and words[0] == "undef":
                defined.pop(words[1], None)
            if words and words[0] != "include":
                named.update(re.findall(r"[A-Za-z_]\w*", " ".join(words[1:])))
            elif len(words) > 1 and words[1].startswith('"'):
                included.append(words[1].strip('"'))
            return newlines
        if lexeme[0] in "/":
            return newlines
        return '""' + newlines

    return LEXEME.sub(replace, text), defined, named, included


GUARD = re.compile(r"^\s*#\s*(?:pragma\s+once|ifndef\s+(\w+)\s*\n\s*#\s*define\s+\1\b)", re.M)


def resolve(source, header):
    """The path of a header that a source includes ("..." from its folder or one above), None
    for one outside the tree."""
    folder = os.path.dirname(source)
    while True:
        path = os.path.join(folder, header)
        if os.path.isfile(path):
            return os.path.normpath(path)
        if os.path.dirname(folder) == folder:
            return None
        folder = os.path.dirname(folder)


def unguarded(path, known={}):
    """Whether a header has no include guard: two files of a target that include it would
    declare its contents twice in one unit."""
    if path not in known:
        with open(path, encoding="utf-8", errors="replace") as f:
            known[path] = GUARD.search(f.read()) is None
    return known[path]


class Scanner:
    """The file-local names a source declares at namespace scope, with their namespaces."""

    def __init__(self, text, everything=False):
        self.everything = everything  # every namespace-scope name (a header's), not the file's own
        self.tokens, self.match = [], {}
        lines, opened = [], []
        for line_number, line in enumerate(text.split("\n"), 1):
            for token in TOKEN.findall(line):
                if token in "({":
                    opened.append(len(self.tokens))
                elif token in ")}" and opened:
                    self.match[opened.pop()] = len(self.tokens)
                self.tokens.append((token, line_number))
        self.names = []  # (namespace, name, line, kind, text)

    def tok(self, i):
        return self.tokens[i][0] if i < len(self.tokens) else ""

    def matching(self, i, open_, close):
        """The index of the bracket that closes the one at i (the end when it is not closed)."""
        return self.match.get(i, len(self.tokens))

    def scan(self):
        self.scope(0, (), False)
        return self.names

    def scope(self, i, namespace, anonymous):
        statement = []
        while i < len(self.tokens):
            t = self.tok(i)
            if t == "}":
                self.finish(statement, namespace, anonymous)
                return i + 1
            if not statement and t == "namespace":
                j, parts = i + 1, []
                while self.tok(j) not in ("{", "=", ";", ""):
                    if IDENT.match(self.tok(j)) and self.tok(j) != "inline":
                        parts.append(self.tok(j))
                    j += 1
                if self.tok(j) == "{":
                    i = self.scope(j + 1, namespace + tuple(parts), anonymous or not parts)
                    continue
            if not statement and t == "extern" and self.tok(i + 1) == '""' and self.tok(i + 2) == "{":
                i = self.scope(i + 3, namespace, anonymous)
                continue
            if not statement and MACRO_CALL.match(t) and self.tok(i + 1) == "(":
                i = self.matching(i + 1, "(", ")") + 1
                if self.tok(i) == "{":
                    i = self.matching(i, "{", "}") + 1
                elif self.tok(i) == ";":
                    i += 1
                continue
            if t == ";":
                self.finish(statement, namespace, anonymous)
                statement = []
                i += 1
                continue
            if t == "{":
                end = self.matching(i, "{", "}")
                if not statement:  # a block the scan lost its way into
                    i = end + 1
                    continue
                statement.append(("{}", self.tokens[i][1], self.tokens[i + 1:end]))
                i = end + 1
                if self.is_function(statement):
                    self.finish(statement, namespace, anonymous)
                    statement = []
                continue
            statement.append((t, self.tokens[i][1], None))
            i += 1
        self.finish(statement, namespace, anonymous)
        return i

    @staticmethod
    def top_level(statement):
        """The statement's tokens outside parentheses, brackets and template arguments."""
        depth, out = 0, []
        for index, (t, line, body) in enumerate(statement):
            if t in ("(", "[", "<"):
                if depth == 0:
                    out.append((index, t))
                depth += 1
            elif t in (")", "]", ">") and depth:
                depth -= 1
            elif depth == 0:
                out.append((index, t))
        return out

    def is_function(self, statement):
        for _, t in self.top_level(statement):
            if t in ("=", "{}"):
                return False
            if t == "(":
                return statement[0][0] not in CLASS_KEYS
        return False

    def finish(self, statement, namespace, anonymous):
        if not statement:
            return
        words = [t for t, _, _ in statement]
        # Leading attributes and template heads.
        while words:
            if words[:2] == ["[", "["]:
                end = next((k for k in range(2, len(words)) if words[k - 1:k + 1] == ["]", "]"]), None)
                if end is None:
                    return
                words, statement = words[end + 1:], statement[end + 1:]
            elif words[0] == "template" and len(words) > 1 and words[1] == "<":
                depth, k = 0, 1
                while k < len(words):
                    depth += {"<": 1, ">": -1}.get(words[k], 0)
                    if depth == 0:
                        break
                    k += 1
                words, statement = words[k + 1:], statement[k + 1:]
                if not words or words[0] in ("class", "struct") and words[-1] != "{}" \
                        and "{}" not in words:
                    return
            elif words[0] in ("template", "static_assert", "asm"):
                return
            else:
                break
        if not words:
            return
        line = statement[0][1]
        text = " ".join(w for w in words if w != "{}")
        add = lambda name, kind, signature=text: self.names.append(
            (namespace, name, line, kind, signature))
        if words[0] == "using":
            if len(words) > 2 and words[2] == "=" and IDENT.match(words[1]):
                add(words[1], "alias")
            elif len(words) > 2 and words[1] != "namespace" and words[-2] == "::" and \
                    IDENT.match(words[-1]):
                add(words[-1], "using")  # declares the name in this namespace as well
            return
        if words[0] == "typedef":
            idents = [w for w in words if IDENT.match(w)]
            if idents:
                add(idents[-1], "alias")
            return
        if words[0] == "namespace":  # namespace alias
            if len(words) > 2 and words[2] == "=":
                add(words[1], "alias")
            return
        head = [w for w in words if w not in ("static", "inline", "constexpr", "const")]
        if head and head[0] in CLASS_KEYS:
            k = 1
            if head[0] == "enum" and len(head) > 1 and head[1] in ("class", "struct"):
                k = 2
            while k < len(head) and head[k] in ("alignas", "[", "final") or \
                    k < len(head) and head[k - 1] == "alignas":
                k += 1
            body = next((s[2] for s in statement if s[0] == "{}"), None)
            if body is None:
                if "(" not in head and "=" not in head:
                    return  # a declaration only
            elif k < len(head) and IDENT.match(head[k]) and (k + 1 >= len(head) or head[k + 1] != "::"):
                add(head[k], "type")
                if head[0] == "enum" and k == 1:
                    self.enumerators(body, namespace, line, text)
            if body is None or words[-1] == "{}":
                return
            # struct {...} name; falls through to the declarator after the body
            after = [s for s in statement[[s[0] for s in statement].index("{}") + 1:]]
            idents = [t for t, _, _ in after if IDENT.match(t)]
            if idents:
                add(idents[0], "variable")
            return
        # A function or a variable: the declarator's name ends the tokens before its first
        # parenthesis (a function) or its initializer.
        top = self.top_level(statement)
        stop, is_function = len(statement), False
        for index, t in top:
            if t in ("(", "=", "{}", "[", ",", ":"):
                stop, is_function = index, t == "("
                break
        before = [t for t, _, _ in statement[:stop]]
        if "operator" in before:
            at = before.index("operator")
            name, qualified = "operator" + "".join(before[at + 1:]), at > 0 and before[at - 1] == "::"
        else:
            idents = [k for k, w in enumerate(before) if IDENT.match(w) and w not in SPECIFIERS]
            if not idents:
                return
            at = idents[-1]
            name, qualified = before[at], at > 0 and before[at - 1] == "::"
        if qualified or MACRO_CALL.match(name) and not anonymous and not is_function:
            return
        if name.startswith("~") or name in ("main", "extern"):
            return
        specifiers = before[:at]
        if is_function:
            if anonymous or "static" in specifiers or self.everything:
                add(name, "function", self.parameters(statement, stop))
            return
        constant = "constexpr" in specifiers or (
            "const" in specifiers[(max(k for k, w in enumerate(specifiers) if w in "*&")
                                   if any(w in "*&" for w in specifiers) else 0):])
        if anonymous or "static" in specifiers or self.everything or (
                constant and "extern" not in specifiers and "inline" not in specifiers):
            add(name, "variable")

    @staticmethod
    def parameters(statement, start):
        """The parameter types of the function whose parameter list opens at `start`, without
        names and default arguments (for the report: an overload from another file is a clash as
        well, since a call could choose it silently)."""
        depth, types, current = 0, [], []
        for t, _, _ in statement[start:]:
            if t in ("(", "[", "<", "{"):
                depth += 1
                if depth == 1 and t == "(":
                    continue
            elif t in (")", "]", ">", "}"):
                depth -= 1
                if depth == 0:
                    break
            if depth == 1 and t == ",":
                types.append(current)
                current = []
            else:
                current.append(t)
        types.append(current)
        normal = []
        for words in types:
            if "=" in words:
                words = words[:words.index("=")]
            if len(words) > 1 and IDENT.match(words[-1]) and words[-2] not in ("::", "unsigned",
                                                                                "signed", "long"):
                words = words[:-1]
            normal.append(" ".join(words))
        return "(" + ", ".join(normal) + ")"

    def enumerators(self, body, namespace, line, text):
        expect = True
        depth = 0
        for t, _ in body:
            if t in ("(", "{", "<"):
                depth += 1
            elif t in (")", "}", ">"):
                depth -= 1
            elif depth == 0 and t == ",":
                expect = True
            elif depth == 0 and expect and IDENT.match(t):
                self.names.append((namespace, t, line, "enumerator", text))
                expect = False
            elif depth == 0 and t == "=":
                expect = False


def scanned(source, cache, header=False):
    """The names a source declares (every namespace-scope name of a header), the macros it
    leaves defined and the headers it includes, from the cache while the file is unchanged."""
    stat = os.stat(source)
    stamp = [stat.st_mtime_ns, stat.st_size]
    key = ("header:" if header else "") + source
    entry = cache.get(key)
    if entry and entry[0] == stamp and len(entry) == 5:
        return [(tuple(n[0]), *n[1:]) for n in entry[1]], entry[2], entry[3], set(entry[4])
    with open(source, encoding="utf-8", errors="replace") as f:
        text, defined, _, included = strip(f.read())
    scanner = Scanner(text, everything=header)
    names = scanner.scan()
    included = [path for path in (resolve(source, h) for h in included) if path]
    # The names it uses unqualified (not after ., -> or ::).
    tokens = [t for t, _ in scanner.tokens]
    used = sorted({t for i, t in enumerate(tokens) if IDENT.match(t) and not t[0].isdigit() and
                   (i == 0 or tokens[i - 1] not in (".", "->", "::"))})
    cache[key] = [stamp, names, defined, included, used]
    return names, defined, included, set(used)


def reached(source, cache, closure):
    """The headers of the tree that a file includes, at any depth."""
    if source not in closure:
        closure[source] = set()
        for path in scanned(source, cache, header=source.endswith(".h"))[2]:
            closure[source] |= {path} | reached(path, cache, closure)
    return closure[source]


def names_macro(source, macro):
    with open(source, encoding="utf-8", errors="replace") as f:
        text, _, named, _ = strip(f.read())
    return macro in named or re.search(r"\b" + re.escape(macro) + r"\b", text) is not None


def main():
    arguments = sys.argv[1:]
    cache_file = None
    if len(arguments) == 3 and arguments[0] == "--cache":
        cache_file, arguments = arguments[1], arguments[2:]
    if len(arguments) != 1:
        sys.exit(__doc__)
    targets = collections.defaultdict(list)
    with open(arguments[0], encoding="utf-8") as f:
        for line in f:
            if line.strip():
                target, source = line.rstrip("\n").split("\t")
                if source not in targets[target]:
                    targets[target].append(source)
    cache = {}
    if cache_file and os.path.exists(cache_file):
        try:
            with open(cache_file, encoding="utf-8") as f:
                cache = json.load(f)
        except ValueError:
            cache = {}
    faults, closure = [], {}
    for target, sources in sorted(targets.items()):
        declared = collections.defaultdict(list)  # (namespace, name) -> [(file, line, kind, text)]
        leaked, includers, reaches = {}, collections.defaultdict(list), {}
        uses, scans = {}, {}
        for source in sources:
            scans[source] = scanned(source, cache)
            names, leaked[source], included, uses[source] = scans[source]
            reaches[source] = reached(source, cache, closure)
            for path in included:
                if unguarded(path):
                    includers[path].append(source)
        # What the headers the target's files include declare at namespace scope.
        in_headers = {}
        for header in sorted(set().union(*reaches.values())):
            for namespace, name, line, kind, _ in scanned(header, cache, header=True)[0]:
                in_headers.setdefault((namespace, name), []).append((header, line, kind))
        for source in sources:
            seen = set()
            for namespace, name, line, kind, text in scans[source][0]:
                # The definition of a variable that a header of the file declares is no file's own.
                if kind == "variable" and any(
                        h[2] == "variable" and h[0] in reaches[source]
                        for h in in_headers.get((namespace, name), [])):
                    continue
                if (namespace, name) not in seen:
                    seen.add((namespace, name))
                    declared[(namespace, name)].append((source, line, kind, text))
        for (namespace, name), places in sorted(declared.items()):
            if len(places) < 2:
                continue
            aliases = {p[3] for p in places if p[2] == "alias"}
            if all(p[2] in ("alias", "using") for p in places) and len(aliases) <= 1:
                continue  # names brought in again (of one entity, a header's), the same alias
            where = "::".join(namespace) or "the global namespace"
            faults.append(f"{target}: '{name}' is declared in {where} by\n" +
                          "".join(f"    {p[0]}:{p[1]} ({p[2]}{p[3] if p[2] == 'function' else ''})\n"
                                  for p in places))
        # A file's own variable, type or enumerator that another file names: a local of that name
        # there would hide it (-Wshadow), a name of something else could come to mean it.
        own = collections.defaultdict(set)
        for (namespace, name), places in declared.items():
            for place in places:
                own[place[0]].add(name)
        for (namespace, name), places in sorted(declared.items()):
            for place in places:
                if place[2] not in ("variable", "type", "enumerator"):
                    continue
                users = [s for s in sources if s != place[0] and name in uses[s] and
                         name not in own[s]]
                if users:
                    faults.append(f"{target}: '{name}' of {place[0]}:{place[1]} ({place[2]}) is "
                                  f"named by {users[0]} as well, where a declaration of its own "
                                  f"would hide it (-Wshadow) or the name could come to mean it\n")
        # A file's own name that a header declares, which another file of the target brings
        # into the unit.
        for (namespace, name), places in sorted(declared.items()):
            if (namespace, name) not in in_headers:
                continue
            header, line, _ = in_headers[(namespace, name)][0]
            for place in places:
                if header not in reaches[place[0]]:
                    where = "::".join(namespace) or "the global namespace"
                    faults.append(f"{target}: '{name}' of {place[0]}:{place[1]} is also declared "
                                  f"in {where} by {header}:{line}, which other files of the "
                                  f"target include\n")
        for header, users in sorted(includers.items()):
            if len(users) > 1:
                faults.append(f"{target}: {header} has no include guard and is included by "
                              f"{users[0]} and {users[1]}; include it from one file, or through a "
                              f"header with #pragma once\n")
        for source, macros in leaked.items():
            for macro, line in sorted(macros.items()):
                users = [s for s in sources if s != source and names_macro(s, macro)]
                if users:
                    faults.append(f"{target}: {source}:{line} leaves the macro {macro} defined, "
                                  f"which {users[0]} names; #undef it at the end of the file\n")
    if cache_file:
        with open(cache_file + ".new", "w", encoding="utf-8") as f:
            json.dump(cache, f)
        os.replace(cache_file + ".new", cache_file)
    if faults:
        print("These files would not compile together in one unity batch (each file-local name "
              "must be unique in its target: rename one, or share one definition through a "
              "header):\n")
        print("\n".join(faults), end="")
        sys.exit(1)


if __name__ == "__main__":
    main()
