#!/usr/bin/env python3
"""The program as a screen reader and a keyboard-only user meet it: its
accessible tree read over the desktop's accessibility bus (AT-SPI, as Orca
reads it), actions pressed through that bus, focus events while Tab moves,
and the whole path from a mood to a saved hotkey with the keyboard alone.

Each run has its own X server, session bus and accessibility bus (the
at-spi-bus-launcher a desktop session starts, with the registry daemon it
starts in turn); what played is read from SDL's disk audio output."""
import array
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import warnings

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from clips import hotkey_entries  # noqa: E402
from desktop import start_xvfb, stop_process, wait_for, xdotool  # noqa: E402

# pyatspi calls the older names of libatspi's functions.
warnings.filterwarnings("ignore", category=DeprecationWarning)
PROGRAM = sys.argv.pop(1)
TITLE = "HOLVENA PD7"
PRIVATE_BUS_CONFIG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support",
                                  "private-session-bus.conf")
LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
TABS = ["主持专用", "喊麦专用", "搞笑类", "人物类", "生活类", "自定义"]
MOODS = 123
CTRL_F5 = (2 << 16) | 0x74


def missing():
    """Why the test cannot run here, or None."""
    for tool in ("Xvfb", "dbus-daemon", "xdotool"):
        if not shutil.which(tool):
            return tool + " is not installed"
    if not os.path.exists(LAUNCHER):
        return "at-spi2-core (at-spi-bus-launcher) is not installed"
    try:
        import gi  # noqa: F401
        import pyatspi  # noqa: F401
    except ImportError as e:
        return "python3-pyatspi is not installed (%s)" % e
    return None


REASON = missing()


def loud(path):
    """Whether the disk audio output holds a played sound (not silence)."""
    if not os.path.exists(path):
        return False
    with open(path, "rb") as f:
        raw = f.read()
    samples = array.array("h", raw[:len(raw) - len(raw) % 2])
    return any(abs(s) > 1000 for s in samples)


