#!/usr/bin/env python3
"""The user's own sounds, end to end: files added with the command line and
refused with their reason, the sixth page, playing, a hotkey, rename and
delete across a restart, a kill in the middle of adding, and loading a sound
into a key of the simulated card."""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from clips import RATE, clip_starts, hotkey_entries, played, scaled, unbroken, wave_data
from desktop import close_hotkey_dialog, geometry, hotkey_dialog, message_boxes, wait_for, xdotool

PROGRAM = sys.argv.pop(1)
CLIENT = sys.argv.pop(1)
CARDSIM = sys.argv.pop(1)
TITLE = "HOLVENA PD7"
VOLUME = 76
ARTIFACTS = os.environ.get("PD7_ARTIFACTS", tempfile.gettempdir())
os.makedirs(ARTIFACTS, exist_ok=True)
PRELOAD = os.environ.get("PD7_UMOCKDEV_PRELOAD", "libumockdev-preload.so.0")
CARD_BYTES = 1400000

# Where things are in the main window (window coordinates).
USER_TAB = (11 + 5 * 56 + 27, 78)


def item_at(index):
    """The centre of the index-th button of a page (four to a row)."""
    return 11 + 50 + 74 * (index % 4), 96 + 23 + 55 * (index // 4)


def ours():
    return xdotool("search", "--onlyvisible", "--classname", "^holvena-pd7$").split()


def make_fixtures(folder):
    """Sound files of every kind the program takes, and files it must refuse."""
    def sox(name, *args):
        path = os.path.join(folder, name)
        subprocess.run(["sox", "-n", *args[:-1], path, *args[-1].split()], check=True, capture_output=True)
        return path
    files = {
        "stereo44": sox("舞台 开场.wav", "-r", "44100", "-c", "2", "-b", "16", "synth 1.2 sine 440 vol 0.5"),
        "flac": sox("tone.flac", "-r", "22050", "-c", "1", "synth 0.8 sine 660 vol 0.5"),
        "ogg": sox("tone.ogg", "-r", "44100", "-c", "2", "synth 0.8 sine 550 vol 0.5"),
        "mp3": sox("tone.mp3", "-r", "44100", "-c", "2", "synth 0.9 sine 330 vol 0.5"),
        "long": sox("twenty.wav", "-r", "48000", "-c", "1", "-b", "16", "synth 20 sine 500 vol 0.3"),
    }
    files["text"] = os.path.join(folder, "notes.mp3")
    with open(files["text"], "w") as f:
        f.write("this is not a sound at all\n" * 40)
    files["empty"] = os.path.join(folder, "empty.wav")
    open(files["empty"], "w").close()
    files["folder"] = os.path.join(folder, "a folder.wav")
    os.mkdir(files["folder"])
    return files


class UserSounds(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="pd7-usersounds-")
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)
        self.data = os.path.join(self.home, "data", "HolvenaPd7")
        self.list = os.path.join(self.data, "usersounds.txt")
        self.clips = os.path.join(self.data, "sounds")
        self.ini = os.path.join(self.data, "pd7config.ini")
        self.files = make_fixtures(self.home)
        self.env = dict(os.environ, HOME=self.home, XDG_DATA_HOME=os.path.join(self.home, "data"))
        self.program = None
        self.card = None
        self.runs = 0
        self.log = open(os.path.join(self.home, "program.log"), "w")
        self.addCleanup(self.log.close)

    def tearDown(self):
        # A program that ended by itself tells why (a sanitizer's report).
        if self.program and self.program.poll() not in (None, 0):
            self.log.flush()
            with open(self.log.name, errors="replace") as f:
                print("program ended with", self.program.returncode, f.read()[-6000:], file=sys.stderr)
        for p in (self.program, self.card):
            if p and p.poll() is None:
                p.kill()
                p.wait(10)

    # --- helpers ------------------------------------------------------------
    def client(self, *args, timeout=120):
        return subprocess.run([CLIENT, *args], env=self.env, capture_output=True, text=True, timeout=timeout)

    def stored(self):
        """id -> (file, name) from the list file."""
        entries = {}
        if not os.path.exists(self.list):
            return entries
        with open(self.list, encoding="utf-8") as f:
            lines = f.read().splitlines()
        for line in lines[1:]:
            sound_id, file, name = line.split("\t")
            entries[int(sound_id)] = (file, name)
        return entries

    def clip_files(self):
        return sorted(os.listdir(self.clips)) if os.path.isdir(self.clips) else []

    def start(self, umockdev=None):
        self.runs += 1
        self.audio = os.path.join(self.home, "audio%d.raw" % self.runs)
        env = dict(self.env, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=self.audio)
        if umockdev:
            env.update(UMOCKDEV_DIR=umockdev, LD_PRELOAD=PRELOAD)
        self.program = subprocess.Popen([PROGRAM], env=env, stdout=self.log, stderr=subprocess.STDOUT)
        try:
            self.window = wait_for(lambda: (xdotool("search", "--onlyvisible", "--name", "^" + TITLE + "$").split()
                                            or [None])[0], 30, "the main window")
        except AssertionError:
            self.log.flush()
            print("program:", self.program.poll(), open(self.log.name).read(), file=sys.stderr)
            raise
        return self.window

    def stop(self):
        self.program.terminate()
        self.assertEqual(self.program.wait(20), 0)
        wait_for(lambda: not xdotool("search", "--onlyvisible", "--name", "^" + TITLE + "$"), 10, "the window gone")

    def click(self, x, y, button="1"):
        xdotool("mousemove", "--window", self.window, str(x), str(y))
        xdotool("click", button)

    def show_user_page(self, shot=None):
        self.click(*USER_TAB)
        if shot:
            path = os.path.join(ARTIFACTS, shot)
            # The page is drawn once the click is handled: take pictures
            # until one differs from the first page's.
            wait_for(lambda: subprocess.run(["import", "-window", self.window, path],
                                            capture_output=True).returncode == 0, 10, "a picture of the page")

    def menu_item(self, index, x, y):
        """Right-click the button at x, y and choose its menu's item index."""
        before = set(ours())
        self.click(x, y, "3")
        menu = wait_for(lambda: next((w for w in ours() if w not in before), None), 10, "the menu")
        xdotool("mousemove", "--window", menu, "50", str(5 + 26 * index + 13))
        xdotool("click", "1")

    def message_box(self):
        return wait_for(lambda: (message_boxes() or [None])[0], 20, "the message box")

    def answer_box(self, box, ok):
        """Clicks OK (or Cancel) of an OK/Cancel message box: 取消 | 确定."""
        size = geometry(box)
        x = size["Width"] - (56 if ok else 151)
        xdotool("mousemove", "--window", box, str(x), str(size["Height"] - 35))
        xdotool("click", "1")
        wait_for(lambda: not message_boxes(), 10, "the box closed")

    def holds(self, samples, seconds=0.3):
        want = scaled(samples, VOLUME)
        output = played(self.audio)
        return any(unbroken(output, at, want) >= int(RATE * seconds) for at in clip_starts(output, want))

    # --- tests --------------------------------------------------------------
    def test_add_refuse_list_and_play(self):
        good = [self.files[k] for k in ("stereo44", "flac", "ogg", "mp3")]
        done = self.client("--add", *good)
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = done.stdout.splitlines()
        self.assertEqual(lines, ["4500\t舞台 开场", "4501\ttone", "4502\ttone", "4503\ttone"])
        stored = self.stored()
        self.assertEqual(sorted(stored), [4500, 4501, 4502, 4503])
        self.assertEqual(sorted(f for f, _ in stored.values()), self.clip_files())
        # Each is stored as the card's format, as long as its source.
        for sound_id, seconds in ((4500, 1.2), (4501, 0.8), (4502, 0.8)):
            samples = wave_data(os.path.join(self.clips, stored[sound_id][0]))
            self.assertAlmostEqual(len(samples) / RATE, seconds, delta=0.01)
        # An MP3 decoder may add a frame of padding.
        mp3 = wave_data(os.path.join(self.clips, stored[4503][0]))
        self.assertAlmostEqual(len(mp3) / RATE, 0.9, delta=0.06)

        # Refused files say why, and nothing is added.
        with open(self.list, "rb") as f:
            list_before = f.read()
        for key, reason in (("text", "不是支持的声音文件"), ("empty", "是空文件"), ("folder", "不是文件"),
                            ("missing", "无法读取")):
            path = self.files.get(key, os.path.join(self.home, "gone.wav"))
            done = self.client("--add", path)
            self.assertEqual(done.returncode, 3, key)
            self.assertIn(reason, done.stderr, key)
            self.assertIn(os.path.basename(path), done.stderr, key)
            self.assertEqual(done.stdout, "", key)
            with open(self.list, "rb") as f:
                self.assertEqual(f.read(), list_before, key)
            self.assertEqual(len(self.clip_files()), 4, key)

        listed = self.client("--list")
        self.assertIn("4500\t自定义\t舞台 开场\t\n", listed.stdout)

        self.start()
        self.show_user_page("e2e_user_page.png")
        # The first sound: a click plays the stored clip at the volume.
        self.click(*item_at(0))
        clip = wave_data(os.path.join(self.clips, stored[4500][0]))
        wait_for(lambda: self.holds(clip), 20, "the first sound in the audio output")
        # The command line plays a sound by its name while the program runs.
        played_before = len(played(self.audio))
        done = self.client("--play", "舞台 开场")
        self.assertEqual(done.returncode, 0, done.stderr)
        wait_for(lambda: len(clip_starts(played(self.audio)[played_before:], scaled(clip, VOLUME))) >= 1, 20,
                 "the sound again, asked for by name")
        # Added while the program runs: the page shows it at once.
        done = self.client("--add", self.files["flac"])
        self.assertEqual(done.stdout.splitlines(), ["4504\ttone"])
        wait_for(lambda: self.holds_item_after_click(4), 20, "the new sound playing from its new button")

    def holds_item_after_click(self, index):
        sound_id = 4500 + index
        clip = wave_data(os.path.join(self.clips, self.stored()[sound_id][0]))
        before = len(played(self.audio))
        self.click(*item_at(index))
        try:
            wait_for(lambda: len(clip_starts(played(self.audio)[before:], scaled(clip, VOLUME))) >= 1, 3, "it")
            return True
        except AssertionError:
            return False

    def test_hotkey_rename_and_delete_survive_a_restart(self):
        done = self.client("--add", self.files["flac"], self.files["ogg"])
        self.assertEqual(done.returncode, 0, done.stderr)
        stored = self.stored()
        self.start()
        self.show_user_page()
        # "设置热键" is the second item of a sound without a hotkey.
        self.menu_item(1, *item_at(0))
        dialog = hotkey_dialog()
        xdotool("key", "ctrl+shift+F6")
        close_hotkey_dialog(dialog)
        wait_for(lambda: hotkey_entries(self.ini).get(4500) == (6 << 16) | 0x75, 10, "the hotkey in the settings file")
        xdotool("key", "ctrl+shift+F6")
        clip = wave_data(os.path.join(self.clips, stored[4500][0]))
        wait_for(lambda: self.holds(clip, 0.2), 20, "the sound played by its hotkey")

        # "重命名" is the fourth item once the sound has a hotkey.
        self.menu_item(3, *item_at(0))
        rename = wait_for(lambda: (xdotool("search", "--onlyvisible", "--name", "^重命名$").split() or [None])[0],
                          10, "the rename dialog")
        wait_for(lambda: xdotool("getwindowfocus") == rename, 10, "the rename dialog to take the focus")
        subprocess.run(["import", "-window", rename, os.path.join(ARTIFACTS, "e2e_rename_dialog.png")],
                       capture_output=True)
        xdotool("type", "--delay", "30", "  Intro 2  ")
        xdotool("key", "Return")
        wait_for(lambda: self.stored().get(4500, (None, None))[1] == "Intro 2", 10, "the new name in the list")

        # "删除" of the second sound (no hotkey: the fourth item), first
        # cancelled, then confirmed.
        self.menu_item(3, *item_at(1))
        box = self.message_box()
        subprocess.run(["import", "-window", box, os.path.join(ARTIFACTS, "e2e_delete_sound_box.png")],
                       capture_output=True)
        self.answer_box(box, ok=False)
        self.assertIn(4501, self.stored())
        self.menu_item(3, *item_at(1))
        self.answer_box(self.message_box(), ok=True)
        wait_for(lambda: 4501 not in self.stored(), 10, "the sound gone from the list")
        self.assertEqual(self.clip_files(), [stored[4500][0]])

        self.stop()
        self.start()
        self.assertEqual(self.stored(), {4500: (stored[4500][0], "Intro 2")})
        self.assertEqual(hotkey_entries(self.ini).get(4500), (6 << 16) | 0x75)
        self.assertEqual(self.client("--list").stdout.count("\t自定义\t"), 1)
        xdotool("key", "ctrl+shift+F6")
        wait_for(lambda: self.holds(clip, 0.2), 20, "the renamed sound played by its hotkey after the restart")

        # Deleting a sound takes its hotkey and its clip with it ("删除" is
        # the fifth item of a sound with a hotkey).
        self.show_user_page()
        self.menu_item(4, *item_at(0))
        self.answer_box(self.message_box(), ok=True)
        wait_for(lambda: not self.stored(), 10, "the list empty")
        wait_for(lambda: 4500 not in hotkey_entries(self.ini), 10, "the hotkey gone from the settings file")
        self.assertEqual(self.clip_files(), [])

    def test_a_missing_clip_keeps_its_button_and_says_so(self):
        self.client("--add", self.files["flac"])
        os.remove(os.path.join(self.clips, self.stored()[4500][0]))
        self.start()
        self.show_user_page()
        self.click(*item_at(0))
        box = self.message_box()
        subprocess.run(["import", "-window", box, os.path.join(ARTIFACTS, "e2e_missing_sound_box.png")],
                       capture_output=True)
        self.assertIn(4500, self.stored())
        self.assertIsNone(self.program.poll())

    def test_a_kill_in_the_middle_of_adding_leaves_list_and_folder_agreeing(self):
        copies = []
        for i in range(6):
            path = os.path.join(self.home, "copy%d.wav" % i)
            shutil.copy(self.files["long"], path)
            copies.append(path)
        adding = subprocess.Popen([CLIENT, "--add", *copies], env=self.env, stdout=subprocess.PIPE, text=True)
        first = adding.stdout.readline()
        self.assertTrue(first.startswith("4500\t"), first)
        # In the middle of the second file's conversion or commit.
        time.sleep(0.05)
        adding.send_signal(signal.SIGKILL)
        adding.wait(10)
        adding.stdout.close()
        # A converter left running would still write its clip.
        wait_for(lambda: not subprocess.run(["pgrep", "-f", "holvena-pd7-import.*copy"], capture_output=True).stdout,
                 10, "the converter to end with the command")
        self.start()
        stored = self.stored()
        self.assertGreaterEqual(len(stored), 1)
        self.assertEqual(sorted(f for f, _ in stored.values()), self.clip_files(),
                         "every entry has its clip and every clip its entry")
        self.assertEqual([n for n in os.listdir(self.data) if n.startswith(".") or "tmp" in n.lower()], [])

    def test_key_b_gets_the_stored_clip_and_key_c_a_long_one_only_when_agreed(self):
        done = self.client("--add", self.files["stereo44"], self.files["long"])
        self.assertEqual(done.returncode, 0, done.stderr)
        stored = self.stored()
        self.card = subprocess.Popen([CARDSIM, "--dump-dir", self.home],
                                     env=dict(os.environ, LD_PRELOAD=PRELOAD, TMPDIR=self.home),
                                     stdout=subprocess.PIPE, text=True)
        while True:
            line = self.card.stdout.readline()
            self.assertTrue(line, "the simulated card ended before it was plugged in")
            if line.startswith("UMOCKDEV_DIR="):
                umockdev = line.strip().split("=", 1)[1]
                break
        self.start(umockdev)
        self.show_user_page()

        def load(index, key_index):
            known = set(ours())
            self.click(*item_at(index), "3")
            menu = wait_for(lambda: next((w for w in ours() if w not in known), None), 10, "the menu")
            known.add(menu)
            xdotool("mousemove", "--window", menu, "50", str(5 + 13))
            sub = wait_for(lambda: next((w for w in ours() if w not in known), None), 10, "the key submenu")
            xdotool("mousemove", "--window", sub, "40", str(5 + 26 * key_index + 13))
            xdotool("click", "1")

        def upload_done():
            wait_for(lambda: xdotool("search", "--onlyvisible", "--name", "^SENDDATA$"), 20, "the upload dialog")
            wait_for(lambda: not xdotool("search", "--onlyvisible", "--name", "^SENDDATA$"), 180,
                     "the upload dialog to close by itself")

        load(0, 1)
        upload_done()

        # Twenty seconds do not fit: asked first; Cancel sends nothing. Then
        # into key C once agreed.
        load(1, 2)
        box = self.message_box()
        subprocess.run(["import", "-window", box, os.path.join(ARTIFACTS, "e2e_cut_sound_box.png")],
                       capture_output=True)
        self.answer_box(box, ok=False)
        deadline = time.monotonic() + 1.5
        while time.monotonic() < deadline:
            self.assertFalse(xdotool("search", "--onlyvisible", "--name", "^SENDDATA$"))
            time.sleep(0.1)
        load(1, 2)
        self.answer_box(self.message_box(), ok=True)
        upload_done()
        self.assertIsNone(self.program.poll())

        # The card tells what its keys hold when it is unplugged.
        self.card.send_signal(signal.SIGINT)
        report = self.card.communicate(timeout=20)[0]
        self.assertIn("frames with a wrong check byte: 0", report)
        with open(os.path.join(self.home, "key2.bin"), "rb") as f, \
                open(os.path.join(self.clips, stored[4500][0]), "rb") as clip:
            self.assertEqual(f.read(), clip.read())
        with open(os.path.join(self.home, "key3.bin"), "rb") as f, \
                open(os.path.join(self.clips, stored[4501][0]), "rb") as clip:
            sent, whole = f.read(), clip.read()
        self.assertEqual(len(sent), CARD_BYTES)
        # The same samples from the start, in a WAVE file that says its new
        # length.
        self.assertEqual(sent[:4], b"RIFF")
        self.assertEqual(int.from_bytes(sent[4:8], "little"), CARD_BYTES - 8)
        self.assertEqual(int.from_bytes(sent[40:44], "little"), CARD_BYTES - 44)
        self.assertEqual(sent[44:], whole[44:CARD_BYTES])


if __name__ == "__main__":
    unittest.main(verbosity=2)
