#!/usr/bin/env python3
"""Reference byte vectors of the face-service binary form, written from its layout alone.

Plain form: for faces 1, 2, 3 one image record each (u32 LE length, flip byte, bytes; an absent
face is 5 zero bytes), then the metadata record (u32 LE length, compact text), then faces 5, 6, 7
likewise. The plain bytes are XOR-ed with the repeated 8-character key and the whole sequence is
reversed. Prints one line per case: name, a space, lower-case hex.
"""
import struct
import sys


def image_record(entry):
    if entry is None:
        return b"\x00" * 5
    data, flip = entry
    return struct.pack("<I", len(data)) + bytes([1 if flip else 0]) + data


def plain(entries, metadata_text):
    out = b""
    for face in (1, 2, 3):
        out += image_record(entries.get(face))
    text = metadata_text.encode("utf-8")
    out += struct.pack("<I", len(text)) + text
    for face in (5, 6, 7):
        out += image_record(entries.get(face))
    return out


def scramble(data, key):
    k = key.encode("ascii")
    mixed = bytes(b ^ k[i % len(k)] for i, b in enumerate(data))
    return mixed[::-1]


def main():
    key = sys.argv[1]
    cases = {
        "doc_only": ({1: (b"\xff\xd8\x01\x02\x03", True)}, '{"age":41,"ageAtIssue":33}'),
        "mixed_null_metadata": ({2: (b"\x10\x20", False), 3: (b"", True), 5: (b"\xaa", True),
                                 7: (bytes(range(40)), False)}, ""),
        "all_faces": ({1: (b"A", False), 2: (b"BB", True), 3: (b"CCC", False), 5: (b"DDDD", True),
                       6: (b"EEEEE", False), 7: (b"FFFFFF", True)}, '{"sex":"F"}'),
    }
    for name, (entries, text) in cases.items():
        print(name, scramble(plain(entries, text), key).hex())
    print("doc_only_plain", plain(*cases["doc_only"]).hex())


if __name__ == "__main__":
    main()
