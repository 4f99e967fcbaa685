// Writing side of the fixed compound-file structures: the header of a new file as stored, and the
// allocation-table edits with the changed-block bookkeeping that lets a flush rewrite only the
// table blocks an edit touched.
#include <algorithm>
#include <cstring>
#include <iostream>

#include "common/resources/pole_format.h"
#include "common/resources/pole_storage.h"

namespace POLE {

// The buffer is cleared first, so bytes with no field written below are stored as zero. The
// signature comes from the constant, not from the member. The block list starts at byte 76 and
// takes 109 x 4 = 436 bytes, which ends exactly at 512.
void Header::save(unsigned char* buffer) {
    std::memset(buffer, 0, kHeaderSize);
    std::memcpy(buffer, kSignature, sizeof(kSignature));
    writeU16(buffer + 24, 0x003E);  // minor version
    writeU16(buffer + 26, 0x0003);  // major version: 512-byte blocks
    writeU16(buffer + 28, 0xFFFE);  // byte order
    writeU16(buffer + 30, bigBlockShift);
    writeU16(buffer + 32, smallBlockShift);
    writeU32(buffer + 44, batCount);
    writeU32(buffer + 48, dirStart);
    writeU32(buffer + 56, smallThreshold);
    writeU32(buffer + 60, sbatStart);
    writeU32(buffer + 64, sbatCount);
    writeU32(buffer + 68, mbatStart);
    writeU32(buffer + 72, mbatCount);
    for (unsigned long i = 0; i < kHeaderBatBlocks; ++i) {
        writeU32(buffer + 76 + i * 4, batBlocks[i]);
    }
    dirty = false;
}

void AllocTable::set(unsigned long index, unsigned long value) {
    if (index >= entries.size()) {
        resize(index + 1);
    }
    entries[index] = value;
    // Once unused() has lowered the hint it stops searching, so freeing an entry has to raise it
    // again or the entry would not be found.
    if (value == FREESECT) {
        mayHaveFree = true;
    }
}

void AllocTable::setChain(std::vector<unsigned long> chain) {
    if (chain.empty()) {
        return;
    }
    // Each block's entry names its successor: the chain {5, 9, 2} stores 9 in entry 5, 2 in entry
    // 9 and the end mark in entry 2.
    for (std::size_t k = 0; k + 1 < chain.size(); ++k) {
        set(chain[k], chain[k + 1]);
    }
    set(chain.back(), ENDOFCHAIN);
}

void AllocTable::resize(unsigned long newCount) {
    entries.resize(newCount, FREESECT);
}

// The lowest free entry wins, and it is not claimed: a second call returns the same index until
// set() fills it. A failed search lowers the hint, so later calls skip the scan.
unsigned long AllocTable::unused() {
    if (mayHaveFree) {
        const auto free = std::find(entries.begin(), entries.end(), FREESECT);
        if (free != entries.end()) {
            return static_cast<unsigned long>(free - entries.begin());
        }
    }
    mayHaveFree = false;
    return count();
}

void AllocTable::preserve(unsigned long n) {
    for (unsigned long k = 0; k < n; ++k) {
        unused();
    }
}

void AllocTable::save(unsigned char* buffer) const {
    for (std::size_t k = 0; k < entries.size(); ++k) {
        writeU32(buffer + 4 * k, entries[k]);
    }
}

void AllocTable::markAsDirty(unsigned long index, long bigBlockSize) {
    const unsigned long perBlock = static_cast<unsigned long>(bigBlockSize) / 4;
    if (perBlock == 0) {
        return;
    }
    // The number recorded is a position within the table, not a block number in the file. With
    // 512-byte blocks one table block holds 128 entries, so entry 300 belongs to table block 2.
    const unsigned long block = index / perBlock;
    if (std::find(changedBlocks.begin(), changedBlocks.end(), block) == changedBlocks.end()) {
        changedBlocks.push_back(block);
    }
}

void AllocTable::flush(std::vector<unsigned long> blocks, StorageIO* io, long bigBlockSize) {
    const auto big = static_cast<unsigned long>(bigBlockSize);
    // Filling with 0xFF makes the space behind the last entry read back as FREESECT.
    std::vector<unsigned char> buffer(blocks.size() * big, 0xFF);
    // The storage grows the table's blocks before the table itself, so this holds every entry;
    // the cut only keeps a table loaded from a damaged file inside the buffer.
    const std::size_t fit = std::min<std::size_t>(entries.size(), buffer.size() / 4);
    for (std::size_t k = 0; k < fit; ++k) {
        writeU32(buffer.data() + 4 * k, entries[k]);
    }
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        // k is the position that markAsDirty() recorded, and blocks[k] is where that piece of the
        // table lies in the file.
        if (std::find(changedBlocks.begin(), changedBlocks.end(), k) != changedBlocks.end()) {
            io->saveBigBlock(blocks[k], 0, buffer.data() + k * big, big);
        }
    }
    changedBlocks.clear();
}

void AllocTable::debug() const {
    std::cout << "block size " << entries.size() << std::endl;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const unsigned long value = entries[i];
        if (value == FREESECT) {
            continue;
        }
        std::cout << i << ": ";
        if (value == DIFSECT) {
            std::cout << "[metabat]";
        } else if (value == FATSECT) {
            std::cout << "[bat]";
        } else if (value == ENDOFCHAIN) {
            std::cout << "[eof]";
        } else {
            std::cout << value;
        }
        std::cout << std::endl;
    }
}

}  // namespace POLE
