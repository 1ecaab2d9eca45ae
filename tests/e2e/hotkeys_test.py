#!/usr/bin/env python3
"""Global hotkeys and the panel as a user meets them: the keypad keys of the
first run, the hotkey switch, a hotkey set through the context menu and the
hotkey dialog. What played is read back from SDL's disk audio output and
compared with the clip's own samples."""
import array
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from desktop import wait_for, xdotool

PROGRAM = sys.argv.pop(1)
CLIPS = sys.argv.pop(1)
TITLE = "HOLVENA PD7"
ARTIFACTS = os.environ.get("PD7_ARTIFACTS", tempfile.gettempdir())


def numlock_on():
    state = subprocess.run(["xset", "q"], capture_output=True, text=True).stdout
    return re.search(r"Num Lock:\s+on", state) is not None


def set_numlock(on):
    if numlock_on() != on:
        xdotool("key", "Num_Lock")
    wait_for(lambda: numlock_on() == on, 5, "NumLock " + ("on" if on else "off"))


def clip_samples(name):
    with open(os.path.join(CLIPS, name.upper() + ".wav"), "rb") as f:
        data = f.read()
    pos = 12
    while pos + 8 <= len(data):
        size = int.from_bytes(data[pos + 4:pos + 8], "little")
        if data[pos:pos + 4] == b"data":
            return array.array("h", data[pos + 8:pos + 8 + size])
        pos += 8 + size + (size & 1)
    raise AssertionError("no data chunk")


def played(path):
    if not os.path.exists(path):
        return array.array("h")
    with open(path, "rb") as f:
        raw = f.read()
    return array.array("h", raw[:len(raw) - len(raw) % 2])


def holds_clip(output, clip, volume):
    """The output holds a stretch of the clip scaled by the volume (linear
    gain, rounded toward zero), starting from its first loud sample."""
    scaled = [int(c * volume / 100) for c in clip]
    start = next(i for i, c in enumerate(clip) if abs(c) > 1000)
    want = scaled[start:start + 4800]
    if len(want) < 4800:
        return False
    for i in range(len(output) - len(want)):
        if output[i] == want[0] and output[i:i + 200].tolist() == want[:200]:
            return all(abs(a - b) <= 1 for a, b in zip(output[i:i + len(want)], want))
    return False


def hotkey_entries(ini):
    """Mood id -> hotkey value from the settings file's HotKey section."""
    text = open(ini, "rb").read().decode("utf-16")
    section = text.split("[HotKey]")[1].split("[")[0]
    table = {}
    for line in section.splitlines():
        m = re.match(r"^\d+=([0-9A-F]{18})$", line.strip())
        if m:
            raw = bytes.fromhex(m.group(1)[:16])
            table[int.from_bytes(raw[:4], "little")] = int.from_bytes(raw[4:], "little")
    return table


