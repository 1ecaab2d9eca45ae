#!/usr/bin/env python3
"""Hotkeys on Plasma 5.27's own shortcut stack, as a user of Debian 12's KDE
meets them: the real xdg-desktop-portal, its KDE backend and kglobalaccel5,
each started by a private session bus that may start nothing else, on Xvfb
with the variables of a Plasma Wayland session. kglobalaccel grabs the keys
on the X server and the portal passes them on to the program, so a key
pressed with xdotool goes the whole way a user's key goes. What played is
read back from SDL's disk audio output.

    kde_portal_test.py <program> <clips folder>"""
import json
import os
import signal
import subprocess
import sys
import unittest

from wayland_rig import SYSTEM_PYTHON, WaylandDesktop
from desktop import close_hotkey_dialog, hotkey_dialog, wait_for, xdotool
from clips import clip_samples, clip_starts, hotkey_entries, played, scaled, wave_data
# Reads the program and the clips folder from the command line, as this
# test is called with the same two.
import portal_test
from portal_test import FIRST_RUN, MOOD_3600, MOOD_3608, NOTICE, SWITCH, VOLUME, PortalCase, set_numlock

CLIPS = portal_test.CLIPS
SERVICES = ("org.freedesktop.portal.Desktop", "org.freedesktop.impl.portal.desktop.kde", "org.kde.kglobalaccel")
STACK = ("/usr/libexec/xdg-desktop-portal", "/usr/bin/kglobalaccel5")
KEYPAD = 0x20000000  # Qt's keypad modifier, as kglobalaccel stores keys
CTRL_SHIFT = 0x04000000 | 0x02000000
QT_KEY_F5 = 0x01000034
QT_KEY_F6 = 0x01000035
USER_TAB = (11 + 5 * 56 + 27, 78)  # the sixth tab, the user's own sounds

# What kglobalaccel holds: component -> {action: [keys]}.
READ_KGLOBALACCEL = """
import json, dbus
bus = dbus.SessionBus()
names = bus.list_names()
held = {}
if "org.kde.kglobalaccel" in names:
    accel = bus.get_object("org.kde.kglobalaccel", "/kglobalaccel")
    for path in accel.allComponents(dbus_interface="org.kde.KGlobalAccel"):
        component = bus.get_object("org.kde.kglobalaccel", path)
        infos = component.allShortcutInfos(dbus_interface="org.kde.kglobalaccel.Component")
        held[str(path)] = {str(i[0]): [int(k) for k in i[6]] for i in infos}
print(json.dumps(held))
"""


def held_shortcuts(env):
    """kglobalaccel's actions with the keys each has, over all components,
    on the session bus of env."""
    out = subprocess.run([SYSTEM_PYTHON, "-c", READ_KGLOBALACCEL], env=env, capture_output=True, text=True,
                         timeout=30)
    actions = {}
    for component in json.loads(out.stdout or "{}").values():
        for action, keys in component.items():
            actions.setdefault(action, []).extend(k for k in keys if k)
    return actions


def plasma_527_installed():
    return all(os.path.exists(p) for p in STACK) and os.path.exists(
        "/usr/share/dbus-1/services/org.freedesktop.impl.portal.desktop.kde.service")


@unittest.skipUnless(plasma_527_installed(), "Plasma 5.27's shortcut stack (xdg-desktop-portal 1.16, "
                     "xdg-desktop-portal-kde, kglobalaccel5) is Debian 12's; not installed here")
