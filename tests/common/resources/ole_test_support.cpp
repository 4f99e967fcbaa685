// The test-side compound-file builder: lays out big streams, the small-block container, the
// small-block table, the directory and the allocation table in that order, and writes a version-3
// header over them.
#include "common/resources/ole_test_support.h"

#include <algorithm>
#include <functional>

namespace paravon_test {

namespace {

// A table block holds kSector / 4 = 128 entries of 32 bits. The size must agree with the shift 9
// in the header (1 << 9 = 512) and with the 512 in OleFile::sectorOffset, as kMini must with the
// shift 6.
constexpr std::uint32_t kSector = 512;
constexpr std::uint32_t kMini = 64;
constexpr std::uint32_t kFatSect = 0xFFFFFFFD;

// Appends low byte first, so kFatSect goes out as FD FF FF FF.
void put32(Bytes& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
}

bool nameLess(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return a.size() < b.size();
    }
    // Compares as unsigned, since a signed char would sort bytes from 0x80 up before the ASCII
    // letters.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

}  // namespace

Bytes oleRecord(const OleEntry& e, std::uint32_t start, std::uint32_t size) {
    Bytes record(128, 0);
    // Stops at 32 characters, which fill bytes 0 to 63, so that a longer name cannot run into the
    // length field at 64.
    const std::size_t chars = std::min<std::size_t>(e.name.size(), 32);
    for (std::size_t i = 0; i < chars; ++i) {
        record[2 * i] = static_cast<unsigned char>(e.name[i]);
        record[2 * i + 1] = e.highByte;
    }
    const int length = e.nameLength >= 0 ? e.nameLength : static_cast<int>(2 * (chars + 1));
    patch16(record, 64, static_cast<std::uint16_t>(length));
    record[66] = static_cast<unsigned char>(e.type);
    record[67] = 1;
    patch32(record, 68, e.left);
    patch32(record, 72, e.right);
    patch32(record, 76, e.child);
    patch32(record, 116, start);
    patch32(record, 120, size);
    return record;
}

// Sorts the kids, then makes the middle one of each range the parent of its two halves. Names a,
// b, d, empty give d on top, b to its left with a below it, and empty to its right. No kids leave
// the parent's child at kFree.
void linkChildren(std::vector<OleEntry>& entries, std::size_t parent, std::vector<std::size_t> kids) {
    std::sort(kids.begin(), kids.end(),
              [&](std::size_t a, std::size_t b) { return nameLess(entries[a].name, entries[b].name); });
    std::function<std::uint32_t(std::size_t, std::size_t)> build = [&](std::size_t lo, std::size_t hi) {
        if (lo >= hi) {
            return kFree;
        }
        const std::size_t mid = lo + (hi - lo) / 2;
        OleEntry& e = entries[kids[mid]];
        e.left = build(lo, mid);
        e.right = build(mid + 1, hi);
        return static_cast<std::uint32_t>(kids[mid]);
    };
    entries[parent].child = build(0, kids.size());
}

OleFile buildOle(const std::vector<OleEntry>& entries) {
    OleFile file;
    std::vector<Bytes> sectors;
    std::vector<std::uint32_t> fat;
    // Cuts data into zero-padded blocks and links them in the table; 1300 bytes take three blocks.
    // Each block pushed adds exactly one table entry, so an entry's index is its block number.
    // Empty data takes no block and yields kEnd.
    const auto chain = [&](const Bytes& data) -> std::uint32_t {
        const std::size_t n = (data.size() + kSector - 1) / kSector;
        if (n == 0) {
            return kEnd;
        }
        const auto start = static_cast<std::uint32_t>(sectors.size());
        for (std::size_t k = 0; k < n; ++k) {
            Bytes sector(kSector, 0);
            const std::size_t from = k * kSector;
            std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(from),
                        std::min<std::size_t>(kSector, data.size() - from), sector.begin());
            sectors.push_back(sector);
            fat.push_back(k + 1 < n ? start + static_cast<std::uint32_t>(k) + 1 : kEnd);
        }
        return start;
    };

