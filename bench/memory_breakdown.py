#!/usr/bin/env python3
"""Where the program's private memory above the bare Qt window goes.

Reads /proc/PID/smaps copies of the idle program and of the idle baseline
window, adds Private_Clean + Private_Dirty per mapping group and prints the
groups by how much more the program holds, largest first:

    memory_breakdown.py [--markdown] PROGRAM_SMAPS... -- BASELINE_SMAPS...

With several copies of each side (one per start), every group's figure is
its median over the starts; the total is the median of the starts' totals.

Groups: each mapped file by name (libraries, fonts, the clip data), the
executable, [heap] (the main arena), malloc arenas of other threads, thread
stacks, the main [stack], and the remaining anonymous memory (large malloc
blocks, Qt's window buffer, GL and loader data).
"""
import os
import re
import statistics
import sys

HEADER = re.compile(r'^([0-9a-f]+)-([0-9a-f]+) (\S{4}) \S+ \S+ \d+\s*(.*)$')
ARENA_SIZE = 64 << 20  # glibc's HEAP_MAX_SIZE on 64-bit systems


def read_mappings(path):
    """[(start, end, perms, name, private_kB)] in address order."""
    maps = []
    with open(path) as f:
        for line in f:
            m = HEADER.match(line)
            if m:
                maps.append([int(m.group(1), 16), int(m.group(2), 16), m.group(3), m.group(4).strip(), 0])
            elif line.startswith(('Private_Clean:', 'Private_Dirty:')):
                maps[-1][4] += int(line.split()[1])
    return maps


def executable_of(maps):
    # The first mapping is the executable's (it is mapped before anything else
    # at a PIE's load address); smaps itself does not say which file it is.
    return maps[0][3] if maps else ''


def group_of(i, maps, executable):
    start, end, perms, name, _ = maps[i]
    if name == executable:
        return 'the executable'
    if name and not name.startswith('['):
        # "/usr/lib/x86_64-linux-gnu/libQt6Gui.so.6.4.2" -> "libQt6Gui.so.6.4.2"
        base = os.path.basename(name.replace(' (deleted)', ''))
        return base or name
    if name.startswith('[stack'):
        return '[stack] (main thread)'
    if name:
        return name
    # Anonymous: a glibc arena is a 64 MB-aligned reservation whose used part
    # is read-write and whose rest is PROT_NONE; a thread stack is a
    # read-write mapping right above its PROT_NONE guard page.
    if start % ARENA_SIZE == 0 and 'rw' in perms:
        nxt = maps[i + 1] if i + 1 < len(maps) else None
        span = (nxt[1] if nxt and nxt[0] == end and nxt[2].startswith('---') else end) - start
        if span == ARENA_SIZE:
            return 'malloc arenas of other threads'
    prev = maps[i - 1] if i > 0 else None
    if prev and prev[1] == start and prev[2].startswith('---') and not prev[3] \
            and prev[1] - prev[0] == 4096 and end - start >= (1 << 20):
        return 'thread stacks'
    return 'anonymous (large malloc blocks, window buffer, loader data)'


def groups(path):
    maps = read_mappings(path)
    exe = executable_of(maps)
    out = {}
    for i, m in enumerate(maps):
        if m[4]:
            g = group_of(i, maps, exe)
            out[g] = out.get(g, 0) + m[4]
    return out


def median_groups(paths):
    samples = [groups(p) for p in paths]
    names = set().union(*samples)
    med = {n: statistics.median(s.get(n, 0) for s in samples) for n in names}
    total = statistics.median(sum(s.values()) for s in samples)
    return med, total


def main(argv):
    markdown = '--markdown' in argv
    argv = [a for a in argv if a != '--markdown']
    if '--' not in argv or argv.index('--') == 0 or argv[-1] == '--':
        print('usage:' + next(l for l in __doc__.splitlines() if 'PROGRAM_SMAPS' in l), file=sys.stderr)
        return 2
    cut = argv.index('--')
    prog, prog_total = median_groups(argv[:cut])
    base, base_total = median_groups(argv[cut + 1:])
    rows = sorted(((prog.get(n, 0) - base.get(n, 0), n) for n in set(prog) | set(base)),
                  key=lambda r: (-r[0], r[1]))
    shown = [r for r in rows if abs(r[0]) >= 64]
    rest = [r for r in rows if abs(r[0]) < 64]
    mb = lambda kb: f'{kb / 1024:.2f}'
    lines = []
    if markdown:
        lines += ['| Mapping | Program MB | Bare window MB | Difference MB |', '|---|---|---|---|']
        fmt = lambda name, p, b, d: f'| {name} | {p} | {b} | {d} |'
    else:
        lines += [f'{"mapping":<60} {"program":>9} {"bare win":>9} {"diff MB":>9}']
        fmt = lambda name, p, b, d: f'{name:<60} {p:>9} {b:>9} {d:>9}'
    for d, n in shown:
        lines.append(fmt(n, mb(prog.get(n, 0)), mb(base.get(n, 0)), f'{d / 1024:+.2f}'))
    if rest:
        lines.append(fmt(f'{len(rest)} other mappings (each under 64 kB apart)',
                         mb(sum(prog.get(n, 0) for _, n in rest)), mb(sum(base.get(n, 0) for _, n in rest)),
                         f'{sum(d for d, _ in rest) / 1024:+.2f}'))
    lines.append(fmt('total (median of the starts\' totals)', mb(prog_total), mb(base_total),
                     f'{(prog_total - base_total) / 1024:+.2f}'))
    print('\n'.join(lines))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