class OnPlasma527(PortalCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = WaylandDesktop(services=SERVICES, current_desktop="KDE")
        cls.saved_display = os.environ.get("DISPLAY")
        os.environ["DISPLAY"] = cls.desktop.env["DISPLAY"]

    def held(self):
        return held_shortcuts(self.desktop.env)

    def press_until_heard(self, program, keys, clip, what):
        """Presses the keys with the pointer away from the window until the
        clip (a mood's name, or samples as stored) starts once more; returns
        how many starts there were before."""
        want = scaled(clip_samples(CLIPS, clip) if isinstance(clip, str) else clip, VOLUME)
        before = len(clip_starts(played(program.audio), want))
        xdotool("mousemove", "1200", "1000")

        def heard():
            if len(clip_starts(played(program.audio), want)) > before:
                return True
            xdotool("key", "--delay", "100", *keys)
            return wait_for_quietly(lambda: len(clip_starts(played(program.audio), want)) > before, 2)
        wait_for(heard, 40, what)
        return before

    def test_the_keypad_is_bound_as_num_keys_and_plays_through_the_portal(self):
        program = self.start_program()
        want = {str(i): [KEYPAD | (0x31 + n)] for n, (i, _, _) in enumerate(FIRST_RUN)}
        wait_for(lambda: all(self.held().get(a) == k for a, k in want.items()), 60,
                 "keypad 1-8 held by kglobalaccel as Num+1 ... Num+8")
        set_numlock(True)
        try:
            self.press_until_heard(program, ["KP_1"], "zcr_ccyx", "mood 3600 from keypad 1")
            # The digit row is the user's to type with.
            want_3600 = scaled(clip_samples(CLIPS, "zcr_ccyx"), VOLUME)
            starts = len(clip_starts(played(program.audio), want_3600))
            xdotool("key", "1")
            self.press_until_heard(program, ["KP_2"], "zcr_dqcc", "mood 3601 from keypad 2")
            self.assertEqual(len(clip_starts(played(program.audio), want_3600)), starts,
                             "the digit row's 1 played mood 3600")
        finally:
            set_numlock(False)
        assert_the_portal_is_in_force(self, program)

    def test_the_switch_and_a_new_hotkey_from_the_dialog_keep_playing(self):
        program = self.start_program()
        wait_for(lambda: len(self.held()) >= len(FIRST_RUN), 60, "the first-run hotkeys in kglobalaccel")
        set_numlock(True)
        try:
            self.press_until_heard(program, ["KP_3"], "zcr_gg1", "mood 3602 from keypad 3")
            for state in ("0", "1"):
                program.click(SWITCH)
                wait_for(lambda: "EnableHotKey=" + state in program.settings(), 10, "EnableHotKey=" + state)
            self.press_until_heard(program, ["KP_3"], "zcr_gg1", "mood 3602 after the switch off and on")

            self.open_menu_item(program, MOOD_3608, 1)  # "设置热键"
            dialog = hotkey_dialog()
            xdotool("key", "ctrl+shift+F5")
            close_hotkey_dialog(dialog)
            wait_for(lambda: hotkey_entries(program.ini).get(3608) == (6 << 16) | 0x74, 10, "the new hotkey in the file")
            wait_for(lambda: self.held().get("3608") == [CTRL_SHIFT | QT_KEY_F5], 60,
                     "Ctrl+Shift+F5 held by kglobalaccel for mood 3608")
            self.press_until_heard(program, ["ctrl+shift+F5"], "zcr_kcbj", "mood 3608 from Ctrl+Shift+F5")
            self.press_until_heard(program, ["KP_1"], "zcr_ccyx", "mood 3600 still from keypad 1")
        finally:
            set_numlock(False)
        self.assertNotIn(NOTICE, program.output())

    def test_a_hotkey_of_the_users_own_sound_plays(self):
        tone = os.path.join(self.home, "tone.wav")
        subprocess.run(["sox", "-n", "-r", "48000", "-c", "1", "-b", "16", tone, "synth", "0.8", "sine", "660", "vol",
                        "0.5"], check=True, capture_output=True)
        data = os.path.join(self.home, "data")
        added = subprocess.run([portal_test.PROGRAM, "--add", tone], capture_output=True, text=True, timeout=60,
                               env=dict(self.desktop.env, HOME=self.home, XDG_DATA_HOME=data,
                                        XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                                        XDG_CACHE_HOME=os.path.join(self.home, "cache")))
        self.assertEqual(added.returncode, 0, added.stderr)
        with open(os.path.join(data, "HolvenaPd7", "usersounds.txt"), encoding="utf-8") as f:
            sound_id, file, _ = f.read().splitlines()[1].split("\t")
        self.assertEqual(sound_id, "4500")
        clip = wave_data(os.path.join(data, "HolvenaPd7", "sounds", file))

        program = self.start_program()
        wait_for(lambda: len(self.held()) >= len(FIRST_RUN), 60, "the first-run hotkeys in kglobalaccel")
        program.click(USER_TAB)
        self.open_menu_item(program, MOOD_3600, 1)  # "设置热键" of the page's first sound
        dialog = hotkey_dialog()
        xdotool("key", "ctrl+shift+F6")
        close_hotkey_dialog(dialog)
        wait_for(lambda: hotkey_entries(program.ini).get(4500) == (6 << 16) | 0x75, 10, "the sound's hotkey in the file")
        wait_for(lambda: self.held().get("4500") == [CTRL_SHIFT | QT_KEY_F6], 60,
                 "Ctrl+Shift+F6 held by kglobalaccel for the user's sound")
        self.press_until_heard(program, ["ctrl+shift+F6"], clip, "the user's sound from Ctrl+Shift+F6")
        self.assertNotIn(NOTICE, program.output())

    def test_a_second_run_finds_its_keys_and_plays(self):
        # The keys are the desktop's after the first run: the next start
        # asks for them again in a session of the same name and plays.
        first = self.start_program("first")
        wait_for(lambda: len(self.held()) >= len(FIRST_RUN), 60, "the first-run hotkeys in kglobalaccel")
        first.close()
        program = self.start_program("second")
        set_numlock(True)
        try:
            self.press_until_heard(program, ["KP_4"], "zcr_gg2", "mood 3603 from keypad 4 in the second run")
        finally:
            set_numlock(False)
        self.assertNotIn(NOTICE, program.output())


def assert_the_portal_is_in_force(case, program):
    """The program bound through the portal, fell back to nothing, and its
    self-check says so."""
    output = program.output()
    case.assertNotIn("RegisterHotKey failed", output)
    case.assertNotIn(NOTICE, output)
    report = subprocess.run([portal_test.PROGRAM, "--diagnose"], env=program.env, capture_output=True,
                            text=True, timeout=60).stdout
    case.assertIn("hotkey backend: portal (GlobalShortcuts version 1)\n", report)


def wait_for_quietly(condition, timeout):
    try:
        return wait_for(condition, timeout, "")
    except AssertionError:
        return False


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    unittest.main(verbosity=2)
