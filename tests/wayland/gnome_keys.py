#!/usr/bin/python3
"""Presses keys on a GNOME Shell session the way a keyboard does, through
mutter's remote-desktop interface on the session bus
(org.gnome.Mutter.RemoteDesktop), so they go through mutter's own input
handling: the shell's grabbed accelerators see them as they see a user's
keys.

It is the session's keyboard for as long as it runs: it writes "ready" once
its remote-desktop session has started, then takes one line per press from
its standard input, "key CODE..." (evdev key codes, each pressed and
released), and answers "done" once mutter has taken them. Start it before
the programs under test, as a keyboard is plugged in before a user's
programs start."""
import sys

import dbus

MUTTER = "org.gnome.Mutter.RemoteDesktop"
SESSION = MUTTER + ".Session"


def main():
    bus = dbus.SessionBus()
    remote = bus.get_object(MUTTER, "/org/gnome/Mutter/RemoteDesktop")
    path = remote.CreateSession(dbus_interface=MUTTER)
    session = dbus.Interface(bus.get_object(MUTTER, path), SESSION)
    session.Start()
    print("ready", flush=True)
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] != "key":
            print("error: unknown command %r" % words[0], flush=True)
            continue
        for code in map(int, words[1:]):
            session.NotifyKeyboardKeycode(dbus.UInt32(code), True)
            session.NotifyKeyboardKeycode(dbus.UInt32(code), False)
        # A round trip to mutter: the presses before it are in.
        bus.get_object(MUTTER, "/org/gnome/Mutter/RemoteDesktop").Introspect(
            dbus_interface="org.freedesktop.DBus.Introspectable")
        print("done", flush=True)
    session.Stop()


if __name__ == "__main__":
    main()
