"""PNG pixels for the end-to-end tests, with nothing but the standard
library: the screenshots' and icons' pixels do not depend on which
ImageMagick (6 or 7) the system has."""
import struct
import zlib

_CHANNELS = {0: 1, 2: 3, 4: 2, 6: 4}  # grey, RGB, grey+alpha, RGBA


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read_rgba(path):
    """(width, height, pixels): pixels is a list of rows, each a list of
    (r, g, b, a) tuples of 8 bits. Every colour type and depth of a
    non-interlaced PNG, as ImageMagick and Qt write them (16-bit samples
    keep their high byte)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s is not a PNG file" % path)
    pos, header, idat, palette, transparency = 8, None, b"", [], b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"tRNS":
            transparency = body
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    width, height, depth, colour, _, _, interlace = header
    if interlace:
        raise ValueError("%s: interlaced PNG files are not read here" % path)
    channels = 1 if colour == 3 else _CHANNELS[colour]
    bits = channels * depth
    unit = max(1, bits // 8)  # the filters' distance to the pixel on the left
    stride = (width * bits + 7) // 8
    raw = zlib.decompress(idat)
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - unit] if x >= unit else 0
            up = previous[x]
            upleft = previous[x - unit] if x >= unit else 0
            if kind == 1:
                line[x] = (line[x] + left) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + up) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + ((left + up) >> 1)) & 0xFF
            elif kind == 4:
                line[x] = (line[x] + _paeth(left, up, upleft)) & 0xFF
        previous = line
        rows.append([_pixel(_samples(line, x, channels, depth), colour, depth, palette, transparency)
                     for x in range(width)])
    return width, height, rows


def _samples(line, x, channels, depth):
    if depth == 8:
        return tuple(line[x * channels:(x + 1) * channels])
    if depth == 16:
        return tuple(line[(x * channels + c) * 2] for c in range(channels))
    per_byte = 8 // depth
    byte = line[x // per_byte]
    shift = 8 - depth * (x % per_byte + 1)
    return ((byte >> shift) & ((1 << depth) - 1),)


def _pixel(v, colour, depth, palette, transparency):
    if colour == 3:
        r, g, b = palette[v[0]]
        return (r, g, b, transparency[v[0]] if v[0] < len(transparency) else 255)
    if colour in (0, 4) and depth < 8:
        grey = v[0] * 255 // ((1 << depth) - 1)
        return (grey, grey, grey, 255)
    if colour == 0:
        return (v[0], v[0], v[0], 255)
    if colour == 4:
        return (v[0], v[0], v[0], v[1])
    if colour == 2:
        return (v[0], v[1], v[2], 255)
    return tuple(v)


def darkest_grey(path, x, y, width, height):
    """The darkest grey (0 black .. 1 white) in a rectangle of the picture,
    by Rec. 709 luma."""
    _, _, rows = read_rgba(path)
    return min((0.2126 * r + 0.7152 * g + 0.0722 * b) / 255.0
               for row in rows[y:y + height] for (r, g, b, _) in row[x:x + width])
