#!/usr/bin/env python3
"""Hotkeys, windows and the tray on a Wayland desktop, as a user of one
meets them: the real program under headless weston with XWayland on a
private session bus, the desktop's global-shortcuts portal and tray watcher
played by small stand-ins that record every call. What played is read back
from SDL's disk audio output."""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import time
import unittest

from wayland_rig import HERE, SYSTEM_PYTHON, WaylandDesktop
from desktop import close_hotkey_dialog, hotkey_dialog, wait_for, xdotool
from clips import RATE, clip_samples, clip_starts, hotkey_entries, played, scaled, unbroken

PROGRAM = sys.argv.pop(1)
CLIPS = sys.argv.pop(1)
TITLE = "HOLVENA PD7"
VOLUME = 76  # the first run's volume
HOST_PAGE = "主持专用"
FIRST_RUN = [(3600 + i, "KP_%d" % (i + 1), name) for i, name in enumerate(
    ["出场音效", "大气开场", "尴尬1", "尴尬2", "欢呼尖叫", "欢呼掌声", "鸡叫进行曲", "开场音效"])]
SWITCH = (290, 476)      # the "热键" check box
CLOSE = (323, 31)        # the close button
MOOD_3600 = (61, 119)    # first item of the first row
MOOD_3608 = (61, 229)    # first item of the third row
# Said once per start on standard error, beside the bubble in the window.
NOTICE = "hotkeys act only while the window has the focus"


class Program:
    """The real program on the test's desktop, with its own home and audio
    output."""

    def __init__(self, desktop, home, name, *args):
        self.ini = os.path.join(home, "data", "HolvenaPd7", "pd7config.ini")
        self.audio = os.path.join(home, name + ".raw")
        self.logname = os.path.join(home, name + ".log")
        self.log = open(self.logname, "w")
        self.env = env = dict(desktop.env, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_CACHE_HOME=os.path.join(home, "cache"),
                   SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=self.audio)
        self.process = subprocess.Popen([PROGRAM, *args], env=env, stdout=self.log, stderr=subprocess.STDOUT)
        # Found on the X server: the window went through XWayland.
        visible = [] if "-hide" in args else ["--onlyvisible"]
        self.window = wait_for(lambda: (xdotool("search", *visible, "--name", "^" + TITLE + "$").split()
                                        or [None])[0], 30, "the main window")
        wait_for(lambda: os.path.exists(self.ini), 10, "the settings file")

    def output(self):
        self.log.flush()
        with open(self.logname) as f:
            return f.read()

    def click(self, where, button="1"):
        xdotool("mousemove", "--window", self.window, str(where[0]), str(where[1]))
        xdotool("click", button)

    def settings(self):
        with open(self.ini, "rb") as f:
            return f.read().decode("utf-16")

    def picture(self):
        """The window's pixels, with the pointer out of the way."""
        xdotool("mousemove", "0", "0")
        return subprocess.run(["import", "-window", self.window, "rgb:-"], capture_output=True).stdout

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(10)
        self.log.close()


def set_numlock(on):
    def state():
        return re.search(r"Num Lock:\s+on", subprocess.run(["xset", "q"], capture_output=True, text=True).stdout) is not None
    if state() != on:
        xdotool("key", "Num_Lock")
    wait_for(lambda: state() == on, 5, "NumLock " + ("on" if on else "off"))


def calls(record, name=None):
    if not os.path.exists(record):
        return []
    with open(record) as f:
        entries = [json.loads(line) for line in f if line.strip()]
    return [e for e in entries if name is None or e["call"] == name]


def bound_set(bind):
    """id -> (preferred trigger, description) of one BindShortcuts call."""
    return {i: (o.get("preferred_trigger"), o.get("description")) for i, o in bind["args"][1]}


