#!/usr/bin/python3
"""Writes PNG fixtures made by independent writers into a folder, for the PNG decoder tests.

Usage: make_png_fixtures.py FOLDER. Prints one line per file: its name, the bit depth the decoder
must deliver (24 for colour, 8 for grey), the x and y pixels per metre its pHYs chunk holds (0 when
it has none), then PIL's reading of it composited over white: width, height and the RGB bytes of
the rows, top row first, in hex.

PIL writes the alpha, palette-transparency, grey-alpha and pHYs files; ImageMagick's convert the
1-, 2-, 4-, 8- and 16-bit grey files, the 16-bit colour file and the interlaced ones. Files with
partial transparency carry no gamma chunks, so compositing happens on the stored values. The
width is odd so that every depth has row padding, and the size spans all interlace passes.
"""
import random
import subprocess
import sys
from pathlib import Path

from PIL import Image

out = Path(sys.argv[1])
rng = random.Random(24)
WIDTH, HEIGHT = 13, 11
NO_GAMMA = ["-define", "png:exclude-chunk=gAMA,cHRM,sRGB,iCCP,bKGD"]


def noise(count):
    return bytes(rng.randrange(256) for _ in range(count))


def alpha_plane():
    # Fully transparent and fully opaque pixels as well as partial ones.
    values = list(noise(WIDTH * HEIGHT))
    values[0], values[1] = 0, 255
    return Image.frombytes("L", (WIDTH, HEIGHT), bytes(values))


source = Image.frombytes("RGB", (WIDTH, HEIGHT), noise(WIDTH * HEIGHT * 3))
source.save(out / "source.png")
rgba = source.copy()
rgba.putalpha(alpha_plane())
rgba.save(out / "source_rgba.png")

files = []


def pil(name, image, depth, ppm=(0, 0), **options):
    image.save(out / name, "PNG", **options)
    files.append((name, depth, ppm))


def magick(name, depth, options, picture="source.png", prefix="", ppm=(0, 0)):
    subprocess.run(["convert", str(out / picture), *options, prefix + str(out / name)], check=True)
    files.append((name, depth, ppm))


pil("rgba.png", rgba, 24)
pil("rgb_300x150dpi.png", source, 24, (11811, 5906), dpi=(300, 150))
pil("palette_trns.png", source.quantize(40), 24,
    transparency=bytes([0, 255] + [rng.randrange(256) for _ in range(38)]))
pil("palette_4bit.png", source.quantize(16), 24, bits=4)
grey = source.convert("L")
grey_alpha = grey.copy()
grey_alpha.putalpha(alpha_plane())
pil("grey_alpha.png", grey_alpha, 8)
pil("grey_trns.png", grey, 8, transparency=grey.getpixel((0, 0)))
for bits in (1, 2, 4, 8, 16):
    # One bit needs a threshold; a plain depth reduction turns this noise all black.
    threshold = ["-threshold", "50%"] if bits == 1 else []
    magick(f"grey{bits}.png", 8, ["-colorspace", "Gray", *threshold, "-depth", str(bits),
                                  "-define", "png:color-type=0", "-define", f"png:bit-depth={bits}"])
magick("rgb16.png", 24, ["-depth", "16"], prefix="PNG48:")
magick("interlaced_rgb.png", 24, ["-interlace", "PNG"], prefix="PNG24:")
magick("interlaced_rgba.png", 24, ["-interlace", "PNG", *NO_GAMMA], picture="source_rgba.png", prefix="PNG32:")
magick("interlaced_grey2.png", 8, ["-colorspace", "Gray", "-depth", "2", "-define", "png:color-type=0",
                                   "-define", "png:bit-depth=2", "-interlace", "PNG"])
magick("phys_3780.png", 24, ["-units", "PixelsPerCentimeter", "-density", "37.8"], ppm=(3780, 3780))


def over_white(value, alpha):
    return (value * alpha + 255 * (255 - alpha) + 127) // 255


for name, depth, (xppm, yppm) in files:
    image = Image.open(out / name)
    image.load()
    if image.mode == "I" or image.mode.startswith("I;16"):
        # 16-bit grey: the high byte of each sample.
        greys = [value >> 8 for value in image.getdata()]
        rgb = bytes(v for g in greys for v in (g, g, g))
    else:
        pixels = image.convert("RGBA").getdata()
        rgb = bytes(over_white(channel, a) for r, g, b, a in pixels for channel in (r, g, b))
    print(name, depth, xppm, yppm, image.width, image.height, rgb.hex())
