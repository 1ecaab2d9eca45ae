#!/usr/bin/env python3
"""Writes the binary seeds of the fuzz corpora (UTF-16 settings files, WAVE
clips, input reports). The text seeds are kept in the corpus folders as
they are. Run again after changing a seed here; the output is stable."""
import os
import struct
import sys

here = os.path.dirname(os.path.abspath(__file__))


def put(target, name, data):
    folder = os.path.join(here, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# --- settings files ---------------------------------------------------------
def struct_value(data):
    return "".join("%02X" % b for b in data) + "%02X" % (sum(data) & 0xFF)


record = bytes([0x11, 0, 0, 0, 0x41, 0, 2, 0])  # mood 0x11, Ctrl+A
ini = ("[Config]\r\nVolume=76\r\nTopMost=0\r\nEnableHotKey=1\r\n\r\n"
       "[HotKey]\r\nCount=2\r\n0=%s\r\n1=%s\r\n" % (struct_value(record), struct_value(bytes(8))))
put("profile", "utf16le.ini", b"\xff\xfe" + ini.encode("utf-16-le"))
put("profile", "utf16be.ini", b"\xfe\xff" + ini.encode("utf-16-be"))
put("profile", "utf8bom.ini", b"\xef\xbb\xbf" + ini.replace("76", "'0x4C'").encode())
put("profile", "odd_tail.ini", b"\xff\xfe" + "[Config]\nVolume=-0b101".encode("utf-16-le") + b"\x41")
put("profile", "surrogate.ini", b"\xff\xfe" + "[K\u00e9y]\r\n=".encode("utf-16-le") + b"\x00\xd8\x41\x00")


# --- WAVE clips ---------------------------------------------------------------
def chunk(tag, body):
    pad = b"\0" if len(body) & 1 else b""
    return tag + struct.pack("<I", len(body)) + body + pad


def wave(channels=1, rate=22050, bits=16, fmt_tag=1, frames=8, extra=b"", align=None):
    align = channels * bits // 8 if align is None else align
    fmt = struct.pack("<HHIIHH", fmt_tag, channels, rate, rate * align, align, bits)
    data = b"".join(struct.pack("<h", (i * 977) % 30000 - 15000) for i in range(frames * channels))
    body = b"WAVE" + extra + chunk(b"fmt ", fmt) + chunk(b"data", data)
    return b"RIFF" + struct.pack("<I", len(body)) + body


put("wave", "mono.wav", wave())
put("wave", "stereo.wav", wave(channels=2, rate=44100))
put("wave", "list_chunk.wav", wave(extra=chunk(b"LIST", b"INFOabc")))
put("wave", "float.wav", wave(fmt_tag=3, bits=32))
put("wave", "truncated.wav", wave()[:30])
put("wave", "odd_data.wav", wave()[:-1])

# --- input reports --------------------------------------------------------------
TABLE_BITS = [0x31, 0x62, 0xC4, 0x88, 0x21, 0x73, 0xE6, 0xCC]


def check_byte(data):
    running = 0
    for b in data:
        index = b ^ running
        value = 0
        for bit in range(8):
            if index & (1 << bit):
                value ^= TABLE_BITS[bit]
        running = value
    return (~running) & 0xFF


def frame(code, flag=0xFF, payload=b"", good=True):
    f = bytearray(40)
    f[0] = code
    f[3] = flag
    f[4:4 + len(payload)] = payload
    f[39] = check_byte(f[:39]) ^ (0 if good else 1)
    return bytes(f)


# steer byte, report ID byte, frame
put("reply", "answer_ok", bytes([5, 0]) + frame(0x93))
put("reply", "answer_bad_crc", bytes([7, 0]) + frame(0x95, good=False))
put("reply", "answer_refused", bytes([5, 0]) + frame(0x93, flag=0x00))
put("reply", "stray_while_pending", bytes([1, 0]) + frame(0x42))
put("reply", "unsolicited", bytes([0, 0]) + frame(0x10, payload=b"\x01\x02"))
put("reply", "short", bytes([5, 0, 0x93]))
