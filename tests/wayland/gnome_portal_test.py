#!/usr/bin/env python3
"""Hotkeys on GNOME 48's own shortcut stack, as a user of Debian 13's GNOME
meets them: gnome-shell headless on a virtual monitor with XWayland (the
shell grabs the desktop's global shortcuts), the real xdg-desktop-portal
with its GNOME backend, and gnome-control-center's shortcuts provider,
which asks the user to add the shortcuts, all started by a private session
bus that may start nothing else, beside an empty private system bus. The
program is installed on the desktop's PATH with its desktop entry, so the
portal knows its app id. The provider's dialog is answered through the
accessibility bus, as a screen reader's user answers it; keys are pressed
through mutter's remote-desktop interface, so they take the way a
keyboard's keys take: mutter, the shell's grabs, the portal, the program.
What played is read back from SDL's disk audio output, what the mood
buttons show from the program's own accessible tree.

    gnome_portal_test.py <program> <clips folder>"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

from wayland_rig import HERE, SYSTEM_PYTHON, WaylandDesktop, stop
from desktop import wait_for
from clips import RATE, clip_samples, clip_starts, played, scaled
# Reads the program and the clips folder from the command line, as this
# test is called with the same two.
import portal_test
from portal_test import FIRST_RUN, NOTICE, VOLUME, PortalCase
from kde_portal_test import assert_the_portal_is_in_force, wait_for_quietly
import kwin_keys

CLIPS = portal_test.CLIPS
SERVICES = ("org.freedesktop.portal.Desktop", "org.freedesktop.impl.portal.desktop.gnome",
            "org.gnome.Settings.GlobalShortcutsProvider", "ca.desrt.dconf", "org.a11y.Bus")
INSTALLED = "/usr/share/dbus-1/services"
PORTAL = "/usr/libexec/xdg-desktop-portal"
DESKTOP_FILE = os.path.join(HERE, "..", "..", "packaging", "com.holvena.Pd7.desktop")
APP_ID = "com.holvena.Pd7"
KEY_ESC = 1  # evdev
# The provider's dialog, and its button that adds the shortcuts.
DIALOG = "Add Keyboard Shortcuts"
ADD = "Add"
# What the provider stores per application: shortcut id -> its keys.
READ_STORED = """
import json, sys
from gi.repository import Gio
source = Gio.SettingsSchemaSource.get_default()
schema = source.lookup("org.gnome.settings-daemon.global-shortcuts.application", True)
held = {}
if schema is not None:
    path = "/org/gnome/settings-daemon/global-shortcuts/%s/" % sys.argv[1]
    settings = Gio.Settings.new_full(schema, None, path)
    for shortcut_id, options in settings.get_value("shortcuts").unpack():
        held[shortcut_id] = options.get("shortcuts", [])
