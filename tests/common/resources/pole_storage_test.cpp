// Opening compound files and reading their streams, on a file path and over a caller's stream:
// result codes, the small/big block threshold, positions and the getch cache, queries, closing,
// and files damaged on purpose (huge counts, looping chains, blocks beyond the end).
#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <sstream>
#include <string>
#include <vector>

#include "common/resources/ole_test_support.h"
#include "common/resources/pole_storage.h"

namespace {

using paravon_test::Bytes;
using paravon_test::OleEntry;
using paravon_test::OleFile;
using paravon_test::patch16;
using paravon_test::patch32;
using paravon_test::patternBytes;

// The built file beside the plain contents of its streams, which the tests compare with what the
// reader returns.
struct Sample {
    OleFile file;
    Bytes a, b, c, e;
};

// Root: a (100 bytes), b (6000), storage d with c (4095) and e (4096), and an empty stream.
Sample sample() {
    Sample s;
    s.a = patternBytes(100, 1);
    s.b = patternBytes(6000, 2);
    // 4095 and 4096 bytes lie on either side of the limit between small and big blocks.
    s.c = patternBytes(4095, 3);
    s.e = patternBytes(4096, 4);
    // The order matters: tests address entries by index, such as starts[2] for b, starts[4] for c,
    // starts[5] for e and recordOffset(3) for d.
    std::vector<OleEntry> entries = {OleEntry::root(),
                                     OleEntry::stream("a", s.a),
                                     OleEntry::stream("b", s.b),
                                     OleEntry::storage("d"),
                                     OleEntry::stream("c", s.c),
                                     OleEntry::stream("e", s.e),
                                     OleEntry::stream("empty", {})};
    paravon_test::linkChildren(entries, 0, {1, 2, 3, 6});
    paravon_test::linkChildren(entries, 3, {4, 5});
    // The blocks come out as b 0 to 11, e 12 to 19, container 20 to 28, small-block table 29,
    // directory 30 and 31, allocation table 32. With the header that makes 34 x 512 = 17408 bytes.
    // In small blocks, a starts at 0 and c at 2.
    s.file = paravon_test::buildOle(entries);
    return s;
}

// The whole stream, read the way the utilities do: 1 KiB pieces until a short one.
Bytes readAll(POLE::Storage& storage, const std::string& path) {
    POLE::Stream stream(&storage, path);
    Bytes out;
    unsigned char piece[1024];
    for (;;) {
        const unsigned long n = stream.read(piece, sizeof piece);
        out.insert(out.end(), piece, piece + n);
        // A length that is a multiple of 1024 needs one more read that returns 0: 4096 bytes take
        // five reads. A stream that failed to open returns 0 at once and gives empty bytes.
        if (n < sizeof piece) {
            return out;
        }
    }
}

// A storage over an in-memory copy of the bytes.
struct MemoryStorage {
    // The storage keeps working on the address of `stream`, so `stream` has to be declared first:
    // it is then built before the storage and destroyed after it.
    explicit MemoryStorage(const Bytes& bytes)
        : stream(std::string(bytes.begin(), bytes.end()), std::ios::in | std::ios::out | std::ios::binary),
          storage(&stream) {}
    std::stringstream stream;
    POLE::Storage storage;
};

TEST(PoleStorage, OpenResultCodes) {
    const Bytes good = sample().file.bytes;
    struct Case {
        const char* name;
        std::function<Bytes()> bytes;
        int result;
    };
    const auto patched = [&](std::size_t offset, std::uint32_t value) {
        // Captures by copy because the closure runs after `patched` has returned, when references
        // to offset and value would dangle.
        return [=] {
            Bytes b = good;
            patch32(b, offset, value);
            return b;
        };
    };
    // Code 2 means that the signature is absent, code 3 that it is there but the header cannot be
    // used. The two 50-byte cases show that a short file is still judged by its signature first.
    const Case cases[] = {
        {"valid file", [&] { return good; }, 0},
        {"wrong signature", patched(0, 0x11223344), 2},
        {"threshold 2048", patched(56, 2048), 3},
        {"no table block", patched(44, 0), 3},
        {"108 table blocks and a meta block",
         [&] {
             Bytes b = good;
             // A meta block is accepted only once the 109 table slots of the header are used up,
             // so 108 is refused here and 109 passes below.
             patch32(b, 44, 108);
             patch32(b, 72, 1);
             return b;
         },
         3},
        {"109 table blocks and a meta block",
         [&] {
             Bytes b = good;
             // The count is all that changes: the header still names one table block and leaves
             // the other 108 slots free, and opening has to succeed all the same.
             patch32(b, 44, 109);
             patch32(b, 72, 1);
             return b;
         },
         0},
        {"big shift 31",
         [&] {
             Bytes b = good;
             patch16(b, 30, 31);
             return b;
         },
         3},
        {"50 bytes with the signature", [&] { return Bytes(good.begin(), good.begin() + 50); }, 3},
        {"50 bytes without it", [&] { return Bytes(50, 0x41); }, 2},
        {"empty file", [] { return Bytes(); }, 2},
    };
    paravon_test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = c.bytes();
        const std::string path = dir.file("case.ole");
        paravon_test::writeFile(path, bytes);
        POLE::Storage onFile(path.c_str());
        EXPECT_EQ(onFile.result(), 0);  // a new storage is closed and has not failed
        EXPECT_EQ(onFile.open(), c.result == 0);
        EXPECT_EQ(onFile.result(), c.result);
        // The same bytes go through the caller's stream as well, since both ways of opening must
        // reach the same verdict.
        MemoryStorage inMemory(bytes);
        EXPECT_EQ(inMemory.storage.open(), c.result == 0);
        EXPECT_EQ(inMemory.storage.result(), c.result);
    }
}

