#!/usr/bin/python3
# Checks compound files rewritten from one original: each listed file must open in olefile
# without a defect it calls incorrect, hold exactly the listed streams with the listed CRC-32s,
# and keep, for every listed untouched entry, the original's record fields (name field, length,
# type, class id, state bits, times, start, size) byte for byte; the root entry's start and size
# locate the small-block container, which edits move, so they are not compared.
#   check_rewrites.py ORIGINAL MANIFEST
# The manifest holds one file per line: path<TAB>stream=crc,...<TAB>untouched-name,...
# Prints one line per problem; nothing when all is well.
import os, struct, sys, zlib
import olefile

here = os.path.dirname(os.path.abspath(__file__))

def fields(path):
    data = open(path, 'rb').read()
    result = {}
    shift = struct.unpack_from('<H', data, 30)[0]
    size = 1 << shift
    fat = []
    for s in struct.unpack_from('<109I', data, 76):
        if s < 0xFFFFFFFA:
            fat.extend(struct.unpack_from('<%dI' % (size // 4), data, (s + 1) * size))
    s, seen = struct.unpack_from('<I', data, 48)[0], set()
    while s < 0xFFFFFFFA and s not in seen:
        seen.add(s)
        for k in range(size // 128):
            rec = data[(s + 1) * size + k * 128:(s + 1) * size + (k + 1) * 128]
            length = struct.unpack_from('<H', rec, 64)[0]
            if rec[66] == 0 or length == 0:
                continue
            name = rec[0:length - 2].decode('utf-16-le', 'replace')
            result[name] = rec[0:67] + rec[80:128]
        s = fat[s]
    return result

original = fields(sys.argv[1])
for line in open(sys.argv[2]):
    path, streams, untouched = line.rstrip('\n').split('\t')
    expected = dict(item.split('=') for item in streams.split(',') if item)
    try:
        ole = olefile.OleFileIO(path, raise_defects=olefile.DEFECT_INCORRECT)
        found = {}
        for names in ole.listdir(streams=True, storages=False):
            found['/' + '/'.join(names)] = '%08x' % (zlib.crc32(ole.openstream(names).read()) & 0xFFFFFFFF)
        ole.close()
    except Exception as e:
        print(path, 'olefile:', e)
        continue
    for name in sorted(set(expected) | set(found)):
        if found.get(name) != expected.get(name):
            print(path, 'stream differs:', name, found.get(name), expected.get(name))
    now = fields(path)
    for name in filter(None, untouched.split(',')):
        a, b = now.get(name), original.get(name)
        if name == 'Root Entry' and a is not None and b is not None:
            a, b = a[:-12], b[:-12]
        if a is None or a != b:
            print(path, 'entry changed:', name)
