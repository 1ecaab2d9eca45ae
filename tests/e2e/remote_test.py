#!/usr/bin/env python3
"""Remote control of the real program: the command line (with a program
running and without one), the control socket against clients that break
its rules or belong to another user, and the session bus interface. What
played is read back from SDL's disk audio output."""
import array
import functools
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import wave

import clips
from clips import played
from desktop import (ini_value, message_boxes, open_path_for_others, private_pulseaudio, set_numlock, viewable, wait_for,
                     xdotool)

# A session bus that starts nothing installed on the machine.
PRIVATE_BUS_CONFIG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support",
                                  "private-session-bus.conf")

PROGRAM = sys.argv.pop(1)
CLIENT = sys.argv.pop(1)  # holvena-pd7-ctl
CLIPS = sys.argv.pop(1)
TITLE = "HOLVENA PD7"
VOLUME = 76  # the first run's volume
NO_DEVICE = "播放失败，请确认播放设备有效！"
NO_USER_SOUND = "未找到声音资源"
SOCKET_NAME = "holvena-pd7-control.sock"
BUS_NAME = "com.holvena.Pd7"
BUS_PATH = "/com/holvena/Pd7"
BUS_INTERFACE = "com.holvena.Pd7.Control"
clip_samples = functools.partial(clips.clip_samples, CLIPS)


def signature(clip, volume, length=200):
    """The clip's first loud samples as the output plays them (linear gain,
    rounded toward zero)."""
    start = next(i for i, c in enumerate(clip) if abs(c) > 1000)
    return array.array("h", (int(c * volume / 100) for c in clip[start:start + length])).tobytes()


def times_played(output, clip, volume=VOLUME):
    raw, sig = output.tobytes(), signature(clip, volume)
    count, at = 0, raw.find(sig)
    while at >= 0:
        count += at % 2 == 0
        at = raw.find(sig, at + 1)
    return count


def first_clip_is(output, clip, volume=VOLUME):
    """The clip plays, and nothing sounded before it."""
    raw, sig = output.tobytes(), signature(clip, volume)
    at = raw.find(sig)
    while at >= 0 and at % 2:
        at = raw.find(sig, at + 1)
    if at < 0:
        return False
    start = at // 2 - next(i for i, c in enumerate(clip) if abs(c) > 1000)
    return start >= 0 and not any(output[:start])


def silent_tail(output, samples):
    return len(output) >= samples and not any(output[-samples:])


class Session:
    """A private HOME, data folder, runtime folder and session bus, and the
    program's audio output file; removed again in close()."""

    def __init__(self, audio_driver="disk"):
        self.audio_driver = audio_driver
        self.home = tempfile.mkdtemp(prefix="pd7-remote-")
        self.runtime = os.path.join(self.home, "runtime")
        os.mkdir(self.runtime, 0o700)
        self.ini = os.path.join(self.home, "data", "HolvenaPd7", "pd7config.ini")
        self.audio = os.path.join(self.home, "audio.raw")
        self.log = open(os.path.join(self.home, "program.log"), "w")
        # The bus's socket goes into the test's runtime folder, not /tmp.
        self.bus = subprocess.run(["dbus-daemon", "--config-file=" + PRIVATE_BUS_CONFIG, "--fork", "--print-address=1", "--print-pid=1",
                                   "--address=unix:dir=" + self.runtime],
                                  capture_output=True, text=True, check=True, env=self.env()).stdout.split()
        self.program = None

    def env(self):
        env = dict(os.environ, HOME=self.home, XDG_DATA_HOME=os.path.join(self.home, "data"),
                   XDG_RUNTIME_DIR=self.runtime, TMPDIR=self.home,
                   SDL_AUDIODRIVER=getattr(self, "audio_driver", "disk"), SDL_DISKAUDIOFILE=self.audio)
        if getattr(self, "bus", None):
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus[0]
        env.update(getattr(self, "extra_env", {}))
        return env

    @property
    def socket_path(self):
        return os.path.join(self.runtime, SOCKET_NAME)

    def start(self, *args):
        self.program = subprocess.Popen([PROGRAM, *args], env=self.env(), stdout=self.log, stderr=subprocess.STDOUT)
        return self.program

    def start_hidden(self):
        self.start("-hide")
        wait_for(lambda: os.path.exists(self.socket_path), 20, "the control socket")
        wait_for(lambda: os.path.exists(self.ini), 10, "the settings file")

    def run(self, *args, timeout=20):
        return subprocess.run([PROGRAM, *args], env=self.env(), capture_output=True, text=True, timeout=timeout)

    def output(self):
        with open(self.log.name, encoding="utf-8", errors="replace") as f:
            return f.read()

    def close(self):
        if self.program and self.program.poll() is None:
            self.program.terminate()
            try:
                self.program.wait(20)
            except subprocess.TimeoutExpired:
                self.program.kill()
                self.program.wait(10)
        if len(self.bus) > 1:
            try:
                os.kill(int(self.bus[1]), 15)
            except ProcessLookupError:
                pass
        self.log.close()
        wait_for(lambda: not visible_windows(), 10, "the window gone")
        shutil.rmtree(self.home, ignore_errors=True)


