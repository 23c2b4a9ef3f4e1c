#!/usr/bin/env python3
"""Checks an installed copy as a user of it sees it.

Usage: scripts/installed.py PREFIX

1. Every installed header compiles on its own, against the installed headers only.
2. Every function and static data member that an installed header declares and
   does not define is exported by one of the installed libraries.
3. No function that a user can call takes or returns a class that no installed
   header defines: a header hands out no type that only the libraries know.
4. The libraries export names of the project's own namespaces only (those that
   the installed headers open at file scope): no instantiation of the standard
   library's templates, no helper of another library.
"""

import concurrent.futures
import json
import pathlib
import re
import subprocess
import sys
import tempfile

CXX = "g++"
CLANG = "clang++-14"
STD = "-std=c++20"


def headers_of(include):
    return sorted(p.relative_to(include).as_posix() for p in include.rglob("*.h"))


def compile_alone(include, header):
    source = f"#include <{header}>\n"
    result = subprocess.run([CXX, STD, "-fsyntax-only", "-Wall", "-Wextra", f"-I{include}", "-x", "c++", "-"],
                            input=source, capture_output=True, text=True)
    return header, result.returncode, result.stderr


def top_namespaces(include, headers):
    """The namespaces that the headers open at file scope."""
    names = set()
    token = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\])*"|\'(?:\\.|[^\'\\])*\'|'
                       r'\bnamespace\s+([A-Za-z_]\w*)(?:::\w+)*\s*\{|[{}]', re.S)
    for header in headers:
        depth = 0
        for m in token.finditer((include / header).read_text()):
            text = m.group(0)
            if m.group(1):
                if depth == 0:
                    names.add(m.group(1))
                depth += 1
            elif text == "{":
                depth += 1
            elif text == "}":
                depth -= 1
    return names


def ast_objects(include, source, name):
    """The JSON syntax trees of the declarations named `name`, from one translation unit."""
    out = subprocess.run([CLANG, STD, "-fsyntax-only", f"-I{include}", "-Xclang", "-ast-dump=json", "-Xclang",
                          f"-ast-dump-filter={name}", source], capture_output=True, text=True, check=True).stdout
    decoder = json.JSONDecoder()
    at = 0
    while True:
        while at < len(out) and out[at] != "{":
            at += 1
        if at >= len(out):
            return
        obj, at = decoder.raw_decode(out, at)
        yield obj


FUNCTIONS = {"FunctionDecl", "CXXMethodDecl", "CXXConstructorDecl", "CXXDestructorDecl", "CXXConversionDecl"}
TEMPLATES = {"ClassTemplateDecl", "FunctionTemplateDecl", "ClassTemplatePartialSpecializationDecl",
             "VarTemplateDecl", "TypeAliasTemplateDecl", "ClassTemplateSpecializationDecl"}


def defines(node):
    return any(c.get("kind") == "CompoundStmt" or c.get("kind") == "CXXTryStmt" for c in node.get("inner", []))


def declared(node, needed, defined, in_record=False):
    """Collects the mangled names of the functions and variables that the tree
    declares without defining (needed) and of those it defines (defined)."""
    kind = node.get("kind")
    if kind in TEMPLATES or node.get("isImplicit"):
        return
    if kind == "NamespaceDecl" and not node.get("name"):
        return  # internal linkage
    if kind in FUNCTIONS and "mangledName" in node:
        name = node["mangledName"]
        skip = (node.get("inline") or node.get("constexpr") or node.get("explicitlyDeleted")
                or node.get("explicitlyDefaulted") or node.get("pure") or node.get("storageClass") == "static"
                and not in_record)
        (defined if skip or defines(node) else needed).add(name)
        return
    if kind == "VarDecl" and "mangledName" in node:
        name = node["mangledName"]
        static_member = in_record and node.get("storageClass") == "static"
        extern = not in_record and node.get("storageClass") == "extern"
        if (static_member or extern) and not node.get("inline") and not node.get("constexpr") and "init" not in node:
            needed.add(name)
        else:
            defined.add(name)
        return
    record = kind == "CXXRecordDecl"
    for child in node.get("inner", []):
        declared(child, needed, defined, record or (in_record and kind == "FriendDecl"))


FUNCTION_SCOPES = {"NamespaceDecl", "CXXRecordDecl", "ClassTemplateDecl", "FunctionTemplateDecl"}


