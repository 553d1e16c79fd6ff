#!/usr/bin/env python3
"""Writes the start screen's atlases and font pages of a data.pak as PNG files LOVE can load.

    unpack.py DATA_PAK OUT_FOLDER

The atlases are 32-bit BMP files (bottom-up, BGRA); the font pages are the engine's JEM files
(a raw LZMA1 stream of little-endian 0xAABBGGRR values, 1, 3 or 4 bytes a pixel, optionally
delta-coded along each row). Both become straight RGBA PNG files of the same name.
"""
import lzma
import struct
import sys
import zipfile
import zlib


def write_png(path, width, height, rgba):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    stride = width * 4
    raw = b"".join(b"\0" + rgba[y * stride:(y + 1) * stride] for y in range(height))
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw, 1)))
        out.write(chunk(b"IEND", b""))


def bmp_rgba(data):
    offset, = struct.unpack_from("<I", data, 10)
    width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
    if bits != 32:
        raise ValueError("only 32-bit BMP atlases are expected")
    rows = abs(height)
    stride = width * 4
    pixels = bytearray()
    for y in range(rows):
        source = rows - 1 - y if height > 0 else y
        row = bytearray(data[offset + source * stride:offset + (source + 1) * stride])
        row[0::4], row[2::4] = row[2::4], row[0::4]
        pixels += row
    return width, rows, bytes(pixels)


def jem_rgba(data):
    if data[:3] != b"JEM":
        raise ValueError("not a JEM file")
    form = data[3]
    packed, width, height = struct.unpack_from("<III", data, 4)
    per_pixel = form & 0x1F
    size = width * height * per_pixel
    # The .lzma ("alone") header is the 5 property bytes and the unpacked size.
    alone = data[16:21] + struct.pack("<Q", size) + data[21:16 + packed]
    payload = lzma.LZMADecompressor(lzma.FORMAT_ALONE).decompress(alone, size)
    mask = 0xFFFFFFFF if per_pixel == 4 else (1 << (8 * per_pixel)) - 1
    out = bytearray(width * height * 4)
    at = 0
    for y in range(height):
        total = 0
        for x in range(width):
            value = int.from_bytes(payload[at:at + per_pixel], "little")
            at += per_pixel
            if form & 0x20:
                total = (total + value) & mask
                value = total
            if per_pixel == 1:
                value = value * 0x010101 | 0xFF000000
            elif per_pixel == 3:
                value |= 0xFF000000
            o = (y * width + x) * 4
            out[o:o + 4] = value.to_bytes(4, "little")
    return width, height, bytes(out)


def main():
    pak, folder = sys.argv[1], sys.argv[2]
    with zipfile.ZipFile(pak) as archive:
        for name in archive.namelist():
            base = name.rsplit("/", 1)[-1]
            if base.startswith("scene_gamescreen_atlas") and base.endswith(".bmp"):
                image = bmp_rgba(archive.read(name))
            elif base.startswith("font_") and base.endswith(".jem"):
                image = jem_rgba(archive.read(name))
            else:
                continue
            write_png(folder + "/" + base.rsplit(".", 1)[0] + ".png", *image)


if __name__ == "__main__":
    main()