@unittest.skipIf(REASON, REASON or "")
class ScreenReader(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.home = tempfile.mkdtemp(prefix="pd7-a11y-")
        cls.runtime = os.path.join(cls.home, "runtime")
        os.mkdir(cls.runtime, 0o700)
        cls.xvfb, cls.display = start_xvfb()
        bus = subprocess.run(["dbus-daemon", "--config-file=" + PRIVATE_BUS_CONFIG, "--fork", "--print-address=1",
                              "--print-pid=1", "--address=unix:dir=" + cls.runtime],
                             capture_output=True, text=True, check=True, env=cls.base_env()).stdout.split()
        cls.bus_address, cls.bus_pid = bus[0], int(bus[1])
        # The test's own process talks to these buses too (pyatspi reads
        # the address of the accessibility bus from the session bus).
        os.environ.update(cls.base_env())
        cls.launcher = subprocess.Popen([LAUNCHER, "--launch-immediately", "--a11y=1"], env=cls.base_env(),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                                         "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                                        capture_output=True, env=cls.base_env()).returncode == 0,
                 20, "the accessibility bus")
        import pyatspi
        cls.pyatspi = pyatspi

    @classmethod
    def tearDownClass(cls):
        stop_process(cls.launcher)
        try:
            os.kill(cls.bus_pid, 15)
        except ProcessLookupError:
            pass
        stop_process(cls.xvfb)
        shutil.rmtree(cls.home, ignore_errors=True)

    @classmethod
    def base_env(cls):
        return dict(os.environ, HOME=cls.home, XDG_RUNTIME_DIR=cls.runtime, XDG_DATA_HOME=os.path.join(cls.home, "data"),
                    XDG_CONFIG_HOME=os.path.join(cls.home, "config"), DISPLAY=getattr(cls, "display", ""),
                    DBUS_SESSION_BUS_ADDRESS=getattr(cls, "bus_address", ""), GSETTINGS_BACKEND="memory",
                    NO_AT_BRIDGE="0")

    def setUp(self):
        self.data = tempfile.mkdtemp(prefix="run-", dir=self.home)
        self.ini = os.path.join(self.data, "HolvenaPd7", "pd7config.ini")
        self.audio = os.path.join(self.data, "audio.raw")
        self.process = None

    def tearDown(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(10)
        if self.process:
            self.log.close()
        # The server hands the next client the same window ids.
        wait_for(lambda: not xdotool("search", "--onlyvisible", "--name", "^" + TITLE + "$"), 10, "the window gone")

    def start(self, audio="disk"):
        env = dict(self.base_env(), XDG_DATA_HOME=self.data, SDL_AUDIODRIVER=audio, SDL_DISKAUDIOFILE=self.audio,
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
        self.log = open(os.path.join(self.data, "program.log"), "w")
        self.process = subprocess.Popen([PROGRAM], env=env, stdout=self.log, stderr=subprocess.STDOUT)
        self.window = wait_for(lambda: (xdotool("search", "--onlyvisible", "--name", "^" + TITLE + "$").split()
                                        or [None])[0], 30, "the main window")
        wait_for(lambda: os.path.exists(self.ini), 10, "the settings file")
        self.app = wait_for(self.find_app, 30, "the program on the accessibility bus")
        return self.app

    def find_app(self):
        desktop = self.pyatspi.Registry.getDesktop(0)
        for app in desktop:
            try:
                if app is not None and app.get_process_id() == self.process.pid:
                    return app
            except Exception:
                continue
        return None

    # --- reading the tree ------------------------------------------------------
    def walk(self, node, depth=0):
        yield node, depth
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            if child is not None:
                yield from self.walk(child, depth + 1)

    def find_all(self, root, role, name=None):
        return [n for n, _ in self.walk(root) if n.getRole() == role and (name is None or n.name == name)]

    def find(self, root, role, name=None, timeout=10):
        return wait_for(lambda: (self.find_all(root, role, name) or [None])[0], timeout,
                        "%s %r in the tree" % (role, name))

    def windows(self):
        return [self.app.getChildAtIndex(i) for i in range(self.app.childCount)]

    def window_with(self, role, name, timeout=10):
        try:
            return wait_for(lambda: next((w for w in self.windows() if w is not None and w.getRole() == role
                                          and w.name == name), None), timeout, "the window %r" % name)
        except AssertionError as e:
            seen = [(w.getRoleName(), w.name) for w in self.windows() if w is not None]
            raise AssertionError("%s; the program's windows: %s" % (e, seen)) from None

    def action(self, node, name):
        actions = node.queryAction()
        names = [actions.getName(i) for i in range(actions.nActions)]
        self.assertIn(name, names, "%s %r has the actions %s" % (node.getRoleName(), node.name, names))
        actions.doAction(names.index(name))

    def moods(self, page=None):
        """The mood buttons (of one page): push buttons with a menu to show."""
        found = []
        root = self.main
        if page is not None:
            root = self.find(root, self.pyatspi.ROLE_PAGE_TAB_LIST).getChildAtIndex(page)
        for n, _ in self.walk(root):
            if n.getRole() != self.pyatspi.ROLE_PUSH_BUTTON:
                continue
            actions = n.queryAction()
            if "ShowMenu" in [actions.getName(i) for i in range(actions.nActions)]:
                found.append(n)
        return found

    @staticmethod
    def value_text(node):
        """A field's text, as a reader gets it."""
        try:
            text = node.queryText()
            return text.getText(0, text.characterCount)
        except NotImplementedError:
            return ""

    @property
    def main(self):
        return self.window_with(self.pyatspi.ROLE_FRAME, TITLE)

    def pump(self, seconds):
        from gi.repository import GLib
        end = time.monotonic() + seconds
        context = GLib.MainContext.default()
        while time.monotonic() < end:
            while context.iteration(False):
                pass
            time.sleep(0.02)

    # --- the cases ---------------------------------------------------------------
    def test_the_tree_names_every_control(self):
        p = self.pyatspi
        self.start()
        self.assertEqual(self.app.name, TITLE)
        tabs = self.find(self.main, p.ROLE_PAGE_TAB_LIST)
        self.assertEqual([tabs.getChildAtIndex(i).name for i in range(tabs.childCount)], TABS)
        self.assertTrue(all(tabs.getChildAtIndex(i).getRole() == p.ROLE_PAGE_TAB for i in range(tabs.childCount)))
        self.assertTrue(tabs.getChildAtIndex(0).getState().contains(p.STATE_SELECTED))
        moods = self.moods()
        self.assertEqual(len(moods), MOODS)
        self.assertTrue(all(m.name for m in moods), [m.name for m in moods if not m.name])
        self.find(self.main, p.ROLE_PUSH_BUTTON, "停止播放特效")
        slider = self.find(self.main, p.ROLE_SLIDER)
        value = slider.queryValue()
        self.assertEqual((value.minimumValue, value.maximumValue), (0, 100))
        self.assertEqual(value.currentValue, 76)  # the first run's volume
        check = self.find(self.main, p.ROLE_CHECK_BOX, "热键")
        self.assertTrue(check.getState().contains(p.STATE_CHECKED))
        self.find(self.main, p.ROLE_PROGRESS_BAR)
        # The check box and the slider do what their actions say.
        self.action(check, "Toggle")
        wait_for(lambda: not check.getState().contains(p.STATE_CHECKED), 10, "the box unchecked")
        self.action(slider, "Increase")
        wait_for(lambda: slider.queryValue().currentValue > 76, 10, "the volume up")

    def test_pressing_a_mood_through_its_action_plays_it(self):
        p = self.pyatspi
        self.start()
        mood = self.moods()[0]
        self.assertFalse(mood.getState().contains(p.STATE_CHECKED))
        self.action(mood, "Press")
        wait_for(lambda: loud(self.audio), 20, "the mood in the audio output")
        wait_for(lambda: mood.getState().contains(p.STATE_CHECKED), 10, "the mood marked as playing")

    def test_menu_hotkey_dialog_and_message_box_are_in_the_tree(self):
        p = self.pyatspi
        self.start()
        # A mood without a hotkey yet (the first page's have the keypad's).
        mood = self.moods(page=1)[0]
        self.assertEqual(mood.description, "")
        self.action(mood, "ShowMenu")
        menu = self.window_with(p.ROLE_POPUP_MENU, "")
        names = [menu.getChildAtIndex(i).name for i in range(menu.childCount)]
        self.assertEqual(names, ["载入设备", "设置热键"])
        self.action(menu.getChildAtIndex(1), "Press")
        dialog = self.window_with(p.ROLE_DIALOG, "请输入热键")
        self.find(dialog, p.ROLE_TEXT)
        self.find(dialog, p.ROLE_PUSH_BUTTON, "确定")
        cancel = self.find(dialog, p.ROLE_PUSH_BUTTON, "取消")
        self.action(cancel, "Press")
        wait_for(lambda: not [w for w in self.windows() if w is not None and w.getRole() == p.ROLE_DIALOG], 10,
                 "the dialog closed")

    def test_a_message_box_is_an_alert_with_its_text(self):
        p = self.pyatspi
        self.start(audio="none")  # no output: playing says why in a box
        self.action(self.moods()[0], "Press")
        box = self.window_with(p.ROLE_ALERT, "提示", timeout=20)
        self.find(box, p.ROLE_LABEL, "播放失败，请确认播放设备有效！")
        ok = self.find(box, p.ROLE_PUSH_BUTTON, "确定")
        self.action(ok, "Press")
        wait_for(lambda: not [w for w in self.windows() if w is not None and w.getRole() == p.ROLE_ALERT], 10,
                 "the box closed")

    def test_space_after_a_click_turns_the_hotkey_box_off_and_on(self):
        p = self.pyatspi
        self.start()
        check = self.find(self.main, p.ROLE_CHECK_BOX, "热键")
        self.assertTrue(check.getState().contains(p.STATE_CHECKED))
        box = check.queryComponent().getExtents(p.DESKTOP_COORDS)
        xdotool("mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2))
        xdotool("click", "1")
        wait_for(lambda: not check.getState().contains(p.STATE_CHECKED), 10, "the click turned the box off")
        for want in (True, False, True):
            xdotool("key", "space")
            wait_for(lambda: check.getState().contains(p.STATE_CHECKED) == want, 10,
                     "Space turned the box " + ("on" if want else "off"))

    def test_focus_events_follow_tab(self):
        p = self.pyatspi
        self.start()
        focused = []

        def on_focus(event):
            # The window's own focus (when it is activated) is not a control's.
            if event.detail1 and event.source is not None and event.source.getRole() != p.ROLE_FRAME:
                focused.append((event.source.getRole(), event.source.name))
        p.Registry.registerEventListener(on_focus, "object:state-changed:focused")
        self.addCleanup(p.Registry.deregisterEventListener, on_focus, "object:state-changed:focused")
        xdotool("windowfocus", "--sync", self.window)
        first_mood = self.moods()[0].name
        want = [(p.ROLE_PUSH_BUTTON, "关闭"), (p.ROLE_PAGE_TAB_LIST, ""), (p.ROLE_PUSH_BUTTON, first_mood),
                (p.ROLE_PUSH_BUTTON, "停止播放特效"), (p.ROLE_SLIDER, ""), (p.ROLE_CHECK_BOX, "热键"),
                (p.ROLE_PUSH_BUTTON, "关闭")]
        for n, expected in enumerate(want):
            xdotool("key", "--window", self.window, "Tab")
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline and len(focused) <= n:
                self.pump(0.05)
            self.assertEqual(focused[n:n + 1], [expected], "focus after %d Tabs: %s" % (n + 1, focused))
        # Shift+Tab goes back.
        xdotool("key", "--window", self.window, "shift+Tab")
        wait_for(lambda: self.pump(0.05) or focused[-1] == (p.ROLE_CHECK_BOX, "热键"), 10, "focus back on the box")

    def test_the_keyboard_alone_plays_a_mood_and_sets_its_hotkey(self):
        p = self.pyatspi
        self.start()
        focused = lambda node: node.getState().contains(p.STATE_FOCUSED)  # noqa: E731
        tabs = self.find(self.main, p.ROLE_PAGE_TAB_LIST)
        xdotool("windowfocus", "--sync", self.window)
        # Tab: the close button, then the tab strip; Right turns to the
        # second page, whose moods have no hotkey yet.
        for _ in range(2):
            xdotool("key", "Tab")
        wait_for(lambda: focused(tabs), 10, "the tab strip focused")
        xdotool("key", "Right")
        wait_for(lambda: tabs.getChildAtIndex(1).getState().contains(p.STATE_SELECTED), 10, "the second page")
        first, second = self.moods(page=1)[:2]
        xdotool("key", "Tab")
        wait_for(lambda: focused(first), 10, "the page's first mood focused")
        xdotool("key", "Right")
        wait_for(lambda: focused(second), 10, "Right to the second mood")
        xdotool("key", "Return")
        wait_for(lambda: loud(self.audio), 20, "Return played the mood")
        wait_for(lambda: second.getState().contains(p.STATE_CHECKED), 10, "the mood marked as playing")
        xdotool("key", "Menu")
        menu = self.window_with(p.ROLE_POPUP_MENU, "")
        self.assertEqual([menu.getChildAtIndex(i).name for i in range(menu.childCount)], ["载入设备", "设置热键"])
        # Down twice: "载入设备" (its submenu opens only on Right), then "设置热键".
        xdotool("key", "Down")
        wait_for(lambda: focused(menu.getChildAtIndex(0)), 10, "载入设备 under the keyboard")
        xdotool("key", "Down")
        wait_for(lambda: focused(menu.getChildAtIndex(1)), 10, "设置热键 under the keyboard")
        xdotool("key", "Return")
        dialog = wait_for(lambda: (xdotool("search", "--onlyvisible", "--name", "^请输入热键$").split() or [None])[0],
                          10, "the hotkey dialog")
        wait_for(lambda: xdotool("getwindowfocus") == dialog, 10, "the dialog with the keyboard")
        tree = self.window_with(p.ROLE_DIALOG, "请输入热键")
        field = self.find(tree, p.ROLE_TEXT)
        wait_for(lambda: focused(field), 10, "the key field focused (%s)" % field.getState().getStates())
        # Return and Escape alone are keys the field takes, not the buttons'.
        xdotool("key", "Escape")
        wait_for(lambda: "ESC" in self.value_text(field), 10, "Escape in the key field: %r" % self.value_text(field))
        xdotool("key", "ctrl+F5")
        wait_for(lambda: "F5" in self.value_text(field), 10, "Ctrl+F5 in the key field")
        # Tab: from the field to "取消", then "确定"; Enter presses it.
        ok = self.find(tree, p.ROLE_PUSH_BUTTON, "确定")
        xdotool("key", "Tab")
        xdotool("key", "Tab")
        wait_for(lambda: focused(ok), 10, "确定 focused")
        xdotool("key", "Return")
        wait_for(lambda: list(hotkey_entries(self.ini).values()).count(CTRL_F5) == 1, 10, "Ctrl+F5 saved")
        # For the mood that had the focus: its caption (the description a
        # reader gives) now names the key. The page is built anew for it.
        wait_for(lambda: "F5" in self.moods(page=1)[1].description, 10, "the mood's hotkey caption")
        self.assertNotIn("F5", self.moods(page=1)[0].description)
        # The page's new buttons: the focus is on the same mood as before,
        # once the window has the keyboard again (a window manager gives it
        # back to the dialog's owner; this server has none).
        xdotool("windowfocus", "--sync", self.window)
        wait_for(lambda: focused(self.moods(page=1)[1]), 10, "the mood focused again")


if __name__ == "__main__":
    unittest.main()
