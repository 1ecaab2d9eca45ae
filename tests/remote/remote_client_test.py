#!/usr/bin/env python3
"""The remote-control command line of the real binaries (holvena-pd7-ctl and
holvena-pd7) with no program running: against a runtime folder anybody can
write and a stand-in of another user's listening in it, a stand-in of
another user in this user's own folder, an answer that is not printable
text, a reader that went away, and a data folder the settings file cannot
be written in. Other users are run with setpriv; the test runs as root."""
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from desktop import ini_value, open_path_for_others, private_pulseaudio  # noqa: E402

PROGRAM = sys.argv.pop(1)
CLIENT = sys.argv.pop(1)  # holvena-pd7-ctl
CARDSIM = sys.argv.pop(1)  # pd7-cardsim, or "none" where it is not built
SOCKET_NAME = "holvena-pd7-control.sock"
LOCK_NAME = "{264F6D43-436A-43F4-BB0E-E0B1FD683E75}.lock"
OTHER = 65534
DEADLINE = 20

# Another user's program: holds the lock in folder, listens on the socket
# there, and says what reached it.
STAND_IN = r"""
import fcntl, os, socket, sys
folder = sys.argv[1]
lock = open(os.path.join(folder, sys.argv[2]), "w")
fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
server = socket.socket(socket.AF_UNIX)
server.bind(os.path.join(folder, sys.argv[3]))
os.chmod(os.path.join(folder, sys.argv[3]), 0o666)
server.listen(16)
print("ready", flush=True)
server.settimeout(float(sys.argv[4]))
try:
    client, _ = server.accept()
    client.settimeout(5)
    print("request", repr(client.recv(600)), flush=True)
    client.sendall(b"ok\nstolen\n")
except (BrokenPipeError, ConnectionResetError):
    pass
except socket.timeout:
    print("nothing", flush=True)
"""


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


class Home:
    """A home, data and cache folders and TMPDIR of one user's."""

    def __init__(self, test, uid=0):
        self.root = tempfile.mkdtemp(prefix="pd7-client-")
        test.addCleanup(shutil.rmtree, self.root, True)
        self.uid = uid
        for name in ("home", "data", "cache", "tmp", "runtime"):
            os.mkdir(os.path.join(self.root, name), 0o700)
            os.chown(os.path.join(self.root, name), uid, uid)
        os.chmod(self.root, 0o711)
        self.runtime = os.path.join(self.root, "runtime")
        self.tmp = os.path.join(self.root, "tmp")
        self.data = os.path.join(self.root, "data", "HolvenaPd7")
        self.ini = os.path.join(self.data, "pd7config.ini")

    def env(self, **changes):
        env = dict(os.environ, HOME=os.path.join(self.root, "home"), XDG_DATA_HOME=os.path.join(self.root, "data"),
                   XDG_CACHE_HOME=os.path.join(self.root, "cache"), XDG_RUNTIME_DIR=self.runtime, TMPDIR=self.tmp)
        for key, value in changes.items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value
        return env

    def run(self, binary, *args, **env):
        command = [binary, *args]
        if self.uid:
            command = ["setpriv", "--reuid=%d" % self.uid, "--regid=%d" % self.uid, "--clear-groups", *command]
        return subprocess.run(command, env=self.env(**env), capture_output=True, timeout=DEADLINE)


def tree(root):
    """Every path under root with its kind and size."""
    found = set()
    for folder, folders, files in os.walk(root):
        for name in folders + files:
            path = os.path.join(folder, name)
            found.add((os.path.relpath(path, root), os.path.isdir(path), os.lstat(path).st_size))
    return found


def start_stand_in(test, folder, uid, wait_seconds):
    command = [sys.executable, "-c", STAND_IN, folder, LOCK_NAME, SOCKET_NAME, str(wait_seconds)]
    if uid:
        command = ["setpriv", "--reuid=%d" % uid, "--regid=%d" % uid, "--clear-groups", *command]
    stand_in = subprocess.Popen(command, stdout=subprocess.PIPE, text=True)
    test.addCleanup(lambda: (stand_in.poll() is None and stand_in.kill(), stand_in.wait(), stand_in.stdout.close()))
    test.assertEqual(stand_in.stdout.readline().strip(), "ready")
    return stand_in


