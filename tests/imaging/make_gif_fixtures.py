#!/usr/bin/python3
"""Writes GIF fixtures into a folder, for the GIF decoder tests.

Usage: make_gif_fixtures.py FOLDER. Prints one line per file: its name, the screen width and
height, then the RGB bytes of the picture the decoder must deliver, top row first, in hex.

ImageMagick's convert writes a two-frame animation (the second frame with its own colour map);
the other files are laid out here byte by byte after the published GIF format, with an LZW stream
of literal codes (a clear code before the code width would grow), so that their odd corners are
exact: local colour maps only, interlacing, a first frame smaller than the screen or reaching
past it, and indices beyond the colour map. Where the expected picture is an ordinary first
frame it is PIL's reading; where the decoder's own rules apply (the last colour map read is
used when there is no global one, black outside the first frame and for indices beyond the
map) it is computed here from those rules.
"""
import random
import struct
import subprocess
import sys
from pathlib import Path

from PIL import Image

out = Path(sys.argv[1])
rng = random.Random(47)


def lzw_literals(indices, min_code_size):
    clear = 1 << min_code_size
    end = clear + 1
    width = min_code_size + 1
    # Each literal after the first adds a table entry; a clear code comes back well before the
    # table reaches the next code width.
    run = max(1, clear - 3)
    codes = []
    for start in range(0, len(indices), run):
        codes.append(clear)
        codes.extend(indices[start:start + run])
    codes.append(end)
    bits = 0
    count = 0
    data = bytearray()
    for code in codes:
        bits |= code << count
        count += width
        while count >= 8:
            data.append(bits & 0xFF)
            bits >>= 8
            count -= 8
    if count:
        data.append(bits & 0xFF)
    blocks = bytearray([min_code_size])
    for start in range(0, len(data), 255):
        chunk = data[start:start + 255]
        blocks.append(len(chunk))
        blocks += chunk
    blocks.append(0)
    return bytes(blocks)


def table_bits(colours):
    size = 0
    while (2 << size) < len(colours):
        size += 1
    return size


def colour_table(colours):
    size = table_bits(colours)
    padded = list(colours) + [(0, 0, 0)] * ((2 << size) - len(colours))
    return bytes(v for c in padded for v in c)


def image_block(frame, min_code_size=8):
    left, top, width, height, indices = frame["rect"] + (frame["indices"],)
    flags = 0
    table = b""
    if frame.get("local"):
        flags |= 0x80 | table_bits(frame["local"])
        table = colour_table(frame["local"])
    stored = indices
    if frame.get("interlaced"):
        flags |= 0x40
        order = [row for start, step in ((0, 8), (4, 8), (2, 4), (1, 2)) for row in range(start, height, step)]
        stored = [v for row in order for v in indices[row * width:(row + 1) * width]]
    return (b"\x2C" + struct.pack("<4HB", left, top, width, height, flags) + table +
            lzw_literals(stored, min_code_size))


def gif(screen, frames, global_map=None, min_code_size=8):
    width, height = screen
    flags = 0x70
    table = b""
    if global_map:
        flags |= 0x80 | table_bits(global_map)
        table = colour_table(global_map)
    data = b"GIF89a" + struct.pack("<2HBBB", width, height, flags, 0, 0) + table
    for frame in frames:
        data += image_block(frame, min_code_size)
    return data + b"\x3B"


def random_colours(count):
    return [tuple(rng.randrange(256) for _ in range(3)) for _ in range(count)]


def random_indices(count, limit):
    return [rng.randrange(limit) for _ in range(count)]


files = []
W, H = 13, 11


def write(name, data, expected=None):
    (out / name).write_bytes(data)
    files.append((name, expected, (W, H)))


palette = random_colours(256)
write("global.gif", gif((W, H), [{"rect": (0, 0, W, H), "indices": random_indices(W * H, 256)}], palette))
local = random_colours(16)
write("local-only.gif", gif((W, H), [{"rect": (0, 0, W, H), "indices": random_indices(W * H, 16), "local": local}]))
write("interlaced.gif", gif((W, H), [{"rect": (0, 0, W, H), "indices": random_indices(W * H, 256),
                                      "interlaced": True}], palette))


def picture(screen, frame_rect, indices, colours):
    """The decoder's picture: the frame at its place, black elsewhere and for unknown indices."""
    width, height = screen
    left, top, fw, fh = frame_rect
    rgb = bytearray(width * height * 3)
    for y in range(fh):
        for x in range(fw):
            sx, sy = left + x, top + y
            if sx >= width or sy >= height:
                continue
            index = indices[y * fw + x]
            if index < len(colours):
                rgb[(sy * width + sx) * 3:(sy * width + sx) * 3 + 3] = bytes(colours[index])
    return bytes(rgb)


first = random_indices(W * H, 16)
second = random_indices(W * H, 16)
other = random_colours(16)
write("two-local-maps.gif", gif((W, H), [{"rect": (0, 0, W, H), "indices": first, "local": local},
                                         {"rect": (0, 0, W, H), "indices": second, "local": other}]),
      picture((W, H), (0, 0, W, H), first, other))
four = random_colours(4)
small = random_indices(5 * 4, 8)
write("small-frame.gif", gif((W, H), [{"rect": (6, 5, 5, 4), "indices": small}], four, min_code_size=3),
      picture((W, H), (6, 5, 5, 4), small, four))
past = random_indices(8 * 6, 256)
write("past-the-screen.gif", gif((W, H), [{"rect": (10, 8, 8, 6), "indices": past}], palette),
      picture((W, H), (10, 8, 8, 6), past, palette))

source = Image.frombytes("RGB", (37, 29), bytes(rng.randrange(256) for _ in range(37 * 29 * 3)))
source.save(out / "source.png")
subprocess.run(["convert", str(out / "source.png"), "(", str(out / "source.png"), "-negate", ")",
                "-delay", "10", str(out / "animation.gif")], check=True)
files.append(("animation.gif", None, source.size))

for name, expected, (width, height) in files:
    if expected is None:
        image = Image.open(out / name)
        image.seek(0)
        expected = image.convert("RGB").tobytes()
    print(name, width, height, expected.hex())