TEST(PoleStorage, OpenFailsWithoutAFileOrAGoodStream) {
    paravon_test::TempDir dir;
    POLE::Storage missing(dir.file("missing.ole").c_str());
    EXPECT_FALSE(missing.open());
    EXPECT_EQ(missing.result(), POLE::Storage::ResultOpenFailed);
    EXPECT_FALSE(missing.exists("/a"));

    std::stringstream failed;
    // The stream is broken before the storage sees it, so this is reported as a failed open and
    // not as a bad signature.
    failed.setstate(std::ios::failbit);
    POLE::Storage overFailed(&failed);
    EXPECT_FALSE(overFailed.open());
    EXPECT_EQ(overFailed.result(), POLE::Storage::ResultOpenFailed);
}

TEST(PoleStorage, ReadsStreamsThroughSmallAndBigBlocks) {
    const Sample s = sample();
    paravon_test::TempDir dir;
    const std::string path = dir.file("sample.ole");
    paravon_test::writeFile(path, s.file.bytes);
    POLE::Storage onFile(path.c_str());
    MemoryStorage inMemory(s.file.bytes);
    // Both storages must behave alike; the trace tells which of them failed.
    for (POLE::Storage* storage : {&onFile, &inMemory.storage}) {
        SCOPED_TRACE(storage == &onFile ? "file" : "memory");
        ASSERT_TRUE(storage->open());
        struct Case {
            const char* path;
            const Bytes& bytes;
            // The lengths are sizes rounded up: 100 / 64 gives 2, 6000 / 512 gives 12, 4095 / 64
            // gives 64 and 4096 / 512 gives 8. One byte more thus turns 64 small blocks into 8 big
            // ones.
            std::size_t chainLength;  // small blocks below 4096 bytes, big ones from 4096 on
        };
        const Bytes none;
        const Case cases[] = {
            {"/a", s.a, 2}, {"b", s.b, 12}, {"/d/c", s.c, 64}, {"/d/e", s.e, 8}, {"/empty", none, 0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.path);
            EXPECT_EQ(readAll(*storage, c.path), c.bytes);
            POLE::Stream stream(storage, c.path);
            ASSERT_FALSE(stream.fail());
            EXPECT_EQ(stream.size(), c.bytes.size());
            EXPECT_EQ(stream.io->blocks.size(), c.chainLength);
            // The name comes back as it was asked for, so "b" stays without a leading slash.
            EXPECT_EQ(stream.fullName(), c.path);
        }
    }
}

