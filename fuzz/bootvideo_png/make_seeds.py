#!/usr/bin/env python3
"""Writes the seed images of the bootvideo_png fuzz target into corpus/ beside this file.

Small valid PNG files of every colour type and bit depth, plain and interlaced, with and
without transparency, filter types 0-4 in turn: inputs whose chunks and checksums already
pass, so that the fuzzer's mutations start inside the decoder. Run it again after changing
the list; the files are committed.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus")

CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def row_bytes(width, colour, depth):
    return (width * CHANNELS[colour] * depth + 7) // 8


def sample_rows(width, height, colour, depth, salt):
    """Rows of packed samples with a pattern that changes along both axes."""
    rows = []
    n = row_bytes(width, colour, depth)
    for y in range(height):
        rows.append(bytes(((x * 37 + y * 11 + salt) * 7) & 0xFF for x in range(n)))
    return rows


def adam7_passes(width, height):
    starts = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
              (0, 1, 1, 2)]
    for x0, y0, dx, dy in starts:
        w = (width - x0 + dx - 1) // dx if width > x0 else 0
        h = (height - y0 + dy - 1) // dy if height > y0 else 0
        if w and h:
            yield w, h


def image_data(width, height, colour, depth, interlace, salt):
    raw = b""
    sizes = list(adam7_passes(width, height)) if interlace else [(width, height)]
    filt = 0
    for w, h in sizes:
        for r in sample_rows(w, h, colour, depth, salt):
            # The filter byte only names how the row is stored; any row bytes are valid data.
            raw += bytes([filt % 5]) + r
            filt += 1
        salt += 1
    return zlib.compress(raw, 9)


def png(width, height, colour, depth, interlace=0, trns=None, palette=None, extra=b""):
    out = b"\x89PNG\r\n\x1a\n"
    out += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace))
    out += extra
    if palette is not None:
        out += chunk(b"PLTE", palette)
    if trns is not None:
        out += chunk(b"tRNS", trns)
    out += chunk(b"IDAT", image_data(width, height, colour, depth, interlace, width + height))
    out += chunk(b"IEND", b"")
    return out


def palette_of(count):
    return b"".join(bytes([(i * 53) & 0xFF, (i * 101) & 0xFF, (i * 197) & 0xFF])
                    for i in range(count))


def seeds():
    yield "gray1.png", png(5, 3, 0, 1)
    yield "gray2.png", png(7, 2, 0, 2)
    yield "gray4_trns.png", png(3, 3, 0, 4, trns=struct.pack(">H", 5))
    yield "gray8_adam7.png", png(9, 9, 0, 8, interlace=1)
    yield "gray16.png", png(2, 2, 0, 16, trns=struct.pack(">H", 0x1234))
    yield "rgb8.png", png(4, 3, 2, 8)
    yield "rgb8_trns_adam7.png", png(10, 3, 2, 8, interlace=1, trns=struct.pack(">HHH", 1, 2, 3))
    yield "rgb16.png", png(3, 2, 2, 16)
    yield "palette1.png", png(9, 2, 3, 1, palette=palette_of(2))
    yield "palette2_trns.png", png(5, 2, 3, 2, palette=palette_of(4), trns=b"\x00\x80")
    yield "palette4.png", png(6, 5, 3, 4, palette=palette_of(16))
    yield "palette8_adam7.png", png(11, 7, 3, 8, interlace=1, palette=palette_of(256),
                                    trns=bytes(range(0, 256, 2)))
    yield "grayalpha8.png", png(3, 4, 4, 8)
    yield "grayalpha16_adam7.png", png(5, 5, 4, 16, interlace=1)
    yield "rgba8.png", png(4, 4, 6, 8,
                           extra=chunk(b"gAMA", struct.pack(">I", 45455)) + chunk(b"sRGB", b"\x00"))
    yield "rgba16.png", png(2, 3, 6, 16, extra=chunk(b"tEXt", b"Comment\x00seed"))
    yield "one_pixel.png", png(1, 1, 6, 8)
    good = png(8, 8, 2, 8)
    yield "truncated.png", good[: len(good) // 2]


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in seeds():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
