#!/usr/bin/env python3
"""Draws the Dorva Kess icon and writes it as a Windows .ico file.

The mark is a white padlock on a rounded square of the program's blue (the
band of the main window and the login). Every size has its own drawing: the
shapes sit on whole pixels and the strokes get thicker as the icon gets
smaller, so that the 16-pixel image stays sharp instead of being a blurred
copy of the large one.

    make_icon.py OUT.ico [--png OUT.png]

The .ico holds 16, 32 and 48 pixels as 32-bit bitmaps with an alpha channel
(what every version of the shell reads) and 256 pixels as PNG. --png also
writes the 256-pixel image on its own, for the README.

Python's standard library only: the shapes are signed distance functions,
a pixel's cover is how far its centre lies inside the edge (half a pixel
out: none, half a pixel in: full), which anti-aliases straight and round
edges alike.
"""

import math
import struct
import sys
import zlib

# Colours from the program's face (app/LDUnit.cpp, MainBackground).
ACCENT = (86, 138, 198)  # the light line under the band
BAND_DARK = (38, 56, 82)  # the band's top
LOCK = (240, 244, 250)  # the name's colour in the band
LOCK_SHADE = (214, 224, 238)  # the foot of the lock's body, in the larger sizes
SHADOW = (16, 24, 36)


class Drawing:
    """The measures of one size, in that size's pixels.

    tile: the rounded square's inset from the edge and its corner radius.
    shackle: centre of the arc (x, y), radius of its middle line, stroke.
    body: left, top, right, bottom, corner radius.
    keyhole: centre of the round part (x, y), its radius, the slot's width
    and its bottom; radius 0 draws the slot alone.
    shadow: offset down, softness and strength of the lock's shadow (none
    when the strength is 0).
    """

    def __init__(self, size, tile, shackle, body, keyhole, shadow=(0, 1, 0.0), shade=True):
        self.size = size
        self.tile = tile
        self.shackle = shackle
        self.body = body
        self.keyhole = keyhole
        self.shadow = shadow
        self.shade = shade


# Each size drawn for itself. The shackle's legs and the body's sides lie on
# pixel edges; at 16 pixels the strokes are two pixels wide and the keyhole
# is a plain slot.
DRAWINGS = [
    Drawing(16, tile=(0, 3), shackle=(8, 6, 3, 2), body=(2, 7, 14, 15, 1.5),
            keyhole=(8, 10, 0, 2, 13), shade=False),
    Drawing(32, tile=(1, 6), shackle=(16, 12, 5.5, 3), body=(7, 14, 25, 28, 2.5),
            keyhole=(16, 19.5, 2, 2, 24), shade=False),
    Drawing(48, tile=(1, 9), shackle=(24, 17, 8, 4), body=(11, 21, 37, 41, 3.5),
            keyhole=(24, 29, 3, 3, 36), shadow=(1, 1.5, 0.25)),
    Drawing(256, tile=(8, 48), shackle=(128, 98, 42, 20), body=(60, 112, 196, 218, 16),
            keyhole=(128, 152, 14, 12, 190), shadow=(5, 8, 0.3)),
]


# ---- Shapes: signed distances in pixels, negative inside --------------------


def rounded_box(x, y, left, top, right, bottom, radius):
    cx, cy = (left + right) / 2, (top + bottom) / 2
    hx, hy = (right - left) / 2 - radius, (bottom - top) / 2 - radius
    qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def shackle(x, y, d):
    """The U of the shackle: a half ring whose legs run down into the body."""
    cx, cy, radius, stroke = d.shackle
    qx, qy = x - cx, y - cy
    if qy <= 0:
        line = abs(math.hypot(qx, qy) - radius)
    else:
        line = abs(abs(qx) - radius)
    # The legs end inside the body, out of sight.
    return max(line - stroke / 2, y - (d.body[1] + d.body[3]) / 2)