TEST(PoleStorage, ReadsAtPositions) {
    const Sample s = sample();
    MemoryStorage m(s.file.bytes);
    ASSERT_TRUE(m.storage.open());
    struct Case {
        const char* path;
        const Bytes& bytes;
        unsigned long pos, maxlen, expected;
    };
    // The cases cross block borders and the stream's end. Reading 1500 bytes of b from 510 takes 2
    // bytes of the first block, two whole blocks and 474 bytes of the fourth. Reading 130 of c
    // from 63 takes 1 + 64 + 64 + 1 bytes from four small blocks. From 4000 only 4095 - 4000 = 95
    // are left.
    const Case cases[] = {
        {"/b", s.b, 0, 6000, 6000},  {"/b", s.b, 500, 30, 30},     {"/b", s.b, 510, 1500, 1500},
        {"/b", s.b, 5990, 100, 10},  {"/b", s.b, 6000, 10, 0},     {"/b", s.b, 7000, 10, 0},
        {"/a", s.a, 60, 10, 10},     {"/a", s.a, 99, 10, 1},       {"/a", s.a, 100, 1, 0},
        {"/d/c", s.c, 63, 130, 130}, {"/d/c", s.c, 4000, 200, 95}, {"/b", s.b, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " at " + std::to_string(c.pos));
        POLE::Stream stream(&m.storage, c.path);
        // One byte more than asked for, filled with 0xAA, shows below whether read wrote past the
        // requested length.
        Bytes buffer(c.maxlen + 1, 0xAA);
        stream.seek(c.pos);
        // A seek beyond the end is kept as it is, and the read that follows returns 0.
        EXPECT_EQ(stream.tell(), c.pos);
        const unsigned long n = stream.read(buffer.data(), c.maxlen);
        // Stops the test on a mismatch, because n bounds the comparison and indexes the buffer
        // below.
        ASSERT_EQ(n, c.expected);
        EXPECT_EQ(stream.tell(), c.pos + n);
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n),
                               c.bytes.begin() + static_cast<std::ptrdiff_t>(c.pos)));
        EXPECT_EQ(buffer[n], 0xAA);
        // eof() stays false even after a read that reached the end, so callers have to detect the
        // end by a short read or by -1 from getch.
        EXPECT_FALSE(stream.eof());
    }
    POLE::Stream b(&m.storage, "/b");
    EXPECT_EQ(b.read(nullptr, 10), 0u);
}

TEST(PoleStorage, GetchFillsItsCacheByBlock) {
    const Sample s = sample();
    MemoryStorage m(s.file.bytes);
    ASSERT_TRUE(m.storage.open());
    POLE::Stream stream(&m.storage, "/b");
    stream.seek(5000);
    EXPECT_EQ(stream.getch(), s.b[5000]);
    // The cache is filled from a multiple of 4096: position 5000 rounds down to 4096, and the 6000
    // - 4096 = 1904 bytes left in the stream limit its size.
    EXPECT_EQ(stream.io->cachePos, 4096u);
    EXPECT_EQ(stream.io->cacheSize, 1904u);
    EXPECT_EQ(stream.tell(), 5001u);
    // 4095 is the last byte of the first cache window, so this getch has to load the window at 0
    // again and the next one has to move on to 4096.
    stream.seek(4095);
    EXPECT_EQ(stream.getch(), s.b[4095]);
    EXPECT_EQ(stream.io->cachePos, 0u);
    EXPECT_EQ(stream.getch(), s.b[4096]);
    stream.seek(5999);
    EXPECT_EQ(stream.getch(), s.b[5999]);
    EXPECT_EQ(stream.getch(), -1);

    POLE::Stream small(&m.storage, "/a");
    std::vector<int> all;
    for (int ch; (ch = small.getch()) != -1;) {
        all.push_back(ch);
    }
    // Bytes come back as 0 to 255. A byte 0xFF returned as a signed char would equal -1 and end
    // the loop early.
    EXPECT_EQ(all, std::vector<int>(s.a.begin(), s.a.end()));
}

