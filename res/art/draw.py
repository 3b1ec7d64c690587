#!/usr/bin/env python3
"""Draws the program's icon and toolbar images from the grids below and writes
res/app.ico (32 x 32 and 16 x 16, 16 colours) and res/cardbar.bmp (80 x 15, 16
colours: five 16 x 15 button images). With --png DIR it also writes enlarged
PNG previews for looking at them.

Each letter of a grid is one pixel of the 16-colour palette below; '.' is
transparent in the icon and the button face in the toolbar.
"""
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
RES = os.path.dirname(HERE)

# The sixteen colours of the images, as red, green, blue.
PALETTE = [
    ("K", (0x00, 0x00, 0x00)),  # black
    ("r", (0x80, 0x00, 0x00)),  # dark red
    ("g", (0x00, 0x80, 0x00)),  # dark green
    ("y", (0x80, 0x80, 0x00)),  # olive
    ("b", (0x00, 0x00, 0x80)),  # navy
    ("p", (0x80, 0x00, 0x80)),  # purple
    ("t", (0x00, 0x80, 0x80)),  # teal
    ("s", (0xC0, 0xC0, 0xC0)),  # silver, the button face
    ("d", (0x80, 0x80, 0x80)),  # grey
    ("R", (0xFF, 0x00, 0x00)),  # red
    ("G", (0x00, 0xFF, 0x00)),  # green
    ("Y", (0xFF, 0xFF, 0x00)),  # yellow
    ("B", (0x00, 0x00, 0xFF)),  # blue
    ("P", (0xFF, 0x00, 0xFF)),  # magenta
    ("T", (0x00, 0xFF, 0xFF)),  # cyan
    ("W", (0xFF, 0xFF, 0xFF)),  # white
]
INDEX = {letter: i for i, (letter, _) in enumerate(PALETTE)}
INDEX["."] = None
FACE = INDEX["s"]

ICON_32 = """
................................
................................
................................
................................
KKKKKKKKKKKKKKKKKKKKKKKKKKKKKK..
KBBBBBBBBBBBBBBBBBBBBBBBBBBBBK..
KBBBBBBBBBBBBBBBBBBBBBBBBYBBBKdd
KBBWWWWWWWWWWWWBBBBBBBBBYYYBBKdd
KBBWWWWWWWWWWWWBBBBBBBYYYWYYYKdd
KBBBBBBBBBBBBBBBBBBBBBBBYYYBBKdd
KBBBBBBBBBBBBBBBBBBBBBBBBYBBBKdd
KbbbbbbbbbbbbbbbbbbbbbbbbbbbbKdd
KWWWWWWWWWWWWWWWWWWWWWWWWWWWWKdd
KWWddddddddddWWWWWWWWWWWWWWWWKdd
KWWdTTTbbTTTdWWKKKKKKKKKKKKWWKdd
KWWdTTbbbbTTdWWKKKKKKKKKKKKWWKdd
KWWdTTbbbbTTdWWWWWWWWWWWWWWWWKdd
KWWdTTbbbbTTdWWddddddddddWWWWKdd
KWWdTTTbbTTTdWWWWWWWWWWWWWWWWKdd
KWWdTTbbbbTTdWWWWWWWWWWWWWWWWKdd
KWWdTbbbbbbTdWWddddddddddddWWKdd
KWWdbbbbbbbbdWWWWWWWWWWWWWWWWKdd
KWWdbbbbbbbbdWWddddddddWWWWWWKdd
KWWddddddddddWWWWWWWWWWWWWWWWKdd
KWWWWWWWWWWWWWWBBBBBBBBBBBWWWKdd
KWWWWWWWWWWWWWWWWWWWWWWWWWWWWKdd
KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKdd
..dddddddddddddddddddddddddddddd
..dddddddddddddddddddddddddddddd
................................
................................
................................
"""

ICON_16 = """
................
................
KKKKKKKKKKKKKK..
KBBBBBBBBBBYBKd.
KBWWWWWBBBYYYKd.
KBBBBBBBBBBYBKd.
KWWWWWWWWWWWWKd.
KWTbbTWKKKKKWKd.
KWTbbTWWWWWWWKd.
KWTTTTWdddddWKd.
KWbbbbWWWWWWWKd.
KWbbbbWBBBBWWKd.
KKKKKKKKKKKKKKd.
.dddddddddddddd.
................
................
"""

