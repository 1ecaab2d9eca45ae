"""Reading what the program played from SDL's disk audio output and
comparing it with a clip's own samples; reading the settings file's hotkey
table."""
import array
import os
import re

RATE = 48000


def clip_samples(clips, name):
    return wave_data(os.path.join(clips, name.upper() + ".wav"))


def wave_data(path):
    """The samples of a WAVE file in the clips' format (a mood's, or a sound
    of the user's as stored)."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE", path
    pos = 12
    while pos + 8 <= len(data):
        size = int.from_bytes(data[pos + 4:pos + 8], "little")
        if data[pos:pos + 4] == b"fmt ":
            channels = int.from_bytes(data[pos + 10:pos + 12], "little")
            rate = int.from_bytes(data[pos + 12:pos + 16], "little")
            bits = int.from_bytes(data[pos + 22:pos + 24], "little")
            assert (channels, rate, bits) == (1, RATE, 16), (path, channels, rate, bits)
        if data[pos:pos + 4] == b"data":
            return array.array("h", data[pos + 8:pos + 8 + size])
        pos += 8 + size + (size & 1)
    raise AssertionError("no data chunk in " + path)


def played(path, start=0):
    """The samples the output wrote, from sample start on."""
    if not os.path.exists(path):
        return array.array("h")
    with open(path, "rb") as f:
        f.seek(2 * start)
        raw = f.read()
    return array.array("h", raw[:len(raw) - len(raw) % 2])


def scaled(clip, volume):
    """The clip as the output plays it: linear gain, rounded toward zero."""
    return array.array("h", (int(c * volume / 100) for c in clip))


def positions(output, samples):
    """Every place where the output plays these samples, exactly."""
    raw, signature = output.tobytes(), samples.tobytes()
    found = []
    at = raw.find(signature)
    while at >= 0:
        if at % 2 == 0:
            found.append(at // 2)
        at = raw.find(signature, at + 1)
    return found


def clip_starts(output, want):
    """Where the output begins the clip (as played) from its first sample:
    its first 5 ms, exactly."""
    return positions(output, want[:RATE // 200])


def unbroken(output, at, want, offset=0):
    """How many samples from output[at] on go on playing want from want[offset]."""
    n = min(len(output) - at, len(want) - offset)
    for i in range(n):
        if abs(output[at + i] - want[offset + i]) > 1:
            return i
    return n


def hotkey_entries(ini):
    """Mood id -> hotkey value from the settings file's HotKey section."""
    with open(ini, "rb") as f:
        text = f.read().decode("utf-16")
    section = text.split("[HotKey]")[1].split("[")[0]
    table = {}
    for line in section.splitlines():
        m = re.match(r"^\d+=([0-9A-F]{18})$", line.strip())
        if m:
            raw = bytes.fromhex(m.group(1)[:16])
            table[int.from_bytes(raw[:4], "little")] = int.from_bytes(raw[4:], "little")
    return table
