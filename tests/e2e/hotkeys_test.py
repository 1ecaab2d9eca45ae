#!/usr/bin/env python3
"""Global hotkeys and the panel as a user meets them: the keypad keys of the
first run, the hotkey switch, a hotkey set through the context menu and the
hotkey dialog. What played is read back from SDL's disk audio output and
compared with the clip's own samples."""
import functools
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import clips
from clips import RATE, clip_starts, hotkey_entries, played, positions, scaled, unbroken
from desktop import (close_hotkey_dialog, geometry, hotkey_dialog, ini_value, numlock_on, set_numlock, start_xvfb,
                     stop_process, wait_for, xdotool)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "wayland"))
from wayland_rig import WaylandDesktop  # noqa: E402

PROGRAM = sys.argv.pop(1)
CLIPS = sys.argv.pop(1)
TITLE = "HOLVENA PD7"
ARTIFACTS = os.environ.get("PD7_ARTIFACTS", tempfile.gettempdir())
VOLUME = 76  # the first run's volume
clip_samples = functools.partial(clips.clip_samples, CLIPS)


def holds_clip(output, clip, volume, seconds=0.1):
    """The output holds an unbroken stretch of the clip scaled by the volume,
    starting from its first loud sample."""
    length = int(RATE * seconds)
    start = next(i for i, c in enumerate(clip) if abs(c) > 1000)
    want = scaled(clip, volume)[start:start + length].tolist()
    if len(want) < length:
        return False
    for i in range(len(output) - len(want)):
        if output[i] == want[0] and output[i:i + 200].tolist() == want[:200]:
            return all(abs(a - b) <= 1 for a, b in zip(output[i:i + len(want)], want))
    return False


def first_loud(output, clip):
    """Where the output first plays the clip's first loud sample, or None."""
    start = next(i for i, c in enumerate(clip) if abs(c) > 1000)
    return (positions(output, scaled(clip, VOLUME)[start:start + 200]) or [None])[0]


def fired(trace):
    """How many hotkey presses the program acted on, from its latency trace
    (written when it exits)."""
    with open(trace) as f:
        return sum(1 for line in f if line.split()[0] == "0")


@functools.lru_cache(maxsize=None)
def keycode(keysym):
    """The server's keycode for a key name, as xdotool takes it. Given a
    keypad key's name instead, xdotool works Num_Lock around the key to reach
    its level, and the key's release comes with NumLock off."""
    table = subprocess.run(["xmodmap", "-pke"], capture_output=True, text=True, check=True).stdout
    return re.search(r"^keycode\s+(\d+) =.*\b%s\b" % keysym, table, re.M).group(1)


def pointer():
    """Where the pointer is, and the window under it."""
    return dict(line.split("=", 1) for line in xdotool("getmouselocation", "--shell").splitlines())


def set_autorepeat():
    """The server repeats held keys at X's usual pace (660 ms, then 25 a
    second), whatever an earlier client left set."""
    subprocess.run(["xset", "r", "on"], check=True)
    subprocess.run(["xset", "r", "rate", "660", "25"], check=True)
    state = subprocess.run(["xset", "q"], capture_output=True, text=True).stdout
    assert re.search(r"auto repeat:\s+on", state), state


