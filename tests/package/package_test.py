#!/usr/bin/env python3
"""The Debian package as a user gets it: built with CPack from this build
tree, unpacked into a private root (dpkg -x, nothing is installed on the
machine), its control data, layout, desktop entries, icons, data.dat and udev
rule checked, and the installed program started through its link in bin/
under the test's X display (DISPLAY), where it must show its window and read
the data.dat beside the real binary. Every wait has a deadline.

    package_test.py <build dir> <source dir> <cpack>"""
import configparser
import ctypes
import glob
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import udev_rule_check  # noqa: E402
# Waiting with deadlines, as the end-to-end tests do.
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from desktop import wait_for  # noqa: E402

if len(sys.argv) < 4:
    sys.exit(__doc__.split("\n\n")[1])
BUILD, SOURCE, CPACK = (os.path.abspath(a) for a in sys.argv[1:4])
del sys.argv[1:4]

TITLE = "HOLVENA PD7"
PROGRAM_DIR = "usr/lib/holvena-pd7"
# What no binary links, so dpkg-shlibdeps cannot find it.
REQUIRED_DEPENDS = [{"qt6-qpa-plugins"}, {"fonts-wqy-microhei", "fonts-noto-cjk"}]
# The libraries the binaries link or load (SDL2 and libpulse are loaded when
# the first mood plays): the package that ships each one on this release
# (Debian 13's names differ, e.g. libqt6core6t64) must be a dependency.
REQUIRED_LIBRARIES = ["libQt6Widgets.so.6", "libQt6Gui.so.6", "libQt6Core.so.6", "libQt6DBus.so.6",
                      "libSDL2-2.0.so.0", "libudev.so.1", "libpugixml.so.1", "libxcb.so.1",
                      "libxcb-keysyms.so.1", "libxkbcommon.so.0", "libsndfile.so.1", "libsoxr.so.0", "libpulse.so.0"]
ICON_SIZES = (16, 32, 48, 256)


def run(args, timeout, **kwargs):
    done = subprocess.run(args, capture_output=True, text=True, timeout=timeout, **kwargs)
    if done.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s%s" % (" ".join(args), done.returncode, done.stdout, done.stderr))
    return done.stdout


def parse_depends(text):
    """[(set of names, [(name, relation, version)])] of a Depends field."""
    groups = []
    for group in text.split(","):
        alternatives = []
        for alt in group.split("|"):
            alt = alt.strip()
            name, _, rest = alt.partition(" ")
            relation = version = None
            rest = rest.strip()
            if rest:
                assert rest.startswith("(") and rest.endswith(")"), alt
                relation, version = rest[1:-1].split()
            alternatives.append((name.split(":")[0], relation, version))
        groups.append(({a[0] for a in alternatives}, alternatives))
    return groups


def package_of_library(soname):
    """The installed package that ships a shared library, by its file name."""
    done = subprocess.run(["dpkg", "-S", "*/" + soname], capture_output=True, text=True)
    for line in done.stdout.splitlines():
        owners, _, path = line.partition(": ")
        if "-dev" not in owners and os.path.basename(path) == soname:
            return owners.split(",")[0].split(":")[0].strip()
    raise AssertionError("no installed package ships " + soname)


def installed_version(name):
    done = subprocess.run(["dpkg-query", "-W", "-f=${Status}\t${Version}", name],
                          capture_output=True, text=True)
    if done.returncode != 0:
        return None
    for line in done.stdout.splitlines():  # one line per architecture
        status, _, version = line.partition("\t")
        if status == "install ok installed":
            return version
    return None


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR", path + " is not a PNG"
    return struct.unpack(">II", head[16:24])


def read_desktop_entry(path):
    parser = configparser.ConfigParser(interpolation=None, strict=True)
    parser.optionxform = str
    with open(path, encoding="utf-8") as f:
        parser.read_file(f)
    return parser["Desktop Entry"]


