#!/usr/bin/python3
# Reads (and with --stamp, fills) the directory records of a compound file by the public [MS-CFB]
# layout: header, FAT (first 109 DIFAT entries only: the files here are small), directory chain.
#   cfb_entries.py FILE            prints one line per record in use: name, then the hex of the
#                                  fields a rewrite must keep (name field, length, type, class id,
#                                  state bits, times, start, size)
#   cfb_entries.py --stamp FILE    gives every record in use a class id, state bits, both times
#                                  and bytes after the name's terminator, all derived from its index
import struct, sys

def records(data):
    shift = struct.unpack_from('<H', data, 30)[0]
    size = 1 << shift
    dir_start = struct.unpack_from('<I', data, 48)[0]
    fat_sectors = struct.unpack_from('<109I', data, 76)
    fat = []
    for s in fat_sectors:
        if s >= 0xFFFFFFFA:
            continue
        off = (s + 1) * size
        fat.extend(struct.unpack_from('<%dI' % (size // 4), data, off))
    chain, s, seen = [], dir_start, set()
    while s < 0xFFFFFFFA and s not in seen:
        seen.add(s)
        chain.append(s)
        s = fat[s]
    for sector in chain:
        for k in range(size // 128):
            yield (sector + 1) * size + k * 128

def main():
    stamp = sys.argv[1] == '--stamp'
    path = sys.argv[-1]
    data = bytearray(open(path, 'rb').read())
    for index, off in enumerate(records(data)):
        rec = data[off:off + 128]
        length = struct.unpack_from('<H', rec, 64)[0]
        if rec[66] == 0 or length == 0:
            continue
        if stamp:
            for i in range(length, 64):
                rec[i] = (0x40 + index + i) & 0xFF
            rec[80:96] = bytes((index * 16 + i + 1) & 0xFF for i in range(16))
            struct.pack_into('<I', rec, 96, 0x1000 + index)
            struct.pack_into('<Q', rec, 100, 0x01D0000000000000 + index)
            struct.pack_into('<Q', rec, 108, 0x01D0000100000000 + index)
            data[off:off + 128] = rec
            continue
        name = rec[0:length - 2].decode('utf-16-le')
        print(name, rec[0:67].hex(), rec[80:128].hex())
    if stamp:
        open(path, 'wb').write(bytes(data))

main()
