#!/usr/bin/python3
# Independent checks of treated page-image regions with PIL and SciPy, on binary PGM/PPM files
# (rows top first):
#   diff BEFORE AFTER                 -> "left top right bottom count" of the changed pixels, or "none"
#   nonzero AFTER l t r b             -> how many samples of the box are not 0
#   blur BEFORE AFTER l t r b KERNEL  -> largest difference inside the box between AFTER and a
#                                        Gaussian of the whole BEFORE picture (OpenCV's sigma rule)
import sys

import numpy
from PIL import Image, ImageChops
from scipy import ndimage


def load(path):
    return Image.open(path)


def main(argv):
    mode = argv[1]
    if mode == "diff":
        before, after = load(argv[2]), load(argv[3])
        difference = ImageChops.difference(before, after)
        box = difference.getbbox()
        if box is None:
            print("none")
            return
        changed = numpy.asarray(difference)
        if changed.ndim == 3:
            changed = changed.max(axis=2)
        print(*box, int((changed != 0).sum()))
    elif mode == "nonzero":
        after = numpy.asarray(load(argv[2]))
        left, top, right, bottom = map(int, argv[3:7])
        print(int((after[top:bottom, left:right] != 0).sum()))
    elif mode == "blur":
        before = numpy.asarray(load(argv[2])).astype(numpy.float64)
        after = numpy.asarray(load(argv[3])).astype(numpy.float64)
        left, top, right, bottom, kernel = map(int, argv[4:9])
        sigma = 0.3 * ((kernel - 1) * 0.5 - 1) + 0.8
        radius = (kernel - 1) // 2
        sigmas = (sigma, sigma) if before.ndim == 2 else (sigma, sigma, 0)
        blurred = ndimage.gaussian_filter(before, sigmas, mode="mirror", truncate=radius / sigma)
        expected = numpy.floor(blurred + 0.5)
        print(int(numpy.abs(expected[top:bottom, left:right] - after[top:bottom, left:right]).max()))


main(sys.argv)