class PortalCase(unittest.TestCase):
    POINTER = False

    @classmethod
    def setUpClass(cls):
        cls.desktop = WaylandDesktop(pointer=cls.POINTER)
        cls.saved_display = os.environ.get("DISPLAY")
        os.environ["DISPLAY"] = cls.desktop.env["DISPLAY"]
        print("desktop:", "weston" if cls.desktop.weston else "Xvfb", cls.desktop.env["DISPLAY"], file=sys.stderr)

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()
        if cls.saved_display is None:
            os.environ.pop("DISPLAY", None)
        else:
            os.environ["DISPLAY"] = cls.saved_display

    def setUp(self):
        self.home = self.desktop.home("portal-")
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)
        self.record = os.path.join(self.home, "portal.jsonl")
        self.portal = None

    def start_portal(self, *commands):
        portal = self.desktop.mock("mock_portal.py", self.record)
        self.addCleanup(portal.close)
        for command in commands:
            portal.say(command)
        self.portal = portal
        return portal

    def start_program(self, name="program", *args):
        program = Program(self.desktop, self.home, name, *args)
        self.addCleanup(program.close)
        return program

    def binds(self):
        return calls(self.record, "BindShortcuts")

    def wait_binds(self, count, what):
        return wait_for(lambda: len(self.binds()) >= count and self.binds(), 20, what)[count - 1]

    def open_menu_item(self, program, where, index):
        """Right-click a mood and choose the menu's item index."""
        before = set(xdotool("search", "--onlyvisible", "--classname", "^holvena-pd7$").split())
        program.click(where, "3")
        menu = wait_for(lambda: next((w for w in xdotool("search", "--onlyvisible", "--classname", "^holvena-pd7$").split()
                                      if w not in before), None), 10, "the menu")
        xdotool("mousemove", "--window", menu, "50", str(5 + 26 * index + 13))
        xdotool("click", "1")


