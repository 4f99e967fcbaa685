#!/usr/bin/python3
"""Writes TIFF fixtures made by independent writers into a folder, for the TIFF decoder tests.

Usage: make_tiff_fixtures.py FOLDER. Prints one line per file: its name, the bit depth the decoder
must deliver (0 when it must refuse the file with 4), the x and y pixels per metre it must report,
then PIL's reading of it as RGB: width, height and the RGB bytes of the rows, top row first, in hex
("-" for refused files).

PIL writes the uncompressed source; tiffcp (libtiff-tools) recompresses it with LZW, Deflate,
PackBits and JPEG, tiles it and writes it big-endian; ImageMagick's convert writes the 1-bit,
Group 4, grey, palette (8- and 4-bit), 16-bit and 300 dpi files. The width is odd and the size
is not a multiple of the tile size, so row padding and partial tiles are exercised.
"""
import random
import subprocess
import sys
from pathlib import Path

from PIL import Image

out = Path(sys.argv[1])
rng = random.Random(47)
WIDTH, HEIGHT = 37, 29

source = Image.frombytes("RGB", (WIDTH, HEIGHT), bytes(rng.randrange(256) for _ in range(WIDTH * HEIGHT * 3)))
source.save(out / "source.tif")
source.save(out / "source.png")

files = []


def tiffcp(name, *options, depth=24, ppm=(0, 0)):
    subprocess.run(["tiffcp", *options, str(out / "source.tif"), str(out / name)], check=True)
    files.append((name, depth, ppm))


def magick(name, *options, depth=24, ppm=(0, 0)):
    subprocess.run(["convert", str(out / "source.png"), *options, str(out / name)], check=True)
    files.append((name, depth, ppm))


files.append(("source.tif", 24, (0, 0)))
tiffcp("lzw.tif", "-c", "lzw")
tiffcp("deflate.tif", "-c", "zip")
tiffcp("packbits.tif", "-c", "packbits")
tiffcp("jpeg.tif", "-c", "jpeg")
tiffcp("tiled.tif", "-t", "-w", "16", "-l", "16", "-c", "lzw")
tiffcp("big-endian.tif", "-B", "-c", "lzw")
magick("bilevel.tif", "-monochrome", "-depth", "1", depth=8)
magick("group4.tif", "-type", "bilevel", "-compress", "Group4", depth=8)
magick("grey.tif", "-colorspace", "Gray", depth=8)
magick("palette.tif", "-type", "Palette")
magick("palette4.tif", "-colors", "16", "-type", "Palette", "-depth", "4")
magick("dpi300.tif", "-density", "300", "-units", "PixelsPerInch", ppm=(11811, 11811))
magick("dpcm100.tif", "-density", "100", "-units", "PixelsPerCentimeter", ppm=(10000, 10000))
magick("depth16.tif", "-depth", "16", depth=0)

for name, depth, (xppm, yppm) in files:
    if depth == 0:
        print(name, 0, xppm, yppm, WIDTH, HEIGHT, "-")
        continue
    image = Image.open(out / name).convert("RGB")
    print(name, depth, xppm, yppm, image.width, image.height, image.tobytes().hex())
