#!/usr/bin/python3
"""A stand-in for the desktop portal's FileChooser interface on the session
bus named by DBUS_SESSION_BUS_ADDRESS. Every OpenFile call is appended to a
record file (the first argument) as one JSON line. The test steers it
through lines on standard input:

  choose PATH...   later calls answer 0 with these files (as file:// URIs)
  cancel           later calls answer 1 (the user cancelled)
  quit

It writes "ready" to standard output once it owns the portal's name, and
"done" after each steering line."""
import json
import sys
import urllib.parse

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

BUS_NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
CHOOSER = "org.freedesktop.portal.FileChooser"
REQUEST = "org.freedesktop.portal.Request"
PROPERTIES = "org.freedesktop.DBus.Properties"


def plain(value):
    if isinstance(value, (dbus.Dictionary, dict)):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, dbus.Array) and value.signature == "y":
        return bytes(int(b) for b in value).decode("utf-8", "replace")
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.Byte, dbus.Int32, dbus.UInt32, dbus.Int64, dbus.UInt64)):
        return int(value)
    return str(value)


class Request(dbus.service.Object):
    @dbus.service.signal(REQUEST, signature="ua{sv}")
    def Response(self, response, results):
        pass

    @dbus.service.method(REQUEST, in_signature="", out_signature="")
    def Close(self):
        self.remove_from_connection()


class Chooser(dbus.service.Object):
    def __init__(self, bus, record):
        super().__init__(bus, PATH)
        self.bus = bus
        self.record = record
        self.answer = (1, [])

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface == CHOOSER and name == "version":
            return dbus.UInt32(3)
        raise dbus.exceptions.DBusException("no such property", name="org.freedesktop.DBus.Error.InvalidArgs")

    @dbus.service.method(CHOOSER, in_signature="ssa{sv}", out_signature="o", sender_keyword="sender")
    def OpenFile(self, parent, title, options, sender=None):
        with open(self.record, "a") as out:
            out.write(json.dumps({"parent": str(parent), "title": str(title), "options": plain(options)}) + "\n")
        token = str(options.get("handle_token", "t"))
        path = "/org/freedesktop/portal/desktop/request/%s/%s" % (sender[1:].replace(".", "_"), token)
        request = Request(self.bus, path)
        response, files = self.answer
        uris = dbus.Array(["file://" + urllib.parse.quote(f) for f in files], signature="s")
        results = dbus.Dictionary({"uris": uris} if response == 0 else {}, signature="sv")

        def answer():
            request.Response(dbus.UInt32(response), results)
            request.remove_from_connection()
            return False
        # After the reply, as a portal does when the user is done.
        GLib.timeout_add(50, answer)
        return dbus.ObjectPath(path)


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    chooser = Chooser(bus, sys.argv[1])
    name = dbus.service.BusName(BUS_NAME, bus, do_not_queue=True)
    loop = GLib.MainLoop()

    def steer(source, condition):
        line = sys.stdin.readline()
        words = line.split()
        if not words or words[0] == "quit":
            loop.quit()
            return False
        if words[0] == "choose":
            chooser.answer = (0, words[1:])
        elif words[0] == "cancel":
            chooser.answer = (1, [])
        print("done", flush=True)
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, steer)
    print("ready", flush=True)
    loop.run()
    del name


if __name__ == "__main__":
    main()
