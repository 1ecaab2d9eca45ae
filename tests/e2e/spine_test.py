#!/usr/bin/env python3
"""The program as a user meets it: its window, "-hide", a second start,
closing, and a start after a killed instance. Every wait has a deadline."""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from desktop import wait_for, xdotool, viewable, geometry

PROGRAM = sys.argv.pop(1) if len(sys.argv) > 1 else "holvena-pd7"
TITLE = "HOLVENA PD7"
ARTIFACTS = os.environ.get("PD7_ARTIFACTS", tempfile.gettempdir())


def windows(visible_only):
    args = ["search"] + (["--onlyvisible"] if visible_only else []) + ["--name", "^" + TITLE + "$"]
    return [w for w in xdotool(*args).split() if w]


class Program:
    def __init__(self, home, *args):
        env = dict(os.environ)
        env["HOME"] = home
        env["XDG_DATA_HOME"] = os.path.join(home, "data")
        env.setdefault("SDL_AUDIODRIVER", "dummy")
        # Output goes to a file: a pipe nobody reads could fill and stall it.
        # It lives in the test's home, which the test removes on every path.
        self.log = tempfile.NamedTemporaryFile(prefix="program-", suffix=".log", dir=home, delete=False)
        self.process = subprocess.Popen([PROGRAM, *args], env=env, stdout=self.log, stderr=subprocess.STDOUT)

    def wait(self, timeout):
        return self.process.wait(timeout=timeout)

    def output(self):
        with open(self.log.name, encoding="utf-8", errors="replace") as f:
            return f.read()

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(timeout=10)
        self.log.close()


class Spine(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="pd7-e2e-")
        # Registered before anything can fail, so the home goes on every path.
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)
        self.started = []

    def tearDown(self):
        for p in self.started:
            p.kill()
        wait_for(lambda: not windows(False), 10, "all windows gone")

    def start(self, *args):
        p = Program(self.home, *args)
        self.started.append(p)
        return p

    def main_window(self, visible=True):
        return wait_for(lambda: (windows(visible) or [None])[0], 20, "the main window")

    def test_window_appears_centred_at_its_size(self):
        self.start()
        window = self.main_window()
        g = wait_for(lambda: geometry(window) if viewable(window) else None, 10, "the window mapped")
        self.assertEqual((g["Width"], g["Height"]), (357, 500))
        screen = subprocess.run(["xdpyinfo"], capture_output=True, text=True).stdout
        dims = [l for l in screen.splitlines() if "dimensions:" in l][0].split()[1].split("x")
        self.assertAlmostEqual(g["Absolute upper-left X"], (int(dims[0]) - 357) // 2, delta=2)
        self.assertAlmostEqual(g["Absolute upper-left Y"], (int(dims[1]) - 500) // 2, delta=2)
        subprocess.run(["import", "-window", window, os.path.join(ARTIFACTS, "e2e_main_window.png")],
                       capture_output=True)

    def test_hide_option_is_a_case_sensitive_substring(self):
        for args, hidden in ((["-hide"], True), (["x-hidey"], True), (["-HIDE"], False)):
            with self.subTest(args=args):
                p = self.start(*args)
                window = self.main_window(visible=False)
                if hidden:
                    # The window exists and stays unmapped.
                    deadline = time.monotonic() + 1.5
                    while time.monotonic() < deadline:
                        self.assertFalse(viewable(window))
                        time.sleep(0.1)
                else:
                    wait_for(lambda: viewable(window), 10, "the window shown")
                p.kill()
                wait_for(lambda: not windows(False), 10, "the window gone")

    def test_second_start_shows_the_first_and_exits(self):
        first = self.start("-hide")
        window = self.main_window(visible=False)
        self.assertFalse(viewable(window))
        second = self.start()
        self.assertEqual(second.wait(20), 0, second.output())
        try:
            # Looked up afresh: the shown window may be a new native window.
            wait_for(lambda: windows(True), 10, "the first instance's window shown")
        except AssertionError:
            print("first:", first.output(), "second:", second.output(), file=sys.stderr)
            raise
        self.assertEqual(len(windows(False)), 1)
        self.assertIsNone(first.process.poll())

    def test_close_button_ends_the_program_with_zero(self):
        p = self.start()
        window = self.main_window()
        wait_for(lambda: viewable(window), 10, "the window mapped")
        # The close button sits 44 pixels from the body's right edge.
        xdotool("mousemove", "--window", window, "323", "31")
        xdotool("click", "--window", window, "1")
        self.assertEqual(p.wait(20), 0)

    def test_start_after_a_killed_instance(self):
        first = self.start()
        self.main_window()
        first.process.kill()
        first.process.wait(10)
        wait_for(lambda: not windows(False), 10, "the killed window gone")
        self.start()
        self.main_window()


if __name__ == "__main__":
    unittest.main(verbosity=2)
