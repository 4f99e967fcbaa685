#!/usr/bin/python3
"""Writes JPEG fixtures made by independent encoders into a folder, for the JPEG codec tests.

Usage: make_jpeg_fixtures.py FOLDER (the files committed in tests/imaging/data)

libjpeg-turbo's cjpeg makes baseline, progressive, arithmetic-coded, restart-marker and grey files
from one PPM picture (cjpeg writes a JFIF segment without a unit and with density 1:1);
ImageMagick's convert makes a CMYK file and one with its density in dots per centimetre (the
tests make their 4000 x 3000 file with convert when they run); PIL makes a 300 dots-per-inch
file and one with an EXIF segment, whose JFIF segment is then removed so that the EXIF segment
comes first. Two files are edited
from the baseline one following the published marker layout: one with an extra segment of a
marker no decoder knows (FF F1) behind the JFIF segment, one with its frame header doubled.
The picture is 101 x 67 so that rows need padding in every depth.
"""
import random
import struct
import subprocess
import sys
from pathlib import Path

from PIL import Image

out = Path(sys.argv[1])
rng = random.Random(22)
WIDTH, HEIGHT = 101, 67


def run(*command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)


def segments(data):
    """(offset, marker, length) of every marker segment before the scan data."""
    found = []
    at = 2
    while at < len(data):
        marker = data[at + 1]
        length = struct.unpack(">H", data[at + 2:at + 4])[0]
        found.append((at, marker, length))
        if marker == 0xDA:
            break
        at += 2 + length
    return found


picture = Image.new("RGB", (WIDTH, HEIGHT))
picture.putdata([(x * 255 // WIDTH, y * 255 // HEIGHT, (x * y + rng.randrange(64)) % 256)
                 for y in range(HEIGHT) for x in range(WIDTH)])
picture.save(out / "photo.ppm")

run("cjpeg", "-quality", "90", "-outfile", str(out / "baseline.jpg"), str(out / "photo.ppm"))
run("cjpeg", "-progressive", "-outfile", str(out / "progressive.jpg"), str(out / "photo.ppm"))
run("cjpeg", "-arithmetic", "-outfile", str(out / "arithmetic.jpg"), str(out / "photo.ppm"))
run("cjpeg", "-restart", "1", "-outfile", str(out / "restart.jpg"), str(out / "photo.ppm"))
run("cjpeg", "-grayscale", "-outfile", str(out / "grey.jpg"), str(out / "photo.ppm"))

run("convert", str(out / "photo.ppm"), "-colorspace", "CMYK", str(out / "cmyk.jpg"))
run("convert", str(out / "photo.ppm"), "-density", "40", "-units", "PixelsPerCentimeter", str(out / "density-cm.jpg"))

picture.save(out / "dpi300.jpg", quality=95, dpi=(300, 300))
exif = Image.Exif()
exif[0x010F] = "paravon fixture"  # Make
picture.save(out / "exif-jfif.jpg", quality=90, exif=exif.tobytes())
data = (out / "exif-jfif.jpg").read_bytes()
app0 = [s for s in segments(data) if s[1] == 0xE0][0]
(out / "exif.jpg").write_bytes(data[:app0[0]] + data[app0[0] + 2 + app0[2]:])

baseline = (out / "baseline.jpg").read_bytes()
app0 = [s for s in segments(baseline) if s[1] == 0xE0][0]
behind_app0 = app0[0] + 2 + app0[2]
unknown = b"\xff\xf1" + struct.pack(">H", 6) + b"\x01\x02\x03\x04"
(out / "unknown-marker.jpg").write_bytes(baseline[:behind_app0] + unknown + baseline[behind_app0:])
sof = [s for s in segments(baseline) if s[1] == 0xC0][0]
frame = baseline[sof[0]:sof[0] + 2 + sof[2]]
(out / "two-frames.jpg").write_bytes(baseline[:sof[0]] + frame + baseline[sof[0]:])
for source in ("photo.ppm", "exif-jfif.jpg"):
    (out / source).unlink()