class Hotkeys(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="pd7-hotkeys-")
        self.audio = os.path.join(self.home, "audio.raw")
        self.ini = os.path.join(self.home, "data", "HolvenaPd7", "pd7config.ini")
        env = dict(os.environ, HOME=self.home, XDG_DATA_HOME=os.path.join(self.home, "data"),
                   SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=self.audio)
        self.log = open(os.path.join(self.home, "program.log"), "w")
        self.process = subprocess.Popen([PROGRAM], env=env, stdout=self.log, stderr=subprocess.STDOUT)
        self.window = wait_for(lambda: (xdotool("search", "--onlyvisible", "--name", "^" + TITLE + "$").split() or [None])[0],
                               20, "the main window")
        wait_for(lambda: os.path.exists(self.ini), 10, "the settings file")
        # Another window holds the focus: hotkeys are system-wide.
        self.other = subprocess.Popen(["xmessage", "-geometry", "+0+0", "another program"])

    def tearDown(self):
        self.other.kill()
        self.other.wait()
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(20)
        self.log.close()
        set_numlock(False)
        shutil.rmtree(self.home, ignore_errors=True)

    def click(self, x, y, button="1"):
        xdotool("mousemove", "--window", self.window, str(x), str(y))
        xdotool("click", button)

    def test_keypad_one_plays_the_first_mood_with_numlock_on(self):
        set_numlock(False)
        xdotool("key", "KP_End")
        time.sleep(0.5)  # a grab that fired would have started the device by now
        self.assertEqual(len(played(self.audio)), 0, "keypad 1 without NumLock played something")
        set_numlock(True)
        xdotool("key", "KP_1")
        clip = clip_samples("zcr_ccyx")
        wait_for(lambda: holds_clip(played(self.audio), clip, 76), 15, "mood 3600 in the audio output")

    def test_switch_off_disables_hotkeys_and_is_saved_at_once(self):
        # The check box "热键" at the right of the bottom bar.
        self.click(290, 476)
        wait_for(lambda: "EnableHotKey=0" in open(self.ini, "rb").read().decode("utf-16"), 10,
                 "EnableHotKey=0 in the settings file")
        set_numlock(True)
        xdotool("key", "KP_1")
        time.sleep(0.5)
        self.assertEqual(len(played(self.audio)), 0, "a hotkey played with the switch off")
        self.click(290, 476)
        wait_for(lambda: "EnableHotKey=1" in open(self.ini, "rb").read().decode("utf-16"), 10,
                 "EnableHotKey=1 in the settings file")
        xdotool("key", "KP_1")
        wait_for(lambda: len(played(self.audio)) > 0, 15, "sound after switching back on")

    def test_set_a_hotkey_through_the_menu_and_dialog(self):
        # Mood 3608 ("客串背景"): first item of the third row.
        self.click(61, 229, "3")
        # The menu opens at the cursor as a window of its own; its second
        # item is "设置热键".
        wait_for(lambda: len(xdotool("search", "--onlyvisible", "--classname", "^holvena-pd7$").split()) >= 2, 10,
                 "the menu")
        xdotool("mousemove_relative", "--", "30", "44")
        xdotool("click", "1")
        dialog = wait_for(lambda: (xdotool("search", "--onlyvisible", "--name", "^请输入热键$").split() or [None])[0],
                          10, "the hotkey dialog")
        subprocess.run(["import", "-window", dialog, os.path.join(ARTIFACTS, "e2e_hotkey_dialog.png")],
                       capture_output=True)
        wait_for(lambda: xdotool("getwindowfocus") == dialog, 10, "the dialog to take the focus")
        xdotool("key", "ctrl+shift+F5")
        xdotool("mousemove", "--window", dialog, "266", "102")
        xdotool("click", "1")
        try:
            wait_for(lambda: hotkey_entries(self.ini).get(3608) == (6 << 16) | 0x74, 10,
                     "the new hotkey in the settings file")
        except AssertionError:
            self.log.flush()
            print(hotkey_entries(self.ini), open(os.path.join(self.home, "program.log")).read(), file=sys.stderr)
            subprocess.run(["import", "-window", "root", os.path.join(ARTIFACTS, "e2e_hotkey_failure.png")],
                           capture_output=True)
            raise
        xdotool("key", "ctrl+shift+F5")
        clip = clip_samples("zcr_kcbj")
        wait_for(lambda: holds_clip(played(self.audio), clip, 76), 15, "mood 3608 in the audio output")
        subprocess.run(["import", "-window", self.window, os.path.join(ARTIFACTS, "e2e_panel_after_hotkey.png")],
                       capture_output=True)

    def open_menu_item(self, x, y, index):
        """Right-click the mood at x, y and choose the menu's item index."""
        before = set(xdotool("search", "--onlyvisible", "--classname", "^holvena-pd7$").split())
        self.click(x, y, "3")
        menu = wait_for(lambda: next((w for w in xdotool("search", "--onlyvisible", "--classname", "^holvena-pd7$").split()
                                      if w not in before), None), 10, "the menu")
        xdotool("mousemove", "--window", menu, "50", str(5 + 26 * index + 13))
        xdotool("click", "1")

    def hotkey_dialog(self):
        dialog = wait_for(lambda: (xdotool("search", "--onlyvisible", "--name", "^请输入热键$").split() or [None])[0],
                          10, "the hotkey dialog")
        wait_for(lambda: xdotool("getwindowfocus") == dialog, 10, "the dialog to take the focus")
        return dialog

    def test_conflict_cancel_and_delete(self):
        set_numlock(True)
        # Mood 3608 asks for keypad 1, which mood 3600 holds: the tip comes
        # up and nothing changes.
        before = hotkey_entries(self.ini)
        windows_before = set(xdotool("search", "--onlyvisible", "--classname", "^holvena-pd7$").split())
        self.open_menu_item(61, 229, 1)
        dialog = self.hotkey_dialog()
        xdotool("key", "KP_1")
        xdotool("mousemove", "--window", dialog, "266", "102")
        xdotool("click", "1")
        wait_for(lambda: not xdotool("search", "--onlyvisible", "--name", "^请输入热键$"), 10, "the dialog closed")
        tip = wait_for(lambda: next((w for w in xdotool("search", "--onlyvisible", "--classname", "^holvena-pd7$").split()
                                     if w not in windows_before), None), 10, "the conflict tip")
        subprocess.run(["import", "-window", tip, os.path.join(ARTIFACTS, "e2e_hotkey_conflict_tip.png")],
                       capture_output=True)
        self.assertEqual(hotkey_entries(self.ini), before)
        # Cancelling the dialog changes nothing either.
        self.open_menu_item(61, 119, 1)  # mood 3600 has a hotkey: "修改热键"
        dialog = self.hotkey_dialog()
        xdotool("key", "F9")
        xdotool("mousemove", "--window", dialog, "172", "102")
        xdotool("click", "1")
        wait_for(lambda: not xdotool("search", "--onlyvisible", "--name", "^请输入热键$"), 10, "the dialog closed")
        self.assertEqual(hotkey_entries(self.ini), before)
        # "删除热键" takes mood 3600's hotkey away, in the file at once.
        self.open_menu_item(61, 119, 2)
        expected = dict(before)
        del expected[3600]
        wait_for(lambda: hotkey_entries(self.ini) == expected, 10, "mood 3600's hotkey deleted in the file")


if __name__ == "__main__":
    unittest.main(verbosity=2)