class Hotkeys(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="pd7-hotkeys-")
        # Clean-ups run also when set-up fails half-way, unlike tearDown.
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)
        self.ini = os.path.join(self.home, "data", "HolvenaPd7", "pd7config.ini")
        self.log = open(os.path.join(self.home, "program.log"), "w")
        self.runs = 0
        self.process = None
        # A program whose set-up failed half-way must not stay behind: the
        # next test's start would find it and leave the showing to it.
        self.addCleanup(self.kill_program)
        self.launch()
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

    def launch(self):
        """Starts the program, each time with its own audio output and
        latency trace."""
        self.runs += 1
        self.audio = os.path.join(self.home, "audio%d.raw" % self.runs)
        self.trace = os.path.join(self.home, "trace%d.txt" % self.runs)
        env = dict(os.environ, HOME=self.home, XDG_DATA_HOME=os.path.join(self.home, "data"),
                   SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=self.audio, PD7_LATENCY_TRACE=self.trace)
        self.process = subprocess.Popen([PROGRAM], env=env, stdout=self.log, stderr=subprocess.STDOUT)
        try:
            self.window = wait_for(lambda: (xdotool("search", "--onlyvisible", "--name", "^" + TITLE + "$").split()
                                            or [None])[0], 60, "the main window")
        except AssertionError:
            self.log.flush()
            with open(self.log.name, errors="replace") as f:
                said = f.read()[-4000:]
            raise AssertionError("no main window; the program %s and said:\n%s" % (
                "is running" if self.process.poll() is None else "ended with %s" % self.process.returncode, said))
        wait_for(lambda: os.path.exists(self.ini), 10, "the settings file")

    def kill_program(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait(20)

    def relaunch(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(20)
        # The server hands the next client the same window ids: wait until
        # the old window is really gone.
        wait_for(lambda: not xdotool("search", "--onlyvisible", "--name", "^" + TITLE + "$"), 10, "the old window gone")
        self.launch()

    def stop(self):
        """Ends the program the ordinary way, which writes its trace."""
        self.process.terminate()
        self.assertEqual(self.process.wait(20), 0)

    def point_at(self, where):
        """Puts the pointer over our panel or over the other program. While
        a grab lasts, key events after the first go to our window under the
        pointer, to the root window otherwise."""
        if where == "the panel":
            xdotool("mousemove", "--window", self.window, "20", "20")
            wait_for(lambda: pointer()["WINDOW"] == self.window, 5, "the pointer over the panel")
            return
        other = wait_for(lambda: (xdotool("search", "--onlyvisible", "--classname", "^xmessage$").split() or [None])[0],
                         10, "the other program's window")
        xdotool("mousemove", "--window", other, "20", "20")
        box = geometry(other)

        def inside():
            at = pointer()
            return (at["WINDOW"] != self.window and
                    0 <= int(at["X"]) - box["Absolute upper-left X"] < box["Width"] and
                    0 <= int(at["Y"]) - box["Absolute upper-left Y"] < box["Height"])
        wait_for(inside, 5, "the pointer over the other program")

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
        wait_for(lambda: holds_clip(played(self.audio), clip, VOLUME), 15, "mood 3600 in the audio output")

    def test_a_held_hotkey_plays_its_clip_once(self):
        set_autorepeat()
        set_numlock(True)
        clip = clip_samples("zcr_ccyx")
        want = scaled(clip, VOLUME)
        loud = next(i for i, c in enumerate(clip) if abs(c) > 1000)
        hold = 2 * RATE  # samples played from the first loud one while the key is down
        kp1 = keycode("KP_1")
        # The server repeats a key that XTest holds down, as release and
        # press pairs at one server time.
        for i, where in enumerate(("another program", "the panel")):
            with self.subTest(pointer_over=where):
                if i:
                    self.relaunch()
                self.point_at(where)
                xdotool("keydown", kp1)
                held = time.monotonic()
                try:
                    def long_enough():
                        output = played(self.audio)
                        at = first_loud(output, clip)
                        return at is not None and len(output) >= at + hold
                    wait_for(long_enough, 20, "two seconds of mood 3600 with keypad 1 held")
                    # Sound and wall clock agree: the key was down through dozens of repeats.
                    self.assertGreater(time.monotonic() - held, 1.5)
                finally:
                    xdotool("keyup", kp1)
                output = played(self.audio)
                self.assertGreaterEqual(unbroken(output, first_loud(output, clip), want, loud), hold,
                                        "the clip started again while the key was held")
                self.stop()
                self.assertEqual(fired(self.trace), 1)

    def test_a_press_after_a_release_fires_again_at_once(self):
        # Well inside the time after which even a key whose release went
        # missing fires again: these presses fire only if the release counted.
        set_numlock(True)
        want = scaled(clip_samples("zcr_dqcc"), VOLUME)
        kp2 = keycode("KP_2")
        two_taps = ["key", "--delay", "150", kp2, kp2]
        numlock_first = ["keydown", kp2, "key", "Num_Lock", "keyup", kp2, "key", "Num_Lock", "key", kp2]
        cases = [("two taps", "the panel", two_taps),
                 ("two taps", "another program", two_taps),
                 ("NumLock let go before the key", "another program", numlock_first)]
        for i, (name, where, keys) in enumerate(cases):
            with self.subTest(name, pointer_over=where):
                if i:
                    self.relaunch()
                self.point_at(where)
                subprocess.run(["xdotool", *keys], check=True)
                wait_for(lambda: len(clip_starts(played(self.audio), want)) >= 2, 30, "mood 3601 started twice")
                self.stop()
                self.assertEqual(len(clip_starts(played(self.audio), want)), 2)
                self.assertEqual(fired(self.trace), 2)
                self.assertTrue(numlock_on())

    def test_a_burst_of_presses_cuts_every_clip_off_and_leaves_the_last_playing(self):
        set_numlock(True)
        self.point_at("another program")
        clips = {"KP_3": scaled(clip_samples("zcr_gg1"), VOLUME), "KP_2": scaled(clip_samples("zcr_dqcc"), VOLUME)}
        presses = 1000
        keys = list(clips) * (presses // 2)
        began = time.monotonic()
        subprocess.run(["xdotool", "key", "--delay", "4", *map(keycode, keys)], check=True)
        stopped = time.monotonic()
        last = clips[keys[-1]]
        grown = []  # (when, how many samples the output had)

        def all_starts(output):
            return sorted((at, key) for key, want in clips.items() for at in clip_starts(output, want))

        def settled():
            output = played(self.audio)
            grown.append((time.monotonic(), len(output)))
            starts = all_starts(output)
            if starts and starts[-1][1] == keys[-1] and unbroken(output, starts[-1][0], last) >= RATE:
                return output, starts
            return None
        output, starts = wait_for(settled, 30, "the last key's clip playing on for a second")
        final = starts[-1][0]
        heard = next(when for when, size in grown if size > final)
        report = {"presses": presses, "seconds": round(stopped - began, 2),
                  "clip starts heard": {key: sum(1 for _, k in starts if k == key) for key in clips},
                  "last start heard after the keys stopped (s)": round(heard - stopped, 2)}
        with open(os.path.join(ARTIFACTS, "e2e_hotkey_burst.json"), "w") as f:
            json.dump(report, f, indent=1)
        # Presses cut each other off: the device heard fresh starts of both
        # clips by the hundred, each playing only its own opening until the
        # next start (or silence, where a stop fell between two buffers).
        self.assertGreater(len(starts), presses // 10, report)
        self.assertTrue(all(report["clip starts heard"][key] > 0 for key in clips), report)
        for (at, key), (following, _) in zip(starts, starts[1:]):
            good = unbroken(output, at, clips[key])
            self.assertTrue(good >= following - at or not any(output[at + good:following]),
                            "sound other than %s's clip between %d and %d" % (key, at, following))
        # No backlog: the last press was heard soon after the keys stopped.
        self.assertLess(heard - stopped, 2, report)
        # The program still answers: a hotkey after the burst plays at once,
        # and nothing of the burst started again before it.
        xdotool("key", keycode("KP_4"))
        answer = scaled(clip_samples("zcr_gg2"), VOLUME)
        after = wait_for(lambda: [at for at in clip_starts(played(self.audio), answer) if at > final], 15,
                         "keypad 4 after the burst")[0]
        self.assertEqual([s for s in all_starts(played(self.audio)) if s[0] > final], [], "a burst key played again")
        self.assertGreaterEqual(unbroken(played(self.audio), final, last) + RATE // 40, after - final)
        self.assertEqual(xdotool("getwindowname", self.window), TITLE)
        self.stop()
        self.assertEqual(fired(self.trace), presses + 1)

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
        dialog = hotkey_dialog()
        subprocess.run(["import", "-window", dialog, os.path.join(ARTIFACTS, "e2e_hotkey_dialog.png")],
                       capture_output=True)
        xdotool("key", "ctrl+shift+F5")
        close_hotkey_dialog(dialog)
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
        wait_for(lambda: holds_clip(played(self.audio), clip, VOLUME), 15, "mood 3608 in the audio output")
        subprocess.run(["import", "-window", self.window, os.path.join(ARTIFACTS, "e2e_panel_after_hotkey.png")],
                       capture_output=True)

    def test_keypad_minus_and_slash_become_hotkeys(self):
        # Named by what the keyboard mapping gives ("-", "/"), so the dialog
        # takes them; they type the same with NumLock on and off, and fire so.
        clip = clip_samples("zcr_kcbj")
        for key, value in (("KP_Subtract", 0x6D), ("KP_Divide", 0x6F)):
            with self.subTest(key):
                self.open_menu_item(61, 229, 1)  # mood 3608: "设置热键", then "修改热键"
                dialog = hotkey_dialog()
                xdotool("key", keycode(key))
                subprocess.run(["import", "-window", dialog, os.path.join(ARTIFACTS, "e2e_hotkey_dialog_%s.png" % key)],
                               capture_output=True)
                close_hotkey_dialog(dialog)
                wait_for(lambda: hotkey_entries(self.ini).get(3608) == value, 10, key + " in the settings file")
                for numlock in (False, True):
                    set_numlock(numlock)
                    heard = len(played(self.audio))
                    xdotool("key", keycode(key))
                    wait_for(lambda: holds_clip(played(self.audio)[heard:], clip, VOLUME), 15,
                             "mood 3608 from %s with NumLock %s" % (key, "on" if numlock else "off"))
        subprocess.run(["import", "-window", self.window, os.path.join(ARTIFACTS, "e2e_panel_keypad_hotkey.png")],
                       capture_output=True)

    def test_an_unreadable_settings_file_grabs_no_hotkeys_and_stays(self):
        # Something in the settings file's place that cannot be read (here a
        # folder) reads as an empty file: no hotkeys, the switch off. The
        # first run's keypad keys must not be taken system-wide.
        self.stop()
        os.remove(self.ini)
        os.mkdir(self.ini)
        self.relaunch()
        set_numlock(True)
        xdotool("key", "KP_1")
        time.sleep(0.5)  # a grab that fired would have started the device by now
        self.assertEqual(len(played(self.audio)), 0, "a first-run hotkey played")
        self.assertTrue(os.path.isdir(self.ini), "the unreadable settings were replaced")
        # Turning the switch on registers nothing either, and writes nothing.
        self.click(290, 476)
        xdotool("key", "KP_1")
        time.sleep(0.5)
        self.assertEqual(len(played(self.audio)), 0, "a hotkey played from unreadable settings")
        self.stop()
        self.assertTrue(os.path.isdir(self.ini) and not os.listdir(self.ini))
        self.assertEqual(sorted(os.listdir(os.path.dirname(self.ini))), ["pd7config.ini"])

    def open_menu_item(self, x, y, index):
        """Right-click the mood at x, y and choose the menu's item index."""
        before = set(xdotool("search", "--onlyvisible", "--classname", "^holvena-pd7$").split())
        self.click(x, y, "3")
        menu = wait_for(lambda: next((w for w in xdotool("search", "--onlyvisible", "--classname", "^holvena-pd7$").split()
                                      if w not in before), None), 10, "the menu")
        xdotool("mousemove", "--window", menu, "50", str(5 + 26 * index + 13))
        xdotool("click", "1")

    def test_conflict_cancel_and_delete(self):
        set_numlock(True)
        # Mood 3608 asks for keypad 1, which mood 3600 holds: the tip comes
        # up and nothing changes.
        before = hotkey_entries(self.ini)
        windows_before = set(xdotool("search", "--onlyvisible", "--classname", "^holvena-pd7$").split())
        self.open_menu_item(61, 229, 1)
        dialog = hotkey_dialog()
        xdotool("key", "KP_1")
        close_hotkey_dialog(dialog)
        wait_for(lambda: not xdotool("search", "--onlyvisible", "--name", "^请输入热键$"), 10, "the dialog closed")
        tip = wait_for(lambda: next((w for w in xdotool("search", "--onlyvisible", "--classname", "^holvena-pd7$").split()
                                     if w not in windows_before), None), 10, "the conflict tip")
        subprocess.run(["import", "-window", tip, os.path.join(ARTIFACTS, "e2e_hotkey_conflict_tip.png")],
                       capture_output=True)
        self.assertEqual(hotkey_entries(self.ini), before)
        # Cancelling the dialog changes nothing either.
        self.open_menu_item(61, 119, 1)  # mood 3600 has a hotkey: "修改热键"
        dialog = hotkey_dialog()
        xdotool("key", "F9")
        close_hotkey_dialog(dialog, ok=False)
        wait_for(lambda: not xdotool("search", "--onlyvisible", "--name", "^请输入热键$"), 10, "the dialog closed")
        self.assertEqual(hotkey_entries(self.ini), before)
        # "删除热键" takes mood 3600's hotkey away, in the file at once.
        self.open_menu_item(61, 119, 2)
        expected = dict(before)
        del expected[3600]
        wait_for(lambda: hotkey_entries(self.ini) == expected, 10, "mood 3600's hotkey deleted in the file")


class EndOfTheDisplay(unittest.TestCase):
    """The X server going away under the running program (an X session
    that ends, a Wayland compositor that takes XWayland with it) is an
    ordinary end: status 0, the settings as saved, no crash dump."""

    def private_xvfb(self):
        server, display = start_xvfb()
        self.addCleanup(stop_process, server)
        return server, dict(os.environ, DISPLAY=display)

    def weston_with_xwayland(self):
        desktop = WaylandDesktop()
        self.addCleanup(desktop.close)
        if not desktop.weston:
            self.skipTest("weston with XWayland does not start here")
        return desktop.weston, desktop.env

    def test_the_program_ends_with_status_0_and_keeps_its_settings(self):
        for name, start in (("Xvfb", self.private_xvfb), ("weston with XWayland", self.weston_with_xwayland)):
            with self.subTest(server=name):
                self.end_of_the_display(*start())

    def end_of_the_display(self, server, env):
        home = tempfile.mkdtemp(prefix="pd7-display-end-")
        self.addCleanup(shutil.rmtree, home, ignore_errors=True)
        data = os.path.join(home, "data", "HolvenaPd7")
        ini = os.path.join(data, "pd7config.ini")
        env = dict(env, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"), SDL_AUDIODRIVER="disk",
                   SDL_DISKAUDIOFILE=os.path.join(home, "audio.raw"))
        with open(os.path.join(home, "program.log"), "w") as log:
            process = subprocess.Popen([PROGRAM], env=env, stdout=log, stderr=subprocess.STDOUT)
        self.addCleanup(stop_process, process)
        wait_for(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^" + TITLE + "$"], env=env,
                                        capture_output=True).returncode == 0, 30, "the main window")
        # A setting changed while it runs is saved at once and must stay so.
        subprocess.run([PROGRAM, "--volume", "33"], env=env, check=True, capture_output=True, timeout=30)
        wait_for(lambda: ini_value(ini, "Volume") == "33", 10, "the volume in the settings file")
        with open(ini, "rb") as f:
            saved = f.read()
        server.kill()
        server.wait()
        try:
            status = process.wait(30)
        except subprocess.TimeoutExpired:
            self.fail("the program still runs 30 s after its X server went away")
        with open(os.path.join(home, "program.log"), errors="replace") as f:
            output = f.read()
        self.assertEqual(status, 0, output)
        self.assertEqual([n for n in os.listdir(data) if n.endswith(".dmp")], [], output)
        with open(ini, "rb") as f:
            self.assertEqual(f.read(), saved)


if __name__ == "__main__":
    unittest.main(verbosity=2)
