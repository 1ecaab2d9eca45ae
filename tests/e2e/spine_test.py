#!/usr/bin/env python3
"""The program as a user meets it: its window, "-hide", a second start,
closing, and a start after a killed instance. Every wait has a deadline."""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import png
from desktop import wait_for, xdotool, viewable, geometry

PROGRAM = sys.argv.pop(1) if len(sys.argv) > 1 else "holvena-pd7"
ICONS = sys.argv.pop(1) if len(sys.argv) > 1 else ""
TITLE = "HOLVENA PD7"
ARTIFACTS = os.environ.get("PD7_ARTIFACTS", tempfile.gettempdir())


def windows(visible_only):
    args = ["search"] + (["--onlyvisible"] if visible_only else []) + ["--name", "^" + TITLE + "$"]
    return [w for w in xdotool(*args).split() if w]


def net_wm_icons(window):
    """The images of _NET_WM_ICON by size, each a list of ARGB values."""
    out = subprocess.run(["xprop", "-id", window, "-notype", "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON"],
                         capture_output=True, text=True).stdout
    if "=" not in out:
        return {}
    values = [int(v) for v in out.split("=", 1)[1].replace(",", " ").split()]
    icons = {}
    while len(values) >= 2:
        w, h = values[0], values[1]
        icons[(w, h)] = values[2:2 + w * h]
        values = values[2 + w * h:]
    return icons


def png_argb(path):
    """A PNG's pixels as ARGB values (non-premultiplied)."""
    _, _, rows = png.read_rgba(path)
    return [(a << 24) | (r << 16) | (g << 8) | b for row in rows for (r, g, b, a) in row]


def crash_tip_window(folder):
    """(window, pid) of the window of the crash tip program that names
    folder, or None. The program's own tooltip window has the same title,
    and a tip left open by another crash names another folder."""
    for window in xdotool("search", "--name", "^tip$").split():
        try:
            pid = int(xdotool("getwindowpid", window))
            with open("/proc/%d/cmdline" % pid, "rb") as f:
                args = f.read().split(b"\0")
            if os.path.basename(os.readlink("/proc/%d/exe" % pid)) == "holvena-pd7-crashtip" \
                    and len(args) > 1 and args[1].decode() == folder:
                return window, pid
        except (ValueError, OSError, subprocess.CalledProcessError):
            continue
    return None


