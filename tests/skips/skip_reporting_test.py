#!/usr/bin/env python3
"""How a skipped case is reported: each test runs through isolated.sh as the
suite runs it, with real GoogleTest and unittest programs, and the skip log
and exit status are read back. A test that skips and passes nothing must end
with ctest's skip code; one that also passed must stay passed; every skipped
case must reach the log with its reason; a failure stays a failure."""
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ISOLATED = os.path.join(HERE, "..", "support", "isolated.sh")
GTEST_SAMPLE = sys.argv.pop(1)

UNITTEST_SAMPLE = textwrap.dedent('''
    import sys, unittest
    MODE = sys.argv.pop(1)
    class Cases(unittest.TestCase):
        def test_passes(self):
            if MODE == "skip-only":
                self.skipTest("nothing to pass")
            print("the program's own output", file=sys.stderr)
        def test_skips(self):
            self.skipTest("a unittest reason")
        def test_fails(self):
            if MODE == "skip-only":
                self.skipTest("nothing to check")
            if MODE == "fail":
                self.fail("broken")
    class WholeClass(unittest.TestCase):
        @classmethod
        def setUpClass(cls):
            if MODE != "fail":
                raise unittest.SkipTest("the class cannot run here")
        def test_never(self):
            pass
    unittest.main(verbosity=2)
''')


class SkipReporting(unittest.TestCase):
    def run_isolated(self, name, *command):
        with tempfile.TemporaryDirectory() as folder:
            log = os.path.join(folder, "skips")
            env = dict(os.environ, PD7_SKIP_LOG=log, PD7_TEST_TMP=folder)
            done = subprocess.run([ISOLATED, "--name", name, *command], env=env, capture_output=True, text=True,
                                  timeout=120)
            with open(log) if os.path.exists(log) else open(os.devnull) as f:
                lines = [line.rstrip("\n").split("\t") for line in f]
            with open(log + ".tests") as f:
                ran = f.read().split()
        return done.returncode, lines, ran

    def test_cases(self):
        with tempfile.TemporaryDirectory() as folder:
            script = os.path.join(folder, "sample.py")
            with open(script, "w") as f:
                f.write(UNITTEST_SAMPLE)
            cases = [
                # name, command, exit status, skipped cases
                ("gtest-mixed", [GTEST_SAMPLE, "pass-and-skip"], 0,
                 [["gtest-mixed", "Sample.Skips", "the reason of the skip"]]),
                ("gtest-all", [GTEST_SAMPLE, "skip-only"], 77,
                 [["gtest-all", "Sample.Passes", "nothing to pass in this mode"],
                  ["gtest-all", "Sample.Skips", "the reason of the skip"]]),
                ("py-mixed", [sys.executable, script, "pass-and-skip"], 0,
                 [["py-mixed", "__main__.Cases.test_skips", "a unittest reason"],
                  ["py-mixed", "__main__.WholeClass.setUpClass", "the class cannot run here"]]),
                ("py-all", [sys.executable, script, "skip-only"], 77,
                 [["py-all", "__main__.Cases.test_fails", "nothing to check"],
                  ["py-all", "__main__.Cases.test_passes", "nothing to pass"],
                  ["py-all", "__main__.Cases.test_skips", "a unittest reason"],
                  ["py-all", "__main__.WholeClass.setUpClass", "the class cannot run here"]]),
                ("py-fail", [sys.executable, script, "fail"], 1,
                 []),
                ("script-77", ["sh", "-c", "echo the card is not here; exit 77"], 77,
                 [["script-77", "(whole test)", "the card is not here"]]),
                ("script-fail", ["sh", "-c", "exit 3"], 3, []),
            ]
            for name, command, status, skipped in cases:
                with self.subTest(name):
                    got_status, got_skipped, ran = self.run_isolated(name, *command)
                    self.assertEqual(got_status, status)
                    self.assertEqual(sorted(got_skipped), sorted(skipped))
                    self.assertEqual(ran, [name])


if __name__ == "__main__":
    unittest.main(verbosity=2)
