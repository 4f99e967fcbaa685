// The fixed structures of an OLE2 compound file: the 512-byte header with its validity rule and
// the allocation tables whose entries chain big and small blocks together. The storage engine
// loads both when it opens a file; they hold no locks and never report anything.
#pragma once

#include <cstdint>
#include <vector>

namespace POLE {

// Special block numbers in tables and links.
inline constexpr unsigned long FREESECT = 0xFFFFFFFF;    // free entry; no sibling, no child
inline constexpr unsigned long ENDOFCHAIN = 0xFFFFFFFE;  // end of a chain
inline constexpr unsigned long FATSECT = 0xFFFFFFFD;     // allocation-table block
inline constexpr unsigned long DIFSECT = 0xFFFFFFFC;     // meta-allocation block

inline constexpr unsigned long kHeaderSize = 512;
inline constexpr unsigned long kHeaderBatBlocks = 109;
inline constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// Little-endian readers over raw bytes.
inline unsigned long readU16(const unsigned char* p) {
    return static_cast<unsigned long>(p[0]) | (static_cast<unsigned long>(p[1]) << 8);
}
inline unsigned long readU32(const unsigned char* p) {
    return static_cast<unsigned long>(p[0]) | (static_cast<unsigned long>(p[1]) << 8) |
           (static_cast<unsigned long>(p[2]) << 16) | (static_cast<unsigned long>(p[3]) << 24);
}

class Header {
public:
    // The header of a new, empty file.
    Header();

    // Reads exactly kHeaderSize bytes.
    void load(const unsigned char* buffer);
    // The validity rule; the signature is not part of it.
    bool valid() const;
    bool signatureMatches() const;

    unsigned long bigBlockSize() const { return 1ul << bigBlockShift; }
    unsigned long smallBlockSize() const { return 1ul << smallBlockShift; }

    unsigned char signature[8];
    unsigned long bigBlockShift;
    unsigned long smallBlockShift;
    unsigned long batCount;
    unsigned long dirStart;
    unsigned long smallThreshold;
    unsigned long sbatStart;
    unsigned long sbatCount;
    unsigned long mbatStart;
    unsigned long mbatCount;
    unsigned long batBlocks[kHeaderBatBlocks];
    bool dirty;
};

class AllocTable {
public:
    // unitSize 4096 and 128 free entries, until a storage sets or loads it.
    AllocTable();

    // Takes len / 4 entries from the buffer, dropping or adding entries as needed.
    void load(const unsigned char* buffer, unsigned long len);
    // The chain from `start`: it ends at a special mark, at a number that is not an entry, and at
    // the first block it has already passed, so a chain that comes back on itself ends there.
    std::vector<unsigned long> follow(unsigned long start) const;

    unsigned long count() const { return entries.size(); }
    unsigned long size() const { return entries.size() * 4; }
    unsigned long operator[](unsigned long index) const { return entries[index]; }
    unsigned long unusedCount() const;

    unsigned long unitSize;
    std::vector<unsigned long> entries;
    std::vector<unsigned long> changedBlocks;
    bool mayHaveFree;
};

}  // namespace POLE
