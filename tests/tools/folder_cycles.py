#!/usr/bin/env python3
"""Counts the include cycles between the folders of src/.

A folder is a directory holding .cpp or .h files (src/engine/poly counts as
one folder, src/engine as another).  Folder A points to folder B when a file
directly in A has an `#include "B/..."` line.  The count is the number of
elementary cycles of two or more folders in that graph; a folder including
itself is no cycle.  Usage: folder_cycles.py [SRC_DIR] [-v] [-t]
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_graph(src, top):
    edges = {}
    for root, _dirs, files in os.walk(src):
        here = os.path.relpath(root, src)
        for name in files:
            if not name.endswith((".cpp", ".h")):
                continue
            with open(os.path.join(root, name), encoding="utf-8") as f:
                for line in f:
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    source = here
                    target = os.path.dirname(m.group(1)) or here
                    if top:
                        source, target = source.split(os.sep)[0], target.split("/")[0]
                    edges.setdefault(source, set())
                    edges.setdefault(target, set())
                    if target != source:
                        edges[source].add(target)
    return edges


def elementary_cycles(edges):
    """Every elementary cycle once, found from its smallest node."""
    nodes = sorted(edges)
    cycles = []
    for i, start in enumerate(nodes):
        allowed = set(nodes[i:])
        path = [start]
        on_path = {start}

        def walk(node):
            for nxt in sorted(edges[node]):
                if nxt == start:
                    cycles.append(list(path))
                elif nxt in allowed and nxt not in on_path:
                    path.append(nxt)
                    on_path.add(nxt)
                    walk(nxt)
                    on_path.discard(nxt)
                    path.pop()

        walk(start)
    return cycles


def main():
    args = [a for a in sys.argv[1:] if a not in ("-v", "-t")]
    src = args[0] if args else os.path.join(os.path.dirname(__file__), "..", "..", "src")
    edges = folder_graph(src, "-t" in sys.argv)
    cycles = elementary_cycles(edges)
    if "-v" in sys.argv:
        for c in cycles:
            print(" -> ".join(c + [c[0]]))
    in_cycle = sorted({n for c in cycles for n in c})
    print(f"{len(cycles)} folder cycles among {len(in_cycle)} of {len(edges)} folders")


if __name__ == "__main__":
    main()
