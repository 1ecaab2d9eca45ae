#!/usr/bin/env python3
"""The look of the translucent windows with and without a compositing
manager, as the screen shows them. Without one, the see-through shadow
margin of the main window and the dialogs must not show black: the windows
are cut to their visible area and the desktop shows around them. A
compositor that starts (xcompmgr) gets the whole window to blend, shadow
included; when it quits, the windows are cut again. Screenshots of each
state are kept as test artefacts."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from desktop import wait_for, xdotool, viewable, geometry, start_xvfb, stop_process

PROGRAM = sys.argv.pop(1)
TITLE = "HOLVENA PD7"
ARTIFACTS = os.environ.get("PD7_ARTIFACTS", tempfile.gettempdir())
DESKTOP = (0x3a, 0x6e, 0xa5)  # the root window's colour
FRAME = 3  # the outermost pixels of a window, surely part of its see-through margin


def screen_area(x, y, w, h, keep=None):
    """The screen's pixels in the rectangle as rows of (r, g, b), as a user
    sees them (the root window with everything on it)."""
    crop = "%dx%d+%d+%d" % (w, h, x, y)
    raw = subprocess.run(["import", "-window", "root", "-crop", crop, "-depth", "8", "rgb:-"],
                         capture_output=True, check=True).stdout
    if keep:
        subprocess.run(["import", "-window", "root", "-crop", crop, "+repage", os.path.join(ARTIFACTS, keep)],
                       capture_output=True)
    return [[tuple(raw[(r * w + c) * 3:(r * w + c) * 3 + 3]) for c in range(w)] for r in range(h)]


def frame_pixels(window):
    """The outer FRAME pixels of the window on screen."""
    g = geometry(window)
    x, y, w, h = g["Absolute upper-left X"], g["Absolute upper-left Y"], g["Width"], g["Height"]
    rows = screen_area(x, y, w, h)
    return [p for r, row in enumerate(rows) for c, p in enumerate(row)
            if r < FRAME or c < FRAME or r >= h - FRAME or c >= w - FRAME]


def black(pixel):
    return max(pixel) < 24


def keep_shot(window, name):
    """A screenshot of the window with 20 pixels of desktop around it."""
    g = geometry(window)
    screen_area(g["Absolute upper-left X"] - 20, g["Absolute upper-left Y"] - 20, g["Width"] + 40,
                g["Height"] + 40, keep=name)


def ours(visible=True):
    args = ["search"] + (["--onlyvisible"] if visible else []) + ["--classname", "^holvena-pd7$"]
    return xdotool(*args).split()


class Look(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # A display of its own: the desktop colour and the compositor are
        # the whole screen's.
        cls.xvfb, cls.display = start_xvfb()
        cls.addClassCleanup(stop_process, cls.xvfb)
        os.environ["DISPLAY"] = cls.display
        subprocess.run(["xsetroot", "-solid", "#%02x%02x%02x" % DESKTOP], check=True)

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="pd7-look-")
        self.log = open(os.path.join(self.home, "program.log"), "w")
        self.compositor = None
        self.env = dict(os.environ, HOME=self.home, XDG_DATA_HOME=os.path.join(self.home, "data"),
                        XDG_CACHE_HOME=os.path.join(self.home, "cache"), SDL_AUDIODRIVER="dummy")
        self.process = subprocess.Popen([PROGRAM], env=self.env, stdout=self.log, stderr=subprocess.STDOUT)

    def tearDown(self):
        self.stop_compositor()
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(10)
        self.log.close()
        wait_for(lambda: not ours(False), 10, "our windows gone")
        shutil.rmtree(self.home, ignore_errors=True)

    def start_compositor(self):
        self.compositor = subprocess.Popen(["xcompmgr"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop_compositor(self):
        if self.compositor and self.compositor.poll() is None:
            self.compositor.terminate()
            self.compositor.wait(10)
        self.compositor = None

    def cut_to_its_visible_area(self, window, shadow):
        """Without a compositor: no black around the window; where it has a
        shadow margin, the desktop's colour there."""
        def cut():
            frame = frame_pixels(window)
            if any(black(p) for p in frame):
                return False
            return not shadow or sum(p == DESKTOP for p in frame) > len(frame) * 9 // 10
        wait_for(cut, 10, "the window cut to its visible area")

    def assert_drawn(self, window):
        """The window's body is on the screen, not cut away with the margin."""
        g = geometry(window)
        caption = screen_area(g["Absolute upper-left X"] + g["Width"] // 2, g["Absolute upper-left Y"] + 20, 1, 1)
        self.assertNotEqual(caption[0][0], DESKTOP)

    def blended_whole(self, window, shadow):
        """With a compositor: no black anywhere in the margin; where the
        window has a shadow, the margin is no longer the bare desktop."""
        def blended():
            frame = frame_pixels(window)
            if any(black(p) for p in frame):
                return False
            return not shadow or any(p != DESKTOP for p in frame)
        wait_for(blended, 20, "the window blended whole by the compositor")

    def test_windows_without_and_with_a_compositor(self):
        main = wait_for(lambda: (xdotool("search", "--onlyvisible", "--name", "^" + TITLE + "$").split() or [None])[0],
                        20, "the main window")
        wait_for(lambda: viewable(main), 10, "the main window shown")
        self.cut_to_its_visible_area(main, shadow=True)
        # The body itself is drawn, not cut away.
        self.assert_drawn(main)
        keep_shot(main, "e2e_look_main_no_compositor.png")

        # The hotkey dialog of mood 3608, from its context menu.
        before = set(ours())
        xdotool("mousemove", "--window", main, "61", "229")
        xdotool("click", "3")
        menu = wait_for(lambda: next((w for w in ours() if w not in before), None), 10, "the menu")
        xdotool("mousemove", "--window", menu, "50", str(5 + 26 + 13))
        xdotool("click", "1")
        dialog = wait_for(lambda: (xdotool("search", "--onlyvisible", "--name", "^请输入热键$").split() or [None])[0],
                          10, "the hotkey dialog")
        wait_for(lambda: viewable(dialog), 10, "the dialog shown")
        self.cut_to_its_visible_area(dialog, shadow=False)
        self.assert_drawn(dialog)
        keep_shot(dialog, "e2e_look_hotkey_dialog_no_compositor.png")

        # A compositor arrives: both windows blend whole, shadow included.
        self.start_compositor()
        self.blended_whole(main, shadow=True)
        self.blended_whole(dialog, shadow=False)
        keep_shot(main, "e2e_look_main_compositor.png")
        keep_shot(dialog, "e2e_look_hotkey_dialog_compositor.png")

        # It quits: both are cut again.
        self.stop_compositor()
        self.cut_to_its_visible_area(main, shadow=True)
        self.cut_to_its_visible_area(dialog, shadow=False)
        keep_shot(main, "e2e_look_main_compositor_gone.png")
        xdotool("mousemove", "--window", dialog, "172", "102")
        xdotool("click", "1")  # "取消"
        wait_for(lambda: not xdotool("search", "--onlyvisible", "--name", "^请输入热键$"), 10, "the dialog closed")
        self.process.terminate()
        self.assertEqual(self.process.wait(20), 0)

    def test_a_later_start_shapes_the_window_with_the_kept_outline(self):
        """The first start keeps the main window's outline; the next one
        shapes the window with it before mapping it, and finds it right."""
        outline = os.path.join(self.home, "cache", "HolvenaPd7", "main-window.outline")
        main = wait_for(lambda: (xdotool("search", "--onlyvisible", "--name", "^" + TITLE + "$").split() or [None])[0],
                        20, "the main window")
        self.cut_to_its_visible_area(main, shadow=True)
        wait_for(lambda: os.path.exists(outline), 10, "the outline kept")
        self.process.terminate()
        self.assertEqual(self.process.wait(20), 0)
        wait_for(lambda: not ours(False), 10, "the first start's windows gone")
        written = os.stat(outline).st_mtime_ns
        with open(outline) as f:
            kept = f.read()

        self.process = subprocess.Popen([PROGRAM], env=self.env, stdout=self.log, stderr=subprocess.STDOUT)
        main = wait_for(lambda: (xdotool("search", "--onlyvisible", "--name", "^" + TITLE + "$").split() or [None])[0],
                        20, "the main window again")
        self.cut_to_its_visible_area(main, shadow=True)
        self.assert_drawn(main)
        keep_shot(main, "e2e_look_main_kept_outline.png")
        self.process.terminate()
        self.assertEqual(self.process.wait(20), 0)
        # Checked against the skins and found right: not written again.
        self.assertEqual(os.stat(outline).st_mtime_ns, written)
        with open(outline) as f:
            self.assertEqual(f.read(), kept)


if __name__ == "__main__":
    unittest.main(verbosity=2)