def visible_windows():
    return [w for w in xdotool("search", "--onlyvisible", "--name", "^" + TITLE + "$").split() if w]


def send_raw(path, data, wait_answer=True, timeout=5):
    """Sends bytes to the control socket; returns what came back before the
    program closed the connection."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.settimeout(timeout)
        s.connect(path)
        try:
            s.sendall(data)
        except (BrokenPipeError, ConnectionResetError):
            pass
        if not wait_answer:
            return b""
        answer = b""
        while True:
            try:
                chunk = s.recv(4096)
            except ConnectionResetError:
                break
            if not chunk:
                break
            answer += chunk
        return answer


class WithProgramRunning(unittest.TestCase):
    def setUp(self):
        self.session = Session()
        self.addCleanup(self.session.close)
        self.session.start_hidden()

    def assert_hidden(self):
        self.assertEqual(visible_windows(), [], "the window came up")

    def test_play_by_id_and_by_name_keeps_the_window_hidden(self):
        s = self.session
        opening, grand = clip_samples("zcr_ccyx"), clip_samples("zcr_dqcc")
        for args, clip, count in ((["--play", "出场音效"], opening, 1), (["--play", "3601"], grand, 1),
                                  (["--play", "大气开场"], grand, 2)):
            done = s.run(*args)
            self.assertEqual((done.returncode, done.stderr), (0, ""), args)
            wait_for(lambda: times_played(played(s.audio), clip) >= count, 15, "%s in the audio output" % args)
            self.assert_hidden()
        socket_mode = os.stat(s.socket_path).st_mode & 0o777
        self.assertEqual(socket_mode, 0o600)
        self.assertEqual(os.stat(s.runtime).st_mode & 0o777, 0o700)

    def test_the_small_client_plays_without_loading_the_programs_libraries(self):
        s = self.session
        needed = subprocess.run(["readelf", "-d", CLIENT], capture_output=True, text=True, check=True).stdout
        for library in ("Qt6", "SDL2", "xcb", "dbus", "udev"):
            self.assertNotIn(library, needed)
        done = subprocess.run([CLIENT, "--play", "大气开场"], env=s.env(), capture_output=True, text=True, timeout=20)
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        wait_for(lambda: times_played(played(s.audio), clip_samples("zcr_dqcc")) == 1, 15, "mood 3601 played")
        self.assertEqual(subprocess.run([CLIENT, "--play", "没有这个"], env=s.env(), capture_output=True).returncode, 2)
        self.assertEqual(visible_windows(), [])

    def test_stop_stops_the_clip(self):
        s = self.session
        clip = clip_samples("zcr_kcbj")  # "客串背景", the longest clip
        self.assertEqual(s.run("--play", "3608").returncode, 0)
        wait_for(lambda: times_played(played(s.audio), clip) == 1, 15, "mood 3608 in the audio output")
        self.assertEqual(s.run("--stop").returncode, 0)
        # Half a second of silence, while the clip had many seconds to go.
        wait_for(lambda: silent_tail(played(s.audio), 24000), 15, "silence after --stop")
        sounding = sum(1 for v in played(s.audio) if v)
        self.assertLess(sounding, len(clip) // 2)

    def test_toggle_twice_shows_and_hides_and_show_shows(self):
        s = self.session
        self.assertEqual(s.run("--toggle").returncode, 0)
        window = wait_for(lambda: (visible_windows() or [None])[0], 10, "the window shown by --toggle")
        self.assertEqual(s.run("--toggle").returncode, 0)
        wait_for(lambda: not viewable(window), 10, "the window hidden by the second --toggle")
        self.assertEqual(s.run("--show").returncode, 0)
        wait_for(lambda: viewable(window), 10, "the window shown by --show")

    def test_volume_and_hotkeys_reach_the_player_and_the_file(self):
        s = self.session
        self.assertEqual(s.run("--volume", "30").returncode, 0)
        wait_for(lambda: ini_value(s.ini, "Volume") == "30", 10, "Volume=30 in the settings file")
        self.assertEqual(s.run("--play", "3601").returncode, 0)
        wait_for(lambda: times_played(played(s.audio), clip_samples("zcr_dqcc"), 30) == 1, 15,
                 "mood 3601 played at volume 30")
        self.assertEqual(s.run("--hotkeys", "off").returncode, 0)
        wait_for(lambda: ini_value(s.ini, "EnableHotKey") == "0", 10, "EnableHotKey=0 in the settings file")
        listing = s.run("--list")
        self.assertEqual(listing.returncode, 0)
        lines = listing.stdout.splitlines()
        self.assertEqual(len(lines), 123)
        self.assertEqual(lines[0], "3600\t主持专用\t出场音效\tNum 1")
        self.assertEqual(lines[1].split("\t")[:3], ["3601", "主持专用", "大气开场"])

    def test_unknown_mood_is_a_usage_error_and_plays_nothing(self):
        s = self.session
        for args in (["--play", "没有这个"], ["--play", "9999"], ["--volume", "300"], ["--play"]):
            done = s.run(*args)
            self.assertEqual(done.returncode, 2, args)
            self.assertEqual(len(done.stderr.strip().splitlines()), 1, done.stderr)
        self.assertIn("--list", s.run("--play", "没有这个").stderr)
        # The first thing the program plays is the next good request.
        self.assertEqual(s.run("--play", "3601").returncode, 0)
        wait_for(lambda: first_clip_is(played(s.audio), clip_samples("zcr_dqcc")), 15, "mood 3601 as the first sound")

    def test_clients_that_break_the_rules_leave_the_program_working(self):
        s = self.session
        answers = {
            "garbage": send_raw(s.socket_path, os.urandom(300).replace(b"\n", b"") + b"\n"),
            "unknown": send_raw(s.socket_path, b"format /\n"),
            "two requests": send_raw(s.socket_path, b"stop\nstop\n"),
            "huge": send_raw(s.socket_path, b"play " + b"x" * (1 << 20)),
        }
        for what, answer in answers.items():
            self.assertTrue(answer == b"" or answer.startswith(b"error "), (what, answer[:80]))
        # A slow client, and one that never sends, hold nothing up.
        slow = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.addCleanup(slow.close)
        slow.connect(s.socket_path)
        slow.sendall(b"pla")
        idle = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.addCleanup(idle.close)
        idle.connect(s.socket_path)
        # Served while those two still hold their connections (each has 2 s).
        started = time.monotonic()
        done = subprocess.run([CLIENT, "--play", "3601"], env=s.env(), capture_output=True, timeout=20)
        self.assertEqual(done.returncode, 0)
        self.assertLess(time.monotonic() - started, 1.5, "a slow client held the program up")
        wait_for(lambda: times_played(played(s.audio), clip_samples("zcr_dqcc")) == 1, 15, "mood 3601 played")
        slow.settimeout(10)
        self.assertTrue(slow.recv(100).startswith(b"error "), "the slow client was not cut off")
        self.assertEqual(s.run("--stop").returncode, 0)
        self.assertIsNone(s.program.poll())
        self.assertIn("refused", s.output())

    def test_a_client_of_another_user_is_refused(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to run a client under a second uid (setpriv)")
        s = self.session
        client = ("import socket,sys\n"
                  "s=socket.socket(socket.AF_UNIX)\n"
                  "try:\n s.connect(sys.argv[1])\nexcept PermissionError:\n print('no access'); sys.exit(0)\n"
                  "try:\n s.sendall(b'play 3601\\n'); answer=s.recv(100)\n"
                  "except (BrokenPipeError, ConnectionResetError):\n answer=b''\n"
                  "print('closed' if not answer else repr(answer))\n")
        as_nobody = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", sys.executable, "-c", client,
                     s.socket_path]
        # The folders above the test's home (the test command's private
        # ones) must let the other user pass, as /tmp does.
        open_path_for_others(self, s.home)
        # The folder and the socket admit only the program's user.
        self.assertEqual(subprocess.run(as_nobody, capture_output=True, text=True).stdout.strip(), "no access")
        # With those doors opened, the program itself checks who calls.
        os.chmod(s.home, 0o711)
        os.chmod(s.runtime, 0o711)
        os.chmod(s.socket_path, 0o666)
        done = subprocess.run(as_nobody, capture_output=True, text=True)
        self.assertEqual(done.stdout.strip(), "closed", done.stderr)
        wait_for(lambda: "refused a client of uid 65534" in s.output(), 10, "the refusal's trace")
        # The first thing the program plays is its own user's request.
        self.assertEqual(s.run("--play", "3600").returncode, 0)
        wait_for(lambda: first_clip_is(played(s.audio), clip_samples("zcr_ccyx")), 15, "mood 3600 as the first sound")

    def test_a_program_that_does_not_answer_gives_status_1_after_3_s(self):
        s = self.session
        os.kill(s.program.pid, signal.SIGSTOP)
        self.addCleanup(os.kill, s.program.pid, signal.SIGCONT)
        started = time.monotonic()
        done = s.run("--stop")
        took = time.monotonic() - started
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertIn("did not answer", done.stderr)
        self.assertGreaterEqual(took, 2.9)
        os.kill(s.program.pid, signal.SIGCONT)
        self.assertEqual(s.run("--stop").returncode, 0)

    def test_second_start_without_command_brings_the_window_up(self):
        s = self.session
        # Without a display of its own the second start can only have used
        # the control socket.
        env = s.env()
        del env["DISPLAY"]
        second = subprocess.run([PROGRAM], env=env, capture_output=True, timeout=20)
        self.assertEqual(second.returncode, 0)
        wait_for(lambda: visible_windows(), 10, "the running window shown by a second start")
        self.assertIsNone(s.program.poll())

    def test_the_bus_interface_plays_stops_and_tells_what_plays(self):
        s = self.session
        wait_for(lambda: self.gdbus("introspect", "--dest", BUS_NAME, "--object-path", BUS_PATH).returncode == 0,
                 10, "the bus name")
        monitor = subprocess.Popen(["gdbus", "monitor", "--session", "--dest", BUS_NAME], env=s.env(),
                                   stdout=subprocess.PIPE, text=True)
        self.addCleanup(lambda: (monitor.kill(), monitor.wait(), monitor.stdout.close()))
        lines = []
        reader = threading.Thread(target=lambda: lines.extend(iter(monitor.stdout.readline, "")), daemon=True)
        reader.start()
        wait_for(lambda: any("is owned by" in line for line in list(lines)), 10, "the monitor watching")
        call = self.gdbus("call", "--dest", BUS_NAME, "--object-path", BUS_PATH, "--method",
                          BUS_INTERFACE + ".Play", "大气开场")
        self.assertEqual(call.returncode, 0, call.stderr)
        wait_for(lambda: times_played(played(s.audio), clip_samples("zcr_dqcc")) == 1, 15, "mood 3601 played")
        playing = self.gdbus("call", "--dest", BUS_NAME, "--object-path", BUS_PATH, "--method",
                             "org.freedesktop.DBus.Properties.Get", BUS_INTERFACE, "PlayingMood")
        self.assertIn("uint32 3601", playing.stdout)
        self.assertEqual(self.gdbus("call", "--dest", BUS_NAME, "--object-path", BUS_PATH, "--method",
                                    BUS_INTERFACE + ".Stop").returncode, 0)
        wait_for(lambda: silent_tail(played(s.audio), 24000), 15, "silence after Stop")
        for value in (3601, 0):
            text = "'PlayingMood': <uint32 %d>" % value
            wait_for(lambda: any(text in line for line in list(lines)), 10, "the signal " + text)
        unknown = self.gdbus("call", "--dest", BUS_NAME, "--object-path", BUS_PATH, "--method",
                             BUS_INTERFACE + ".Play", "没有这个")
        self.assertNotEqual(unknown.returncode, 0)
        self.assertIn("UnknownMood", unknown.stderr)

    def gdbus(self, *args):
        return subprocess.run(["gdbus", args[0], "--session", *args[1:]], env=self.session.env(),
                              capture_output=True, text=True, timeout=20)


class OutputWithProgramRunning(unittest.TestCase):
    """Where the moods play, asked of and told to a running program on a
    private PulseAudio that has the card's output and a plain one."""

    def setUp(self):
        self.session = Session(audio_driver="pulseaudio")
        self.addCleanup(self.session.close)
        self.session.extra_env = private_pulseaudio(self, os.path.join(self.session.home, "pulse"))
        self.session.start_hidden()

    def in_use(self):
        done = self.session.run("--output")
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = [line.split("\t") for line in done.stdout.splitlines()]
        self.assertEqual([line[0] for line in lines], ["default", "pd7card", "speakers"])
        return [line[0] for line in lines if line[2].endswith("in-use")]

    def test_the_command_line_and_the_bus_choose_the_output(self):
        s = self.session
        self.assertEqual(self.in_use(), ["pd7card"])
        wait_for(lambda: gdbus(s, "introspect", "--dest", BUS_NAME, "--object-path", BUS_PATH).returncode == 0,
                 10, "the bus name")
        # (how, choice, what the list marks in use after, exit status / bus error)
        cases = (
            ("cli", "speakers", "speakers", 0),
            ("cli", "nosuch", "speakers", 2),
            ("bus", "default", "default", None),
            ("bus", "nosuch", "default", "InvalidArgs"),
            ("bus", "card", "pd7card", None),
        )
        for how, choice, in_use, outcome in cases:
            with self.subTest(how=how, choice=choice):
                if how == "cli":
                    done = s.run("--output", choice)
                    self.assertEqual(done.returncode, outcome, done.stderr)
                    if outcome:
                        self.assertIn("no output named", done.stderr)
                else:
                    call = gdbus(s, "call", "--dest", BUS_NAME, "--object-path", BUS_PATH, "--method",
                                 BUS_INTERFACE + ".SetOutput", choice)
                    if outcome:
                        self.assertNotEqual(call.returncode, 0)
                        self.assertIn(outcome, call.stderr)
                    else:
                        self.assertEqual(call.returncode, 0, call.stderr)
                self.assertEqual(self.in_use(), [in_use])
                shown = in_use if in_use != "pd7card" else "card"
                got = gdbus(s, "call", "--dest", BUS_NAME, "--object-path", BUS_PATH, "--method",
                            "org.freedesktop.DBus.Properties.Get", BUS_INTERFACE, "Output")
                self.assertIn("<'%s'>" % shown, got.stdout)
                wait_for(lambda: ini_value(s.ini, "Output") == shown, 10, "Output=%s in the settings file" % shown)