# The toolbar's five buttons, in the toolbar's order: new card, open card,
# delete card, beam card, About.
BUTTONS = [
    # A blank card and the spark of something new.
    """
.............Y..
............YYY.
..........YYYWYY
............YYY.
KKKKKKKKKKK..Y..
KBBBBBBBBBKd....
KBWWWWBBBBKd....
KWWWWWWWWWKd....
KWTbTWKKKWKd....
KWbbbWWWWWKd....
KWbbbWdddWKd....
KWWWWWWWWWKd....
KKKKKKKKKKKd....
.dddddddddd.....
................
""",
    # A card lifted out of an open folder.
    """
.....KKKKKKKK...
.....KWWWWWWK...
.....KWKKKKWK...
.KKKKKWWWWWWK...
KYYYYKWddddWK...
KYYYYKWWWWWWKKK.
KYyyyyyyyyyyyyK.
KYyKKKKKKKKKKKKK
KYyKYYYYYYYYYYYK
KYKYYYYYYYYYYYK.
KYKYYYYYYYYYYYK.
KKYYYYYYYYYYYK..
KKYYYYYYYYYYYK..
KKKKKKKKKKKKK...
................
""",
    # A card struck out.
    """
................
KKKKKKKKKKK.....
KBBBBBBBBBKd....
KBWWWWBBBBKd....
KWWWWWWWWWKd....
KWTbTWKKKWKd....
KWbbbWWWWWKd....
KWbbbWdRRWKd.RR.
KWWWWWWWRRKdRR..
KKKKKKKKKRRRR...
.dddddddddRR....
.........RRRR...
........RR..RR..
.......RR....RR.
................
""",
    # A card sent off over infrared.
    """
................
................
................
...........R....
KKKKKKK.....R...
KBBBBBKd.R...R..
KBWWBBKd..R..R..
KWWWWWKd..R..R..
KWTbWKKd..R..R..
KbbbWWKd.R...R..
KbbbWdKd....R...
KKKKKKKd...R....
.ddddddd........
................
................
""",
    # Information about the program.
    """
................
.....KKKKKK.....
...KKBBBBBBKK...
..KBBBBWWBBBBK..
..KBBBBWWBBBBK..
.KBBBBBBBBBBBBK.
.KBBBBWWWBBBBBK.
.KBBBBBWWBBBBBK.
.KBBBBBWWBBBBBK.
.KBBBBBWWBBBBBK.
..KBBBWWWWBBBK..
..KBBBBBBBBBBKd.
...KKBBBBBBKKd..
.....KKKKKKdd...
................
""",
]


def grid(text, width, height):
    rows = [row for row in text.strip("\n").split("\n")]
    if len(rows) != height:
        raise SystemExit(f"a grid has {len(rows)} rows, {height} expected:\n{text}")
    for row in rows:
        if len(row) != width:
            raise SystemExit(f"row {row!r} has {len(row)} pixels, {width} expected")
        for letter in row:
            if letter not in INDEX:
                raise SystemExit(f"row {row!r}: {letter!r} is not a colour")
    return [[INDEX[letter] for letter in row] for row in rows]


def palette_bytes():
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for _, (r, g, b) in PALETTE)


def info_header(width, height, bits):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, 0, 0, 0, 1 << bits if bits <= 8 else 0, 0)


def rows_4bpp(pixels, transparent):
    """Bottom-up rows of 4-bit indices, each padded to four bytes."""
    out = b""
    for row in reversed(pixels):
        indices = [transparent if p is None else p for p in row]
        packed = bytes((indices[i] << 4) | indices[i + 1] for i in range(0, len(indices), 2))
        out += packed + b"\0" * (-len(packed) % 4)
    return out


def rows_mask(pixels):
    out = b""
    for row in reversed(pixels):
        bits = 0
        packed = bytearray()
        for i, p in enumerate(row):
            bits = (bits << 1) | (1 if p is None else 0)
            if i % 8 == 7:
                packed.append(bits)
                bits = 0
        out += bytes(packed) + b"\0" * (-len(packed) % 4)
    return out


def icon_image(pixels):
    size = len(pixels)
    return info_header(size, size * 2, 4) + palette_bytes() + rows_4bpp(pixels, 0) + rows_mask(pixels)


def write_ico(path, images):
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    data = b""
    for pixels in images:
        image = icon_image(pixels)
        size = len(pixels)
        directory += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(image), offset)
        offset += len(image)
        data += image
    with open(path, "wb") as f:
        f.write(directory + data)


def write_bmp(path, pixels):
    height, width = len(pixels), len(pixels[0])
    dib = info_header(width, height, 4) + palette_bytes() + rows_4bpp(pixels, FACE)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", 14 + len(dib), 0, 0, 14 + 40 + 64) + dib)


def write_png(path, pixels, scale, background):
    """An enlarged preview; transparent pixels show the background colour."""
    raw = b""
    for row in pixels:
        line = b"".join(bytes(background if p is None else PALETTE[p][1]) * scale for p in row)
        raw += (b"\0" + line) * scale
    height, width = len(pixels) * scale, len(pixels[0]) * scale

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def main():
    icon32 = grid(ICON_32, 32, 32)
    icon16 = grid(ICON_16, 16, 16)
    buttons = [grid(text, 16, 15) for text in BUTTONS]
    strip = [sum((button[y] for button in buttons), []) for y in range(15)]
    write_ico(os.path.join(RES, "app.ico"), [icon32, icon16])
    write_bmp(os.path.join(RES, "cardbar.bmp"), strip)
    if len(sys.argv) == 3 and sys.argv[1] == "--png":
        os.makedirs(sys.argv[2], exist_ok=True)
        write_png(os.path.join(sys.argv[2], "icon32.png"), icon32, 8, (0xE0, 0xE0, 0xF0))
        write_png(os.path.join(sys.argv[2], "icon16.png"), icon16, 8, (0xE0, 0xE0, 0xF0))
        face = [[FACE if p is None else p for p in row] for row in strip]
        write_png(os.path.join(sys.argv[2], "cardbar.png"), face, 8, PALETTE[FACE][1])


if __name__ == "__main__":
    main()
