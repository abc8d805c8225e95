#!/usr/bin/env python3
"""Counts the includes that run back up inside a program folder.

An include of one of the folder's own headers is a back import when it lies on
a cycle: between two sub-folders that include each other (directly or through
others), or between two files that include each other. For the core library
common/ it also checks the layers (docs/style.md): a file includes only its own
folder and the folders below it. Usage:
    scripts/include_graph.py roomdesk            # this checkout
    scripts/include_graph.py roomdesk main       # the same folder at a git revision
    scripts/include_graph.py common              # cycles and layers of the core
    scripts/include_graph.py --order roomdesk    # files whose include groups break docs/style.md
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

# The layers of common/: each folder and the folders it may include (besides itself).
#     text < platform < profile < store < listfile < library
#                                 store < billing  < wire
BELOW = {
    'text': set(),
    'platform': {'text'},
    'profile': {'platform', 'text'},
    'store': {'profile', 'platform', 'text'},
    'listfile': {'store', 'profile', 'platform', 'text'},
    'library': {'listfile', 'store', 'profile', 'platform', 'text'},
    'billing': {'store', 'profile', 'platform', 'text'},
    'wire': {'billing', 'store', 'profile', 'platform', 'text'},
}
LAYERED = {'common': BELOW}

def reach(graph, start):
    seen, todo = set(), [start]
    while todo:
        for nxt in graph.get(todo.pop(), ()):
            if nxt not in seen:
                seen.add(nxt)
                todo.append(nxt)
    return seen

CORE = ('text/', 'platform/', 'profile/', 'store/', 'listfile/', 'library/', 'billing/', 'wire/', 'ui/')

def include_order(folder):
    """Files of folder whose includes are not in the groups of docs/style.md: the own
    header, the program's headers, the core and shared ones, Qt, then standard and
    system headers, each group apart by a blank line and in that order."""
    core = folder in ('common', 'ui')
    def kind(inc, own):
        name = inc[1:-1]
        if inc.startswith('<'):
            return 3 if name.startswith('Q') else 4
        if name == own:
            return 0
        return 2 if core or name.startswith(CORE) else 1
    wrong = []
    for name, text in sorted(files_at(folder, None).items()):
        own = (folder + '/' if folder == 'ui' else '') + os.path.splitext(name)[0] + '.h'
        lines = text.split('\n')
        incs = [(i, l.split()[1]) for i, l in enumerate(lines) if l.startswith('#include ')]
        kinds = [kind(inc, own) for _, inc in incs]
        pairs = list(zip(incs, incs[1:], kinds, kinds[1:]))
        if any(k2 < k1 for _, _, k1, k2 in pairs) or \
           any(i2 == i1 + 1 and k1 != k2 for (i1, _), (i2, _), k1, k2 in pairs):
            wrong.append(name)
    for name in wrong:
        print(f'  {folder}/{name}')
    print(f'{folder}: {len(incs_total(folder))} files, {len(wrong)} with includes out of their groups')

def incs_total(folder):
    return [n for n, t in files_at(folder, None).items() if '#include ' in t]

def main():
    if sys.argv[1] == '--order':
        for folder in sys.argv[2:]:
            include_order(folder)
        return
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
    at = f'{folder}{" at " + rev if rev else ""}'
    print(f'{at}: {len(edges)} includes of its own headers, {len(back)} running back up')
    layers = LAYERED.get(os.path.basename(os.path.normpath(folder)))
    if layers:
        top = lambda f: f.split('/')[0]
        upward = sorted({(a, b) for a, b in edges
                         if top(a) != top(b) and top(b) not in layers.get(top(a), set())})
        for a, b in upward:
            print(f'  {a} -> {b}   ({top(a)} may not include {top(b)})')
        across = sum(1 for a, b in edges if top(a) != top(b))
        print(f'{at}: {across} includes across its folders, {len(upward)} from a lower folder into a higher one')

main()