class OnWeston(PortalCase):
    """Under headless weston with XWayland: nothing here moves the pointer."""

    def test_first_run_binds_the_keypad_and_an_activation_plays_once(self):
        self.start_portal()
        program = self.start_program()
        bind = self.wait_binds(1, "the first bind")
        want = {str(i): (t, "%s (%s)" % (n, HOST_PAGE)) for i, t, n in FIRST_RUN}
        self.assertEqual(bound_set(bind), want)
        # The app id goes to the host registry before the session exists, and
        # the bind names the session the portal created.
        order = [c["call"] for c in calls(self.record)]
        self.assertEqual(calls(self.record, "Register")[0]["args"][0], "com.holvena.Pd7")
        self.assertLess(order.index("Register"), order.index("CreateSession"))
        self.assertEqual(len(calls(self.record, "CreateSession")), 1)
        session = calls(self.record, "CreateSession")[0]["args"][0]["session_handle_token"]
        self.assertTrue(bind["args"][0].endswith("/" + session))

        clip = scaled(clip_samples(CLIPS, "zcr_ccyx"), VOLUME)
        self.portal.say("activate 3600")
        wait_for(lambda: clip_starts(played(program.audio), clip) and
                 unbroken(played(program.audio), clip_starts(played(program.audio), clip)[0], clip) >= RATE // 2,
                 15, "mood 3600 playing for half a second")
        # A second activation cuts the clip off and starts it again: two
        # starts, and one activation is one start (Deactivated does nothing).
        self.portal.say("activate 3600")
        wait_for(lambda: len(clip_starts(played(program.audio), clip)) >= 2, 15, "mood 3600 started again")
        starts = clip_starts(played(program.audio), clip)
        self.assertLess(unbroken(played(program.audio), starts[0], clip), len(clip), "the first clip was not cut off")
        wait_for(lambda: len(played(program.audio)) > starts[1] + RATE, 15, "a second more of output")
        self.assertEqual(len(clip_starts(played(program.audio), clip)), 2)
        self.assertNotIn("RegisterHotKey failed", program.output())

    def test_a_bind_answered_2_beside_its_list_is_in_force(self):
        # GNOME 48's portal answers every bind that went through with 2, and
        # lists what it bound: the list counts, the hotkeys act, no one is
        # told they need the focus.
        self.start_portal("mode grudging")
        program = self.start_program()
        self.wait_binds(1, "the first bind")
        clip = scaled(clip_samples(CLIPS, "zcr_ccyx"), VOLUME)
        self.portal.say("activate 3600")
        wait_for(lambda: clip_starts(played(program.audio), clip), 15, "mood 3600 from its activation")
        self.assertEqual(len(self.binds()), 1)
        self.assertNotIn("RegisterHotKey failed", program.output())
        self.assertNotIn(NOTICE, program.output())

    def test_hotkeys_the_portal_does_not_take_are_grabbed_and_the_user_is_told(self):
        # portal -> the first-run moods it binds. The rest are grabbed
        # through XWayland, where they act while the window has the focus.
        host = {i for i, _, _ in FIRST_RUN}
        for portal, mode, bound in (
                ("none", None, set()),
                ("without global shortcuts", "absent", set()),
                ("CreateSession fails", "nosession", set()),
                ("bind refused", "refuse", set()),
                ("bind cancelled", "cancel", set()),
                ("success without a session", "garbage", set()),
                ("binds fewer than asked", "fewer", {3600, 3601, 3602, 3603})):
            with self.subTest(portal=portal):
                program = None
                try:
                    if mode:
                        self.start_portal("mode " + mode)
                    program = self.start_program("program-" + mode if mode else "program")
                    wait_for(lambda: NOTICE in program.output(), 30, "the notice that hotkeys need the focus")
                    self.assertNotIn("RegisterHotKey failed", program.output())
                    self.assertEqual(sorted(hotkey_entries(program.ini)), sorted(host))
                    if mode in (None, "absent"):
                        self.assertEqual([c["call"] for c in calls(self.record) if c["call"] != "Get"], [])
                    # Keypad 8 (mood 3607) is never the portal's here. The
                    # window is the only one on this desktop, and has the focus.
                    self.keypad_plays(program, "KP_8", "zcr_kcyx")
                    if bound:
                        self.portal.say("activate 3600")
                        want = scaled(clip_samples(CLIPS, "zcr_ccyx"), VOLUME)
                        wait_for(lambda: clip_starts(played(program.audio), want), 15, "mood 3600 through the portal")
                    # Registering again (the switch off and on) tells nobody twice.
                    count = len(calls(self.record, "CreateSession"))
                    for state in ("off", "on"):
                        subprocess.run([PROGRAM, "--hotkeys", state], env=program.env, check=True, capture_output=True,
                                       timeout=30)
                    if mode not in (None, "absent"):
                        wait_for(lambda: len(calls(self.record, "CreateSession")) > count, 20,
                                 "the portal asked again after the switch")
                    self.keypad_plays(program, "KP_8", "zcr_kcyx")
                    self.assertEqual(program.output().count(NOTICE), 1, program.output())
                    program.close()
                    # The self-check says what the program did.
                    report = subprocess.run([PROGRAM, "--diagnose"], env=program.env, capture_output=True, text=True,
                                            timeout=60).stdout
                    lines = dict(line.split(": ", 1) for line in report.splitlines() if ": " in line)
                    if bound:
                        self.assertRegex(lines["hotkey backend"], r"^portal \(GlobalShortcuts version 1\) for 4, x11 grabs "
                                         r"for the other 4 \(they act only while the window has the focus\)")
                        self.assertEqual(lines["hotkeys in force"], "8 of 8 (4 only while the window has the focus)")
                    else:
                        self.assertRegex(lines["hotkey backend"], r"^x11 grabs \(.*only while the window has the focus\)")
                        self.assertRegex(lines["hotkeys in force"], r"^8 of 8 \(.*only while the window has the focus\)$")
                finally:
                    program.close() if program else None
                    if self.portal:
                        self.portal.close()
                        self.portal = None
                    if os.path.exists(self.record):
                        os.remove(self.record)

    def test_the_private_bus_starts_nothing_installed(self):
        # Else a portal installed on the machine could answer in the
        # stand-in's place.
        names = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                "/org/freedesktop/DBus", "org.freedesktop.DBus.ListActivatableNames"],
                               env=self.desktop.env, capture_output=True, text=True, check=True).stdout
        self.assertEqual(re.findall(r'string "([^"]+)"', names), ["org.freedesktop.DBus"])

    def test_a_restarted_portal_gets_the_shortcuts_again(self):
        first = self.start_portal()
        program = self.start_program()
        self.wait_binds(1, "the first bind")
        first.close()
        os.rename(self.record, self.record + ".first")
        self.start_portal()
        bind = self.wait_binds(1, "the bind with the new portal")
        self.assertEqual(set(bound_set(bind)), {str(i) for i, _, _ in FIRST_RUN})
        self.portal.say("activate 3602")
        want = scaled(clip_samples(CLIPS, "zcr_gg1"), VOLUME)
        wait_for(lambda: clip_starts(played(program.audio), want), 15, "mood 3602 through the new portal")

    def test_windows_use_xwayland_and_a_second_start_shows_the_first(self):
        # Qt's Wayland plugin would be chosen here if the program let it.
        self.assertIn("WAYLAND_DISPLAY", self.desktop.env)
        program = self.start_program("program", "-hide")
        self.assertFalse(xdotool("search", "--onlyvisible", "--name", "^" + TITLE + "$"))
        second = subprocess.run([PROGRAM], env=program.env, capture_output=True, timeout=30)
        self.assertEqual(second.returncode, 0)
        wait_for(lambda: xdotool("search", "--onlyvisible", "--name", "^" + TITLE + "$"), 10,
                 "the first start's window shown")
        self.assertIsNone(program.process.poll())

    def keypad_plays(self, program, key="KP_1", clip="zcr_ccyx"):
        set_numlock(True)
        try:
            want = scaled(clip_samples(CLIPS, clip), VOLUME)
            before = len(clip_starts(played(program.audio), want))
            # After a portal that fails, the grabs come a moment after the
            # window: press again until one is heard.
            pressed = [0.0]

            def heard():
                if time.monotonic() - pressed[0] > 1:
                    xdotool("key", key)
                    pressed[0] = time.monotonic()
                return len(clip_starts(played(program.audio), want)) > before
            wait_for(heard, 15, "%s from %s" % (clip, key))
        finally:
            set_numlock(False)


