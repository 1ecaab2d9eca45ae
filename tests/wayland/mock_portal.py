#!/usr/bin/python3
"""A stand-in for the desktop portal's GlobalShortcuts interface (with its
Request and Session objects and the host registry) on the session bus named
by DBUS_SESSION_BUS_ADDRESS. Every call it gets is appended to a record file
as one JSON line. The test steers it through lines on standard input:

  mode accept|refuse|cancel|silent|absent|garbage|nosession|fewer|grudging
  hold ID TRIGGER   the desktop holds this shortcut from an earlier run
                                     how later calls are answered (refuse
                                     and cancel: binds only) (absent: a
                                     portal without GlobalShortcuts; garbage:
                                     success without a session; nosession:
                                     CreateSession answers 2; fewer: a bind
                                     takes only the first half of the
                                     shortcuts asked for; grudging: a bind
                                     that went through is answered 2
                                     beside the list of what it bound, as
                                     GNOME 48's portal answers it)
  trigger ID TEXT                    the trigger the desktop reports for ID in bind answers
  activate ID                        Activated (and Deactivated) for ID in the current session
  changed ID TEXT                    ShortcutsChanged with ID's trigger now TEXT
  quit

It writes "ready" to standard output once it owns the portal's name."""
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

BUS_NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
SHORTCUTS = "org.freedesktop.portal.GlobalShortcuts"
REGISTRY = "org.freedesktop.host.portal.Registry"
REQUEST = "org.freedesktop.portal.Request"
SESSION = "org.freedesktop.portal.Session"


def plain(value):
    if isinstance(value, (dbus.Dictionary, dict)):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, (dbus.Boolean,)):
        return bool(value)
    if isinstance(value, (dbus.Byte, dbus.Int16, dbus.Int32, dbus.Int64, dbus.UInt16, dbus.UInt32, dbus.UInt64)):
        return int(value)
    return str(value)


class Request(dbus.service.Object):
    def __init__(self, bus, path):
        super().__init__(bus, path)

    @dbus.service.signal(REQUEST, signature="ua{sv}")
    def Response(self, response, results):
        pass

    @dbus.service.method(REQUEST, in_signature="", out_signature="")
    def Close(self):
        self.remove_from_connection()


class Session(dbus.service.Object):
    def __init__(self, portal, bus, path):
        super().__init__(bus, path)
        self.portal = portal
        self.path = path

    @dbus.service.method(SESSION, in_signature="", out_signature="")
    def Close(self):
        self.portal.record("Session.Close", self.path)
        self.portal.sessions.pop(self.path, None)
        self.remove_from_connection()