    file.starts.assign(entries.size(), kEnd);
    Bytes container;
    std::vector<std::uint32_t> minifat;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const OleEntry& e = entries[i];
        // Storages, the root and empty streams keep the kEnd start assigned above.
        if (e.type != 2 || e.data.empty()) {
            continue;
        }
        if (e.data.size() >= 4096) {
            file.starts[i] = chain(e.data);
            continue;
        }
        const std::size_t n = (e.data.size() + kMini - 1) / kMini;
        // Small chains count in 64-byte blocks of the container, so a small and a big stream can
        // both start at 0.
        const auto start = static_cast<std::uint32_t>(minifat.size());
        for (std::size_t k = 0; k < n; ++k) {
            minifat.push_back(k + 1 < n ? start + static_cast<std::uint32_t>(k) + 1 : kEnd);
        }
        Bytes padded = e.data;
        // Padding to whole small blocks keeps the next stream's start at 64 times its table index;
        // 100 bytes become 128.
        padded.resize(n * kMini, 0);
        container.insert(container.end(), padded.begin(), padded.end());
        file.starts[i] = start;
    }
    file.containerStart = chain(container);
    if (!minifat.empty()) {
        // Rounds the entries up to whole table blocks, 66 to 128 for instance, so the rest reads
        // as free and not as links to small block 0.
        minifat.resize((minifat.size() + kSector / 4 - 1) / (kSector / 4) * (kSector / 4), kFree);
    }
    Bytes minifatBytes;
    for (std::uint32_t v : minifat) {
        put32(minifatBytes, v);
    }
    file.sbatStart = chain(minifatBytes);
    const auto sbatCount = static_cast<std::uint32_t>((minifatBytes.size() + kSector - 1) / kSector);

    Bytes directory;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const OleEntry& e = entries[i];
        const bool isRoot = i == 0;
        // The root's record locates the small-block container, which is why the container is
        // chained before the directory is written.
        const std::uint32_t start = isRoot ? file.containerStart : file.starts[i];
        const auto size = static_cast<std::uint32_t>(isRoot ? container.size() : e.data.size());
        const Bytes record = oleRecord(e, start, size);
        directory.insert(directory.end(), record.begin(), record.end());
    }
    file.dirStart = chain(directory);

    std::size_t fatCount = 1;
    // The table also has to describe its own blocks: 127 other blocks fit one table block, while
    // 128 need a second.
    while (fatCount * (kSector / 4) < sectors.size() + fatCount) {
        ++fatCount;
    }
    for (std::size_t k = 0; k < fatCount; ++k) {
        // The table's blocks follow all others, matching the order in which the bytes are appended
        // at the end.
        file.fatSectors.push_back(static_cast<std::uint32_t>(sectors.size() + k));
        fat.push_back(kFatSect);
    }
    fat.resize(fatCount * (kSector / 4), kFree);
    Bytes fatBytes;
    for (std::uint32_t v : fat) {
        put32(fatBytes, v);
    }

    Bytes& out = file.bytes;
    out.assign(512, 0);
    const unsigned char signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::copy(std::begin(signature), std::end(signature), out.begin());
    patch16(out, 24, 0x3E);
    patch16(out, 26, 3);
    patch16(out, 28, 0xFFFE);
    patch16(out, 30, 9);
    patch16(out, 32, 6);
    patch32(out, 44, static_cast<std::uint32_t>(fatCount));
    patch32(out, 48, file.dirStart);
    patch32(out, 56, 4096);
    patch32(out, 60, file.sbatStart);
    patch32(out, 64, sbatCount);
    patch32(out, 68, kEnd);
    patch32(out, 72, 0);
    // Slots past the last table block are marked free; a zero there would name block 0.
    for (std::size_t k = 0; k < 109; ++k) {
        patch32(out, 76 + 4 * k, k < fatCount ? file.fatSectors[k] : kFree);
    }
    for (const Bytes& sector : sectors) {
        out.insert(out.end(), sector.begin(), sector.end());
    }
    out.insert(out.end(), fatBytes.begin(), fatBytes.end());
    return file;
}

Bytes patternBytes(std::size_t size, std::uint32_t seed) {
    Bytes out(size);
    for (auto& b : out) {
        // Unsigned overflow wraps, so a seed gives the same bytes on every platform. The top byte
        // is taken because the low bits of such a generator repeat after short periods.
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<unsigned char>(seed >> 24);
    }
    return out;
}

}  // namespace paravon_test
