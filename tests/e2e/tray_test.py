#!/usr/bin/env python3
"""The tray icon, the top-most pulse and quitting, under a window manager
with a tray (jwm), as a user meets them."""
import os
import statistics
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import png
from desktop import (close_hotkey_dialog, geometry, hotkey_dialog, ini_value, private_pulseaudio, set_numlock,
                     start_xvfb, stop_process, viewable, wait_for, xdotool)

PROGRAM = sys.argv.pop(1)
TITLE = "HOLVENA PD7"
ARTIFACTS = os.environ.get("PD7_ARTIFACTS", tempfile.gettempdir())
DOUBLE_CLICK = 0.6  # longer than Qt's double-click interval (400 ms)


def ours(visible=True):
    args = ["search"] + (["--onlyvisible"] if visible else []) + ["--classname", "^holvena-pd7$"]
    return xdotool(*args).split()


def main_shown():
    """Whether the main window is mapped now (looked up afresh: the native
    window may be a new one after it was hidden)."""
    return bool(xdotool("search", "--onlyvisible", "--name", "^" + TITLE + "$"))


def net_wm_state(window):
    return subprocess.run(["xprop", "-id", window, "_NET_WM_STATE"], capture_output=True, text=True).stdout


class Tray(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # A display of its own: the window manager leaves properties on the
        # root window (work area, active-window support) that would change
        # how other tests' windows are placed and focused.
        cls.xvfb, cls.display = start_xvfb()
        # Class clean-ups run also when set-up fails half-way, unlike
        # tearDownClass; they run last in, first out.
        cls.addClassCleanup(stop_process, cls.xvfb)
        os.environ["DISPLAY"] = cls.display
        cls.wmhome = tempfile.mkdtemp(prefix="pd7-jwm-")
        cls.addClassCleanup(shutil.rmtree, cls.wmhome, ignore_errors=True)
        cls.wm = subprocess.Popen(["jwm"], env=dict(os.environ, HOME=cls.wmhome),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        cls.addClassCleanup(stop_process, cls.wm)
        # The window manager owns the tray selection once it is up.
        wait_for(lambda: "_NET_SYSTEM_TRAY" in subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True, text=True).stdout
            or subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True,
                              text=True).stdout.find("window id") >= 0, 10, "the window manager")

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="pd7-tray-")
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)
        self.logname = os.path.join(self.home, "program.log")
        self.log = open(self.logname, "w")

    def tearDown(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(10)
        self.log.close()
        wait_for(lambda: not ours(False), 10, "our windows gone")

    def start(self, *args, env=None):
        env = dict(dict(os.environ, HOME=self.home, XDG_DATA_HOME=os.path.join(self.home, "data"),
                        SDL_AUDIODRIVER="dummy"), **(env or {}))
        self.process = subprocess.Popen([PROGRAM, *args], env=env, stdout=self.log, stderr=subprocess.STDOUT)

    def main_window(self):
        return wait_for(lambda: (xdotool("search", "--name", "^" + TITLE + "$").split() or [None])[0], 20,
                        "the main window")

    def tray_icon(self, main):
        def find():
            for w in ours():
                g = geometry(w)
                if w != main and g.get("Width", 0) <= 64 and g.get("Height", 0) <= 64:
                    return w
            return None
        return wait_for(find, 20, "the tray icon")

    def click_window(self, window, x, y, button="1"):
        xdotool("mousemove", "--window", window, str(x), str(y))
        xdotool("click", button)

    def choose_from_menu(self, known, index):
        """Clicks item index of the pop-up menu that has just opened."""
        menu = wait_for(lambda: next((w for w in ours() if w not in known), None), 10, "the menu")
        wait_for(lambda: viewable(menu), 10, "the menu shown")
        self.click_window(menu, 50, 5 + 26 * index + 13)

    def test_left_click_toggles_the_window(self):
        self.start()
        main = self.main_window()
        wait_for(lambda: viewable(main), 10, "the window shown")
        icon = self.tray_icon(main)
        self.click_window(icon, 8, 8)
        wait_for(lambda: not main_shown(), 10, "the window hidden")
        time.sleep(DOUBLE_CLICK)  # a click of its own, not the second half of a double click
        self.click_window(icon, 8, 8)
        wait_for(main_shown, 10, "the window shown again")

    def test_double_click_toggles_once(self):
        self.start()
        main = self.main_window()
        wait_for(lambda: viewable(main), 10, "the window shown")
        icon = self.tray_icon(main)
        # Well inside the double-click interval (400 ms): the second press
        # of a double click does nothing.
        xdotool("mousemove", "--window", icon, "8", "8")
        xdotool("click", "--repeat", "2", "--delay", "80", "1")
        wait_for(lambda: not main_shown(), 10, "the window hidden")
        deadline = time.monotonic() + 1.5
        while time.monotonic() < deadline:
            self.assertFalse(main_shown(), "the second press of the double click toggled again")
            time.sleep(0.1)
        # Two deliberate clicks, each after the interval, toggle twice.
        xdotool("click", "1")
        wait_for(main_shown, 10, "the window shown by a click after the interval")
        time.sleep(DOUBLE_CLICK)  # so that the next click is a click of its own
        xdotool("click", "1")
        wait_for(lambda: not main_shown(), 10, "the window hidden by the next click")

    def test_hidden_start_shows_on_a_left_click(self):
        self.start("-hide")
        main = self.main_window()
        icon = self.tray_icon(main)
        self.assertFalse(main_shown())
        self.click_window(icon, 8, 8)
        wait_for(main_shown, 10, "the window shown")

    def test_top_most_at_start_and_not_a_second_later(self):
        self.start()
        main = self.main_window()
        wait_for(lambda: "_NET_WM_STATE_ABOVE" in net_wm_state(main), 10, "the window above the others")
        wait_for(lambda: "_NET_WM_STATE_ABOVE" not in net_wm_state(main), 5, "the window a normal window again")

    def test_tray_quit_ends_with_zero(self):
        self.start()
        main = self.main_window()
        wait_for(lambda: viewable(main), 10, "the window shown")
        icon = self.tray_icon(main)
        known = set(ours())
        self.click_window(icon, 8, 8, "3")
        self.choose_from_menu(known, 2)  # "退出", below "播放设备"
        self.assertEqual(self.process.wait(20), 0)

    def test_output_submenu_lists_the_card_first_and_keeps_the_choice(self):
        env = private_pulseaudio(self, os.path.join(self.home, "pulse"))
        self.start(env=env)
        main = self.main_window()
        wait_for(lambda: viewable(main), 10, "the window shown")
        icon = self.tray_icon(main)
        ini = os.path.join(self.home, "data", "HolvenaPd7", "pd7config.ini")
        for choice, index in (("default", 0), ("speakers", 2), ("card", 1)):
            known = set(ours())
            self.click_window(icon, 8, 8, "3")
            menu = wait_for(lambda: next((w for w in ours() if w not in known), None), 10, "the menu")
            wait_for(lambda: viewable(menu), 10, "the menu shown")
            # "播放设备" opens its submenu under the pointer.
            xdotool("mousemove", "--window", menu, "50", str(5 + 26 + 13))
            sub = wait_for(lambda: next((w for w in ours() if w not in known and w != menu and viewable(w)), None),
                           10, "the output submenu")
            # "默认输出", the card's output, the plain one: three items.
            g = geometry(sub)
            self.assertEqual(g["Height"], 3 * 26 + 2 * 5)
            if choice == "default":
                shot = os.path.join(ARTIFACTS, "e2e_tray_output_menu.png")
                top = geometry(menu)
                left = min(top["Absolute upper-left X"], g["Absolute upper-left X"])
                upper = min(top["Absolute upper-left Y"], g["Absolute upper-left Y"])
                right = max(top["Absolute upper-left X"] + top["Width"], g["Absolute upper-left X"] + g["Width"])
                lower = max(top["Absolute upper-left Y"] + top["Height"], g["Absolute upper-left Y"] + g["Height"])
                subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (
                    right - left, lower - upper, left, upper), "+repage", shot], check=True)
            self.click_window(sub, 50, 5 + 26 * index + 13)
            wait_for(lambda: ini_value(ini, "Output") == choice, 10, "Output=%s in the settings file" % choice)
            wait_for(lambda: not viewable(sub), 10, "the menu gone")

    def test_a_tip_bubble_shows_whole_above_the_window_under_a_compositor(self):
        # The window manager and a compositor may dim, restack or hide the
        # windows they handle; a tip bubble must stay clear and on top for
        # its three seconds all the same.
        compositor = subprocess.Popen(["xcompmgr"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(stop_process, compositor)
        set_numlock(True)
        self.start()
        main = self.main_window()
        wait_for(lambda: viewable(main), 10, "the window shown")
        # The fifth row's first mood asks for keypad 1, which the first
        # mood holds: the bubble says so at the top of the mood's button.
        known = set(ours())
        self.click_window(main, 61, 229, "3")
        self.choose_from_menu(known, 1)
        dialog = hotkey_dialog()
        wait_for(lambda: set(ours()) - known == {dialog}, 10, "the menu gone")
        xdotool("key", "KP_1")
        close_hotkey_dialog(dialog)
        tip = wait_for(lambda: next((w for w in ours() if w not in known and w != dialog), None), 10,
                       "the conflict tip")
        shown = time.monotonic()
        g = geometry(tip)
        shot = os.path.join(ARTIFACTS, "e2e_conflict_tip_under_a_compositor.png")
        subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (
            g["Width"], g["Height"], g["Absolute upper-left X"], g["Absolute upper-left Y"]), "+repage", shot], check=True)
        last_seen = shown
        while viewable(tip) and time.monotonic() - shown < 15:
            last_seen = time.monotonic()
            time.sleep(0.05)
        self.assertFalse(viewable(tip), "the bubble stayed longer than its time")
        # The bubble's face is light; seen through, the dark window under it
        # would darken it.
        _, _, rows = png.read_rgba(shot)
        face = [sum(pixel[:3]) / 3 for row in rows[4:-12] for pixel in row[12:-12]]
        self.assertGreater(statistics.median(face), 200, "the bubble is dim or hidden under another window")
        self.assertGreater(last_seen - shown, 1.5, "the bubble went away early")

    def test_the_volume_tip_shows_whole_under_a_compositor(self):
        compositor = subprocess.Popen(["xcompmgr"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(stop_process, compositor)
        self.start()
        main = self.main_window()
        wait_for(lambda: viewable(main), 10, "the window shown")
        known = set(ours())
        # The slider's thumb at the first run's volume (76).
        for x in range(150, 187, 6):
            xdotool("mousemove", "--window", main, str(x), "476")
        xdotool("mousemove", "--window", main, "186", "476")
        tip = wait_for(lambda: next((w for w in ours() if w not in known), None), 10, "the volume tip")
        g = geometry(tip)
        shot = os.path.join(ARTIFACTS, "e2e_volume_tip_under_a_compositor.png")
        subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (
            g["Width"], g["Height"], g["Absolute upper-left X"], g["Absolute upper-left Y"]), "+repage", shot], check=True)
        _, _, rows = png.read_rgba(shot)
        face = [sum(pixel[:3]) / 3 for row in rows[2:-2] for pixel in row[2:-2]]
        self.assertGreater(statistics.median(face), 200, "the volume tip is dim")


if __name__ == "__main__":
    unittest.main(verbosity=2)
