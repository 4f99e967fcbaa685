#!/usr/bin/env python3
"""Builds an identity-card chip block the way the card stores it, from known field values, with
nothing but the Python standard library: 7 header bytes, 256 bytes of UTF-16-LE text (each field
padded with U+0020 to its width), 1,024 photo bytes. Writes the block as base64 text and, beside
it, the text fields the parser must give (in field-type order) as JSON.

usage: make_chip_block.py OUT_PREFIX ETHNIC_CODE SEX_CODE
"""
import base64
import json
import random
import sys

SEX = {"0": "未知", "1": "男", "2": "女"}
# GB/T 3304 codes of the groups the tests look at; others give no value.
ETHNIC = {"01": "汉", "98": "外国血统中国籍人士", "56": "基诺", "97": "其他"}

prefix, ethnic, sex = sys.argv[1], sys.argv[2], sys.argv[3]

# (field type, character width, value)
fields = [
    (25, 15, "张三丰"),
    (12, 1, sex),
    (11, 2, ethnic),
    (5, 8, "19900307"),
    (17, 35, "北京市东城区景山前街4号"),
    (2, 18, "11010119900307123X"),
    (24, 15, "北京市公安局东城分局"),
    (4, 8, "20200115"),
    (3, 8, "20400115"),
]

text = b""
for _, width, value in fields:
    assert len(value) <= width
    text += value.ljust(width, " ").encode("utf-16-le")
text = text.ljust(256, b"\0")
assert len(text) == 256

rng = random.Random(20240307)
header = bytes([0x05, 0x08, 0x00, 0x01, 0x00, 0x04, 0x00])
photo = bytes(rng.randrange(256) for _ in range(1024))
block = header + text + photo
assert len(block) == 1287

expected = []
for ftype, _, value in sorted(fields):
    if ftype == 12:
        value = SEX.get(value, "")
    elif ftype == 11:
        value = ETHNIC.get(value, "")
    expected.append({"type": ftype, "value": value.strip(" \t")})

with open(prefix + ".b64", "w") as out:
    out.write(base64.b64encode(block).decode("ascii"))
with open(prefix + ".bin", "wb") as out:
    out.write(block)
with open(prefix + ".json", "w", encoding="utf-8") as out:
    json.dump(expected, out, ensure_ascii=False)