def gdbus(session, *args):
    return subprocess.run(["gdbus", args[0], "--session", *args[1:]], env=session.env(), capture_output=True,
                          text=True, timeout=60)


class WhenAMoodCannotPlay(unittest.TestCase):
    """A request whose mood cannot play is answered at once with the reason,
    and opens no window; a click still shows the message box, and a
    termination request ends the program whatever boxes are open."""

    def play(self, session, mood, client=CLIENT):
        started = time.monotonic()
        done = subprocess.run([client, "--play", mood], env=session.env(), capture_output=True, text=True,
                              timeout=60)
        return done, time.monotonic() - started

    def assert_fails_at_once(self, session, mood, reason):
        for client in (CLIENT, PROGRAM):
            done, took = self.play(session, mood, client)
            self.assertEqual((done.returncode, done.stderr.strip()), (4, "holvena-pd7: " + reason), client)
            self.assertLess(took, 1.5, "%s waited for the answer" % client)
        self.assertEqual(message_boxes(), [], "a request opened a message box")

    def terminate_within_a_second(self, session):
        started = time.monotonic()
        session.program.terminate()
        self.assertEqual(session.program.wait(20), 0)
        self.assertLess(time.monotonic() - started, 1.0, "the program took too long to end")

    def test_without_sound_output_requests_fail_at_once_and_open_nothing(self):
        s = Session(audio_driver="none")
        self.addCleanup(s.close)
        s.start_hidden()
        self.assert_fails_at_once(s, "3601", NO_DEVICE)
        # Many in a row are each answered, and pile nothing up.
        for i in range(40):
            done, took = self.play(s, "大气开场")
            self.assertEqual(done.returncode, 4, done.stderr)
            self.assertLess(took, 1.5, "request %d waited for the answer" % i)
        wait_for(lambda: gdbus(s, "introspect", "--dest", BUS_NAME, "--object-path", BUS_PATH).returncode == 0,
                 10, "the bus name")
        started = time.monotonic()
        call = gdbus(s, "call", "--dest", BUS_NAME, "--object-path", BUS_PATH, "--method", BUS_INTERFACE + ".Play",
                     "3601")
        self.assertLess(time.monotonic() - started, 1.5, "the bus call waited")
        self.assertNotEqual(call.returncode, 0)
        self.assertIn("com.holvena.Pd7.Error.PlayFailed", call.stderr)
        self.assertIn(NO_DEVICE, call.stderr)
        self.assertEqual(message_boxes(), [])
        self.assertEqual(s.run("--stop").returncode, 0)
        self.terminate_within_a_second(s)

    def test_a_sound_of_the_users_whose_file_is_gone_fails_with_its_reason(self):
        s = Session()
        self.addCleanup(s.close)
        source = os.path.join(s.home, "我的铃声.wav")
        with wave.open(source, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(48000)
            w.writeframes(array.array("h", (int(8000 * ((i // 50) % 2 * 2 - 1)) for i in range(24000))).tobytes())
        added = subprocess.run([CLIENT, "--add", source], env=s.env(), capture_output=True, text=True, timeout=120)
        self.assertEqual(added.returncode, 0, added.stderr)
        clips_folder = os.path.join(s.home, "data", "HolvenaPd7", "sounds")
        stored = os.listdir(clips_folder)
        self.assertEqual(len(stored), 1)
        os.remove(os.path.join(clips_folder, stored[0]))
        s.start_hidden()
        self.assert_fails_at_once(s, "我的铃声", NO_USER_SOUND)
        self.assert_fails_at_once(s, "4500", NO_USER_SOUND)
        # The program goes on: the next good request plays first.
        self.assertEqual(s.run("--play", "3601").returncode, 0)
        wait_for(lambda: first_clip_is(played(s.audio), clip_samples("zcr_dqcc")), 15, "mood 3601 as the first sound")
        self.assertEqual(visible_windows(), [])

    def test_a_play_that_starts_the_program_says_why_without_a_box(self):
        s = Session(audio_driver="none")
        self.addCleanup(s.close)
        s.start("--play", "3601")
        wait_for(lambda: "holvena-pd7: " + NO_DEVICE in s.output(), 30, "the reason on standard error")
        self.assertEqual(message_boxes(), [])
        self.assertEqual(visible_windows(), [])
        self.assertIsNone(s.program.poll())
        self.terminate_within_a_second(s)

    def test_a_click_and_a_hotkey_show_the_box_and_termination_closes_them_all(self):
        s = Session(audio_driver="none")
        self.addCleanup(s.close)
        s.start()
        window = wait_for(lambda: (visible_windows() or [None])[0], 30, "the main window")
        wait_for(lambda: os.path.exists(s.socket_path), 20, "the control socket")
        xdotool("mousemove", "--window", window, str(11 + 50 + 74), str(96 + 23))  # the second mood, 3601
        xdotool("click", "1")
        wait_for(lambda: len(message_boxes()) == 1, 20, "the click's message box")
        # A hotkey of the first run (keypad 1) while the box is open stacks a second one.
        set_numlock(True)
        xdotool("key", "KP_1")
        wait_for(lambda: len(message_boxes()) == 2, 20, "the hotkey's message box over the first")
        # Requests meanwhile are still answered at once, and add no box.
        done, took = self.play(s, "3602")
        self.assertEqual((done.returncode, done.stderr.strip()), (4, "holvena-pd7: " + NO_DEVICE))
        self.assertLess(took, 1.5)
        self.assertEqual(len(message_boxes()), 2)
        self.terminate_within_a_second(s)


class WithoutProgram(unittest.TestCase):
    def setUp(self):
        self.session = Session()
        self.addCleanup(self.session.close)

    def test_play_starts_the_program_hidden_and_plays(self):
        s = self.session
        s.start("--play", "3601")
        wait_for(lambda: times_played(played(s.audio), clip_samples("zcr_dqcc")) == 1, 20, "mood 3601 played")
        self.assertEqual(visible_windows(), [])
        self.assertIsNone(s.program.poll())

    def test_the_small_client_starts_the_program_when_none_runs(self):
        s = self.session
        s.program = subprocess.Popen([CLIENT, "--play", "3601"], env=s.env(), stdout=s.log, stderr=subprocess.STDOUT)
        wait_for(lambda: times_played(played(s.audio), clip_samples("zcr_dqcc")) == 1, 20, "mood 3601 played")
        self.assertEqual(visible_windows(), [])
        self.assertIsNone(s.program.poll(), "the client did not become the program")

    def test_the_small_client_becomes_the_program_for_other_arguments(self):
        s = self.session
        s.program = subprocess.Popen([CLIENT, "-hide"], env=s.env(), stdout=s.log, stderr=subprocess.STDOUT)
        wait_for(lambda: os.path.exists(s.socket_path), 20, "the control socket of the started program")
        self.assertEqual(os.path.realpath("/proc/%d/exe" % s.program.pid), os.path.realpath(PROGRAM))
        self.assertEqual(visible_windows(), [])

    def test_show_starts_the_program_shown(self):
        s = self.session
        s.start("--show")
        wait_for(lambda: visible_windows(), 20, "the window of a program started by --show")

    def test_commands_that_need_no_program_work_on_the_settings_file(self):
        s = self.session
        self.assertEqual(s.run("--stop").returncode, 0)
        self.assertEqual(s.run("--volume", "30").returncode, 0)
        self.assertEqual(ini_value(s.ini, "Volume"), "30")
        self.assertEqual(s.run("--hotkeys", "off").returncode, 0)
        self.assertEqual(ini_value(s.ini, "EnableHotKey"), "0")
        listing = s.run("--list")
        self.assertEqual(listing.returncode, 0)
        self.assertEqual(listing.stdout.splitlines()[0], "3600\t主持专用\t出场音效\tNum 1")
        self.assertEqual(s.run("--play", "没有这个").returncode, 2)
        self.assertFalse(os.path.exists(s.audio), "something played without a program")
        self.assertEqual(visible_windows(), [])
        # A later start finds what was written.
        s.start_hidden()
        self.assertEqual(ini_value(s.ini, "Volume"), "30")


if __name__ == "__main__":
    unittest.main(verbosity=2)
