#!/usr/bin/env python3
"""Draws the Dorva Kess icons and writes them as Windows .ico files.

The program's mark is a white padlock on a rounded square of the program's
blue (the band of the main window and the login). The icon of an encrypted
file (a .DorvaKess file, as Explorer shows it) is the same padlock in that
blue over a white page with a folded corner. Every size has its own
drawing: the shapes sit on whole pixels and the strokes get thicker as the
icon gets smaller, so that the 16-pixel image stays sharp instead of being
a blurred copy of the large one.

    make_icon.py PROGRAM.ico FILE.ico [--png OUT.png]

Each .ico holds 16, 32 and 48 pixels as 32-bit bitmaps with an alpha
channel (what every version of the shell reads) and 256 pixels as PNG.
--png also writes the program's 256-pixel image on its own, for the README.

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
PAGE = (252, 253, 255)  # an encrypted file's page
PAGE_FOLD = (222, 228, 238)  # the back of its folded corner
PAGE_EDGE = (120, 132, 150)  # the page's outline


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



class FileDrawing(Drawing):
    """The measures of one size of the encrypted file's icon: a Drawing of
    the padlock (whose tile is unused) and the page.

    page: left, top, right, bottom, the side of the folded corner (top
    right) and the outline's width.
    """

    def __init__(self, size, page, shackle, body, keyhole):
        super().__init__(size, tile=(0, 0), shackle=shackle, body=body, keyhole=keyhole, shade=False)
        self.page = page


# The page is as tall as the icon and three quarters as wide, as Windows
# draws its documents; the padlock stands on its lower half, the page white
# through its keyhole.
FILE_DRAWINGS = [
    FileDrawing(16, page=(2, 0, 14, 16, 4, 1), shackle=(8, 8, 2, 2), body=(4, 9, 12, 15, 1),
                keyhole=(8, 11, 0, 2, 13)),
    FileDrawing(32, page=(4, 0, 28, 32, 8, 1), shackle=(16, 15, 4, 2), body=(9, 17, 23, 29, 2),
                keyhole=(16, 21.5, 1.5, 2, 26)),
    FileDrawing(48, page=(6, 1, 42, 47, 11, 1), shackle=(24, 22, 6, 3), body=(14, 25, 34, 42, 2.5),
                keyhole=(24, 31, 2.5, 2, 38)),
    FileDrawing(256, page=(36, 8, 220, 248, 56, 4), shackle=(128, 124, 30, 14), body=(78, 136, 178, 226, 10),
                keyhole=(128, 170, 12, 10, 204)),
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


def page(x, y, d):
    """The page with its top right corner cut off along the fold."""
    left, top, right, bottom, fold, _ = d.page
    box = rounded_box(x, y, left, top, right, bottom, 0)
    # The cut: the line x - y = right - fold - top, the page on its left.
    cut = ((x - y) - (right - fold - top)) / math.sqrt(2)
    return max(box, cut)


def fold(x, y, d):
    """The folded-over corner: the triangle under the cut."""
    left, top, right, bottom, side, _ = d.page
    return max(-(x - (right - side)), y - (top + side), ((x - y) - (right - side - top)) / math.sqrt(2))


def cover(distance):
    return min(max(0.5 - distance, 0.0), 1.0)


# ---- Painting -------------------------------------------------------------------


def mix(a, b, t):
    return tuple(p + (q - p) * t for p, q in zip(a, b))


def rgba(colour, alpha):
    """A pixel as its (r, g, b, a) bytes; fully transparent is all zeros."""
    if alpha <= 0:
        return (0, 0, 0, 0)
    return tuple(int(round(c)) for c in colour) + (int(round(alpha * 255)),)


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
            row.append(rgba(colour, alpha))
        rows.append(row)
    return rows


def render_file(d):
    """The encrypted file's image as rows of (r, g, b, a) bytes."""
    size = d.size
    edge = d.page[5]
    top, bottom = d.body[1], d.body[3]
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            x, y = px + 0.5, py + 0.5
            # The page: its outline, white inside, the folded corner shaded.
            outer = page(x, y, d)
            alpha = cover(outer)
            colour = mix(PAGE_EDGE, PAGE, cover(outer + edge))
            corner = cover(fold(x, y, d) + edge)
            if corner > 0:
                colour = mix(colour, PAGE_FOLD, corner)
            # The padlock in the program's blue, light at the top.
            ink = cover(lock(x, y, d))
            if ink > 0:
                face = mix(ACCENT, BAND_DARK, min(max((y - top) / (bottom - top), 0.0), 1.0) ** 0.9)
                colour, alpha = over(face, ink, colour, alpha)
            row.append(rgba(colour, alpha))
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


def images_of(drawings, draw):
    """The (size, data) pairs of an .ico: the largest as PNG."""
    return [(d.size, png(draw(d)) if d.size >= 256 else bmp_entry(draw(d))) for d in drawings]


def main(argv):
    if len(argv) not in (3, 5) or (len(argv) == 5 and argv[3] != "--png"):
        sys.stderr.write("usage: make_icon.py PROGRAM.ico FILE.ico [--png OUT.png]\n")
        return 64
    program = images_of(DRAWINGS, render)
    with open(argv[1], "wb") as out:
        out.write(ico(program))
    with open(argv[2], "wb") as out:
        out.write(ico(images_of(FILE_DRAWINGS, render_file)))
    if len(argv) == 5:
        with open(argv[4], "wb") as out:
            out.write(program[-1][1])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
