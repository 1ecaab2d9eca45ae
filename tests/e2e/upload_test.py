#!/usr/bin/env python3
"""Loading a mood into a key of the card, end to end: the real program and
the simulated card on an emulated USB bus (umockdev)."""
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
from desktop import message_boxes, wait_for, xdotool

PROGRAM = sys.argv.pop(1)
CARDSIM = sys.argv.pop(1)
CLIPS = sys.argv.pop(1)
TITLE = "HOLVENA PD7"
ARTIFACTS = os.environ.get("PD7_ARTIFACTS", tempfile.gettempdir())
os.makedirs(ARTIFACTS, exist_ok=True)
# The build says what to preload (a sanitizer runtime comes first there).
PRELOAD = os.environ.get("PD7_UMOCKDEV_PRELOAD", "libumockdev-preload.so.0")


def ours():
    return xdotool("search", "--onlyvisible", "--classname", "^holvena-pd7$").split()


class Upload(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="pd7-upload-")
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)
        self.card = None
        self.program = None

    def tearDown(self):
        for p in (self.program, self.card):
            if p and p.poll() is None:
                p.kill()
                p.wait(10)

    def start_card(self, *options):
        env = dict(os.environ, LD_PRELOAD=PRELOAD, TMPDIR=self.home)
        self.card = subprocess.Popen([CARDSIM, "--dump-dir", self.home, *options], env=env, stdout=subprocess.PIPE,
                                     text=True)
        while True:
            line = self.card.stdout.readline()
            self.assertTrue(line, "the simulated card ended before it was plugged in")
            if line.startswith("UMOCKDEV_DIR="):
                return line.strip().split("=", 1)[1]

    def start_program(self, umockdev_dir=None):
        env = dict(os.environ, HOME=self.home, XDG_DATA_HOME=os.path.join(self.home, "data"), SDL_AUDIODRIVER="dummy")
        if umockdev_dir:
            env.update(UMOCKDEV_DIR=umockdev_dir, LD_PRELOAD=PRELOAD)
        self.log = open(os.path.join(self.home, "program.log"), "w")
        self.program = subprocess.Popen([PROGRAM], env=env, stdout=self.log, stderr=subprocess.STDOUT)
        return wait_for(lambda: (xdotool("search", "--onlyvisible", "--name", "^" + TITLE + "$").split() or [None])[0],
                        20, "the main window")

    def choose_key(self, main, mood_x, mood_y, key_index, shot=None):
        """Right-click a mood, "载入设备", then the key's submenu item. With
        shot, the submenu is kept as that picture first (with the mouse on
        its parent item) and the darkest grey of its item texts returned."""
        known = set(ours())
        xdotool("mousemove", "--window", main, str(mood_x), str(mood_y))
        xdotool("click", "3")
        menu = wait_for(lambda: next((w for w in ours() if w not in known), None), 10, "the mood menu")
        known.add(menu)
        xdotool("mousemove", "--window", menu, "50", str(5 + 13))
        sub = wait_for(lambda: next((w for w in ours() if w not in known), None), 10, "the key submenu")
        darkest = None
        if shot:
            path = os.path.join(ARTIFACTS, shot)
            wait_for(lambda: subprocess.run(["import", "-window", sub, path], capture_output=True).returncode == 0,
                     10, "a picture of the submenu")
            # The three item texts, right of the icon bar: their darkest grey
            # (0 black .. 1 white).
            darkest = png.darkest_grey(path, 24, 5, 60, 78)
        xdotool("mousemove", "--window", sub, "40", str(5 + 26 * key_index + 13))
        xdotool("click", "1")
        return darkest

    def test_key_b_receives_every_byte_of_the_clip(self):
        umockdev = self.start_card()
        main = self.start_program(umockdev)
        # "旺旺聊天" (mood 3619): last item of the fifth row on the first page.
        darkest = self.choose_key(main, 11 + 50 + 74 * 3, 96 + 23 + 55 * 4, 1, "e2e_key_menu_card.png")
        self.assertLess(darkest, 0.4, "with the card open the key items are drawn in their normal dark text")
        dialog = wait_for(lambda: (xdotool("search", "--onlyvisible", "--name", "^SENDDATA$").split() or [None])[0],
                          20, "the upload dialog")
        subprocess.run(["import", "-window", dialog, os.path.join(ARTIFACTS, "e2e_upload_dialog.png")],
                       capture_output=True)
        wait_for(lambda: not xdotool("search", "--onlyvisible", "--name", "^SENDDATA$"), 120,
                 "the upload dialog to close by itself")
        self.assertIsNone(self.program.poll())
        self.card.send_signal(signal.SIGINT)
        report = self.card.communicate(timeout=20)[0]
        self.assertIn("frames with a wrong check byte: 0", report)
        self.assertFalse(message_boxes(), "success is silent")
        # A chunk sent again after a late reply counts twice here; what the
        # key holds is compared byte for byte below.
        self.assertRegex(report, r"key 2: (300[4-9]|30[1-9]\d) of 3004 chunks, 96100 bytes")
        with open(os.path.join(CLIPS, "ZCR_WWLT.wav"), "rb") as f:
            clip = f.read()
        with open(os.path.join(self.home, "key2.bin"), "rb") as f:
            self.assertEqual(f.read(), clip)

    def test_a_card_that_never_answers_gets_the_user_told(self):
        umockdev = self.start_card("--silent")
        main = self.start_program(umockdev)
        self.choose_key(main, 61, 119, 2)
        wait_for(lambda: xdotool("search", "--onlyvisible", "--name", "^SENDDATA$"), 20, "the upload dialog")
        # Three tries of 6 s for the opening command, then the message.
        box = wait_for(lambda: (message_boxes() or [None])[0],
                       60, "the message that the upload failed")
        self.assertFalse(xdotool("search", "--onlyvisible", "--name", "^SENDDATA$"))
        subprocess.run(["import", "-window", box, os.path.join(ARTIFACTS, "e2e_upload_failed.png")],
                       capture_output=True)
        self.assertIsNone(self.program.poll())

    def test_without_a_card_key_a_does_nothing_visible(self):
        main = self.start_program()
        darkest = self.choose_key(main, 61, 119, 0, "e2e_key_menu_no_card.png")
        self.assertGreater(darkest, 0.5, "without a card the key items are greyed")
        deadline = time.monotonic() + 1.5
        while time.monotonic() < deadline:
            self.assertFalse(xdotool("search", "--onlyvisible", "--name", "^SENDDATA$") or message_boxes())
            time.sleep(0.1)
        self.assertIsNone(self.program.poll())


if __name__ == "__main__":
    unittest.main(verbosity=2)
