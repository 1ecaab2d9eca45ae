"""What the end-to-end tests share: waiting on conditions with deadlines and
asking the X server about windows (xdotool, xwininfo)."""
import os
import re
import subprocess
import time


def wait_for(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


def xdotool(*args):
    done = subprocess.run(["xdotool", *args], capture_output=True, text=True)
    return done.stdout.strip() if done.returncode == 0 else ""


def hotkey_dialog():
    """The hotkey dialog ("请输入热键") once it shows and has the keyboard."""
    dialog = wait_for(lambda: (xdotool("search", "--onlyvisible", "--name", "^请输入热键$").split() or [None])[0],
                      30, "the hotkey dialog")
    wait_for(lambda: xdotool("getwindowfocus") == dialog, 30, "the dialog to take the focus")
    return dialog


def close_hotkey_dialog(dialog, ok=True):
    """Clicks the hotkey dialog's "确定" (or "取消")."""
    xdotool("mousemove", "--window", dialog, "266" if ok else "172", "102")
    xdotool("click", "1")


def numlock_on():
    state = subprocess.run(["xset", "q"], capture_output=True, text=True).stdout
    return re.search(r"Num Lock:\s+on", state) is not None


def set_numlock(on):
    if numlock_on() != on:
        xdotool("key", "Num_Lock")
    wait_for(lambda: numlock_on() == on, 5, "NumLock " + ("on" if on else "off"))


# A message box's title is its caption; the program's boxes have these.
MESSAGE_BOX_TITLES = "^(提示|错误)$"


def message_boxes():
    """The program's message boxes that show now."""
    return xdotool("search", "--onlyvisible", "--name", MESSAGE_BOX_TITLES).split()


def viewable(window):
    info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
    return "IsViewable" in info


def geometry(window):
    info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
    values = {}
    for line in info.splitlines():
        line = line.strip()
        for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
            if line.startswith(key + ":"):
                values[key] = int(line.split(":")[1])
    return values


def stop_process(process, timeout=10):
    """Ends a helper process (X server, window manager) and reaps it; a
    process that ignores SIGTERM is killed."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(timeout)


def start_xvfb():
    """An X server of its own, on a display the server itself finds free
    (so two tests never race for one); waits until it answers. Returns the
    process and the display name."""
    process = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-noreset",
                                "-nolisten", "tcp"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    display = ":" + process.stdout.readline().strip()
    process.stdout.close()
    wait_for(lambda: subprocess.run(["xdpyinfo", "-display", display], capture_output=True).returncode == 0, 20,
             "the X server " + display)
    return process, display


def private_pulseaudio(test, folder):
    """A PulseAudio of the test's own in folder, with a plain null sink
    ("speakers", the default) and one that carries the card's USB ids as a
    plugged-in card's output does ("pd7card"); stopped at the test's end.
    Returns the environment that points a program at it."""
    os.makedirs(folder)
    sock = os.path.join(folder, "native")
    with open(os.path.join(folder, "client.conf"), "w") as f:
        f.write("autospawn = no\n")
    server = subprocess.Popen(
        ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--system=no",
         "--log-target=file:" + os.path.join(folder, "server.log"),
         "-L", "module-native-protocol-unix socket=%s auth-anonymous=1" % sock,
         "-L", "module-null-sink sink_name=speakers sink_properties='device.description=Speakers'",
         "-L", "module-null-sink sink_name=pd7card sink_properties='device.description=USB_Audio "
               "device.vendor.id=3f57 device.product.id=0d07'"],
        env=dict(os.environ, HOME=folder), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    test.addCleanup(stop_process, server)
    env = {"PULSE_SERVER": "unix:" + sock, "PULSE_CLIENTCONFIG": os.path.join(folder, "client.conf"),
           "SDL_AUDIODRIVER": "pulseaudio"}
    wait_for(lambda: "pd7card" in subprocess.run(["pactl", "list", "short", "sinks"], capture_output=True,
                                                 text=True, env=dict(os.environ, **env)).stdout, 30,
             "the private PulseAudio")
    return env


def ini_value(path, key):
    """A key's value in the program's settings file (UTF-16), or None."""
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        text = f.read().decode("utf-16")
    for line in text.splitlines():
        if line.startswith(key + "="):
            return line.split("=", 1)[1].strip()
    return None


def open_path_for_others(test, path):
    """Lets another user pass through every folder above path (as /tmp
    does); put back after the test."""
    folder = os.path.dirname(os.path.abspath(path))
    while folder != "/":
        mode = os.stat(folder).st_mode & 0o7777
        if not mode & 0o001:
            os.chmod(folder, mode | 0o001)
            test.addCleanup(os.chmod, folder, mode)
        folder = os.path.dirname(folder)