TEST(PoleStorage, StreamsWithoutEngine) {
    const Sample s = sample();
    MemoryStorage m(s.file.bytes);
    ASSERT_TRUE(m.storage.open());
    // An empty path, a storage, the root, an unknown name and a name below a stream: none of these
    // leads to stream data.
    for (const char* path : {"", "/d", "/", "/missing", "/d/c/x"}) {
        SCOPED_TRACE(path);
        POLE::Stream stream(&m.storage, path);
        EXPECT_TRUE(stream.fail());
        unsigned char byte = 0;
        EXPECT_EQ(stream.read(&byte, 1), 0u);
        // Without data getch returns 0, not the -1 that marks the end. A loop waiting for -1 would
        // never finish, so fail() has to be checked first.
        EXPECT_EQ(stream.getch(), 0);
        EXPECT_EQ(stream.size(), 0u);
        EXPECT_EQ(stream.fullName(), "");
        EXPECT_FALSE(stream.eof());
    }
}

TEST(PoleStorage, Queries) {
    const Sample s = sample();
    MemoryStorage m(s.file.bytes);
    ASSERT_TRUE(m.storage.open());
    POLE::Storage& st = m.storage;
    EXPECT_TRUE(st.exists("/"));
    EXPECT_TRUE(st.exists("d/e"));
    // e exists only below d; the lookup follows the path and does not search for the bare name.
    EXPECT_FALSE(st.exists("/e"));
    EXPECT_TRUE(st.isDirectory("/"));
    EXPECT_TRUE(st.isDirectory("/d"));
    EXPECT_FALSE(st.isDirectory("/a"));
    EXPECT_FALSE(st.isWriteable());
    // Entries come in the tree's name order, where the longer "empty" follows the one-letter
    // names.
    EXPECT_EQ(st.entries("/"), (std::list<std::string>{"a", "b", "d", "empty"}));
    EXPECT_EQ(st.entries("/d"), (std::list<std::string>{"c", "e"}));
    EXPECT_TRUE(st.entries("/a").empty());
    // The balanced trees are d (a, b below b, empty) and e (c): breadth first, d's streams
    // where d is met.
    EXPECT_EQ(st.GetAllStreams("/"), (std::list<std::string>{"/d/e", "/d/c", "/b", "/empty", "/a"}));
    EXPECT_EQ(st.GetAllStreams("/d/"), (std::list<std::string>{"/d/e", "/d/c"}));
    // The given path is put before each name unchanged, so without the final slash the results are
    // not paths that can be opened.
    EXPECT_EQ(st.GetAllStreams("/d"), (std::list<std::string>{"/de", "/dc"}));
    EXPECT_TRUE(st.GetAllStreams("/a").empty());

    unsigned long entries = 0, unusedEntries = 0, big = 0, unusedBig = 0, small = 0, unusedSmall = 0;
    st.GetStats(entries, unusedEntries, big, unusedBig, small, unusedSmall);
    EXPECT_EQ(entries, 8u);  // seven records and the unused rest of the second directory block
    EXPECT_EQ(unusedEntries, 1u);
    // Counts table entries, not blocks of the file: one table block has 128 entries, though the
    // file holds 33 blocks.
    EXPECT_EQ(big, 128u);
    // b 12, e 8, container 9 (a 2 + c 64 small blocks), small table 1, directory 2, table 1.
    EXPECT_EQ(unusedBig, 128u - (12 + 8 + 9 + 1 + 2 + 1));
    EXPECT_EQ(small, 128u);
    // The 66 used ones are a's 2 and c's 64.
    EXPECT_EQ(unusedSmall, 128u - 66);
}

TEST(PoleStorage, CloseAndReopen) {
    const Sample s = sample();
    paravon_test::TempDir dir;
    const std::string path = dir.file("sample.ole");
    paravon_test::writeFile(path, s.file.bytes);
    POLE::Storage onFile(path.c_str());
    ASSERT_TRUE(onFile.open());
    POLE::Stream b(&onFile, "/b");
    onFile.close();
    unsigned char buffer[16];
    // The Stream object outlives the close of its file-backed storage; reading from it must give
    // nothing instead of touching closed data.
    EXPECT_EQ(b.read(buffer, sizeof buffer), 0u);
    ASSERT_TRUE(onFile.open());
    // readAll makes a new Stream, so this checks the reloaded storage and not the old b.
    EXPECT_EQ(readAll(onFile, "/b"), s.b);
    ASSERT_TRUE(onFile.open(true));  // open on an opened storage loads it again
    EXPECT_TRUE(onFile.isWriteable());
    EXPECT_EQ(readAll(onFile, "/d/c"), s.c);

    MemoryStorage m(s.file.bytes);
    ASSERT_TRUE(m.storage.open());
    POLE::Stream a(&m.storage, "/a");
    m.storage.close();  // the caller's stream stays open and loaded
    // Unlike the file-backed case above, a stream opened before the close still delivers its
    // bytes.
    EXPECT_EQ(a.read(buffer, sizeof buffer), sizeof buffer);
    EXPECT_EQ(readAll(m.storage, "/a"), s.a);
}