def keyhole(x, y, d):
    kx, ky, radius, slot, bottom = d.keyhole
    hole = rounded_box(x, y, kx - slot / 2, ky, kx + slot / 2, bottom, slot / 4 if radius else 0)
    if radius:
        hole = min(hole, math.hypot(x - kx, y - ky) - radius)
    return hole


def lock(x, y, d):
    body = rounded_box(x, y, *d.body)
    return max(min(body, shackle(x, y, d)), -keyhole(x, y, d))


def tile(x, y, d):
    inset, radius = d.tile
    return rounded_box(x, y, inset, inset, d.size - inset, d.size - inset, radius)


def cover(distance):
    return min(max(0.5 - distance, 0.0), 1.0)


# ---- Painting -------------------------------------------------------------------


def mix(a, b, t):
    return tuple(p + (q - p) * t for p, q in zip(a, b))


def over(top, alpha, under, under_alpha):
    """Straight-alpha colour `top` with `alpha` over (under, under_alpha)."""
    out_alpha = alpha + under_alpha * (1 - alpha)
    if out_alpha <= 0:
        return (0.0, 0.0, 0.0), 0.0
    colour = tuple((t * alpha + u * under_alpha * (1 - alpha)) / out_alpha for t, u in zip(top, under))
    return colour, out_alpha


def render(d):
    """The image as rows of (r, g, b, a) bytes, top row first."""
    size = d.size
    inset = d.tile[0]
    drop, softness, strength = d.shadow
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            x, y = px + 0.5, py + 0.5
            # The tile: the accent blue at the top down to the band's dark blue.
            t = min(max((y - inset) / (size - 2 * inset), 0.0), 1.0)
            colour = mix(ACCENT, BAND_DARK, t ** 0.9)
            alpha = cover(tile(x, y, d))
            # A shadow under the lock, kept on the tile.
            if strength and alpha > 0:
                fall = lock(x, y - drop, d)
                shadow = strength * min(max(0.5 - fall / softness, 0.0), 1.0)
                colour = mix(colour, SHADOW, shadow)
            # The lock, lit from above.
            ink = cover(lock(x, y, d))
            if ink > 0:
                face = LOCK
                if d.shade:
                    top, bottom = d.body[1], d.body[3]
                    face = mix(LOCK, LOCK_SHADE, min(max((y - top) / (bottom - top), 0.0), 1.0))
                colour, alpha = over(face, ink, colour, alpha)
            if alpha <= 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(int(round(c)) for c in colour) + (int(round(alpha * 255)),))
        rows.append(row)
    return rows


# ---- Files ----------------------------------------------------------------------


def png(rows):
    """An RGBA PNG of the rows."""
    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\x00" + bytes(v for pixel in row for v in pixel) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def bmp_entry(rows):
    """An icon image as the shell has always read it: a BITMAPINFOHEADER of
    twice the height, the pixels in blue, green, red, alpha from the bottom
    row up, then the 1-bit mask (set where the pixel is fully transparent)
    in rows of whole 32-bit words."""
    height, width = len(rows), len(rows[0])
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_row = ((width + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_row)
        for x, pixel in enumerate(row):
            if pixel[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, width, 2 * height, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    return header + pixels + bytes(mask)


def ico(images):
    """An .ico of (size, data) pairs, in that order."""
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, blobs = b"", b""
    for size, data in images:
        side = 0 if size >= 256 else size  # 0 stands for 256
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        blobs += data
        offset += len(data)
    return directory + entries + blobs


def main(argv):
    if len(argv) not in (2, 4) or (len(argv) == 4 and argv[2] != "--png"):
        sys.stderr.write("usage: make_icon.py OUT.ico [--png OUT.png]\n")
        return 64
    images = []
    large = None
    for d in DRAWINGS:
        rows = render(d)
        if d.size >= 256:
            large = png(rows)
            images.append((d.size, large))
        else:
            images.append((d.size, bmp_entry(rows)))
    with open(argv[1], "wb") as out:
        out.write(ico(images))
    if len(argv) == 4:
        with open(argv[3], "wb") as out:
            out.write(large)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
