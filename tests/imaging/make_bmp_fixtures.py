#!/usr/bin/python3
"""Writes BMP fixtures made by independent writers into a folder, for the BMP decoder tests.

Usage: make_bmp_fixtures.py FOLDER. Prints one line per file: its name, the bit depth it is
stored with and the bits of its green channel (16-bit files keep 5 or 6 significant bits).

PIL writes 1-, 8-, 24- and 32-bit files, ImageMagick's convert 1-, 4-, 8- and 24-bit plain files
and 16- and 32-bit bit-field files with a 124-byte header; a 16-bit plain 5-5-5 file is packed
here from the published layout. Every file also gets a top-down copy (negated height, rows in
reverse order). The width is odd so that every depth has row padding.
"""
import random
import struct
import subprocess
import sys
from pathlib import Path

from PIL import Image

out = Path(sys.argv[1])
rng = random.Random(21)
WIDTH, HEIGHT = 13, 7

source = Image.new("RGB", (WIDTH, HEIGHT))
source.putdata([tuple(rng.randrange(256) for _ in range(3)) for _ in range(WIDTH * HEIGHT)])
source.save(out / "source.png")
with_alpha = source.copy()
with_alpha.putalpha(Image.frombytes("L", (WIDTH, HEIGHT), bytes(rng.randrange(256) for _ in range(WIDTH * HEIGHT))))
with_alpha.save(out / "alpha.png")

files = []


def pil(name, image, depth):
    image.save(out / name, "BMP")
    files.append((name, depth, 8))


def magick(name, depth, options, green_bits=8, picture="source.png"):
    target = out / name
    fmt = "BMP3:" if not any(o.startswith("bmp:subtype") for o in options) else ""
    subprocess.run(["convert", str(out / picture), *options, fmt + str(target)], check=True)
    files.append((name, depth, green_bits))


def plain_555(name):
    stride = (WIDTH * 16 + 31) // 32 * 4
    rows = b""
    for y in reversed(range(HEIGHT)):
        row = b""
        for x in range(WIDTH):
            r, g, b = source.getpixel((x, y))
            row += struct.pack("<H", (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3))
        rows += row.ljust(stride, b"\0")
    header = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 16, 0, len(rows), 2835, 2835, 0, 0)
    data = b"BM" + struct.pack("<IHHI", 54 + len(rows), 0, 0, 54) + header + rows
    (out / name).write_bytes(data)
    files.append((name, 16, 5))


pil("pil_1.bmp", source.convert("1"), 1)
pil("pil_8_grey.bmp", source.convert("L"), 8)
pil("pil_8_palette.bmp", source.convert("P", palette=Image.ADAPTIVE, colors=40), 8)
pil("pil_24.bmp", source, 24)
pil("pil_32.bmp", with_alpha, 32)
magick("im_1.bmp", 1, ["-monochrome"])
magick("im_4.bmp", 4, ["-colors", "14", "-compress", "none"])
magick("im_8.bmp", 8, ["-colors", "60", "-compress", "none"])
magick("im_24.bmp", 24, ["-type", "TrueColor"])
magick("im_16_565.bmp", 16, ["-define", "bmp:subtype=RGB565"], green_bits=6)
magick("im_16_555.bmp", 16, ["-define", "bmp:subtype=RGB555"], green_bits=5)
magick("im_32.bmp", 32, ["-define", "bmp:subtype=ARGB8888"], picture="alpha.png")
plain_555("py_16_555_plain.bmp")

for name, depth, green_bits in list(files):
    data = bytearray((out / name).read_bytes())
    offset, = struct.unpack_from("<I", data, 10)
    width, height = struct.unpack_from("<ii", data, 18)
    stride = (width * depth + 31) // 32 * 4
    rows = [data[offset + i * stride: offset + (i + 1) * stride] for i in range(height)]
    struct.pack_into("<i", data, 22, -height)
    data[offset: offset + height * stride] = b"".join(reversed(rows))
    top_down = "top_down_" + name
    (out / top_down).write_bytes(bytes(data))
    files.append((top_down, depth, green_bits))

for name, depth, green_bits in files:
    print(name, depth, green_bits)
