#!/usr/bin/env python3
"""holvena-pd7 --diagnose, end to end: the real program in a fresh home, on
a private X server, sound server and (where a case asks) an emulated card,
in a private mount namespace where a case needs the udev rule folders or a
read-only data folder. Every case checks each line's value, exit status 0,
and that nothing in the home (data folder included) was created or changed.

The read-only data folder is a read-only bind mount of the folder onto
itself inside that namespace (`unshare -m`): the tests run as root, for whom
permission bits stop nothing."""
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from desktop import open_path_for_others, wait_for  # noqa: E402

# A session bus that starts nothing installed on the machine.
PRIVATE_BUS_CONFIG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support",
                                  "private-session-bus.conf")

WAYLAND_TESTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "wayland")
# The stand-ins need the system's D-Bus bindings.
SYSTEM_PYTHON = "/usr/bin/python3"
PROGRAM = sys.argv.pop(1)
CARDSIM = sys.argv.pop(1)
PRELOAD = os.environ.get("PD7_UMOCKDEV_PRELOAD", "libumockdev-preload.so.0")
SEP = " -- "  # sets the advice off from a value that shows a problem
RULE_FOLDERS = ("/usr/lib/udev/rules.d", "/etc/udev/rules.d")
OTHER = 65534  # a user for whom permission bits count
RULE = 'SUBSYSTEM=="hidraw", ATTRS{idVendor}=="%s", ATTRS{idProduct}=="%s", TAG+="uaccess"\n'

# Runs "$@" --diagnose after the mounts a case asks for; the preload reaches
# the program alone, not the mount commands.
NAMESPACE_SCRIPT = r"""
set -e
[ -n "$RULES" ] && for d in /usr/lib/udev/rules.d /etc/udev/rules.d; do
  [ -d "$d" ] || continue
  if [ "$d" = /usr/lib/udev/rules.d ]; then mount --bind "$RULES" "$d"; else mount --bind "$EMPTY" "$d"; fi
done
if [ -n "$READONLY" ]; then
  mount --bind -o ro "$READONLY" "$READONLY"
  if touch "$READONLY/.probe" 2>/dev/null; then echo "the bind mount is not read-only" >&2; exit 3; fi
fi
exec env LD_PRELOAD="$PROGRAM_PRELOAD" "$@" --diagnose
"""


def settings_text(enabled, hotkeys):
    """A settings file as the program writes it: UTF-16 with its byte-order
    mark, each hotkey a (mood id, value) struct with its check byte."""
    lines = ["[HotKey]", "count=%d" % len(hotkeys)]
    for index, (mood, value) in enumerate(hotkeys):
        raw = mood.to_bytes(4, "little") + value.to_bytes(4, "little")
        lines.append("%d=%s%02X" % (index, raw.hex().upper(), sum(raw) & 0xFF))
    lines += ["[Config]", "Volume=76", "TopMost=0", "EnableHotKey=%d" % (1 if enabled else 0)]
    return ("\r\n".join(lines) + "\r\n").encode("utf-16")


def clip_wave(frames):
    """A clip as the program stores it: 48 kHz, one channel, 16 bits."""
    data = b"\x00\x01" * frames
    fmt = (1).to_bytes(2, "little") + (1).to_bytes(2, "little") + (48000).to_bytes(4, "little") + \
        (96000).to_bytes(4, "little") + (2).to_bytes(2, "little") + (16).to_bytes(2, "little")
    return b"RIFF" + (36 + len(data)).to_bytes(4, "little") + b"WAVE" + b"fmt " + (16).to_bytes(4, "little") + fmt + \
        b"data" + len(data).to_bytes(4, "little") + data


def snapshot(folder):
    """Every path below folder with its kind, mode and content."""
    seen = {}
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(root, name)
            st = os.lstat(path)
            digest = None
            if os.path.isfile(path) and not os.path.islink(path):
                with open(path, "rb") as f:
                    digest = hashlib.sha256(f.read()).hexdigest()
            seen[os.path.relpath(path, folder)] = (st.st_mode, st.st_size, st.st_mtime_ns, digest)
    return seen


