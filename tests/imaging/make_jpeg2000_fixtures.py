#!/usr/bin/python3
"""Writes JPEG 2000 fixtures made by OpenJPEG's opj_compress into a folder, for the decoder tests.

Usage: make_jpeg2000_fixtures.py FOLDER. Prints one line per small file: its name, the bit depth the
decoder must deliver (0 when it must refuse the file with 2), width, height, then the RGB bytes of
the picture it must deliver, top row first, in hex ("-" for refused files).

opj_compress's default coding is lossless, so the expected picture is the source itself (PIL must
read the file as the source too, which the script checks): RGB as .jp2 and as a raw .j2k
code-stream, grey, RGBA (four components; the fourth is not part of the RGB bytes), 12- and
16-bit grey (expected: the samples shifted down to 8 bits) and grey with alpha (two components,
refused). It also writes a 1200 x 900 picture as big.jp2 (six resolution levels) and big-n2.jp2
(two levels), with opj_decompress's decodes of big.jp2 reduced by 1 and 2 levels as big-r1.ppm and
big-r2.ppm, and a 4000 x 3000 gradient as camera.jp2 (lossy) with its decode reduced by 2 levels
as camera-r2.ppm.
"""
import random
import struct
import subprocess
import sys
from pathlib import Path

from PIL import Image

out = Path(sys.argv[1])
rng = random.Random(48)
WIDTH, HEIGHT = 81, 61


def opj_compress(source, name, *options):
    subprocess.run(["opj_compress", "-i", str(out / source), "-o", str(out / name), *options], check=True,
                   stdout=subprocess.DEVNULL)


def grey_pgm(name, bits):
    maximum = (1 << bits) - 1
    values = [rng.randrange(maximum + 1) for _ in range(WIDTH * HEIGHT)]
    header = b"P5\n%d %d\n%d\n" % (WIDTH, HEIGHT, maximum)
    (out / name).write_bytes(header + b"".join(struct.pack(">H", v) for v in values))
    return bytes(v >> (bits - 8) for v in values for _ in range(3))


source = Image.frombytes("RGB", (WIDTH, HEIGHT), bytes(rng.randrange(256) for _ in range(WIDTH * HEIGHT * 3)))
source.save(out / "source.ppm")
source.convert("L").save(out / "grey.pgm")
rgba = source.copy()
rgba.putalpha(Image.frombytes("L", (WIDTH, HEIGHT), bytes(rng.randrange(256) for _ in range(WIDTH * HEIGHT))))
rgba.save(out / "rgba.png")
source.convert("LA").save(out / "grey-alpha.png")

files = []
opj_compress("source.ppm", "rgb.jp2")
files.append(("rgb.jp2", 24, source.tobytes()))
opj_compress("source.ppm", "rgb.j2k")
files.append(("rgb.j2k", 24, source.tobytes()))
opj_compress("grey.pgm", "grey.jp2")
files.append(("grey.jp2", 8, source.convert("L").convert("RGB").tobytes()))
opj_compress("rgba.png", "rgba.jp2")
files.append(("rgba.jp2", 32, source.tobytes()))
expected12 = grey_pgm("grey12.pgm", 12)
opj_compress("grey12.pgm", "grey12.jp2")
files.append(("grey12.jp2", 8, expected12))
expected16 = grey_pgm("grey16.pgm", 16)
opj_compress("grey16.pgm", "grey16.jp2")
files.append(("grey16.jp2", 8, expected16))
opj_compress("grey-alpha.png", "grey-alpha.jp2")
files.append(("grey-alpha.jp2", 0, None))

# Lossless coding: PIL reads the 8-bit files back as their sources.
for name, depth, expected in files:
    if depth in (8, 24, 32) and not name.startswith("grey1"):
        read = Image.open(out / name).convert("RGB").tobytes()
        assert read == expected, name

big = Image.new("RGB", (1200, 900))
big.putdata([((x * 255) // 1199, (y * 255) // 899, ((x // 40 + y // 40) % 2) * 200 + 20)
             for y in range(900) for x in range(1200)])
big.save(out / "big.ppm")
opj_compress("big.ppm", "big.jp2")
opj_compress("big.ppm", "big-n2.jp2", "-n", "2")
for levels in (1, 2):
    subprocess.run(["opj_decompress", "-i", str(out / "big.jp2"), "-o", str(out / f"big-r{levels}.ppm"),
                    "-r", str(levels)], check=True, stdout=subprocess.DEVNULL)

# A camera-sized file: ImageMagick's gradient, coded lossy at ratio 40, and opj_decompress's
# decode of it reduced by 2 levels.
subprocess.run(["convert", "-size", "4000x3000", "gradient:red-blue", "-depth", "8", str(out / "camera.ppm")],
               check=True)
opj_compress("camera.ppm", "camera.jp2", "-r", "40")
(out / "camera.ppm").unlink()
subprocess.run(["opj_decompress", "-i", str(out / "camera.jp2"), "-o", str(out / "camera-r2.ppm"), "-r", "2"],
               check=True, stdout=subprocess.DEVNULL)

for name, depth, expected in files:
    print(name, depth, WIDTH, HEIGHT, expected.hex() if expected is not None else "-")
