// Header decoding and validity, allocation-table loading and chain following of the compound-file
// reader. Every walk here is bounded by the table it walks, so damaged files end early.
#include "common/resources/pole_format.h"

#include <algorithm>
#include <cstring>

namespace POLE {

Header::Header()
    : bigBlockShift(9),
      smallBlockShift(6),
      batCount(0),
      dirStart(0),
      smallThreshold(4096),
      sbatStart(0),
      sbatCount(0),
      mbatStart(ENDOFCHAIN),
      mbatCount(0),
      dirty(true) {
    std::memcpy(signature, kSignature, sizeof(signature));
    std::fill(std::begin(batBlocks), std::end(batBlocks), FREESECT);
}

void Header::load(const unsigned char* buffer) {
    std::memcpy(signature, buffer, sizeof(signature));
    bigBlockShift = readU16(buffer + 30);
    smallBlockShift = readU16(buffer + 32);
    batCount = readU32(buffer + 44);
    dirStart = readU32(buffer + 48);
    smallThreshold = readU32(buffer + 56);
    sbatStart = readU32(buffer + 60);
    sbatCount = readU32(buffer + 64);
    mbatStart = readU32(buffer + 68);
    mbatCount = readU32(buffer + 72);
    for (unsigned long i = 0; i < kHeaderBatBlocks; ++i) {
        batBlocks[i] = readU32(buffer + 76 + i * 4);
    }
    dirty = false;
}

bool Header::valid() const {
    if (smallThreshold != 4096) {
        return false;
    }
    if (batCount == 0) {
        return false;
    }
    // 108, not 109: a header that fills all 109 slots may already name meta blocks.
    if (batCount <= 108 && mbatCount != 0) {
        return false;
    }
    if (smallBlockShift > bigBlockShift) {
        return false;
    }
    return bigBlockShift >= 7 && bigBlockShift <= 30;
}

bool Header::signatureMatches() const {
    return std::memcmp(signature, kSignature, sizeof(signature)) == 0;
}

AllocTable::AllocTable() : unitSize(4096), entries(128, FREESECT), mayHaveFree(true) {}

void AllocTable::load(const unsigned char* buffer, unsigned long len) {
    entries.resize(len / 4, FREESECT);
    for (unsigned long k = 0; k < entries.size(); ++k) {
        entries[k] = readU32(buffer + 4 * k);
        if (entries[k] == FREESECT) {
            mayHaveFree = true;
        }
    }
}

std::vector<unsigned long> AllocTable::follow(unsigned long start) const {
    std::vector<unsigned long> chain;
    const unsigned long n = count();
    if (start >= n) {
        return chain;
    }
    std::vector<bool> passed(n, false);
    unsigned long p = start;
    // `passed` ends a chain that loops, which also caps it at n blocks.
    while (p < n && p < DIFSECT && !passed[p]) {
        passed[p] = true;
        chain.push_back(p);
        p = entries[p];
    }
    return chain;
}

unsigned long AllocTable::unusedCount() const {
    return static_cast<unsigned long>(std::count(entries.begin(), entries.end(), FREESECT));
}

}  // namespace POLE
