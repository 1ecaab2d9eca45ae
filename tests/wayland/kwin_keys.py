#!/usr/bin/python3
"""Presses keys on a KWin Wayland session the way a keyboard does, through
KWin's fake-input protocol (org_kde_kwin_fake_input), so they go through
KWin's own input handling: its global shortcuts see them as they see a
user's keys. KWin answers only when it was started with
KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 (or trusts this client).

It is the session's keyboard for as long as it runs: it writes "ready" once
the keyboard is there, then takes one line per press from its standard
input, "key CODE..." (evdev key codes, each pressed and released), and
answers "done" once KWin has handled them. Start it before the programs
under test, as a keyboard is plugged in before a user's programs start.

It speaks the Wayland wire protocol itself over $WAYLAND_DISPLAY in
$XDG_RUNTIME_DIR."""
import os
import socket
import struct
import sys

FAKE_INPUT = "org_kde_kwin_fake_input"
# Requests: wl_display's and wl_registry's, and fake input's that are used.
DISPLAY_SYNC, DISPLAY_GET_REGISTRY = 0, 1
REGISTRY_BIND = 0
FAKE_AUTHENTICATE, FAKE_KEYBOARD_KEY = 0, 10
KEYBOARD_KEY_SINCE = 4
# Events.
DISPLAY_ERROR = 0
REGISTRY_GLOBAL = 0
CALLBACK_DONE = 0

# evdev key codes of the keys the tests press.
KEY_NUMLOCK = 69
KEYPAD = {1: 79, 2: 80, 3: 81, 4: 75, 5: 76, 6: 77, 7: 71, 8: 72, 9: 73, 0: 82}
KEY_1 = 2
KEY_LEFTSHIFT = 42


def text(value):
    data = value.encode() + b"\0"
    return struct.pack("=I", len(data)) + data + b"\0" * (-len(data) % 4)


class Connection:
    def __init__(self):
        name = os.environ.get("WAYLAND_DISPLAY", "wayland-0")
        path = name if name.startswith("/") else os.path.join(os.environ["XDG_RUNTIME_DIR"], name)
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(30)
        self.sock.connect(path)
        self.next_id = 2
        self.buffer = b""

    def new_id(self):
        self.next_id += 1
        return self.next_id - 1

    def send(self, obj, opcode, payload=b""):
        self.sock.sendall(struct.pack("=II", obj, (8 + len(payload)) << 16 | opcode) + payload)

    def events(self):
        while True:
            while len(self.buffer) >= 8:
                obj, word = struct.unpack_from("=II", self.buffer)
                size = word >> 16
                if len(self.buffer) < size:
                    break
                payload, self.buffer = self.buffer[8:size], self.buffer[size:]
                yield obj, word & 0xFFFF, payload
            data = self.sock.recv(65536)
            if not data:
                raise SystemExit("kwin_keys: the compositor closed the connection")
            self.buffer += data

    def roundtrip(self, on_event=lambda obj, opcode, payload: None):
        """Sends a sync and handles events until its answer: everything sent
        before has been handled by then."""
        callback = self.new_id()
        self.send(1, DISPLAY_SYNC, struct.pack("=I", callback))
        for obj, opcode, payload in self.events():
            if obj == 1 and opcode == DISPLAY_ERROR:
                _, code = struct.unpack_from("=II", payload)
                (length,) = struct.unpack_from("=I", payload, 8)
                raise SystemExit("kwin_keys: protocol error %d: %s" % (code, payload[12:12 + length - 1].decode()))
            if obj == callback and opcode == CALLBACK_DONE:
                return
            on_event(obj, opcode, payload)


def fake_input(connection):
    registry = connection.new_id()
    connection.send(1, DISPLAY_GET_REGISTRY, struct.pack("=I", registry))
    found = []

    def on_event(obj, opcode, payload):
        if obj == registry and opcode == REGISTRY_GLOBAL:
            (name, length) = struct.unpack_from("=II", payload)
            interface = payload[8:8 + length - 1].decode()
            (version,) = struct.unpack_from("=I", payload, 8 + length + (-length % 4))
            if interface == FAKE_INPUT:
                found.append((name, version))
    connection.roundtrip(on_event)
    if not found or found[0][1] < KEYBOARD_KEY_SINCE:
        raise SystemExit("kwin_keys: the compositor offers no %s with keys" % FAKE_INPUT)
    name, version = found[0]
    device = connection.new_id()
    connection.send(registry, REGISTRY_BIND, struct.pack("=I", name) + text(FAKE_INPUT) +
                    struct.pack("=II", min(version, 5), device))
    connection.send(device, FAKE_AUTHENTICATE, text("holvena-pd7 tests") + text("presses the hotkeys under test"))
    connection.roundtrip()
    return device


def press(connection, device, code):
    for state in (1, 0):
        connection.send(device, FAKE_KEYBOARD_KEY, struct.pack("=II", code, state))
        connection.roundtrip()


def main():
    connection = Connection()
    device = fake_input(connection)
    # A first key makes the keyboard part of the seat, with what the
    # session's clients learn of it, before anybody waits for a key.
    press(connection, device, KEY_LEFTSHIFT)
    print("ready", flush=True)
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] != "key":
            print("error: unknown command " + words[0], flush=True)
            continue
        for code in words[1:]:
            press(connection, device, int(code))
        print("done", flush=True)


if __name__ == "__main__":
    main()