TEST(PoleStorage, StreamsEndWhereTheFileEnds) {
    const Sample s = sample();
    const OleFile& f = s.file;
    // b's chain continues into table entries that name no block of the file: the stream ends
    // after its first two blocks instead of reading on as zeros.
    Bytes beyond = f.bytes;
    // b starts at block 0, so its chain becomes 0, 1, 120. Entry 120 lies within the table's 128
    // entries, but the file ends with block 32. Two blocks remain, 1024 bytes.
    patch32(beyond, f.fatEntryOffset(f.starts[2] + 1), 120);
    patch32(beyond, f.fatEntryOffset(120), paravon_test::kEnd);
    MemoryStorage m(beyond);
    ASSERT_TRUE(m.storage.open());
    EXPECT_EQ(readAll(m.storage, "/b"), Bytes(s.b.begin(), s.b.begin() + 1024));

    // A last block that the file holds only in part (here 100 bytes appended as a new block)
    // reads its bytes and zeros for the rest.
    Bytes partial = f.bytes;
    // The header takes the first 512 bytes, so the number of the next block is 17408 / 512 - 1 =
    // 33.
    const auto added = static_cast<std::uint32_t>(partial.size() / 512 - 1);
    const Bytes tail = patternBytes(100, 77);
    partial.insert(partial.end(), tail.begin(), tail.end());
    // e's seventh block, 12 + 6 = 18, now leads to the appended block instead of 19.
    patch32(partial, f.fatEntryOffset(f.starts[5] + 6), added);
    patch32(partial, f.fatEntryOffset(added), paravon_test::kEnd);
    MemoryStorage c(partial);
    ASSERT_TRUE(c.storage.open());
    // Seven whole blocks give 3584 bytes, the tail brings them to 3684, and 412 zeros fill up e's
    // 4096.
    Bytes expected(s.e.begin(), s.e.begin() + 7 * 512);
    expected.insert(expected.end(), tail.begin(), tail.end());
    expected.resize(s.e.size(), 0);
    EXPECT_EQ(readAll(c.storage, "/d/e"), expected);
}

// Opens the bytes and reads every stream it lists; everything a damaged file yields must stay
// within what the file holds.
void openAndReadEverything(const Bytes& bytes) {
    MemoryStorage m(bytes);
    // Refusing a damaged file is as good an outcome as reading it within bounds.
    if (!m.storage.open()) {
        return;
    }
    for (const std::string& path : m.storage.GetAllStreams("/")) {
        const Bytes data = readAll(m.storage, path);
        EXPECT_LE(data.size(), bytes.size());
        POLE::Stream stream(&m.storage, path);
        // This check also protects the loop below, which would not end on a failed stream.
        if (stream.fail()) {
            continue;  // a listed name can be one that the lookup cannot reach, such as "a/b"
        }
        // Starting near the end keeps the single-byte loop short. The test for more than 10
        // prevents the unsigned subtraction from wrapping on a short stream.
        stream.seek(stream.size() > 10 ? stream.size() - 10 : 0);
        while (stream.getch() != -1) {
        }
    }
}

