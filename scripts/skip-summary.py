#!/usr/bin/env python3
"""The skipped cases of every step of a CI run, from the lists the test
scripts kept (scripts/lib-skips.sh): each case with its steps and reasons,
then the cases that skipped in every step that ran their test.

    skip-summary.py <report-dir>
"""
import collections
import pathlib
import sys

folder = pathlib.Path(sys.argv[1])
steps = sorted(p.stem for p in folder.glob("*.tests"))
ran = {step: set((folder / (step + ".tests")).read_text().split("\n")) - {""} for step in steps}
skips = collections.defaultdict(dict)  # (test, case) -> {step: reason}
for step in steps:
    path = folder / (step + ".skipped")
    if not path.exists():
        continue
    for line in path.read_text(encoding="utf-8", errors="replace").splitlines():
        parts = line.split("\t", 2)
        if len(parts) == 3:
            skips[(parts[0], parts[1])][step] = parts[2]

print("== skipped cases over all steps (%s): %d" % (", ".join(steps) or "no steps", len(skips)))
everywhere = []
for (test, case), where in sorted(skips.items()):
    print("   %s: %s" % (test, case))
    for step, reason in sorted(where.items()):
        print("      %s -- %s" % (step, reason))
    steps_with_test = [s for s in steps if test in ran[s]]
    if steps_with_test and all(s in where for s in steps_with_test):
        everywhere.append("%s: %s (%s)" % (test, case, ", ".join(steps_with_test)))
if everywhere:
    print("== cases that skipped in every step that ran their test (never tested): %d" % len(everywhere))
    for line in everywhere:
        print("   " + line)
else:
    print("== no case skipped in every step that ran its test")
