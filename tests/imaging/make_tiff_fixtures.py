#!/usr/bin/python3
"""Writes TIFF fixtures made by independent writers into a folder, for the TIFF decoder tests.

Usage: make_tiff_fixtures.py FOLDER. Prints one line per file: its name, the bit depth the decoder
must deliver (0 when it must refuse the file with 4), the file's bits per pixel (bits per sample
times samples per pixel, as PIL reads the tags), the x and y pixels per metre it must report, then
PIL's reading of it as RGB: width, height and the RGB bytes of the rows, top row first, in hex ("-"
for refused files).

PIL writes the uncompressed sources (colour, grey, 1-bit and palette); tiffcp (libtiff-tools)
recompresses the colour one with LZW, Deflate, PackBits and JPEG, writes it big-endian, in strips
of a few rows and in separate colour planes, and cuts every source into 16 x 16 tiles, raw and
compressed, contiguous and planar; ImageMagick's convert writes the 1-bit, Group 4, grey, palette
(8- and 4-bit), 16-bit, tiled, planar and 300 dpi files. The width is odd and the size is not a
multiple of the tile size, so row padding and partial tiles are exercised.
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
source.convert("L").save(out / "source-grey.tif")
source.convert("1").save(out / "source-bilevel.tif")
source.convert("P", palette=Image.ADAPTIVE, colors=40).save(out / "source-palette.tif")

files = []


def tiffcp(name, *options, depth=24, ppm=(0, 0), source="source.tif"):
    subprocess.run(["tiffcp", *options, str(out / source), str(out / name)], check=True)
    files.append((name, depth, ppm))


def magick(name, *options, depth=24, ppm=(0, 0)):
    subprocess.run(["convert", str(out / "source.png"), *options, str(out / name)], check=True)
    files.append((name, depth, ppm))


files.append(("source.tif", 24, (0, 0)))
files.append(("source-grey.tif", 8, (0, 0)))
files.append(("source-bilevel.tif", 8, (0, 0)))
files.append(("source-palette.tif", 24, (0, 0)))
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
magick("grey16.tif", "-colorspace", "Gray", "-depth", "16", depth=0)
magick("magick-tiled.tif", "-define", "tiff:tile-geometry=16x16")
magick("magick-planar.tif", "-interlace", "plane")

# Layouts: strips of a few rows, separate colour planes, and 16 x 16 tiles of every kind of source.
TILES = ("-t", "-w", "16", "-l", "16")
tiffcp("strips.tif", "-s", "-r", "3")
tiffcp("planar-strips.tif", "-p", "separate", "-r", "5")
tiffcp("planar-tiles.tif", "-p", "separate", *TILES)
tiffcp("planar-tiles-lzw.tif", "-p", "separate", *TILES, "-c", "lzw")
tiffcp("tiled-raw.tif", *TILES)
tiffcp("tiled-grey.tif", *TILES, depth=8, source="source-grey.tif")
tiffcp("tiled-grey-deflate.tif", *TILES, "-c", "zip", depth=8, source="source-grey.tif")
tiffcp("tiled-bilevel.tif", *TILES, depth=8, source="source-bilevel.tif")
tiffcp("tiled-bilevel-packbits.tif", *TILES, "-c", "packbits", depth=8, source="source-bilevel.tif")
tiffcp("tiled-palette.tif", *TILES, source="source-palette.tif")
tiffcp("tiled-big-endian.tif", *TILES, "-B")
tiffcp("tiled-depth16.tif", *TILES, depth=0, source="depth16.tif")
magick("planar-depth16.tif", "-depth", "16", "-interlace", "plane", depth=0)

for name, depth, (xppm, yppm) in files:
    image = Image.open(out / name)
    bits_per_sample = image.tag_v2.get(258, (1,))
    bits = (bits_per_sample[0] if isinstance(bits_per_sample, tuple) else bits_per_sample) * image.tag_v2.get(277, 1)
    if depth == 0:
        print(name, 0, bits, xppm, yppm, WIDTH, HEIGHT, "-")
        continue
    image = image.convert("RGB")
    print(name, depth, bits, xppm, yppm, image.width, image.height, image.tobytes().hex())