TEST(PoleStorage, DamagedFilesStayWithinTheFile) {
    const Sample s = sample();
    const OleFile& f = s.file;
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
    };
    const Case cases[] = {
        {"huge table and meta counts, meta chain looping on itself",
         [&](Bytes& b) {
             patch32(b, 44, 0xFFFFFFFF);
             patch32(b, 72, 0xFFFFFFFF);
             patch32(b, 68, f.starts[2]);  // b's first block, made to name itself as the next meta block
             // The last four bytes of a 512-byte meta block, at 508, hold the number of the next
             // one.
             patch32(b, OleFile::sectorOffset(f.starts[2]) + 508, f.starts[2]);
         }},
        {"table blocks all beyond the file",
         [&](Bytes& b) {
             for (std::size_t k = 0; k < 109; ++k) {
                 patch32(b, 76 + 4 * k, 0x7FFFFFF0);
             }
         }},
        {"1 GiB blocks", [](Bytes& b) { patch16(b, 30, 30); }},
        {"directory chain looping",
         [&](Bytes& b) { patch32(b, f.fatEntryOffset(f.dirStart + 1), f.dirStart); }},
        {"big stream chain looping",
         [&](Bytes& b) { patch32(b, f.fatEntryOffset(f.starts[2] + 3), f.starts[2]); }},
        {"big stream chain running beyond the file",
         [&](Bytes& b) {
             patch32(b, f.fatEntryOffset(f.starts[2] + 1),
                     120);  // an entry of the table, no block of the file
             // Both 120 and 121 are entries of the table without a block in the file, so the chain
             // goes on for another step after leaving it.
             patch32(b, f.fatEntryOffset(120), 121);
         }},
        {"stream sizes of 4 GiB",
         [&](Bytes& b) {
             // Records 1 to 6 are all but the root; offset 120 is the size field. The chains stay
             // as they were, far shorter than the sizes now claim.
             for (std::uint32_t i = 1; i < 7; ++i) {
                 patch32(b, f.recordOffset(i) + 120, 0xFFFFFFFF);
             }
         }},
        {"small-block table looping",
         [&](Bytes& b) { patch32(b, f.fatEntryOffset(f.sbatStart), f.sbatStart); }},
        {"container chain looping",
         [&](Bytes& b) { patch32(b, f.fatEntryOffset(f.containerStart + 2), f.containerStart); }},
        {"small chain looping",
         [&](Bytes& b) {
             // c's small chain starts at 2, so entry 12 now leads back to 2 and the chain circles
             // through eleven blocks.
             patch32(b, OleFile::sectorOffset(f.sbatStart) + 4 * (f.starts[4] + 10), f.starts[4]);
         }},
        {"children linking in a circle",
         [&](Bytes& b) {
             // Every record's left link goes to the next record and its right link to the one
             // after, wrapping from 6 to 1: record 1 links to 2 and 3, record 6 to 1 and 2.
             for (std::uint32_t i = 1; i < 7; ++i) {
                 patch32(b, f.recordOffset(i) + 68, i % 6 + 1);
                 patch32(b, f.recordOffset(i) + 72, (i + 1) % 6 + 1);
             }
             // In addition d's child is now the root, so descending into d leads back to the top.
             patch32(b, f.recordOffset(3) + 76, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages its own copy, so no damage carries over to the next.
        Bytes bytes = f.bytes;
        c.damage(bytes);
        paravon_test::AllocationProbe probe;
        openAndReadEverything(bytes);
        // The limit follows the file's size, here 2 x 17408 + 65536 = 100352 bytes. A reader that
        // allocated by a claimed count or size, such as 1 GiB blocks or 4 GiB streams, would
        // exceed it.
        EXPECT_LE(probe.largest(), 2 * bytes.size() + 65536);
    }
}

TEST(PoleStorage, EveryTruncationAndBitFlipIsHandled) {
    // A small file keeps the number of copies manageable: every prefix and every single-bit flip.
    std::vector<OleEntry> entries = {OleEntry::root(), OleEntry::stream("s", patternBytes(70, 9)),
                                     OleEntry::stream("t", patternBytes(700, 10))};
    paravon_test::linkChildren(entries, 0, {1, 2});
    // Both streams lie in small blocks, 2 + 11 of them, so the file is a header, two container
    // blocks, small-block table, directory and allocation table: 3072 bytes, or 24576 single-bit
    // flips.
    const Bytes original = paravon_test::buildOle(entries).bytes;
    MemoryStorage m(original);
    // The undamaged file has to open and read correctly first; otherwise the copies could all be
    // refused and the test would pass without reading anything.
    ASSERT_TRUE(m.storage.open());
    ASSERT_EQ(readAll(m.storage, "/t"), patternBytes(700, 10));
    paravon_test::forEachDamagedCopy(original, [](const Bytes& damaged) { openAndReadEverything(damaged); });
}

}  // namespace