class OpenWatch:
    """The names of the files opened in one folder (inotify IN_OPEN)."""
    IN_OPEN = 0x20

    def __init__(self, folder):
        libc = ctypes.CDLL(None, use_errno=True)
        self.fd = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        if libc.inotify_add_watch(self.fd, os.fsencode(folder), self.IN_OPEN) < 0:
            raise OSError(ctypes.get_errno(), "inotify_add_watch " + folder)
        self.names = []

    def opened(self):
        while True:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                return self.names
            pos = 0
            while pos < len(data):
                _, mask, _, length = struct.unpack_from("iIII", data, pos)
                name = data[pos + 16:pos + 16 + length].rstrip(b"\0").decode()
                if mask & self.IN_OPEN:
                    self.names.append(name)
                pos += 16 + length

    def close(self):
        os.close(self.fd)


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="pd7-package-")
        # tearDownClass does not run when set-up fails; a class clean-up does.
        cls.addClassCleanup(shutil.rmtree, cls.work, ignore_errors=True)
        out = os.path.join(cls.work, "out")
        # The build tree as it is: same configuration, nothing rebuilt that is
        # up to date; the staging area goes to our own folder.
        started = time.monotonic()
        run([CPACK, "-G", "DEB", "-B", out, "--config", os.path.join(BUILD, "CPackConfig.cmake")],
            timeout=300, cwd=BUILD)
        print("cpack took %.1f s" % (time.monotonic() - started), file=sys.stderr)
        debs = glob.glob(os.path.join(out, "*.deb"))
        if len(debs) != 1:
            raise AssertionError("expected one .deb in %s, found %s" % (out, debs))
        cls.deb = debs[0]
        cls.root = os.path.join(cls.work, "root")
        run(["dpkg", "-x", cls.deb, cls.root], timeout=60)
        cls.ids = udev_rule_check.default_ids(os.path.join(SOURCE, "settings", "DeviceIds.h"))

    def path(self, relative):
        return os.path.join(self.root, relative)

    def field(self, name):
        return run(["dpkg-deb", "-f", self.deb, name], timeout=30).strip()

    # --- control data ---------------------------------------------------

    def test_control(self):
        info = run(["dpkg-deb", "-I", self.deb], timeout=30)
        self.assertIn("Package: holvena-pd7", info)
        self.assertEqual(self.field("Package"), "holvena-pd7")
        arch = run(["dpkg", "--print-architecture"], timeout=30).strip()
        self.assertEqual(self.field("Architecture"), arch)
        self.assertTrue(self.field("Version"))
        self.assertTrue(self.field("Maintainer"))
        self.assertIn(" postinst", info)
        postinst = os.path.join(self.work, "control")
        run(["dpkg-deb", "-e", self.deb, postinst], timeout=30)
        run(["sh", "-n", os.path.join(postinst, "postinst")], timeout=30)

    def test_declares_its_dependencies(self):
        groups = parse_depends(self.field("Depends"))
        names = [g[0] for g in groups]
        for wanted in REQUIRED_DEPENDS:
            self.assertIn(wanted, names, "Depends lacks " + " | ".join(sorted(wanted)))
        self.assertIn({"libc6"}, names, "dpkg-shlibdeps did not add the C run-time")
        flat = set().union(*names)
        for library in REQUIRED_LIBRARIES:
            owner = package_of_library(library)
            self.assertIn(owner, flat, "Depends lacks %s, which ships %s here" % (owner, library))

    def test_apt_would_install_it(self):
        # apt resolves the package's relations against this release's archive
        # index and the installed packages, without installing anything.
        if os.geteuid() != 0:
            self.skipTest("apt-get --simulate of a local package needs root")
        done = subprocess.run(["apt-get", "install", "--simulate", "-q", "--no-install-recommends", self.deb],
                              capture_output=True, text=True, timeout=120,
                              env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertRegex(done.stdout, r"(?m)^Inst holvena-pd7 ", done.stdout)

    def test_dependencies_are_met_here(self):
        # What dpkg would check on installation, against this machine, where
        # the installed program is started below.
        for names, alternatives in parse_depends(self.field("Depends")):
            ok = []
            for name, relation, version in alternatives:
                have = installed_version(name)
                if have is None:
                    continue
                if relation is None or subprocess.run(
                        ["dpkg", "--compare-versions", have, relation, version]).returncode == 0:
                    ok.append(name)
            self.assertTrue(ok, "no installed package satisfies " + " | ".join(sorted(names)))

    # --- layout -----------------------------------------------------------

    def test_layout(self):
        for name in ("holvena-pd7", "holvena-pd7-dumpwriter", "holvena-pd7-crashtip", "holvena-pd7-import",
                     "holvena-pd7-ctl"):
            binary = self.path(os.path.join(PROGRAM_DIR, name))
            self.assertTrue(os.path.isfile(binary) and not os.path.islink(binary), binary)
            self.assertTrue(os.access(binary, os.X_OK), binary + " is not executable")
        link = self.path("usr/bin/holvena-pd7")
        self.assertTrue(os.path.islink(link), "usr/bin/holvena-pd7 is not a link")
        # The command is the small remote-control client, which becomes the
        # program for anything else.
        self.assertEqual(os.readlink(link), "../lib/holvena-pd7/holvena-pd7-ctl")
        self.assertEqual(os.path.realpath(link), os.path.realpath(self.path(PROGRAM_DIR + "/holvena-pd7-ctl")))
        for relative in ("usr/share/applications/com.holvena.Pd7.desktop",
                         "usr/share/holvena-pd7/autostart/com.holvena.Pd7.desktop",
                         "usr/lib/udev/rules.d/70-holvena-pd7.rules",
                         PROGRAM_DIR + "/data.dat"):
            self.assertTrue(os.path.isfile(self.path(relative)), relative)
        top = sorted(os.listdir(self.root))
        self.assertEqual(top, ["usr"], "the package installs outside /usr")

    def test_icons(self):
        for size in ICON_SIZES:
            icon = self.path("usr/share/icons/hicolor/%dx%d/apps/holvena-pd7.png" % (size, size))
            self.assertEqual(png_size(icon), (size, size), icon)

    def test_data_dat_has_the_default_ids(self):
        with open(self.path(PROGRAM_DIR + "/data.dat"), "rb") as f:
            raw = f.read()
        self.assertEqual(raw[:2], b"\xff\xfe", "data.dat is not UTF-16LE with a byte-order mark")
        text = raw[2:].decode("utf-16-le")
        self.assertTrue(text.endswith("\r\n"))
        self.assertNotIn("\n", text.replace("\r\n", ""), "line ends are not CR LF")
        lines = text.split("\r\n")[:-1]
        self.assertEqual(lines, ["[Config]", "vid=%d" % self.ids[0], "pid=%d" % self.ids[1]])

    def test_desktop_entries(self):
        # One menu entry, named by the app id the desktop portals need (GNOME
        # refuses an id without dots); the old name is gone with an upgrade.
        self.assertEqual(os.listdir(self.path("usr/share/applications")), ["com.holvena.Pd7.desktop"])
        entry_path = self.path("usr/share/applications/com.holvena.Pd7.desktop")
        autostart_path = self.path("usr/share/holvena-pd7/autostart/com.holvena.Pd7.desktop")
        for path in (entry_path, autostart_path):
            done = subprocess.run(["desktop-file-validate", path], capture_output=True, text=True, timeout=30)
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            self.assertNotIn("error", done.stdout + done.stderr)
        entry = read_desktop_entry(entry_path)
        self.assertEqual(entry["Type"], "Application")
        self.assertEqual(entry["Name"], TITLE)
        self.assertEqual(entry["Exec"], "holvena-pd7")
        self.assertEqual(entry["Icon"], "holvena-pd7")
        categories = entry["Categories"].rstrip(";").split(";")
        self.assertIn("AudioVideo", categories)
        self.assertIn("Audio", categories)
        # The command and the icon the entry names are in the package.
        self.assertTrue(os.path.islink(self.path("usr/bin/" + entry["Exec"].split()[0])))
        for size in ICON_SIZES:
            self.assertTrue(os.path.isfile(self.path(
                "usr/share/icons/hicolor/%dx%d/apps/%s.png" % (size, size, entry["Icon"]))))
        # A right click on the launcher offers stopping the sound and the window.
        parser = configparser.ConfigParser(interpolation=None, strict=True)
        parser.optionxform = str
        with open(entry_path, encoding="utf-8") as f:
            parser.read_file(f)
        actions = {parser["Desktop Action " + a]["Name"]: parser["Desktop Action " + a]["Exec"]
                   for a in entry["Actions"].rstrip(";").split(";")}
        self.assertEqual(actions, {"停止": "holvena-pd7 --stop", "显示窗口": "holvena-pd7 --show"})
        autostart = read_desktop_entry(autostart_path)
        self.assertEqual(autostart["Exec"], "holvena-pd7 -hide")
        self.assertEqual(autostart["Name"], TITLE)

    def test_udev_rule(self):
        rules = glob.glob(self.path("usr/lib/udev/rules.d/*.rules"))
        self.assertEqual([os.path.basename(r) for r in rules], ["70-holvena-pd7.rules"])
        with open(rules[0], encoding="utf-8") as f:
            udev_rule_check.check_card_rule(rules[0], f.read(), *self.ids)

    # --- the installed program ---------------------------------------------

    def test_installed_program_starts_through_the_link(self):
        display = os.environ.get("DISPLAY")
        self.assertTrue(display, "DISPLAY is not set; run the tests through scripts/test.sh")
        home = os.path.join(self.work, "home")
        env = dict(os.environ)
        env.update({
            "HOME": home,
            "XDG_DATA_HOME": os.path.join(home, ".local/share"),
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_STATE_HOME": os.path.join(home, ".local/state"),
            "XDG_RUNTIME_DIR": os.path.join(self.work, "runtime"),
            "PATH": self.path("usr/bin") + os.pathsep + os.environ.get("PATH", ""),
            "SDL_AUDIODRIVER": "dummy",
        })
        os.makedirs(home)
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        # Started by name as the desktop entry does; it must be our link.
        self.assertEqual(shutil.which("holvena-pd7", path=env["PATH"]), self.path("usr/bin/holvena-pd7"))

        program_dir = os.path.realpath(self.path(PROGRAM_DIR))
        watch = OpenWatch(program_dir)
        log_path = os.path.join(self.work, "program.log")
        with open(log_path, "w") as log:
            process = subprocess.Popen(["holvena-pd7"], env=env, cwd=home, stdout=log, stderr=subprocess.STDOUT)

        def log_text():
            with open(log_path, errors="replace") as f:
                return f.read()

        try:
            def window():
                if process.poll() is not None:
                    raise AssertionError("the program ended (%d) before showing its window:\n%s"
                                         % (process.returncode, log_text()))
                done = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(process.pid),
                                       "--name", "^" + TITLE + "$"], capture_output=True, text=True, timeout=10)
                return done.stdout.split() if done.returncode == 0 else []

            wait_for(window, 45, "the installed program's window")
            proc = "/proc/%d" % process.pid
            # The process runs the real binary, took its folder as the program
            # folder (it enters it at start-up) and read data.dat there.
            self.assertEqual(os.readlink(proc + "/exe"), os.path.join(program_dir, "holvena-pd7"))
            self.assertEqual(os.readlink(proc + "/cwd"), program_dir)
            self.assertIn("data.dat", watch.opened(),
                          "the program did not open %s/data.dat; it opened %s" % (program_dir, watch.opened()))
            self.assertIsNone(process.poll(), log_text())
        finally:
            watch.close()
            if process.poll() is None:
                process.kill()
            process.wait(timeout=10)


if __name__ == "__main__":
    unittest.main(verbosity=2)
