#!/usr/bin/env python3
"""Counts the includes that run back up inside a program folder.

An include of one of the folder's own headers is a back import when it lies on
a cycle: between two sub-folders that include each other (directly or through
others), or between two files that include each other. Usage:
    scripts/include_graph.py roomdesk            # this checkout
    scripts/include_graph.py roomdesk main       # the same folder at a git revision
"""
import os, re, subprocess, sys

def files_at(folder, rev):
    if rev:
        names = subprocess.run(['git', 'ls-tree', '-r', '--name-only', rev, folder + '/'],
                               capture_output=True, text=True, check=True).stdout.split()
        read = lambda n: subprocess.run(['git', 'show', f'{rev}:{n}'], capture_output=True, text=True).stdout
    else:
        names = [os.path.join(d, f) for d, _, fs in os.walk(folder) for f in fs]
        read = lambda n: open(n, encoding='utf-8').read()
    return {n[len(folder) + 1:]: read(n) for n in names if n.endswith(('.h', '.cpp'))}

def reach(graph, start):
    seen, todo = set(), [start]
    while todo:
        for nxt in graph.get(todo.pop(), ()):
            if nxt not in seen:
                seen.add(nxt)
                todo.append(nxt)
    return seen

def main():
    folder, rev = sys.argv[1], (sys.argv[2] if len(sys.argv) > 2 else None)
    files = files_at(folder, rev)
    edges = []
    for name, text in files.items():
        for inc in re.findall(r'^#include "([^"]+)"', text, re.M):
            for cand in (inc, os.path.normpath(os.path.join(os.path.dirname(name), inc))):
                if cand in files and cand != name:
                    edges.append((name, cand))
                    break
    unit = lambda f: os.path.splitext(f)[0]           # a header and its source are one unit
    where = lambda f: os.path.dirname(f) or '.'
    ugraph, fgraph = {}, {}
    for a, b in edges:
        if unit(a) != unit(b):
            ugraph.setdefault(unit(a), set()).add(unit(b))
        if where(a) != where(b):
            fgraph.setdefault(where(a), set()).add(where(b))
    back = sorted({(a, b) for a, b in edges
                   if (where(a) != where(b) and where(a) in reach(fgraph, where(b)))
                   or (unit(a) != unit(b) and unit(a) in reach(ugraph, unit(b)))})
    for a, b in back:
        print(f'  {a} -> {b}')
    print(f'{folder}{" at " + rev if rev else ""}: {len(edges)} includes of its own headers, {len(back)} running back up')

main()