def classes(node, scope, declared_only, complete, functions):
    """Collects, below `node`, the classes declared at namespace scope by
    qualified name, defined (complete) or only declared, and the name and type
    of each function that is not private."""
    for child in node.get("inner", []):
        kind = child.get("kind")
        name = child.get("name")
        if child.get("isImplicit") or child.get("access") == "private":
            continue
        if kind == "CXXRecordDecl" and name and node.get("kind") == "NamespaceDecl":
            (complete if child.get("completeDefinition") else declared_only).add("::".join(scope + [name]))
        if kind in FUNCTIONS and name:
            params = [p.get("type", {}).get("qualType", "") for p in child.get("inner", [])
                      if p.get("kind") == "ParmVarDecl"]
            functions.append(("::".join(scope + [name]), " ".join([child["type"]["qualType"]] + params)))
        elif kind in FUNCTION_SCOPES:
            classes(child, scope + [name] if name else scope, declared_only, complete, functions)


def exported(libs):
    names = set()
    for lib in libs:
        out = subprocess.run(["nm", "-D", "--defined-only", lib], capture_output=True, text=True, check=True).stdout
        for line in out.splitlines():
            fields = line.split()
            if len(fields) >= 3:
                names.add((lib.name, fields[2].split("@")[0]))
    return names


def demangle(names):
    if not names:
        return []
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True).stdout
    return out.splitlines()


# Special names (vtables, type information, guards, thread-local wrappers,
# thunks) that precede the entity's own name in a mangled symbol.
SPECIAL = re.compile(r"^(?:T[VISTHW]|GV|GR|Th[n]?\d+_|Tv[n]?\d+_[n]?\d+_|Tc(?:h[n]?\d+_|v[n]?\d+_[n]?\d+_){2})")
LINKER = {"_init", "_fini", "_edata", "_end", "__bss_start"}


def namespace_of(symbol):
    """The outermost namespace of a mangled name, or None for a name outside any."""
    if not symbol.startswith("_Z"):
        return None
    rest = symbol[2:]
    m = SPECIAL.match(rest)
    if m:
        rest = rest[m.end():]
    if rest.startswith("Z"):  # a local entity: judged by the function it is local to
        return namespace_of("_Z" + rest[1:])
    if rest.startswith("N"):
        rest = rest[1:].lstrip("rVK")
        rest = rest[1:] if rest[:1] in ("R", "O") else rest
    if rest.startswith("St"):
        return "std"
    m = re.match(r"(\d+)", rest)
    if not m:
        return None
    length = int(m.group(1))
    return rest[m.end():m.end() + length]


def main():
    prefix = pathlib.Path(sys.argv[1]).resolve()
    include = prefix / "include"
    libs = sorted(p for p in prefix.glob("lib*/**/lib*.so") if p.is_file())
    headers = headers_of(include)
    if not headers or not libs:
        print(f"installed: no headers or no libraries below {prefix}", file=sys.stderr)
        return 1
    failed = False

    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        for header, rc, err in pool.map(lambda h: compile_alone(include, h), headers):
            if rc != 0:
                failed = True
                print(f"installed: {header} does not compile on its own:\n{err}", file=sys.stderr)
    if failed:
        return 1  # the remaining checks read the headers as one translation unit

    namespaces = top_namespaces(include, headers)
    needed, defined = set(), set()
    declared_classes, defined_classes, functions = set(), set(), []
    with tempfile.NamedTemporaryFile("w", suffix=".cpp") as tu:
        tu.write("".join(f"#include <{h}>\n" for h in headers))
        tu.flush()
        for ns in sorted(namespaces):
            for obj in ast_objects(include, tu.name, ns):
                if obj.get("kind") == "NamespaceDecl" and obj.get("name") == ns:
                    declared(obj, needed, defined)
                    classes(obj, [ns], declared_classes, defined_classes, functions)
    for cls in sorted(declared_classes - defined_classes):
        word = re.compile(r"\b" + re.escape(cls.rsplit("::", 1)[-1]) + r"\b")
        for function in sorted({f for f, types in functions if word.search(types)}):
            failed = True
            print(f"installed: {function} takes or returns {cls}, which no installed header defines",
                  file=sys.stderr)
    table = exported(libs)
    exported_names = {name for _, name in table}
    missing = sorted(needed - defined - exported_names)
    for name, text in zip(missing, demangle(missing)):
        failed = True
        print(f"installed: declared but not exported: {text}", file=sys.stderr)

    foreign = sorted((lib, name) for lib, name in table
                     if name not in LINKER and namespace_of(name) not in namespaces)
    for (lib, name), text in zip(foreign, demangle([n for _, n in foreign])):
        failed = True
        print(f"installed: {lib} exports a name outside {sorted(namespaces)}: {text}", file=sys.stderr)

    print(f"installed: {len(headers)} headers, {len(needed - defined)} declared functions and variables, "
          f"{len(defined_classes)} classes, "
          f"{len(table)} exported names in {', '.join(sorted(namespaces))}: "
          f"{'FAILED' if failed else 'ok'}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
