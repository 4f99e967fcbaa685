// The fixed structures of an OLE2 compound file: the 512-byte header with its validity rule and
// the allocation tables whose entries chain big and small blocks together. The storage engine
// loads both when it opens a file; they hold no locks and never report anything.
#pragma once

#include <cstdint>
#include <vector>

namespace POLE {

class StorageIO;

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

// Little-endian writers: the low 16 or 32 bits of the number.
inline void writeU16(unsigned char* p, unsigned long value) {
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
}
inline void writeU32(unsigned char* p, unsigned long value) {
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
    p[2] = static_cast<unsigned char>(value >> 16);
    p[3] = static_cast<unsigned char>(value >> 24);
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
    // Writes exactly kHeaderSize bytes and clears `dirty`.
    void save(unsigned char* buffer);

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

    // Writing side. `set` grows the table to index + 1 entries when needed; new entries are free.
    void set(unsigned long index, unsigned long value);
    // Links the blocks in the order given and ends the chain at the last one.
    void setChain(std::vector<unsigned long> chain);
    void resize(unsigned long newCount);
    // The first free entry when the hint allows one, else the count (one past the end; the table
    // is not grown here).
    unsigned long unused();
    // Runs the free-entry search n times; only the hint may change.
    void preserve(unsigned long n);
    // Every entry as a 32-bit little-endian number: count() x 4 bytes.
    void save(unsigned char* buffer) const;
    // Records the table block that holds entry `index` as changed.
    void markAsDirty(unsigned long index, long bigBlockSize);
    bool isDirty() const { return !changedBlocks.empty(); }
    // Writes the changed table blocks into `blocks`, the big blocks that hold the table in order.
    void flush(std::vector<unsigned long> blocks, StorageIO* io, long bigBlockSize);
    // The entry count and every entry in use, to standard output.
    void debug() const;

    unsigned long unitSize;
    std::vector<unsigned long> entries;
    std::vector<unsigned long> changedBlocks;
    bool mayHaveFree;
};

}  // namespace POLE
