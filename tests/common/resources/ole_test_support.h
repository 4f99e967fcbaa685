// A small compound-file builder for the OLE2 reader tests: directory records with every field
// under the test's control (names, types, sibling links), streams laid out in big or small
// blocks, and the positions of every structure so that tests can damage them afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/resources/zip_test_support.h"

namespace paravon_test {

inline constexpr std::uint32_t kFree = 0xFFFFFFFF;
inline constexpr std::uint32_t kEnd = 0xFFFFFFFE;

struct OleEntry {
    std::string name;  // one 8-bit character per UTF-16 unit (the high byte is `highByte`)
    int type = 2;      // 1 storage, 2 stream, 5 root; anything else marks an unused record
    Bytes data;        // a stream's bytes: below 4096 in small blocks, else in big blocks
    std::uint32_t left = kFree;
    std::uint32_t right = kFree;
    std::uint32_t child = kFree;
    int nameLength = -1;  // the stored name length; -1 writes 2 x (characters + 1)
    unsigned char highByte = 0;

    static OleEntry root() { return OleEntry{"Root Entry", 5, {}}; }
    static OleEntry storage(const std::string& name) { return OleEntry{name, 1, {}}; }
    static OleEntry stream(const std::string& name, const Bytes& data) { return OleEntry{name, 2, data}; }
};

// One 128-byte directory record.
Bytes oleRecord(const OleEntry& e, std::uint32_t start, std::uint32_t size);

// Links the entries `kids` (indexes into `entries`) as a balanced search tree in the reader's
// name order (shorter first, then bytes) and hangs it below `parent`.
void linkChildren(std::vector<OleEntry>& entries, std::size_t parent, std::vector<std::size_t> kids);

struct OleFile {
    Bytes bytes;
    std::uint32_t dirStart = kEnd;
    std::uint32_t sbatStart = kEnd;
    std::uint32_t containerStart = kEnd;
    std::vector<std::uint32_t> fatSectors;
    std::vector<std::uint32_t> starts;  // per entry: its first big block, or small block for small streams

    static std::size_t sectorOffset(std::uint32_t sector) {
        return (static_cast<std::size_t>(sector) + 1) * 512;
    }
    // Offset of a 32-bit entry of the big-block allocation table (the table in one block).
    std::size_t fatEntryOffset(std::uint32_t index) const {
        return sectorOffset(fatSectors.at(0)) + 4 * index;
    }
    std::size_t recordOffset(std::uint32_t index) const { return sectorOffset(dirStart) + 128 * index; }
};

// 512-byte big blocks, 64-byte small blocks, allocation table in the header only (up to 109
// table blocks).
OleFile buildOle(const std::vector<OleEntry>& entries);

// Deterministic bytes of the given length.
Bytes patternBytes(std::size_t size, std::uint32_t seed);

}  // namespace paravon_test
