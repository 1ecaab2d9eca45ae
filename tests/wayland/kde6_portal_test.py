#!/usr/bin/env python3
"""Hotkeys on Plasma 6's own shortcut stack, as a user of Debian 13's KDE
meets them: kwin_wayland on a virtual screen with XWayland (kwin holds the
desktop's global shortcuts itself), the real xdg-desktop-portal and its KDE
backend, started by a private session bus that may start nothing else. The
program is installed on the desktop's PATH with its desktop entry, so the
portal knows its app id. Keys are pressed through kwin's fake-input
protocol, so they take the way a keyboard's keys take: kwin, its shortcuts,
the portal, the program. What played is read back from SDL's disk audio
output. The desktop's shortcut settings open through xdg-open, which a
stand-in on the desktop's PATH records.

    kde6_portal_test.py <program> <clips folder>"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

from wayland_rig import HERE, WaylandDesktop, stop
from desktop import wait_for
from clips import RATE, clip_samples, clip_starts, played, scaled
# Reads the program and the clips folder from the command line, as this
# test is called with the same two.
import portal_test
from portal_test import FIRST_RUN, NOTICE, VOLUME, PortalCase
from kde_portal_test import KEYPAD, assert_the_portal_is_in_force, held_shortcuts, wait_for_quietly
import kwin_keys

CLIPS = portal_test.CLIPS
SERVICES = ("org.freedesktop.portal.Desktop", "org.freedesktop.impl.portal.desktop.kde")
PORTAL = "/usr/libexec/xdg-desktop-portal"
KDE_BACKEND = "/usr/share/dbus-1/services/org.freedesktop.impl.portal.desktop.kde.service"
DESKTOP_FILE = os.path.join(HERE, "..", "..", "packaging", "com.holvena.Pd7.desktop")
# What the KDE backend opens to show the program's shortcuts.
SETTINGS_URL = "systemsettings://kcm_keys/"


def kwin_major():
    if not shutil.which("kwin_wayland"):
        return 0
    out = subprocess.run(["kwin_wayland", "--version"], capture_output=True, text=True, timeout=30).stdout
    m = re.search(r"(\d+)\.\d+", out)
    return int(m.group(1)) if m else 0


def plasma_6_installed():
    return os.path.exists(PORTAL) and os.path.exists(KDE_BACKEND) and kwin_major() >= 6


@unittest.skipUnless(plasma_6_installed(), "Plasma 6's shortcut stack (kwin_wayland 6 with its global shortcuts, "
                     "xdg-desktop-portal 1.20, xdg-desktop-portal-kde 6) is Debian 13's; not installed here")
class OnPlasma6(PortalCase):
    """One desktop per class: what kwin holds after a test stays for the
    class's next."""

    @classmethod
    def setUpClass(cls):
        cls.tools = tempfile.mkdtemp(prefix="pd7-kde6-")
        cls.opened = os.path.join(cls.tools, "xdg-open.log")
        opener = os.path.join(cls.tools, "xdg-open")
        with open(opener, "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$*" >> "%s"\n' % cls.opened)
        os.chmod(opener, 0o755)
        try:
            cls.desktop = WaylandDesktop(services=SERVICES, current_desktop="KDE", kwin=True,
                                         commands={"holvena-pd7": portal_test.PROGRAM, "xdg-open": opener},
                                         desktop_files=[DESKTOP_FILE])
        except BaseException:
            shutil.rmtree(cls.tools, ignore_errors=True)
            raise
        cls.saved_display = os.environ.get("DISPLAY")
        os.environ["DISPLAY"] = cls.desktop.env["DISPLAY"]
        try:
            # The keyboard is there before the program starts, as on a real
            # desktop. One that appears on kwin's seat while the program
            # runs makes XWayland announce changed input devices, and Qt
            # 6.8's xcb plugin (Debian 13) crashes on that announcement
            # (QXcbConnection::xi2HandleDeviceChangedEvent ->
            # populateTouchDevices -> QInputDevice::seatName).
            cls.keyboard = cls.desktop.mock("kwin_keys.py")
            # Every call on the bus that asks the portal to bind.
            cls.calls = os.path.join(cls.tools, "binds.log")
            with open(cls.calls, "w") as log:
                cls.monitor = subprocess.Popen(
                    ["dbus-monitor", "--session", "--profile",
                     "type='method_call',interface='org.freedesktop.portal.GlobalShortcuts',member='BindShortcuts'"],
                    env=cls.desktop.env, stdout=log, stderr=subprocess.DEVNULL)
            # It says so by losing its own name as it turns monitor.
            wait_for(lambda: "\tNameLost" in open(cls.calls).read(), 30, "dbus-monitor listening")
        except BaseException:
            cls.tearDownClass()
            raise
        cls.numlock = False  # a new kwin starts with it off

    @classmethod
    def tearDownClass(cls):
        if getattr(cls, "monitor", None):
            stop(cls.monitor)
            cls.monitor = None
        if getattr(cls, "keyboard", None):
            cls.keyboard.close()
            cls.keyboard = None
        super().tearDownClass()
        shutil.rmtree(cls.tools, ignore_errors=True)

    def held(self):
        return held_shortcuts(self.desktop.env)

    def bind_calls(self):
        """The BindShortcuts calls made to the portal so far."""
        with open(self.calls) as f:
            return [line for line in f if "\tBindShortcuts" in line]

    def settings_opened(self):
        """The times the desktop's shortcut settings were asked to open."""
        if not os.path.exists(self.opened):
            return []
        with open(self.opened) as f:
            return [line for line in f.read().splitlines() if SETTINGS_URL in line]

    def press(self, *codes):
        self.keyboard.say("key " + " ".join(map(str, codes)))

    def set_numlock(self, on):
        if type(self).numlock != on:
            self.press(kwin_keys.KEY_NUMLOCK)
            type(self).numlock = on

    def keypad_numlocked(self):
        self.set_numlock(True)
        self.addCleanup(self.set_numlock, False)

    def wait_held(self):
        want = {str(i): [KEYPAD | (0x31 + n)] for n, (i, _, _) in enumerate(FIRST_RUN)}
        wait_for(lambda: all(self.held().get(a) == k for a, k in want.items()), 60,
                 "keypad 1-8 held by kwin's global shortcuts as Num+1 ... Num+8")

    def press_until_heard(self, program, code, clip, what):
        """Presses the key until the clip starts once more (the program may
        still be settling with the portal); returns the starts before."""
        want = scaled(clip_samples(CLIPS, clip), VOLUME)
        before = len(clip_starts(played(program.audio), want))

        def heard():
            if len(clip_starts(played(program.audio), want)) > before:
                return True
            self.press(code)
            return wait_for_quietly(lambda: len(clip_starts(played(program.audio), want)) > before, 3)
        wait_for(heard, 60, what)
        return before


class FirstRun(OnPlasma6):
    def test_the_keypad_is_held_as_num_keys_and_keypad_1_plays_mood_3600_once(self):
        program = self.start_program()
        self.wait_held()
        # One bind, which showed the user the new shortcuts.
        wait_for(lambda: self.settings_opened(), 30, "the desktop's shortcut settings asked to open by the bind")
        self.assertEqual(len(self.settings_opened()), 1, self.settings_opened())
        self.assertEqual(len(self.bind_calls()), 1, self.bind_calls())
        self.keypad_numlocked()
        clip = scaled(clip_samples(CLIPS, "zcr_ccyx"), VOLUME)
        # The digit row is the user's to type with; keypad 1 plays (had
        # the 1 played too, its start would count below).
        self.press(kwin_keys.KEY_1)
        self.press(kwin_keys.KEYPAD[1])
        start = wait_for(lambda: clip_starts(played(program.audio), clip), 20, "mood 3600 from keypad 1")[0]
        wait_for(lambda: len(played(program.audio)) > start + RATE, 20, "a second of output after the start")
        self.assertEqual(len(clip_starts(played(program.audio), clip)), 1, "one press, one start")
        assert_the_portal_is_in_force(self, program)


class SecondStart(OnPlasma6):
    def test_a_second_start_binds_nothing_and_plays(self):
        first = self.start_program("first")
        self.wait_held()
        wait_for(lambda: self.settings_opened(), 30, "the desktop's shortcut settings asked to open by the bind")
        asked = len(self.settings_opened())
        binds = len(self.bind_calls())
        self.assertGreater(binds, 0, "the first start bound nothing")
        held = self.held()
        first.close()
        program = self.start_program("second")
        self.keypad_numlocked()
        self.press_until_heard(program, kwin_keys.KEYPAD[4], "zcr_gg2", "mood 3603 from keypad 4 in the second run")
        self.assertEqual(len(self.bind_calls()), binds, "the second start asked the portal to bind")
        self.assertEqual(len(self.settings_opened()), asked, "the second start asked the shortcut settings to open")
        self.assertEqual(self.held(), held)
        self.assertNotIn(NOTICE, program.output())


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    unittest.main(verbosity=2)
