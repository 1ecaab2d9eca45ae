"""A Wayland desktop of the test's own: a private session bus and headless
weston with XWayland (or, where weston cannot start, Xvfb with the session
variables a Wayland desktop sets, or Plasma 6's own compositor kwin_wayland
on a virtual screen), plus the stand-ins for what a real desktop runs on the
bus (the portal, the tray watcher), or GNOME's own compositor
gnome-shell headless on a virtual monitor. Everything it starts it
stops, and its folder goes with it, also when a test fails."""
import atexit
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from desktop import start_xvfb, wait_for  # noqa: E402

# A session bus that starts nothing installed on the machine.
PRIVATE_BUS_CONFIG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support",
                                  "private-session-bus.conf")

HERE = os.path.dirname(os.path.abspath(__file__))
INSTALLED_SERVICES = "/usr/share/dbus-1/services"
SYSTEM_PYTHON = "/usr/bin/python3"  # where python3-dbus and python3-gi live
KWIN_SOCKET = "pd7-kwin"  # in the desktop's own runtime folder
GNOME_SOCKET = "pd7-gnome"  # likewise


def stop(process, timeout=10):
    if process and process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class Mock:
    """One of the stand-ins, steered through its standard input."""

    def __init__(self, script, env, *args):
        self.process = subprocess.Popen([SYSTEM_PYTHON, os.path.join(HERE, script), *args], env=env, text=True,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.lines = []
        line = self.process.stdout.readline()
        if line.strip() != "ready":
            stop(self.process)
            raise AssertionError("%s did not start: %r" % (script, line))

    def say(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline().strip()
        assert answer.startswith("done"), answer

    def read_line(self, timeout):
        ready, _, _ = select.select([self.process.stdout], [], [], timeout)
        if not ready:
            raise AssertionError("no word from the stand-in in %d s" % timeout)
        return self.process.stdout.readline().strip()

    def close(self):
        if self.process.poll() is None:
            self.process.stdin.close()
        stop(self.process)
        self.process.stdout.close()


class WaylandDesktop:
    """pointer: the tests move the pointer with XTest. Headless weston gives
    XWayland no pointer that XTest could move (keys work), so such tests run
    on Xvfb with the Wayland session's variables."""

    def __init__(self, pointer=False, services=(), current_desktop=None, kwin=False, commands=None,
                 desktop_files=(), gnome=False):
        """services: D-Bus names of installed services the private bus may
        start (a real desktop's portal and its backends), and nothing else.
        They start on Xvfb, which they need to exist before the bus, or with
        kwin: under kwin_wayland, which itself needs the bus first (it holds
        the desktop's global shortcuts there) and answers on a socket the
        bus's services are told of beforehand. commands: name -> executable,
        found on the desktop's PATH as installed programs are; desktop_files:
        copied into the desktop's applications folder, as a package
        installs them. gnome: as kwin, but gnome-shell, which holds
        the grabs of GNOME's global shortcuts, with an empty system bus of
        its own."""
        self.folder = tempfile.mkdtemp(prefix="pd7-wayland-")
        self.runtime = os.path.join(self.folder, "runtime")
        os.mkdir(self.runtime, 0o700)
        self.bus = self.weston = self.xvfb = self.kwin = self.shell = self.system_bus = None
        # Also when the test is stopped from outside (a ctest time-out).
        atexit.register(self.close)
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime, XDG_SESSION_TYPE="wayland")
        for name in ("QT_QPA_PLATFORM", "PD7_HOTKEY_BACKEND", "WAYLAND_DISPLAY", "DISPLAY"):
            self.env.pop(name, None)
        if current_desktop:
            self.env["XDG_CURRENT_DESKTOP"] = current_desktop
        try:
            if services:
                # What the bus starts reads its settings from a home of the
                # desktop's own, never the machine's.
                self.env["HOME"] = os.path.join(self.folder, "desktop-home")
                os.mkdir(self.env["HOME"])
                # Its settings (the shortcuts it holds) and the applications
                # it knows are under that home, not in folders the test run
                # shares between desktops.
                for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"):
                    self.env.pop(name, None)
                self.install(commands or {}, desktop_files)
                if gnome:
                    self.env["WAYLAND_DISPLAY"] = GNOME_SOCKET
                    self.start_system_bus()
                    self.start_bus(services)
                    self.start_gnome_shell()
                    return
                if kwin:
                    self.env["WAYLAND_DISPLAY"] = KWIN_SOCKET
                    self.start_bus(services)
                    self.start_kwin()
                    return
                self.start_xvfb()
                self.start_bus(services)
                return
            self.start_bus()
            if pointer or not self.start_weston():
                self.start_xvfb()
        except BaseException:
            self.close()
            raise

    def start_bus(self, services=()):
        config = PRIVATE_BUS_CONFIG
        if services:
            config = self.bus_config_starting(services)
        self.bus = subprocess.Popen(["dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=1",
                                     "--address=unix:dir=" + self.runtime],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=self.env)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.stdout.readline().strip()

    def bus_config_starting(self, services):
        """The private bus's configuration with a service folder that holds
        only the named services, copied from the machine's (without the
        systemd unit names, which would hand the start to the machine's
        systemd)."""
        folder = os.path.join(self.folder, "services")
        os.mkdir(folder)
        for name in services:
            with open(os.path.join(INSTALLED_SERVICES, name + ".service")) as f:
                text = "".join(line for line in f if not line.startswith("SystemdService="))
            with open(os.path.join(folder, name + ".service"), "w") as f:
                f.write(text)
        with open(PRIVATE_BUS_CONFIG) as f:
            config = f.read()
        config = config.replace("<auth>EXTERNAL</auth>", "<auth>EXTERNAL</auth>\n  <servicedir>%s</servicedir>" % folder)
        path = os.path.join(self.folder, "bus.conf")
        with open(path, "w") as f:
            f.write(config)
        return path

    def install(self, commands, desktop_files):
        """Programs on the desktop's PATH and their desktop entries in its
        applications folder, where the desktop's services look them up."""
        if commands:
            folder = os.path.join(self.folder, "bin")
            os.mkdir(folder)
            for name, executable in commands.items():
                os.symlink(os.path.abspath(executable), os.path.join(folder, name))
            self.env["PATH"] = folder + os.pathsep + self.env.get("PATH", os.defpath)
        if desktop_files:
            folder = os.path.join(self.env["HOME"], ".local", "share", "applications")
            os.makedirs(folder)
            for path in desktop_files:
                shutil.copy(path, folder)

    @staticmethod
    def x11_socket_folder():
        # XWayland puts its socket where every X server does.
        if not os.path.isdir("/tmp/.X11-unix"):
            os.makedirs("/tmp/.X11-unix", exist_ok=True)
            os.chmod("/tmp/.X11-unix", 0o1777)

    def start_kwin(self):
        """kwin_wayland on a virtual screen with XWayland. Its fake-input
        protocol takes keys from any client (kwin_keys.py), as a keyboard's;
        the X display it picks is told by a program it starts once XWayland
        is up."""
        self.x11_socket_folder()
        told = os.path.join(self.folder, "kwin-display")
        teller = os.path.join(self.folder, "tell-display")
        with open(teller, "w") as f:
            f.write('#!/bin/sh\necho "$DISPLAY" > "%s.new" && mv "%s.new" "%s"\n' % (told, told, told))
        os.chmod(teller, 0o755)
        self.kwin_log = os.path.join(self.folder, "kwin.log")
        with open(self.kwin_log, "w") as log:
            self.kwin = subprocess.Popen(["kwin_wayland", "--virtual", "--xwayland", "--no-lockscreen",
                                          "--socket", KWIN_SOCKET, "--width", "1280", "--height", "1024", teller],
                                         env=dict(self.env, KWIN_WAYLAND_NO_PERMISSION_CHECKS="1"),
                                         stdout=log, stderr=subprocess.STDOUT)

        def display():
            if self.kwin.poll() is not None:
                with open(self.kwin_log, errors="replace") as f:
                    raise AssertionError("kwin_wayland ended (%s): %s" % (self.kwin.returncode, f.read()[-2000:]))
            if os.path.exists(told):
                with open(told) as f:
                    return f.read().strip()
            return None
        self.env["DISPLAY"] = wait_for(display, 60, "kwin_wayland's XWayland")

    def start_system_bus(self):
        """A system bus with nothing on it: what the shell asks of it
        (logind, accounts, power) is not there, as in a container."""
        self.system_bus = subprocess.Popen(["dbus-daemon", "--config-file=" + PRIVATE_BUS_CONFIG, "--nofork",
                                            "--print-address=1", "--address=unix:path=" +
                                            os.path.join(self.runtime, "system_bus_socket")],
                                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=self.env)
        self.env["DBUS_SYSTEM_BUS_ADDRESS"] = self.system_bus.stdout.readline().strip()

    def start_gnome_shell(self):
        """gnome-shell headless on a virtual monitor with XWayland, which
        mutter starts with the shell and puts on a display it picks; the
        display is told to the bus's services as a GNOME session tells
        them."""
        self.x11_socket_folder()
        self.shell_log = os.path.join(self.folder, "gnome-shell.log")
        with open(self.shell_log, "w") as log:
            self.shell = subprocess.Popen(["gnome-shell", "--headless", "--virtual-monitor", "1280x800",
                                           "--wayland-display", GNOME_SOCKET],
                                          env=self.env, stdout=log, stderr=subprocess.STDOUT)

        def display():
            if self.shell.poll() is not None:
                with open(self.shell_log, errors="replace") as f:
                    raise AssertionError("gnome-shell ended (%s): %s" % (self.shell.returncode, f.read()[-2000:]))
            for pid in os.listdir("/proc"):
                try:
                    with open("/proc/%s/stat" % pid) as f:
                        parent = int(f.read().rsplit(")", 1)[1].split()[1])
                    if parent != self.shell.pid:
                        continue
                    with open("/proc/%s/cmdline" % pid, "rb") as f:
                        argv = f.read().decode(errors="replace").split("\0")
                except (OSError, ValueError, IndexError):
                    continue
                if os.path.basename(argv[0]) == "Xwayland" and len(argv) > 1 and argv[1].startswith(":"):
                    # Clients need the cookie mutter gave it.
                    auth = argv[argv.index("-auth") + 1] if "-auth" in argv[:-1] else ""
                    return argv[1], auth
            return None
        found, auth = wait_for(display, 60, "gnome-shell's XWayland")
        self.env["DISPLAY"] = found
        if auth:
            self.env["XAUTHORITY"] = auth
        wait_for(lambda: subprocess.run(["xdpyinfo"], env=self.env, capture_output=True).returncode == 0, 60,
                 "XWayland " + found + " answering")
        # The shell is up once it says its start is complete: before, its
        # start-up animation may still open the overview.
        def started():
            if self.shell.poll() is not None:
                return "ended"
            with open(self.shell_log, errors="replace") as f:
                return "GNOME Shell started at" in f.read()
        if wait_for(started, 120, "gnome-shell's start complete") == "ended":
            with open(self.shell_log, errors="replace") as f:
                raise AssertionError("gnome-shell ended (%s): %s" % (self.shell.returncode, f.read()[-2000:]))
        wait_for(lambda: self.bus_has("org.gnome.Shell"), 60, "gnome-shell on the session bus")
        subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                        "/org/freedesktop/DBus", "org.freedesktop.DBus.UpdateActivationEnvironment",
                        "dict:string:string:DISPLAY,%s,XAUTHORITY,%s,WAYLAND_DISPLAY,%s" % (found, auth, GNOME_SOCKET)],
                       env=self.env, check=True, capture_output=True, timeout=30)

    def bus_has(self, name):
        out = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                              "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + name],
                             env=self.env, capture_output=True, text=True, timeout=30).stdout
        return "boolean true" in out

    def start_weston(self):
        if not shutil.which("weston"):
            return False
        self.x11_socket_folder()
        log = os.path.join(self.folder, "weston.log")
        self.weston = subprocess.Popen(["weston", "--backend=headless-backend.so", "--socket=pd7-wayland",
                                        "--xwayland", "--log=" + log],
                                       env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def listening():
            if self.weston.poll() is not None or not os.path.exists(log):
                return self.weston.poll() is not None and "gone"
            with open(log, errors="replace") as f:
                m = re.search(r"xserver listening on display (:\d+)", f.read())
            return m and m.group(1)
        try:
            display = wait_for(listening, 20, "weston's X server")
        except AssertionError:
            display = "gone"
        if display == "gone":
            stop(self.weston)
            self.weston = None
            return False
        self.env["WAYLAND_DISPLAY"] = "pd7-wayland"
        self.env["DISPLAY"] = display
        return True

    def start_xvfb(self):
        self.xvfb, self.env["DISPLAY"] = start_xvfb()

    def mock(self, script, *args):
        return Mock(script, self.env, *args)

    def home(self, prefix):
        """A home folder for one program run, gone with the desktop."""
        return tempfile.mkdtemp(prefix=prefix, dir=self.folder)

    def the_desktops_services(self):
        """The processes that run in this desktop's runtime folder: what
        its bus and compositor started (the portal, dconf, the
        accessibility bus), which may outlive them for a moment."""
        found = []
        mark = ("XDG_RUNTIME_DIR=" + self.runtime).encode()
        for pid in os.listdir("/proc"):
            if not pid.isdigit() or int(pid) == os.getpid():
                continue
            try:
                with open("/proc/%s/environ" % pid, "rb") as f:
                    if mark in f.read().split(b"\0"):
                        found.append(int(pid))
            except OSError:
                continue
        return found

    def stop_the_desktops_services(self):
        # They would write into the folder again while it goes (dconf
        # keeps its file in the runtime folder).
        for pid in self.the_desktops_services():
            try:
                os.kill(pid, signal.SIGTERM)
            except OSError:
                pass
        try:
            wait_for(lambda: not self.the_desktops_services(), 30, "the desktop's services ended")
        except AssertionError:
            for pid in self.the_desktops_services():
                try:
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass

    def close(self):
        stop(self.shell, 30)
        stop(self.kwin, 30)
        stop(self.weston)
        stop(self.xvfb)
        if self.bus:
            stop(self.bus)
            self.bus.stdout.close()
            self.bus = None
        if self.system_bus:
            stop(self.system_bus)
            self.system_bus.stdout.close()
            self.system_bus = None
        self.stop_the_desktops_services()
        shutil.rmtree(self.folder, ignore_errors=True)