print(json.dumps(held))
"""


def gnome_shell_major():
    if not shutil.which("gnome-shell"):
        return 0
    out = subprocess.run(["gnome-shell", "--version"], capture_output=True, text=True, timeout=60).stdout
    m = re.search(r"(\d+)\.", out)
    return int(m.group(1)) if m else 0


def gnome_48_installed():
    return os.path.exists(PORTAL) and all(os.path.exists(os.path.join(INSTALLED, name + ".service"))
                                          for name in SERVICES) and gnome_shell_major() >= 48


@unittest.skipUnless(gnome_48_installed(), "GNOME 48's shortcut stack (gnome-shell 48, xdg-desktop-portal 1.20 with "
                     "xdg-desktop-portal-gnome 48, gnome-control-center's shortcuts provider, at-spi2-core) is "
                     "Debian 13's; not installed here")
class OnGnome48(PortalCase):
    """One desktop per class: what the provider stored after a test stays
    for the class's next."""

    @classmethod
    def setUpClass(cls):
        cls.tools = tempfile.mkdtemp(prefix="pd7-gnome-")
        try:
            cls.desktop = WaylandDesktop(services=SERVICES, current_desktop="GNOME", gnome=True,
                                         commands={"holvena-pd7": portal_test.PROGRAM},
                                         desktop_files=[DESKTOP_FILE])
        except BaseException:
            shutil.rmtree(cls.tools, ignore_errors=True)
            raise
        # The program's mood buttons are read as a screen reader reads them.
        cls.desktop.env.update(QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
        cls.saved_display = os.environ.get("DISPLAY")
        os.environ["DISPLAY"] = cls.desktop.env["DISPLAY"]
        # XWayland under mutter lets in only clients with its cookie.
        cls.saved_xauthority = os.environ.get("XAUTHORITY")
        os.environ["XAUTHORITY"] = cls.desktop.env["XAUTHORITY"]
        try:
            cls.keyboard = cls.desktop.mock("gnome_keys.py")
            # The shell starts in the overview, where the desktop's global
            # shortcuts do not act; Escape leaves it, as a user leaves it.
            def left():
                if not cls.overview_active():
                    return True
                cls.keyboard.say("key %d" % KEY_ESC)
                return wait_for_quietly(lambda: not cls.overview_active(), 2)
            wait_for(left, 60, "the shell out of its overview")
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
        cls.numlock = False  # a new shell starts with it off
        cls.dialogs_seen = 0

    @classmethod
    def overview_active(cls):
        out = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.gnome.Shell", "/org/gnome/Shell",
                              "org.freedesktop.DBus.Properties.Get", "string:org.gnome.Shell",
                              "string:OverviewActive"], env=cls.desktop.env, capture_output=True, text=True,
                             timeout=30).stdout
        return "boolean false" not in out

    @classmethod
    def tearDownClass(cls):
        if getattr(cls, "monitor", None):
            stop(cls.monitor)
            cls.monitor = None
        if getattr(cls, "keyboard", None):
            cls.keyboard.close()
            cls.keyboard = None
        super().tearDownClass()
        if cls.saved_xauthority is None:
            os.environ.pop("XAUTHORITY", None)
        else:
            os.environ["XAUTHORITY"] = cls.saved_xauthority
        shutil.rmtree(cls.tools, ignore_errors=True)

    def atspi(self, *args):
        out = subprocess.run([SYSTEM_PYTHON, os.path.join(HERE, "atspi_dialog.py"), *args], env=self.desktop.env,
                             capture_output=True, text=True, timeout=60)
        return out

    def dialog(self):
        """The provider's dialog as the accessibility bus shows it, or None."""
        out = self.atspi("show", DIALOG)
        return json.loads(out.stdout) if out.returncode == 0 and out.stdout.strip() else None

    def captions(self):
        """Mood name -> the text under its button, as the program's own
        accessible tree tells it."""
        out = self.atspi("buttons", portal_test.TITLE)
        return {name: text for name, text in json.loads(out.stdout or "[]")}

    def stored(self):
        """What the provider stored for the program: shortcut id -> keys."""
        out = subprocess.run([SYSTEM_PYTHON, "-c", READ_STORED, APP_ID], env=self.desktop.env, capture_output=True,
                             text=True, timeout=60)
        return json.loads(out.stdout or "{}")

    def bind_calls(self):
        with open(self.calls) as f:
            return [line for line in f if "\tBindShortcuts" in line]

    def press(self, *codes):
        self.keyboard.say("key " + " ".join(map(str, codes)))

    def set_numlock(self, on):
        if type(self).numlock != on:
            self.press(kwin_keys.KEY_NUMLOCK)
            type(self).numlock = on

    def keypad_numlocked(self):
        self.set_numlock(True)
        self.addCleanup(self.set_numlock, False)

    def answer_the_dialog(self):
        """Waits for the provider's dialog, checks what it offers, and
        presses its Add button through the accessibility bus."""
        shown = wait_for(lambda: (d := self.dialog()) and ADD in d["buttons"] and d, 60,
                         "the provider's dialog \"%s\" with its %s button" % (DIALOG, ADD))
        type(self).dialogs_seen += 1
        wait_for(lambda: self.atspi("press", DIALOG, ADD).returncode == 0, 30, "the Add button pressed")
        wait_for(lambda: self.dialog() is None, 30, "the dialog gone")
        return shown

    def wait_stored(self):
        want = {str(i): [key] for i, key, _ in FIRST_RUN}
        return wait_for(lambda: (held := self.stored()) == want and held, 60,
                        "keypad 1-8 stored by the provider as KP_1 ... KP_8")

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