def alive(pid):
    """Whether the process runs (a zombie waiting for its parent does not)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def read_only_start(folder):
    """A command that starts the program in folder with the folder read-only
    to it, or None where that cannot be arranged. Root writes anywhere, so
    root gets a read-only bind mount in a mount namespace of its own."""
    if os.geteuid() != 0:
        os.chmod(folder, 0o555)
        return os.path.join(folder, "holvena-pd7")
    script = 'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" "$0" && exec "$0/holvena-pd7"'
    probe = subprocess.run(["unshare", "-m", "--propagation", "private", "sh", "-c",
                            'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" "$0" && ! touch "$0/probe"',
                            folder], capture_output=True)
    if probe.returncode != 0 or os.path.exists(os.path.join(folder, "probe")):
        return None
    wrapper = os.path.join(os.path.dirname(folder), "read-only-start")
    with open(wrapper, "w") as f:
        f.write("#!/bin/sh\nexec unshare -m --propagation private sh -c '%s' %s\n" % (script, folder))
    os.chmod(wrapper, 0o755)
    return wrapper


class Program:
    def __init__(self, home, *args, env=None, program=PROGRAM):
        env = dict(os.environ, **(env or {}))
        env["HOME"] = home
        env.setdefault("XDG_DATA_HOME", os.path.join(home, "data"))
        env.setdefault("SDL_AUDIODRIVER", "dummy")
        # Output goes to a file: a pipe nobody reads could fill and stall it.
        # It lives in the test's home, which the test removes on every path.
        self.log = tempfile.NamedTemporaryFile(prefix="program-", suffix=".log", dir=home, delete=False)
        self.process = subprocess.Popen([program, *args], env=env, stdout=self.log, stderr=subprocess.STDOUT)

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

    def start(self, *args, env=None, program=PROGRAM):
        p = Program(self.home, *args, env=env, program=program)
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

    def test_a_runtime_folder_that_cannot_be_used_is_no_other_instance(self):
        # Inherited through su or sudo -u, $XDG_RUNTIME_DIR may name a folder
        # that is missing, not a folder, or not ours to write. The lock then
        # goes to the private folder under $TMPDIR, and only a lock another
        # process holds there means another instance.
        not_a_folder = os.path.join(self.home, "a-file")
        open(not_a_folder, "w").close()
        tmp = os.path.join(self.home, "tmp")
        os.mkdir(tmp)
        cases = {"missing": os.path.join(self.home, "gone"), "not a folder": not_a_folder,
                 "not writable": "/proc"}  # nobody, root included, may create files there
        for name, runtime in cases.items():
            with self.subTest(name):
                env = {"XDG_RUNTIME_DIR": runtime, "TMPDIR": tmp}
                first = self.start(env=env)
                self.main_window()
                self.assertIsNone(first.process.poll(), first.output())
                second = self.start(env=env)
                self.assertEqual(second.wait(20), 0, second.output())
                self.assertEqual(len(windows(False)), 1)
                self.assertIsNone(first.process.poll())
                private = os.path.join(tmp, "holvena-pd7-%d" % os.getuid())
                self.assertEqual(os.stat(private).st_mode & 0o777, 0o700)
                first.kill()
                wait_for(lambda: not windows(False), 10, "the window gone")

    def test_the_window_carries_its_small_and_big_icon(self):
        self.start()
        window = self.main_window()
        icons = wait_for(lambda: net_wm_icons(window), 10, "_NET_WM_ICON on the main window")
        self.assertEqual(sorted(icons), [(16, 16), (32, 32)])
        # Each size is drawn for its size: the big one is the logo's own
        # 32-pixel image, not the small one scaled up.
        for size in (16, 32):
            want = png_argb(os.path.join(ICONS, "holvena-pd7-%d.png" % size))
            got = icons[(size, size)]
            differing = [i for i, (a, b) in enumerate(zip(got, want))
                         if (a >> 24) and (b >> 24) and any(abs(((a >> s) & 255) - ((b >> s) & 255)) > 2
                                                            for s in (0, 8, 16, 24))]
            self.assertLess(len(differing), size * size // 50, "icon %d differs from the logo's own image" % size)

    def test_a_crash_without_a_data_folder_names_the_dump_folder(self):
        # No data folder can be had (a folder under /proc cannot be made):
        # the dump goes to the program's own folder, and the user is shown
        # that folder whether or not the dump could be placed there.
        here = os.path.dirname(os.path.realpath(PROGRAM))
        env = {"XDG_DATA_HOME": "/proc/pd7-no-such-folder"}
        sanitized = False
        for writable in (True, False):
            with self.subTest("dump placed" if writable else "folder not writable"):
                # Both cases rest on the program's own dump handler.
                if sanitized:
                    self.skipTest("crash dumps are the sanitizer's in this build")
                folder = os.path.join(self.home, "bin-%d" % writable)
                os.mkdir(folder)
                for name in ("holvena-pd7", "holvena-pd7-dumpwriter", "holvena-pd7-crashtip"):
                    shutil.copy2(os.path.join(here, name), folder)
                program = os.path.join(folder, "holvena-pd7")
                if not writable:
                    program = read_only_start(folder)
                    if program is None:
                        self.skipTest("no way to make a folder read-only here")
                p = self.start(env=env, program=program)
                self.main_window()
                if "left to the sanitizer" in p.output():
                    sanitized = True
                    self.skipTest("crash dumps are the sanitizer's in this build")
                p.process.send_signal(signal.SIGSEGV)
                tip, pid = wait_for(lambda: crash_tip_window(folder), 30, "the tip naming the dump folder")
                try:
                    wait_for(lambda: viewable(tip), 10, "the tip shown")
                    subprocess.run(["import", "-window", tip, os.path.join(
                        ARTIFACTS, "e2e_crash_tip_%s.png" % ("placed" if writable else "not_placed"))],
                        capture_output=True)
                    self.assertEqual(p.process.wait(60), -signal.SIGSEGV)
                    self.assertIn("tip: " + folder + "\n", p.output())
                    dumps = [n for n in os.listdir(folder) if n.endswith(".dmp")]
                    self.assertEqual(len(dumps), 1 if writable else 0, dumps)
                    # It stays until the user closes it (here: ended).
                    self.assertTrue(alive(pid))
                    os.kill(pid, signal.SIGTERM)
                    wait_for(lambda: not alive(pid), 10, "the tip ended")
                finally:
                    try:
                        os.kill(pid, signal.SIGKILL)
                    except ProcessLookupError:
                        pass

    def test_close_button_ends_the_program_with_zero(self):
        p = self.start()
        window = self.main_window()
        wait_for(lambda: viewable(window), 10, "the window mapped")
        # The close button sits 44 pixels from the body's right edge.
        xdotool("mousemove", "--window", window, "323", "31")
        xdotool("click", "--window", window, "1")
        self.assertEqual(p.wait(20), 0)

    def test_a_termination_request_during_start_up_ends_the_program_the_ordinary_way(self):
        # A termination request (a logout, a script's kill) that comes while
        # the program is still starting must wait until the window can be
        # closed the ordinary way, not kill it half-way: the program takes
        # the signal before it even loads its X11 platform plugin. Watched
        # through /proc as it starts. The signal caught while the plugin is
        # not loaded yet (read after) shows the order; the plugin loaded
        # while the signal is not caught yet shows the wrong one; both
        # appearing between two looks cannot tell, and the start is tried
        # again.
        sigterm = 1 << (signal.SIGTERM - 1)
        verdict = None
        for _ in range(10):
            p = self.start()
            pid = p.process.pid
            looked = None
            while looked is None and p.process.poll() is None:
                try:
                    with open("/proc/%d/status" % pid) as f:
                        status = f.read()
                    with open("/proc/%d/maps" % pid) as f:
                        maps = f.read()
                except OSError:
                    break
                caught = re.search(r"^SigCgt:\s*([0-9a-f]+)", status, re.M)
                taken = bool(caught and int(caught.group(1), 16) & sigterm)
                loaded = "libqxcb" in maps
                if taken:
                    looked = ("conclusive", True) if not loaded else ("late", None)
                elif loaded:
                    looked = ("conclusive", False)
            if looked and looked[0] == "conclusive":
                verdict = looked[1]
                # The request now, in the middle of the start.
                p.process.terminate()
                self.assertEqual(p.wait(20), 0)
                break
            p.kill()
            wait_for(lambda: not windows(False), 10, "the window gone")
        self.assertIsNotNone(verdict, "never looked soon enough to tell")
        self.assertTrue(verdict, "termination requests are taken only after the window's platform is up")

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
