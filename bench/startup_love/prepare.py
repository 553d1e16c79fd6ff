#!/usr/bin/python3
"""Lays out what the LÖVE side of bench_startup loads, from the game's own data.pak.

  prepare.py DATAPAK PROGRAMDIR OUTDIR

writes OUTDIR/main.lua and OUTDIR/conf.lua (copied from PROGRAMDIR), the six atlases of the
start scene as PNG (the pack keeps them as 32-bit BMP, which LÖVE does not read), the system
font and the ingame song, so that `love OUTDIR` loads the same pictures, font and song as the
game's start screen. Exits 1 with a line on standard error naming the entry and why.
"""

import os
import shutil
import struct
import sys
import zipfile
import zlib

ATLASES = ["data/graphics/scene_gamescreen_atlas%d.bmp" % n for n in range(1, 7)]
COPIED = {"data/sysfont.ttf": "sysfont.ttf", "ingame.mp3": "ingame.mp3"}


def bmp_to_rgba(data):
    """(width, height, RGBA rows top to bottom) of an uncompressed 32-bit BMP, or a reason."""
    if len(data) < 54 or data[:2] != b"BM":
        return "not a BMP"
    offset = struct.unpack_from("<I", data, 10)[0]
    _, width, height, _, bits, compression = struct.unpack_from("<IiiHHI", data, 14)
    if bits != 32 or compression not in (0, 3) or width <= 0 or height == 0:
        return "not an uncompressed 32-bit BMP (%d bits, compression %d)" % (bits, compression)
    stride = width * 4
    rows = abs(height)
    if offset + stride * rows > len(data):
        return "pixels cut short"
    pixels = bytearray(data[offset:offset + stride * rows])
    # BGRA to RGBA in place: swap the blue and red bytes of every pixel.
    pixels[0::4], pixels[2::4] = pixels[2::4], pixels[0::4]
    order = range(rows - 1, -1, -1) if height > 0 else range(rows)
    return width, rows, [pixels[row * stride:(row + 1) * stride] for row in order]


def png(width, height, rows):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    raw = b"".join(b"\0" + bytes(row) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 6)) +
            chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 4:
        print("usage: prepare.py DATAPAK PROGRAMDIR OUTDIR", file=sys.stderr)
        return 2
    pak, program, out = sys.argv[1:]
    os.makedirs(out, exist_ok=True)
    for name in ("main.lua", "conf.lua"):
        shutil.copyfile(os.path.join(program, name), os.path.join(out, name))
    try:
        archive = zipfile.ZipFile(pak)
    except (OSError, zipfile.BadZipFile) as error:
        print("prepare.py: cannot open %s: %s" % (pak, error), file=sys.stderr)
        return 1
    with archive:
        names = set(archive.namelist())
        for entry in ATLASES + list(COPIED):
            if entry not in names:
                print("prepare.py: %s has no entry %s" % (pak, entry), file=sys.stderr)
                return 1
        for entry in ATLASES:
            picture = bmp_to_rgba(archive.read(entry))
            if isinstance(picture, str):
                print("prepare.py: %s in %s: %s" % (entry, pak, picture), file=sys.stderr)
                return 1
            name = os.path.splitext(os.path.basename(entry))[0] + ".png"
            with open(os.path.join(out, name), "wb") as f:
                f.write(png(*picture))
        for entry, name in COPIED.items():
            with open(os.path.join(out, name), "wb") as f:
                f.write(archive.read(entry))
    return 0


if __name__ == "__main__":
    sys.exit(main())