class Portal(dbus.service.Object):
    def __init__(self, bus, record_path):
        super().__init__(bus, PATH)
        self.bus = bus
        self.record_file = open(record_path, "a")
        self.mode = "accept"
        self.triggers = {}
        self.sessions = {}  # path -> {id: options}
        # What the desktop holds for the program after a bind, as a real one
        # keeps it for the next session (and lists it there).
        self.held = {}

    def record(self, call, *args):
        self.record_file.write(json.dumps({"call": call, "args": plain(list(args))}, ensure_ascii=False) + "\n")
        self.record_file.flush()

    def respond_later(self, sender, token, response, results):
        path = "%s/request/%s/%s" % (PATH, sender[1:].replace(".", "_"), token)
        request = Request(self.bus, path)
        GLib.idle_add(lambda: (request.Response(dbus.UInt32(response), dbus.Dictionary(results, signature="sv")),
                               request.remove_from_connection(), False)[-1])
        return dbus.ObjectPath(path)

    def answer(self):
        """The response code for the current mode, or None for no answer at all."""
        return {"accept": 0, "garbage": 0, "fewer": 0, "cancel": 1, "refuse": 2, "grudging": 2}.get(self.mode)

    # --- the portal's interfaces ---------------------------------------
    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v",
                         async_callbacks=("reply", "error"))
    def Get(self, interface, name, reply, error):
        self.record("Get", interface, name)
        if self.mode == "silent":
            return
        if interface == SHORTCUTS and name == "version" and self.mode != "absent":
            reply(dbus.UInt32(1, variant_level=1))
        else:
            error(dbus.exceptions.DBusException("no such property", name="org.freedesktop.DBus.Error.InvalidArgs"))

    @dbus.service.method(REGISTRY, in_signature="sa{sv}", out_signature="", async_callbacks=("reply", "error"))
    def Register(self, app_id, options, reply, error):
        self.record("Register", app_id, options)
        if self.mode != "silent":
            reply()

    @dbus.service.method(SHORTCUTS, in_signature="a{sv}", out_signature="o", sender_keyword="sender",
                         async_callbacks=("reply", "error"))
    def CreateSession(self, options, sender, reply, error):
        self.record("CreateSession", options)
        # Refusing and cancelling are the user's answers to the bind.
        if self.mode == "silent":
            return
        code = 2 if self.mode == "nosession" else 0
        session = "%s/session/%s/%s" % (PATH, sender[1:].replace(".", "_"), options["session_handle_token"])
        results = {}
        if self.mode == "garbage":
            results["session_handle"] = dbus.Int32(7)
        elif code == 0:
            self.sessions[session] = dict(self.held)
            Session(self, self.bus, session)
            results["session_handle"] = dbus.String(session)
        reply(self.respond_later(sender, options["handle_token"], code, results))

    @dbus.service.method(SHORTCUTS, in_signature="oa(sa{sv})sa{sv}", out_signature="o", sender_keyword="sender",
                         async_callbacks=("reply", "error"))
    def BindShortcuts(self, session, shortcuts, parent, options, sender, reply, error):
        self.record("BindShortcuts", session, shortcuts, parent, options)
        code = self.answer()
        if code is None:
            return
        results = {}
        if (code == 0 or self.mode == "grudging") and str(session) in self.sessions:
            bound = {str(i): dict(o) for i, o in shortcuts}
            if self.mode == "fewer":
                bound = dict(list(bound.items())[:len(bound) // 2])
            self.sessions[str(session)] = bound
            self.held = dict(bound)
            results["shortcuts"] = self.listing(bound)
        reply(self.respond_later(sender, options["handle_token"], code, results))

    @dbus.service.method(SHORTCUTS, in_signature="oa{sv}", out_signature="o", sender_keyword="sender",
                         async_callbacks=("reply", "error"))
    def ListShortcuts(self, session, options, sender, reply, error):
        self.record("ListShortcuts", session, options)
        results = {"shortcuts": self.listing(self.sessions.get(str(session), {}))}
        reply(self.respond_later(sender, options["handle_token"], 0, results))

    def listing(self, bound):
        entries = []
        for i, o in bound.items():
            trigger = self.triggers.get(i, o.get("preferred_trigger", ""))
            entries.append(dbus.Struct((i, dbus.Dictionary({"description": o.get("description", ""),
                                                             "trigger_description": trigger}, signature="sv"))))
        return dbus.Array(entries, signature="(sa{sv})")

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Activated(self, session, shortcut, timestamp, options):
        pass

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Deactivated(self, session, shortcut, timestamp, options):
        pass

    @dbus.service.signal(SHORTCUTS, signature="oa(sa{sv})")
    def ShortcutsChanged(self, session, shortcuts):
        pass

    # --- steering -------------------------------------------------------
    def command(self, line):
        words = line.split(None, 2)
        if not words:
            return
        if words[0] == "mode":
            self.mode = words[1]
        elif words[0] == "hold":
            # The desktop holds this shortcut from an earlier run.
            self.held[words[1]] = {"description": "", "preferred_trigger": words[2]}
        elif words[0] == "trigger":
            self.triggers[words[1]] = words[2]
        elif words[0] == "activate":
            # Every open session hears it, as the desktop would deliver it to
            # whichever session bound the id.
            for session, bound in list(self.sessions.items()):
                if words[1] in bound:
                    stamp = dbus.UInt64(GLib.get_monotonic_time() // 1000)
                    self.Activated(dbus.ObjectPath(session), words[1], stamp, dbus.Dictionary({}, signature="sv"))
                    self.Deactivated(dbus.ObjectPath(session), words[1], stamp, dbus.Dictionary({}, signature="sv"))
        elif words[0] == "changed":
            self.triggers[words[1]] = words[2]
            for session, bound in self.sessions.items():
                if words[1] in bound:
                    self.ShortcutsChanged(dbus.ObjectPath(session), self.listing({words[1]: bound[words[1]]}))
        elif words[0] == "quit":
            loop.quit()
        print("done", words[0], flush=True)


def on_input(source, condition, portal):
    line = sys.stdin.readline()
    if not line:
        loop.quit()
        return False
    portal.command(line.strip())
    return True


if __name__ == "__main__":
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    portal = Portal(bus, sys.argv[1])
    name = dbus.service.BusName(BUS_NAME, bus, do_not_queue=True)
    loop = GLib.MainLoop()
    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_input, portal)
    print("ready", flush=True)
    loop.run()