def report_lines(output):
    """name -> list of values, in order."""
    lines = {}
    for line in output.splitlines():
        name, _, value = line.partition(": ")
        lines.setdefault(name, []).append(value)
    return lines


class Diagnose(unittest.TestCase):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        # Short names: the program's control socket lives in the runtime
        # folder below this one, and a socket's path holds at most 107 bytes
        # (the sanitizer run's work folder is deeper than the others').
        cls.scratch = tempfile.mkdtemp(prefix="dg-")
        cls.addClassCleanup(shutil.rmtree, cls.scratch, ignore_errors=True)
        cls.processes = []
        cls.addClassCleanup(cls.stop_all)
        if subprocess.run(["unshare", "-m", "true"], capture_output=True).returncode != 0:
            raise unittest.SkipTest("no private mount namespace here (unshare -m needs root)")
        # A private X server, so that no tray or compositor of the suite's
        # display shows up unless a case starts one.
        xvfb = cls.spawn(["Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "640x480x24"],
                         stdout=subprocess.PIPE, text=True)
        cls.display = ":" + xvfb.stdout.readline().strip()
        # A private sound server with one null sink.
        cls.pulse = os.path.join(cls.scratch, "pulse")
        os.mkdir(cls.pulse, 0o700)
        socket = os.path.join(cls.pulse, "native")
        with open(os.path.join(cls.pulse, "client.conf"), "w") as f:
            f.write("autospawn = no\ncookie-file = %s\n" % os.path.join(cls.pulse, "cookie"))
        cls.spawn(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--system=no",
                   "--log-target=file:" + os.path.join(cls.pulse, "server.log"),
                   "-L", "module-native-protocol-unix socket=%s auth-anonymous=1" % socket,
                   "-L", "module-null-sink sink_name=pd7diag sink_properties=device.description=PD7-Diagnose-Sink"],
                  env=dict(os.environ, HOME=cls.pulse, XDG_RUNTIME_DIR=cls.pulse))
        cls.pulse_server = "unix:" + socket
        wait_for(lambda: subprocess.run(["pactl", "--server=" + cls.pulse_server, "info"],
                                        capture_output=True).returncode == 0, 20, "the sound server")
        # The rule folders a case puts in place of the system's.
        cls.empty = os.path.join(cls.scratch, "empty")
        os.mkdir(cls.empty)
        cls.rules = {}
        for name, ids in (("none", None), ("ours", ("3f57", "0d07")), ("other", ("1234", "5678"))):
            folder = os.path.join(cls.scratch, "rules-" + name)
            os.mkdir(folder)
            if ids:
                with open(os.path.join(folder, "70-holvena-pd7.rules"), "w") as f:
                    f.write("# the card\n" + RULE % ids)
            cls.rules[name] = folder

    @classmethod
    def spawn(cls, args, **kwargs):
        kwargs.setdefault("stdin", subprocess.DEVNULL)
        process = subprocess.Popen(args, **kwargs)
        cls.processes.append(process)
        return process

    @classmethod
    def stop_all(cls):
        for process in reversed(cls.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait(10)

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="h-", dir=self.scratch)
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)
        self.data = os.path.join(self.home, "data")
        self.folder = os.path.join(self.data, "HolvenaPd7")
        self.runtime = os.path.join(self.home, "runtime")
        os.mkdir(self.runtime, 0o700)
        self.assertLess(len(os.path.join(self.runtime, "holvena-pd7-control.sock").encode()), 108,
                        "the control socket's path is too long for a socket")

    def environment(self):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "QT_QPA_PLATFORM",
                            "PD7_HOTKEY_BACKEND", "LD_PRELOAD", "UMOCKDEV_DIR")}
        env.update(HOME=self.home, XDG_DATA_HOME=self.data, XDG_RUNTIME_DIR=self.runtime, DISPLAY=self.display,
                   SDL_AUDIODRIVER="pulseaudio", PULSE_SERVER=self.pulse_server,
                   PULSE_CLIENTCONFIG=os.path.join(self.pulse, "client.conf"),
                   TMPDIR=self.scratch)
        return env

    def start_card(self):
        env = dict(os.environ, LD_PRELOAD=PRELOAD, TMPDIR=self.scratch)
        card = self.spawn([CARDSIM], env=env, stdout=subprocess.PIPE, text=True)
        self.addCleanup(self.stop_process, card)
        while True:
            line = card.stdout.readline()
            self.assertTrue(line, "the simulated card ended before it was plugged in")
            if line.startswith("UMOCKDEV_DIR="):
                return line.strip().split("=", 1)[1]

    @staticmethod
    def stop_process(process):
        if process.poll() is None:
            process.terminate()
            process.wait(20)

    def diagnose(self, env, rules="none", readonly=None, uid=None):
        """Runs the program's self-check (as user uid when given); its
        report, after checking the exit status and that nothing in the home
        changed."""
        preload = env.pop("LD_PRELOAD", "")
        env = dict(env, RULES=self.rules[rules], EMPTY=self.empty, READONLY=readonly or "", PROGRAM_PRELOAD=preload)
        before = snapshot(self.home)
        user = ["setpriv", "--reuid=%d" % uid, "--regid=%d" % uid, "--clear-groups"] if uid is not None else []
        done = subprocess.run(["unshare", "-m", "sh", "-c", NAMESPACE_SCRIPT, "sh", *user, PROGRAM], env=env,
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(snapshot(self.home), before, "the self-check changed the home")
        for line in done.stdout.splitlines():
            self.assertRegex(line, r"^[a-z][a-z0-9 ]*: \S")
        return report_lines(done.stdout)

    def check(self, report, expected):
        self.assertEqual(sorted(report), sorted(expected), "the report's lines")
        for name, want in expected.items():
            self.assertIn(name, report, "no line %r" % name)
            values = report[name]
            if isinstance(want, str):
                want = [want]
            self.assertEqual(len(values), len(want), "%s: %r" % (name, values))
            for value, pattern in zip(values, want):
                self.assertRegex(value, pattern, name)

    def common(self, **changes):
        """The lines every case shares on the private desktop; each case
        changes what it is about."""
        ids_file = os.path.join(os.path.dirname(os.path.realpath(PROGRAM)), "data.dat")
        expected = {
            "version": r"^\d+\.\d+\.\d+$",
            "build type": r"^\S+$",
            "program folder": "^" + re.escape(os.path.dirname(os.path.realpath(PROGRAM))) + "$",
            "data folder": "^" + re.escape(self.folder) + "$",
            "data folder writable": r"^yes \(not there yet; the first start creates it\)$",
            "settings file": r"^missing \(the defaults are used",
            "settings readable": "^no file$",
            "hotkeys configured": "^8$",
            "own sounds": "^0$",
            "hotkeys switch": "^on$",
            "hotkeys held by other programs": "^none$",
            "hotkeys in force": "^8 of 8$",
            "session": "^x11$",
            "qt platform": "^xcb$",
            "x display": "^" + re.escape(self.display) + r" \(connected\)$",
            "compositor": "^no$",
            "system tray": "^none.*" + SEP + ".*tray",
            "hotkey backend": "^x11 grabs$",
            "sound driver": "^pulseaudio$",
            "sound device": "^PD7-Diagnose-Sink$",
            "sound buffer": r"^\d+ frames$",
            "sound output": r"^default \(following the card, whose output is not there\)$",
            "card ids": "^3f57:0d07 " + (r"\(from " + re.escape(ids_file) + r"\)$" if os.path.exists(ids_file)
                                         else r"\(built-in defaults\)$"),
            "card node": "^none with these ids" + SEP + "plug the card in",
            "udev rule": "^not installed" + SEP + ".*udev",
            "card open in the running program": r"^unknown \(no program runs\)$",
        }
        expected.update(changes)
        return expected

    def write_settings(self, enabled, hotkeys):
        os.makedirs(self.folder)
        with open(os.path.join(self.folder, "pd7config.ini"), "wb") as f:
            f.write(settings_text(enabled, hotkeys))

    # --- the cases -----------------------------------------------------------

    def test_fresh_home_without_a_card(self):
        report = self.diagnose(self.environment())
        self.check(report, self.common())
        self.assertFalse(os.path.exists(self.data), "the data folder was made")

    def test_without_a_usable_runtime_folder_no_folder_is_made(self):
        # The running program is asked where its socket would be; neither
        # that folder nor any other is made for the question.
        shared = os.path.join(self.home, "shared")
        os.mkdir(shared)
        os.chmod(shared, 0o1777)
        private = os.path.join(self.scratch, "holvena-pd7-%d" % os.getuid())
        for what, runtime in (("names a missing folder", os.path.join(self.home, "no-such-folder")),
                              ("unset", None),
                              ("anybody can write it", shared)):
            with self.subTest(what):
                env = self.environment()
                if runtime is None:
                    del env["XDG_RUNTIME_DIR"]
                else:
                    env["XDG_RUNTIME_DIR"] = runtime
                report = self.diagnose(env)
                self.check(report, self.common())
                self.assertFalse(os.path.exists(private), "the self-check made " + private)
                if runtime and runtime != shared:
                    self.assertFalse(os.path.exists(runtime), "the self-check made the runtime folder")
                self.assertEqual(os.listdir(shared), [])

    def test_with_a_card_the_node_opens_and_the_rule_names_its_ids(self):
        env = dict(self.environment(), UMOCKDEV_DIR=self.start_card(), LD_PRELOAD=PRELOAD)
        for rules, rule_line in (("ours", r"^/usr/lib/udev/rules.d/70-holvena-pd7.rules \(names 3f57:0d07\)$"),
                                 ("other", r"^/usr/lib/udev/rules.d/70-holvena-pd7.rules \(names 1234:5678, not "
                                           r"3f57:0d07\)" + SEP + "put 3f57:0d07 in it")):
            with self.subTest(rules=rules):
                report = self.diagnose(dict(env), rules=rules)
                self.check(report, self.common(**{
                    "card node": r"^/dev/hidraw\d+ \(\S+ \d+:\d+\), this user can open it: yes$",
                    "udev rule": rule_line,
                }))

    def test_read_only_data_folder(self):
        self.write_settings(True, [(3601, (2 << 16) | 0x74), (3602, 0x75)])  # Ctrl+F5, F6
        report = self.diagnose(self.environment(), readonly=self.folder)
        self.check(report, self.common(**{
            "data folder writable": r"^no \(Read-only file system\)" + SEP + "settings are not saved",
            "settings file": "^present$",
            "settings readable": "^yes$",
            "hotkeys configured": "^2$",
            "hotkeys switch": "^on$",
            "hotkeys held by other programs": "^none$",
            "hotkeys in force": "^2 of 2$",
        }))

    def test_data_folder_under_a_regular_file(self):
        blocker = os.path.join(self.home, "a-file")
        with open(blocker, "w") as f:
            f.write("not a folder\n")
        self.data = os.path.join(blocker, "data")
        self.folder = os.path.join(self.data, "HolvenaPd7")
        report = self.diagnose(self.environment())
        self.check(report, self.common(**{
            "data folder writable": "^no \\(" + re.escape(blocker) + " is not a folder\\)" + SEP + "settings are not saved",
        }))

    def test_own_sounds_with_a_missing_and_an_unreadable_clip(self):
        # As a user for whom a file without read permission is unreadable.
        sounds = os.path.join(self.folder, "sounds")
        os.makedirs(sounds)
        clips = {"0123456789abcdef.wav": clip_wave(4800), "1111111111111111.wav": clip_wave(4800),
                 "2222222222222222.wav": b"RIFF but nothing after it"}
        for name, data in clips.items():
            with open(os.path.join(sounds, name), "wb") as f:
                f.write(data)
        with open(os.path.join(self.folder, "usersounds.txt"), "w", encoding="utf-8") as f:
            f.write("holvena-pd7 user sounds 1\n"
                    "4500\t0123456789abcdef.wav\t铃铛声\n"
                    "4501\tffffffffffffffff.wav\t掌声 长\n"
                    "4502\t1111111111111111.wav\t开场白\n"
                    "4503\t2222222222222222.wav\tbroken\n")
        for root, folders, files in os.walk(self.home):
            for name in [root] + [os.path.join(root, n) for n in folders + files]:
                os.chown(name, OTHER, OTHER)
        os.chmod(os.path.join(sounds, "1111111111111111.wav"), 0o200)
        open_path_for_others(self, self.home)
        report = self.diagnose(self.environment(), uid=OTHER)
        self.check({name: report[name] for name in report if name.startswith("own sounds")}, {
            "own sounds": "^4$",
            "own sounds missing": "^掌声 长 \\(4501\\)" + SEP + ".*未找到声音资源",
            "own sounds unreadable": "^开场白 \\(4502\\): Permission denied, broken \\(4503\\): not a clip the program wrote" + SEP +
                                     ".*" + re.escape(sounds),
        })
        # A list this user cannot read hides every sound: said so.
        os.chmod(os.path.join(self.folder, "usersounds.txt"), 0o200)
        report = self.diagnose(self.environment(), uid=OTHER)
        self.check({name: report[name] for name in report if name.startswith("own sounds")}, {
            "own sounds": "^unknown \\(.*usersounds.txt: Permission denied\\)" + SEP + ".*permissions",
        })
        # With every clip in place: nothing to say.
        os.chmod(os.path.join(self.folder, "usersounds.txt"), 0o644)
        os.chmod(os.path.join(sounds, "1111111111111111.wav"), 0o644)
        with open(os.path.join(sounds, "ffffffffffffffff.wav"), "wb") as f:
            f.write(clip_wave(48))
        with open(os.path.join(sounds, "2222222222222222.wav"), "wb") as f:
            f.write(clip_wave(1))
        os.chown(sounds, OTHER, OTHER)
        report = self.diagnose(self.environment(), uid=OTHER)
        self.check({name: report[name] for name in report if name.startswith("own sounds")},
                   {"own sounds": "^4$", "own sounds missing": "^none$", "own sounds unreadable": "^none$"})

    def test_sound_output_follows_the_card_or_the_choice_and_says_why(self):
        env = self.environment()
        # The card's output, as a plugged-in card's has its USB ids.
        pactl = ["pactl", "--server=" + self.pulse_server]
        module = subprocess.run(pactl + ["load-module", "module-null-sink", "sink_name=pd7card",
                                         "sink_properties='device.description=USB_Audio device.vendor.id=3f57 "
                                         "device.product.id=0d07'"], capture_output=True, text=True, check=True)
        self.addCleanup(subprocess.run, pactl + ["unload-module", module.stdout.strip()], capture_output=True)
        # (the choice written with --output, or none; the line)
        cases = (
            (None, r"^pd7card \(the card's own output; following the card\)$"),
            ("pd7diag", r"^pd7diag \(chosen\)$"),
            ("default", r"^default \(chosen\)$"),
            ("gone", r"^default \(the chosen output is not there\): gone" + SEP + ".*--output"),
        )
        for choice, line in cases:
            with self.subTest(choice=choice):
                changes = {"sound output": line}
                if choice:
                    done = subprocess.run([PROGRAM, "--output", choice], env=env, capture_output=True, text=True,
                                          timeout=30)
                    self.assertEqual(done.returncode, 0, done.stderr)
                    changes.update({"data folder writable": "^yes$", "settings file": "^present$",
                                    "settings readable": "^yes$"})
                self.check(self.diagnose(dict(env)), self.common(**changes))

    def test_hotkeys_switched_off(self):
        self.write_settings(False, [(3600, 0x61), (3605, (1 << 16) | 0x41), (3610, (4 << 16) | 0x70)])
        report = self.diagnose(self.environment())
        self.check(report, self.common(**{
            "data folder writable": "^yes$",
            "settings file": "^present$",
            "settings readable": "^yes$",
            "hotkeys configured": "^3$",
            "hotkeys switch": "^off" + SEP + ".*--hotkeys on",
            "hotkeys held by other programs": "^none$",
            "hotkeys in force": r"^0 of 3 \(the hotkeys switch is off\)$",
        }))

    def test_a_combination_another_program_holds_is_named(self):
        # Another program on the same display (a second copy of ours with a
        # home of its own, so it is not "the running program" here) grabs
        # its first-run hotkeys, the keypad keys 1-8.
        other = tempfile.mkdtemp(prefix="other-", dir=self.scratch)
        self.addCleanup(shutil.rmtree, other, ignore_errors=True)
        os.mkdir(os.path.join(other, "runtime"), 0o700)
        env = dict(self.environment(), HOME=other, XDG_DATA_HOME=os.path.join(other, "data"),
                   XDG_RUNTIME_DIR=os.path.join(other, "runtime"), SDL_AUDIODRIVER="dummy")
        holder = self.spawn([PROGRAM, "-hide"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(self.stop_process, holder)
        self.write_settings(True, [(3601, 0x61), (3602, 0x75)])  # Num 1, F6
        held = "hotkeys held by other programs"
        report = wait_for(lambda: (lambda r: r if r[held] != ["none"] else None)(self.diagnose(self.environment())),
                          20, "the other program's grabs")
        self.check(report, self.common(**{
            "data folder writable": "^yes$",
            "settings file": "^present$",
            "settings readable": "^yes$",
            "hotkeys configured": "^2$",
            held: r"^Num 1 \(mood 3601\)" + SEP + "free them",
            "hotkeys in force": "^1 of 2$",
        }))

    def test_tray_and_compositor_of_the_desktop(self):
        tray = self.spawn(["trayer", "--edge", "bottom"], env=dict(os.environ, DISPLAY=self.display))
        self.addCleanup(self.stop_process, tray)
        compositor = self.spawn(["xcompmgr"], env=dict(os.environ, DISPLAY=self.display))
        self.addCleanup(self.stop_process, compositor)
        env = self.environment()
        # Both take their selection a moment after they start.
        report = wait_for(lambda: (lambda r: r if r["compositor"] == ["yes"] and r["system tray"] == ["xembed"] else None)(
            self.diagnose(dict(env))), 20, "the tray and the compositor")
        self.check(report, self.common(**{"compositor": "^yes$", "system tray": "^xembed$"}))

    def start_bus(self):
        """A private session bus; its address."""
        # Its socket goes into the scratch folder, not /tmp.
        bus = self.spawn(["dbus-daemon", "--config-file=" + PRIVATE_BUS_CONFIG, "--nofork", "--print-address=1",
                          "--address=unix:dir=" + self.scratch], stdout=subprocess.PIPE, text=True,
                         env=dict(os.environ, HOME=self.scratch, TMPDIR=self.scratch))
        self.addCleanup(self.stop_process, bus)
        return bus.stdout.readline().strip()

    def start_stand_in(self, script, address, *args):
        """One of the Wayland tests' stand-ins (desktop portal, tray watcher)
        on the bus; waits for its "ready"."""
        process = self.spawn([SYSTEM_PYTHON, os.path.join(WAYLAND_TESTS, script), *args], stdout=subprocess.PIPE,
                             stdin=subprocess.PIPE, text=True,
                             env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address))
        self.addCleanup(self.stop_process, process)
        self.assertEqual(process.stdout.readline().strip(), "ready")
        return process

    def test_wayland_session_with_the_portal_and_a_tray_watcher(self):
        address = self.start_bus()
        portal = self.start_stand_in("mock_portal.py", address, os.path.join(self.scratch, "portal-record-%s" % id(self)))
        self.start_stand_in("mock_watcher.py", address)
        env = dict(self.environment(), DBUS_SESSION_BUS_ADDRESS=address, WAYLAND_DISPLAY="wayland-0",
                   XDG_SESSION_TYPE="wayland")
        # A portal that never answers costs the report a bounded wait, and
        # the hotkeys fall back to the X11 grabs.
        # The report only asks what the desktop holds (a bind could open the
        # desktop's dialog): before the program's first bind, nothing.
        for mode, backend, held, in_force in (
                ("accept", r"^x11 grabs \(the desktop holds none of them .*the program asks for them when it starts"
                 r".*\)" + SEP + ".*--play", r"^not tried \(the desktop assigns the keys\)$",
                 r"^8 of 8 \(8 only while the window has the focus\)$"),
                ("accept, held from an earlier run",
                 r"^portal \(GlobalShortcuts version 1\)$", r"^not tried \(the desktop assigns the keys\)$",
                 "^8 of 8$"),
                ("silent", r"^x11 grabs \(no GlobalShortcuts portal.*\)" + SEP + ".*--play", "^none$",
                 r"^8 of 8 \(all only while the window has the focus\)$")):
            with self.subTest(mode=mode):
                commands = ["mode " + mode.split(",")[0]]
                if "held" in mode:
                    commands += ["hold %d KP_%d" % (3600 + n, n + 1) for n in range(8)]
                for command in commands:
                    portal.stdin.write(command + "\n")
                    portal.stdin.flush()
                    self.assertEqual(portal.stdout.readline().strip(), "done " + command.split()[0])
                report = self.diagnose(dict(env))
                self.check(report, self.common(**{
                    "session": "^wayland$",
                    "system tray": "^statusnotifier$",
                    "hotkey backend": backend,
                    "hotkeys held by other programs": held,
                    "hotkeys in force": in_force,
                }))

    def test_no_sound_driver(self):
        report = self.diagnose(dict(self.environment(), SDL_AUDIODRIVER="no-such-driver"))
        self.check(report, self.common(**{
            "sound driver": "^none .*" + SEP + "start the sound server",
            "sound device": "^none$",
            "sound buffer": "^none$",
        }))

    def test_a_running_program_says_whether_it_has_the_card_open(self):
        env = dict(self.environment(), UMOCKDEV_DIR=self.start_card())
        log = open(os.path.join(self.scratch, "program-%d.log" % os.getpid()), "w")
        self.addCleanup(log.close)
        program = self.spawn([PROGRAM, "-hide"], env=dict(env, LD_PRELOAD=PRELOAD, SDL_AUDIODRIVER="dummy"),
                             stdout=log, stderr=subprocess.STDOUT)
        self.addCleanup(self.stop_process, program)
        # The program makes its data folder, settings and control socket
        # while it starts; the self-check afterwards must leave them as they are.
        # Generous: an instrumented build under the emulated bus starts slowly.
        wait_for(lambda: os.path.exists(os.path.join(self.runtime, "holvena-pd7-control.sock")), 60,
                 "the program's control socket")
        env["LD_PRELOAD"] = PRELOAD
        report = wait_for(lambda: (lambda r: r if r["card open in the running program"] == ["yes"] else None)(
            self.diagnose(dict(env))), 30, "the running program to have the card open")
        self.check(report, self.common(**{
            "data folder writable": "^yes$",
            "settings file": "^present$",
            "settings readable": "^yes$",
            "hotkeys held by other programs": r"^not tried \(a running program holds its own hotkeys\)$",
            "hotkeys in force": r"^not tried \(a running program holds its own hotkeys\)$",
            "card node": r"^/dev/hidraw\d+ \(\S+ \d+:\d+\), this user can open it: yes$",
            "card open in the running program": "^yes$",
        }))


if __name__ == "__main__":
    unittest.main(verbosity=2)
