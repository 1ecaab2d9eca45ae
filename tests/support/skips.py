#!/usr/bin/env python3
"""Finds the skipped cases in one test's output.

    skips.py <test-name> <output-file>

Prints one line per skipped case, "<test-name>\t<case>\t<reason>", and exits
77 when the test skipped and nothing of it passed (so that ctest shows the
whole test as skipped instead of passed), 0 otherwise. Knows GoogleTest's
and Python unittest's (verbosity 2) reports; any other output with exit 77
is a whole-test skip whose reason is its last line.
"""
import re
import sys

GTEST_RUN = re.compile(r"^\[ RUN      \] (\S+)")
GTEST_SKIPPED = re.compile(r"^\[  SKIPPED \] (\S+) \(\d+ ms\)")
GTEST_PASSED_COUNT = re.compile(r"^\[  PASSED  \] (\d+) tests?\.")
# unittest: "test_x (module.Class.test_x) ... skipped 'why'"; the program's
# own stderr may come between the description and the verdict.
UNITTEST_CASE = re.compile(r"^(\w+) \(([\w.]+)\)(?: \.\.\. |$)")
UNITTEST_SKIPPED = re.compile(r"skipped (['\"])(.*)\1\s*$")
# A case's "ok" may stand on a line of its own when the program wrote
# between the description and the verdict.
UNITTEST_OK = re.compile(r"(?:^|\.\.\. )ok\s*$")


def gtest_skips(lines):
    skips, reason_lines, current = [], [], None
    for line in lines:
        run = GTEST_RUN.match(line)
        if run:
            current, reason_lines = run.group(1), []
            continue
        skipped = GTEST_SKIPPED.match(line)
        if skipped:
            # GoogleTest prints "file:line: Skipped" and then the message.
            text = [l for l in reason_lines if not l.endswith(": Skipped")]
            skips.append((skipped.group(1), " ".join(t.strip() for t in text if t.strip())[:300]))
            current = None
            continue
        if current is not None:
            reason_lines = (reason_lines + [line])[-4:]
    return skips


def unittest_skips(lines):
    skips, case = [], None
    for line in lines:
        described = UNITTEST_CASE.match(line)
        if described:
            case = "%s.%s" % (described.group(2), described.group(1)) \
                if described.group(1) not in described.group(2) else described.group(2)
        verdict = UNITTEST_SKIPPED.search(line)
        if verdict and case:
            skips.append((case, verdict.group(2)))
            case = None
    return skips


def main():
    name, path = sys.argv[1], sys.argv[2]
    status = int(sys.argv[3]) if len(sys.argv) > 3 else 0
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = [l.rstrip("\n") for l in f]
    skips = gtest_skips(lines) + unittest_skips(lines)
    passed = None
    for line in lines:
        m = GTEST_PASSED_COUNT.match(line)
        if m:
            passed = int(m.group(1))
    unittest_passed = sum(1 for line in lines if UNITTEST_OK.search(line))
    if unittest_passed:
        passed = (passed or 0) + unittest_passed
    for case, reason in skips:
        print("%s\t%s\t%s" % (name, case, reason or "(no reason given)"))
    if status == 77 and not skips:
        last = next((l.strip() for l in reversed(lines) if l.strip()), "(no reason given)")
        print("%s\t(whole test)\t%s" % (name, last[:300]))
        return 77
    if status == 0 and skips and not passed:
        return 77
    return 0


if __name__ == "__main__":
    sys.exit(main())
