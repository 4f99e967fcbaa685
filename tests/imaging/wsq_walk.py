#!/usr/bin/python3
"""Walks the marker segments of a WSQ file and prints what it found, one line per segment.

Written from the FBI WSQ format's marker syntax, apart from the kit: it checks every segment
length, the byte stuffing of the coded data, and that the file ends with its end marker.
Exit status 1 with a message on stderr for anything malformed."""
import sys

NAMES = {0xFFA0: "SOI", 0xFFA1: "EOI", 0xFFA2: "SOF", 0xFFA3: "SOB", 0xFFA4: "DTT",
         0xFFA5: "DQT", 0xFFA6: "DHT", 0xFFA7: "DRT", 0xFFA8: "COM"}


def fail(message):
    sys.stderr.write(message + "\n")
    sys.exit(1)


def u16(data, pos):
    if pos + 2 > len(data):
        fail("truncated at %d" % pos)
    return (data[pos] << 8) | data[pos + 1]


def coded_length(data, pos):
    """Bytes of coded data from pos up to the next marker other than a restart marker."""
    i = pos
    while i < len(data):
        if data[i] == 0xFF:
            if i + 1 >= len(data):
                fail("coded data runs into the end")
            nxt = data[i + 1]
            if nxt == 0x00 or 0xB0 <= nxt <= 0xB7:
                i += 2
                continue
            return i - pos
        i += 1
    fail("coded data without an end")


def scaled(data, pos):
    return data[pos + 1] * 256 + data[pos + 2], data[pos]


def main():
    data = open(sys.argv[1], "rb").read()
    if u16(data, 0) != 0xFFA0:
        fail("no SOI")
    print("SOI")
    pos = 2
    while True:
        marker = u16(data, pos)
        name = NAMES.get(marker)
        if name is None:
            fail("unknown marker %04X at %d" % (marker, pos))
        pos += 2
        if name == "EOI":
            print("EOI")
            if pos != len(data):
                fail("%d bytes after EOI" % (len(data) - pos))
            return
        length = u16(data, pos)
        body = data[pos + 2:pos + length]
        if len(body) != length - 2:
            fail("%s runs past the end" % name)
        pos += length
        if name == "SOF":
            if length != 17:
                fail("SOF length %d" % length)
            print("SOF width=%d height=%d" % ((body[4] << 8) | body[5], (body[2] << 8) | body[3]))
        elif name == "DTT":
            lo, hi = body[0], body[1]
            if length != 4 + 6 * ((lo + 1) // 2 + (hi + 1) // 2):
                fail("DTT length %d" % length)
            print("DTT %d %d" % (lo, hi))
        elif name == "DQT":
            if length != 389:
                fail("DQT length %d" % length)
            coded = sum(1 for k in range(64) if scaled(body, 3 + 6 * k)[0] != 0)
            print("DQT coded=%d" % coded)
        elif name == "DHT":
            i = 0
            while i < len(body):
                counts = body[i + 1:i + 17]
                total = sum(counts)
                if total == 0 or i + 17 + total > len(body):
                    fail("DHT table sizes")
                print("DHT id=%d codes=%d" % (body[i], total))
                i += 17 + total
        elif name == "SOB":
            if length != 3:
                fail("SOB length %d" % length)
            n = coded_length(data, pos)
            print("SOB table=%d bytes=%d" % (body[0], n))
            pos += n
        elif name == "DRT":
            print("DRT %d" % u16(body, 0))
        elif name == "COM":
            text = body.decode("latin-1")
            first = text.split("\n")[0]
            print("COM " + first)
            if first.startswith("NIST_COM"):
                for line in text.strip("\n\0").split("\n"):
                    print("  " + line)


main()
