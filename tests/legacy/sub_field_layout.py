#!/usr/bin/env python3
"""Independent reader of a saved sub-field list, for the sub-field catalogue test.

Reads the file named on the command line with struct in the 1644-byte little-endian record layout
(record count, then per record its fixed part and its 256-byte variants) and prints one line per
record: name, field type, lcid, minLen, maxLen, mask, vocabulary count and identifiers, the four
alphabet codes with their texts, and the variants, fields separated by "|".
"""
import struct
import sys


def text(raw):
    return raw.split(b"\0", 1)[0].decode("utf-8")


def main():
    data = open(sys.argv[1], "rb").read()
    (count,) = struct.unpack_from("<i", data, 0)
    pos = 4
    record = struct.Struct("<hH256si ii256si4x" + "I256s" * 4 + "i16i")
    assert record.size == 1644, record.size
    for _ in range(count):
        values = record.unpack_from(data, pos)
        pos += record.size
        field_type, lcid, name, _reserved0, min_len, max_len, mask, variant_count = values[:8]
        alphabets = values[8:16]
        voc_count = values[16]
        voc_ids = values[17:17 + max(0, min(voc_count, 16))]
        variants = []
        for _ in range(variant_count):
            variants.append(text(data[pos:pos + 256]))
            pos += 256
        parts = [text(name), str(field_type), str(lcid), str(min_len), str(max_len), text(mask),
                 str(voc_count), ",".join(str(v) for v in voc_ids)]
        for k in range(4):
            parts.append("%d:%s" % (alphabets[2 * k], text(alphabets[2 * k + 1])))
        parts.append(",".join(variants))
        print("|".join(parts))
    assert pos == len(data), (pos, len(data))


if __name__ == "__main__":
    main()
