#!/usr/bin/env python3
"""The source tree's floors, as README.md's layout section states them.

Reads every #include "..." of the installer's folders and fails (exit 1, a
line for each breach) when framework/ includes from a folder above it, when
ziplib/ includes from the installer, or when modules (a header and its source
together) include each other round a circle.

usage: check_layout.py [SOURCE_DIR]
"""
import os
import re
import sys

FOLDERS = ("app", "archive", "deploy", "env", "framework", "register", "settings", "trace",
           "ziplib", "tools")
ABOVE_FRAMEWORK = ("app", "archive", "deploy", "env", "register", "settings", "trace")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def sources(root):
    for folder in FOLDERS:
        for base, _, names in os.walk(os.path.join(root, folder)):
            for name in sorted(names):
                if name.endswith((".cpp", ".h")):
                    yield os.path.relpath(os.path.join(base, name), root).replace(os.sep, "/")


def module(path):
    return path.rsplit(".", 1)[0]


def include_graph(root):
    graph = {}
    for path in sources(root):
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for included in INCLUDE.findall(text):
            if "/" not in included:
                included = os.path.dirname(path) + "/" + included
            if os.path.exists(os.path.join(root, included)) and module(included) != module(path):
                graph.setdefault(module(path), set()).add(module(included))
    return graph


def circles(graph):
    """The modules that include each other round a circle (Tarjan's components)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for other in sorted(graph.get(node, ())):
            if other not in index:
                visit(other)
                low[node] = min(low[node], low[other])
            elif other in on_stack:
                low[node] = min(low[node], index[other])
        if low[node] == index[node]:
            component = []
            while True:
                other = stack.pop()
                on_stack.discard(other)
                component.append(other)
                if other == node:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    sys.setrecursionlimit(10000)
    for node in sorted(graph):
        if node not in index:
            visit(node)
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    graph = include_graph(root)
    breaches = []
    for node in sorted(graph):
        floor = node.split("/")[0]
        for other in sorted(graph[node]):
            other_floor = other.split("/")[0]
            if floor == "framework" and other_floor in ABOVE_FRAMEWORK:
                breaches.append(f"{node} includes {other}: framework/ includes nothing above it")
            if floor == "ziplib" and other_floor != "ziplib":
                breaches.append(f"{node} includes {other}: ziplib/ includes nothing of the installer")
    for component in circles(graph):
        breaches.append("include circle: " + " -> ".join(component))
    for line in breaches:
        print(line)
    print(f"layout: {len(graph)} modules, {len(breaches)} breach(es)")
    return 1 if breaches else 0


if __name__ == "__main__":
    sys.exit(main())
