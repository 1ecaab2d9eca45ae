#!/usr/bin/python3
"""Prints what a screen reader sees of a program: its accessible tree over
AT-SPI, under an X server, session bus and accessibility bus of its own.
  a11y_tree.py [--max-children N] [--shot FILE --tabs N] program [args...]
Long lists are abridged to their first N entries. With --shot, Tab is
pressed N times first and the program's window is saved as a picture (the
focus mark). Everything it makes goes into one temporary folder, removed at
the end."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from desktop import start_xvfb, stop_process, wait_for, xdotool  # noqa: E402

BUS_CONFIG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "private-session-bus.conf")


def describe(node):
    states = node.getState().getStates()
    keep = [str(s.value_nick) for s in states
            if s.value_nick in ("focused", "checked", "pressed", "selected", "invisible", "disabled", "editable")]
    parts = ["[%s] %r" % (node.getRoleName(), node.name)]
    if node.description:
        parts.append("desc=%r" % node.description)
    try:
        value = node.queryValue()
        parts.append("value=%g (%g..%g)" % (value.currentValue, value.minimumValue, value.maximumValue))
    except NotImplementedError:
        pass
    try:
        actions = node.queryAction()
        names = [actions.getName(i) for i in range(actions.nActions)]
        if names:
            parts.append("actions=%s" % ",".join(names))
    except NotImplementedError:
        pass
    if keep:
        parts.append("{%s}" % ",".join(keep))
    return " ".join(parts)


def dump(node, limit, depth=0, out=None):
    out.append("  " * depth + describe(node))
    count = node.childCount
    for i in range(min(count, limit)):
        child = node.getChildAtIndex(i)
        if child is not None:
            dump(child, limit, depth + 1, out)
    if count > limit:
        out.append("  " * (depth + 1) + "... %d more" % (count - limit))
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--max-children", type=int, default=6)
    parser.add_argument("--shot")
    parser.add_argument("--tabs", type=int, default=0)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    home = tempfile.mkdtemp(prefix="a11y-tree-")
    runtime = os.path.join(home, "runtime")
    os.mkdir(runtime, 0o700)
    xvfb, display = start_xvfb()
    env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=runtime, XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CONFIG_HOME=os.path.join(home, "config"), DISPLAY=display, GSETTINGS_BACKEND="memory",
               SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=os.path.join(home, "audio.raw"),
               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    bus = subprocess.run(["dbus-daemon", "--config-file=" + BUS_CONFIG, "--fork", "--print-address=1",
                          "--print-pid=1", "--address=unix:dir=" + runtime],
                         capture_output=True, text=True, check=True, env=env).stdout.split()
    env["DBUS_SESSION_BUS_ADDRESS"] = bus[0]
    os.environ.update(env)
    launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately", "--a11y=1"], env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    program = None
    try:
        wait_for(lambda: subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                                         "/org/a11y/bus", "org.a11y.Bus.GetAddress"], capture_output=True,
                                        env=env).returncode == 0, 20, "the accessibility bus")
        import pyatspi
        program = subprocess.Popen(args.command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def app():
            for a in pyatspi.Registry.getDesktop(0):
                try:
                    if a is not None and a.get_process_id() == program.pid and a.childCount > 0:
                        return a
                except Exception:
                    continue
            return None
        found = wait_for(app, 30, "the program on the accessibility bus")
        window = wait_for(lambda: (xdotool("search", "--onlyvisible", "--pid", str(program.pid)).split()
                                   or [None])[-1], 20, "the window")
        if args.shot:
            xdotool("windowfocus", "--sync", window)
            for _ in range(args.tabs):
                xdotool("key", "Tab")
            wait_for(lambda: any("focused" in describe(n) for n in walk(found)), 10, "a focused control")
        print("\n".join(dump(found, args.max_children, out=[])))
        if args.shot:
            subprocess.run(["import", "-display", display, "-window", window, args.shot], check=True, env=env)
    finally:
        if program:
            stop_process(program)
        stop_process(launcher)
        subprocess.run(["kill", bus[1]])
        stop_process(xvfb)
        shutil.rmtree(home, ignore_errors=True)


def walk(node):
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


if __name__ == "__main__":
    main()