class RemoteClient(unittest.TestCase):
    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to run other users with setpriv")

    def test_help_version_and_usage_errors_end_at_once_and_touch_nothing(self):
        home = Home(self)
        # A command alone in a folder: were it to start the program (which is
        # not beside it) it would say it cannot.
        alone = os.path.join(home.root, "alone")
        os.mkdir(alone)
        shutil.copy2(CLIENT, alone)
        lonely_client = os.path.join(alone, os.path.basename(CLIENT))
        options = ("-hide", "--play", "--stop", "--show", "--toggle", "--volume", "--hotkeys", "--list", "--add",
                   "--diagnose", "--help", "--version")
        usage_lines = lambda text: [line for line in text.decode().splitlines() if line.startswith("  -")]
        # args, exit status, what standard output and standard error hold
        # (None: empty).
        cases = [
            (["--help"], 0, b"Usage: holvena-pd7", None),
            (["-hide", "--help"], 0, b"Usage: holvena-pd7", None),
            (["--version"], 0, b"holvena-pd7 ", None),
            (["--bogus"], 2, None, b"unknown option --bogus"),
            (["-hide", "--bogus=3"], 2, None, b"unknown option --bogus"),
            (["--play", "铃铛声", "extra"], 2, None, b'"extra" is one too many'),
            (["--stop", "now"], 2, None, b'--stop takes no value, not "now"'),
            (["--volume", "30", "40"], 2, None, b'"40" is one too many'),
        ]
        for binary in (lonely_client, PROGRAM):
            for args, status, out, err in cases:
                with self.subTest(binary=os.path.basename(binary), args=args):
                    before = tree(home.root)
                    done = home.run(binary, *args, DISPLAY=None, WAYLAND_DISPLAY=None)
                    self.assertEqual(done.returncode, status, done.stderr)
                    for expected, got in ((out, done.stdout), (err, done.stderr)):
                        if expected is None:
                            self.assertEqual(got, b"")
                        else:
                            self.assertIn(expected, got)
                    if args[-1] == "--help" or args[0] == "--bogus":
                        listed = usage_lines(done.stdout or done.stderr)
                        for option in options:
                            self.assertEqual(len([line for line in listed if line.split()[0] == option]), 1, option)
                    # Nothing made: no data folder, no lock, no socket.
                    self.assertEqual(tree(home.root), before)
        self.assertEqual(home.run(PROGRAM, "--version").stdout, home.run(lonely_client, "--version").stdout)

    def test_a_runtime_folder_anybody_can_write_is_not_used(self):
        home = Home(self)
        shared = os.path.join(home.root, "shared-runtime")
        os.mkdir(shared)
        os.chmod(shared, 0o1777)
        open_path_for_others(self, shared)
        # Another user's program holds the lock there and listens.
        stand_in = start_stand_in(self, shared, OTHER, 3)
        done = home.run(CLIENT, "--volume", "30", XDG_RUNTIME_DIR=shared)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(ini_value(home.ini, "Volume"), "30")
        listing = home.run(CLIENT, "--list", XDG_RUNTIME_DIR=shared)
        self.assertEqual(listing.returncode, 0, listing.stderr)
        self.assertNotIn(b"stolen", listing.stdout)
        stand_in.wait(DEADLINE)
        self.assertEqual(stand_in.stdout.read().strip(), "nothing")
        # The lock went into this user's own folder, not the shared one.
        self.assertEqual(sorted(os.listdir(shared)), sorted([LOCK_NAME, SOCKET_NAME]))
        private = os.path.join(home.tmp, "holvena-pd7-0")
        self.assertTrue(os.path.exists(os.path.join(private, LOCK_NAME)))
        self.assertEqual(os.stat(private).st_mode & 0o777, 0o700)

    def test_a_temporary_folder_another_user_made_first_is_not_used(self):
        home = Home(self)
        os.chmod(home.tmp, 0o1777)
        squatted = os.path.join(home.tmp, "holvena-pd7-0")
        open_path_for_others(self, squatted)
        subprocess.run(["setpriv", "--reuid=%d" % OTHER, "--regid=%d" % OTHER, "--clear-groups", "mkdir", "-m", "777",
                        squatted], check=True)
        stand_in = start_stand_in(self, squatted, OTHER, 3)
        done = home.run(CLIENT, "--volume", "40", XDG_RUNTIME_DIR=None)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(ini_value(home.ini, "Volume"), "40")
        stand_in.wait(DEADLINE)
        self.assertEqual(stand_in.stdout.read().strip(), "nothing")
        self.assertEqual(sorted(os.listdir(squatted)), sorted([LOCK_NAME, SOCKET_NAME]))
        # Its lock is in this user's cache folder instead.
        self.assertTrue(os.path.exists(os.path.join(home.root, "cache", "HolvenaPd7", LOCK_NAME)))

    def test_the_client_tells_its_request_only_to_a_program_of_its_own_user(self):
        # The client runs as another user, in whose own private runtime
        # folder a program of root's listens (only root can put one there).
        home = Home(self, OTHER)
        open_path_for_others(self, home.runtime)
        stand_in = start_stand_in(self, home.runtime, 0, DEADLINE)
        os.unlink(os.path.join(home.runtime, LOCK_NAME))  # the client's own lock stays free
        done = home.run(CLIENT, "--stop")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout, b"")
        stand_in.wait(DEADLINE)
        # It connected, learnt who listens, and went without a word.
        self.assertEqual(stand_in.stdout.read().strip(), "request b''")

    def test_an_answer_is_printed_as_printable_text_only(self):
        home = Home(self)
        server = socket.socket(socket.AF_UNIX)
        self.addCleanup(server.close)
        server.bind(os.path.join(home.runtime, SOCKET_NAME))
        server.listen(1)
        answers = {
            "--list": b"ok\n3600\t\xe4\xb8\xbb\tname\x1b]0;title\x07\x1b[2J\xc2\x9b2J\x7f\n",
            "--stop": b"error no\x1b[31m \xc2\x85reason\r\n",
        }
        for option, answer in answers.items():
            with self.subTest(option):
                client = subprocess.Popen([CLIENT, option], env=home.env(), stdout=subprocess.PIPE,
                                          stderr=subprocess.PIPE)
                server.settimeout(DEADLINE)
                connection, _ = server.accept()
                with connection:
                    connection.settimeout(DEADLINE)
                    connection.recv(600)
                    connection.sendall(answer)
                out, err = client.communicate(timeout=DEADLINE)
                shown = out + err
                self.assertIn("\ufffd".encode(), shown)
                for control in (b"\x1b", b"\x07", b"\x7f", b"\r", b"\xc2\x9b", b"\xc2\x85"):
                    self.assertNotIn(control, shown)
                if option == "--list":
                    self.assertIn(b"3600\t\xe4\xb8\xbb\tname", out)

    def test_a_reader_that_went_away_does_not_kill_the_command(self):
        home = Home(self)
        for binary in (CLIENT, PROGRAM):
            with self.subTest(binary):
                read_end, write_end = os.pipe()
                os.close(read_end)
                try:
                    done = subprocess.run([binary, "--list"], env=home.env(), stdout=write_end,
                                          stderr=subprocess.PIPE, timeout=DEADLINE)
                finally:
                    os.close(write_end)
                self.assertNotEqual(done.returncode, -signal.SIGPIPE, "killed by SIGPIPE")
                self.assertNotEqual(done.returncode, 128 + signal.SIGPIPE)
        # The simulated card's usage message, to a standard error nobody reads.
        with self.subTest(CARDSIM):
            if CARDSIM == "none":
                self.skipTest("the simulated card is not built (no umockdev)")
            read_end, write_end = os.pipe()
            os.close(read_end)
            try:
                done = subprocess.run([CARDSIM, "--no-such-option"], stderr=write_end, timeout=DEADLINE)
            finally:
                os.close(write_end)
            self.assertEqual(done.returncode, 2, "not its usage error's status")

    def test_settings_that_cannot_be_written_are_reported(self):
        # An unprivileged user, whose data folder is read-only: root would
        # write it anyway.
        home = Home(self, OTHER)
        open_path_for_others(self, home.root)
        first = home.run(CLIENT, "--volume", "20")
        self.assertEqual(first.returncode, 0, first.stderr)
        self.assertEqual(ini_value(home.ini, "Volume"), "20")
        os.chmod(home.data, 0o555)
        before = read_bytes(home.ini)
        for binary in (CLIENT, PROGRAM):
            for args in (("--volume", "30"), ("--hotkeys", "off")):
                with self.subTest(binary=os.path.basename(binary), args=args):
                    done = home.run(binary, *args)
                    self.assertEqual(done.returncode, 1, done.stderr)
                    self.assertIn(b"could not be written", done.stderr)
                    self.assertEqual(read_bytes(home.ini), before)

    def test_output_without_a_program_is_kept_and_listed_by_both_binaries(self):
        home = Home(self)
        pulse = private_pulseaudio(self, os.path.join(home.root, "pulse"))
        # (what is chosen, what the list then marks as in use); the card's
        # output comes first and is marked as the card.
        cases = (
            (None, "pd7card"),
            ("speakers", "speakers"),
            ("default", "default"),
            ("card", "pd7card"),
        )
        for binary in (CLIENT, PROGRAM):
            for choice, in_use in cases:
                with self.subTest(binary=os.path.basename(binary), choice=choice):
                    if choice:
                        done = home.run(binary, "--output", choice, **pulse)
                        self.assertEqual(done.returncode, 0, done.stderr)
                        self.assertEqual(ini_value(home.ini, "Output"), choice)
                    listed = home.run(binary, "--output", **pulse)
                    self.assertEqual(listed.returncode, 0, listed.stderr)
                    lines = [line.split("\t") for line in listed.stdout.decode().splitlines()]
                    self.assertEqual([line[0] for line in lines], ["default", "pd7card", "speakers"])
                    self.assertEqual(lines[1][1:], ["USB_Audio", "card,in-use" if in_use == "pd7card" else "card"])
                    self.assertEqual([line[0] for line in lines if line[2].endswith("in-use")], [in_use])
        # No program ran: nothing was left listening.
        self.assertFalse(os.path.exists(os.path.join(home.runtime, SOCKET_NAME)))


if __name__ == "__main__":
    unittest.main(verbosity=2)