class FirstRun(OnGnome48):
    def test_the_dialog_adds_the_keypad_and_keypad_1_plays_mood_3600_once(self):
        program = self.start_program()
        shown = self.answer_the_dialog()
        print("dialog:", json.dumps(shown, ensure_ascii=False), file=sys.stderr)
        self.assertIn("Cancel", shown["buttons"])
        self.wait_stored()
        self.assertEqual(len(self.bind_calls()), 1, self.bind_calls())
        self.keypad_numlocked()
        # The shell grabs the keys after the provider stored them, and the
        # bind's answer reaches the program after that: keypad 1 is pressed
        # until it plays (before, it went to the focused window, which does
        # nothing with it).
        self.press_until_heard(program, kwin_keys.KEYPAD[1], "zcr_ccyx", "mood 3600 from keypad 1")
        clip = scaled(clip_samples(CLIPS, "zcr_ccyx"), VOLUME)
        start = clip_starts(played(program.audio), clip)[0]
        wait_for(lambda: len(played(program.audio)) > start + RATE, 20, "a second of output after the start")
        self.assertEqual(len(clip_starts(played(program.audio), clip)), 1, "one press, one start")
        # The digit row is the user's to type with: its 1 plays nothing
        # (had it played mood 3600, a second start would count below).
        self.press(kwin_keys.KEY_1)
        self.press_until_heard(program, kwin_keys.KEYPAD[2], "zcr_dqcc", "mood 3601 from keypad 2")
        self.assertEqual(len(clip_starts(played(program.audio), clip)), 1, "the digit row's 1 played mood 3600")
        assert_the_portal_is_in_force(self, program)
        # The desktop names the keys in a sentence of its own ("Press
        # KP_1"), the same keys the program asked for: the buttons keep
        # the program's own text.
        captions = self.captions()
        self.assertEqual({name: captions.get(name) for _, _, name in FIRST_RUN},
                         {name: "Num %d" % (n + 1) for n, (_, _, name) in enumerate(FIRST_RUN)})


class SecondStart(OnGnome48):
    def test_a_second_start_asks_no_one_and_plays(self):
        first = self.start_program("first")
        self.answer_the_dialog()
        stored = self.wait_stored()
        binds = len(self.bind_calls())
        first.close()
        program = self.start_program("second")
        self.keypad_numlocked()
        # GNOME's portal lists nothing for a new session, so the program
        # binds again; the provider finds every shortcut stored and asks no
        # one. Were the user asked, the bind would wait and nothing would
        # play.
        self.press_until_heard(program, kwin_keys.KEYPAD[4], "zcr_gg2", "mood 3603 from keypad 4 in the second run")
        self.assertEqual(len(self.bind_calls()), binds + 1, self.bind_calls())
        self.assertIsNone(self.dialog())
        self.assertEqual(type(self).dialogs_seen, 1)
        self.assertEqual(self.stored(), stored)
        self.assertNotIn(NOTICE, program.output())


class WhileTheDialogWaits(OnGnome48):
    def test_the_program_answers_and_plays_while_the_user_is_asked(self):
        program = self.start_program()
        wait_for(lambda: (d := self.dialog()) and ADD in d["buttons"], 60, "the provider's dialog")
        self.assertEqual(len(self.bind_calls()), 1, self.bind_calls())
        # The bind waits for the user; the program does not.
        listed = subprocess.run([portal_test.PROGRAM, "--list"], env=program.env, capture_output=True, text=True,
                                timeout=30)
        self.assertEqual(listed.returncode, 0, listed.stderr)
        self.assertIn("3600\t", listed.stdout)
        clip = scaled(clip_samples(CLIPS, "zcr_dqcc"), VOLUME)
        played_now = subprocess.run([portal_test.PROGRAM, "--play", "3601"], env=program.env, capture_output=True,
                                    text=True, timeout=30)
        self.assertEqual(played_now.returncode, 0, played_now.stderr)
        wait_for(lambda: clip_starts(played(program.audio), clip), 20, "mood 3601 played while the dialog waits")
        self.answer_the_dialog()
        self.wait_stored()
        self.assertNotIn(NOTICE, program.output())


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    unittest.main(verbosity=2)