class WithThePointer(PortalCase):
    """What needs the pointer (the switch, the dialog, the close button)."""
    POINTER = True

    def test_switch_off_and_on(self):
        self.start_portal()
        program = self.start_program()
        self.wait_binds(1, "the first bind")
        program.click(SWITCH)
        wait_for(lambda: "EnableHotKey=0" in program.settings(), 10, "EnableHotKey=0 in the file")
        wait_for(lambda: calls(self.record, "Session.Close"), 10, "the session closed")
        self.portal.say("activate 3600")
        time.sleep(0.5)  # an activation that played would have started the device by now
        self.assertEqual(len(played(program.audio)), 0, "a shortcut played with the switch off")
        program.click(SWITCH)
        wait_for(lambda: "EnableHotKey=1" in program.settings(), 10, "EnableHotKey=1 in the file")
        # The desktop still holds them: the new session asks and lists them,
        # and needs no second bind (which would open Plasma's settings).
        wait_for(lambda: len(calls(self.record, "ListShortcuts")) >= 2, 20, "the shortcuts listed again")
        self.assertEqual(len(self.binds()), 1)
        sessions = {c["args"][0]["session_handle_token"] for c in calls(self.record, "CreateSession")}
        self.assertEqual(len(sessions), 1, "a session of another name would lose Plasma 5.27's keys")
        self.portal.say("activate 3601")
        want = scaled(clip_samples(CLIPS, "zcr_dqcc"), VOLUME)
        wait_for(lambda: clip_starts(played(program.audio), want), 15, "mood 3601 after switching on")

    def test_dialog_sets_a_trigger_delete_unbinds_and_the_desktops_trigger_is_shown(self):
        self.start_portal()
        program = self.start_program()
        self.wait_binds(1, "the first bind")
        self.open_menu_item(program, MOOD_3608, 1)  # "设置热键"
        dialog = hotkey_dialog()
        xdotool("key", "ctrl+shift+F5")
        close_hotkey_dialog(dialog)
        wait_for(lambda: hotkey_entries(program.ini).get(3608) == (6 << 16) | 0x74, 10, "the new hotkey in the file")
        bind = wait_for(lambda: next((b for b in self.binds() if "3608" in bound_set(b)), None), 20,
                        "a bind with mood 3608")
        self.assertEqual(bound_set(bind)["3608"], ("CTRL+SHIFT+F5", "客串背景 (%s)" % HOST_PAGE))
        self.assertEqual(len(bound_set(bind)), 9)

        # "删除热键" on mood 3600: the next bind leaves it out.
        count = len(self.binds())
        self.open_menu_item(program, MOOD_3600, 2)
        bind = self.wait_binds(count + 1, "the bind after deleting")
        self.assertNotIn("3600", bound_set(bind))
        self.assertIn("3608", bound_set(bind))

        # The desktop reports another trigger for mood 3601: the text under
        # its button changes, the file keeps the user's value; reported
        # back as asked, the text is as before. The file is written after the
        # bind goes out, so its table is read once the deletion is in it.
        def saved_without_3600():
            entries = hotkey_entries(program.ini)
            return entries if 3600 not in entries else None
        table = wait_for(saved_without_3600, 10, "the deleted hotkey gone from the file")
        as_asked = program.picture()
        self.portal.say("changed 3601 Ctrl+Alt+P")
        wait_for(lambda: program.picture() != as_asked, 10, "the text under mood 3601 changed")
        self.assertEqual(hotkey_entries(program.ini), table)
        self.portal.say("changed 3601 KP_2")
        wait_for(lambda: program.picture() == as_asked, 10, "the text under mood 3601 as before")
        subprocess.run(["import", "-window", program.window,
                        os.path.join(os.environ.get("PD7_ARTIFACTS", self.home), "e2e_wayland_panel.png")],
                       capture_output=True)

    def test_a_hotkey_that_cannot_be_had_is_marked_under_its_button(self):
        # The portal takes nothing and another client holds keypad 8: mood
        # 3607's hotkey is in force nowhere, and its caption says so until
        # the key is free and the hotkeys are registered again.
        self.start_portal("mode refuse")
        holder = subprocess.Popen([SYSTEM_PYTHON, os.path.join(HERE, "hold_key.py"), "KP_8"], env=self.desktop.env,
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(holder.wait, 10)
        self.addCleanup(lambda: holder.stdin.closed or holder.stdin.close())
        self.assertEqual(holder.stdout.readline().strip(), "ready")
        program = self.start_program()
        wait_for(lambda: "RegisterHotKey failed. id=3607" in program.output(), 30, "mood 3607 refused")
        self.assertEqual(re.findall(r"RegisterHotKey failed\. id=(\d+)", program.output()), ["3607"])
        wait_for(lambda: not [w for w in xdotool("search", "--onlyvisible", "--classname", "^holvena-pd7$").split()
                              if w != program.window], 40, "the notice's bubble gone")
        marked = program.picture()
        holder.stdin.close()
        holder.wait(10)

        def register_again():
            for state in ("off", "on"):
                subprocess.run([PROGRAM, "--hotkeys", state], env=program.env, check=True, capture_output=True, timeout=30)
        register_again()
        wait_for(lambda: program.picture() != marked, 10, "the caption of mood 3607 without the mark")
        plain = program.picture()
        self.assertEqual(program.output().count("RegisterHotKey failed"), 1)
        # Registered once more, the window looks the same: what changed was the mark.
        register_again()
        wait_for(lambda: len(self.binds()) >= 3, 20, "the third bind")
        wait_for(lambda: program.picture() == plain, 10, "the window as before")

    def test_a_portal_that_never_answers_freezes_nothing(self):
        self.start_portal("mode silent")
        program = self.start_program()
        wait_for(lambda: calls(self.record), 20, "the program asking the portal")
        # The window still answers at once: the switch writes the file.
        program.click(SWITCH)
        wait_for(lambda: "EnableHotKey=0" in program.settings(), 5, "EnableHotKey=0 in the file")
        program.click(CLOSE)
        began = time.monotonic()
        self.assertEqual(program.process.wait(10), 0)
        self.assertLess(time.monotonic() - began, 1.0)


class TrayOnWayland(PortalCase):
    """The tray icon as a StatusNotifierItem, which Qt speaks when a watcher
    is on the bus; its menu item is clicked."""
    POINTER = True

    def item_call(self, service, method):
        """What the desktop's tray calls on a click: the pointer's position goes along."""
        return subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=" + service, "/StatusNotifierItem",
                               "org.kde.StatusNotifierItem." + method, "int32:10", "int32:10"],
                              env=self.desktop.env, capture_output=True, text=True)

    def test_activate_toggles_and_context_menu_opens_the_menu(self):
        home = self.desktop.home("sni-")
        self.addCleanup(shutil.rmtree, home, ignore_errors=True)
        watcher = self.desktop.mock("mock_watcher.py")
        self.addCleanup(watcher.close)
        program = Program(self.desktop, home, "program")
        self.addCleanup(program.close)
        service = watcher.read_line(20).split()[1]
        tooltip = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=" + service, "/StatusNotifierItem",
                                  "org.freedesktop.DBus.Properties.Get", "string:org.kde.StatusNotifierItem",
                                  "string:ToolTip"], env=self.desktop.env, capture_output=True, text=True).stdout
        self.assertIn('"HOLVENA PD7"', tooltip)

        def shown():
            return bool(xdotool("search", "--onlyvisible", "--name", "^" + TITLE + "$"))
        self.item_call(service, "Activate")
        wait_for(lambda: not shown(), 10, "the window hidden")
        self.item_call(service, "Activate")
        wait_for(shown, 10, "the window shown again")
        before = set(xdotool("search", "--onlyvisible", "--classname", "^holvena-pd7$").split())
        self.item_call(service, "ContextMenu")
        menu = wait_for(lambda: next((w for w in xdotool("search", "--onlyvisible", "--classname", "^holvena-pd7$").split()
                                      if w not in before), None), 10, "the tray menu")
        # Its third item is "退出", below "播放设备".
        xdotool("mousemove", "--window", menu, "50", str(5 + 2 * 26 + 13))
        xdotool("click", "1")
        self.assertEqual(program.process.wait(20), 0)


if __name__ == "__main__":
    # A time-out's SIGTERM ends the run through the clean-ups.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    unittest.main(verbosity=2)
