// The writing side of the compound-file storage on its own: header and table edits, directory
// creation, records and deletion, file creation, block growth and the meta-allocation chain,
// stream writes across the small-stream threshold, and deletion by path.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <list>
#include <sstream>
#include <string>
#include <vector>

#include "common/fs/path.h"
#include "common/resources/ole_test_support.h"
#include "common/resources/pole_storage.h"
#include "common/resources/pole_utils.h"

namespace {

using paravon_test::Bytes;
using paravon_test::patternBytes;

// Two marks for nothing that must not be mixed up. kFree is an unused table entry and also a
// missing child or sibling in a directory record; kEnd closes a chain and is the start block of an
// entry that has no data yet.
constexpr unsigned long kFree = POLE::FREESECT;
constexpr unsigned long kEnd = POLE::ENDOFCHAIN;

// There is no bounds check: four bytes must lie at `offset`, so tests check the size of a file's
// text before they read numbers from it.
unsigned long u32At(const std::string& bytes, std::size_t offset) {
    return POLE::readU32(reinterpret_cast<const unsigned char*>(bytes.data()) + offset);
}

// Reads through a stream object of its own, so the position of a stream the test has open stays
// where it is. The result is cut to the count that read returns, so a short read shows up as a
// shorter vector.
Bytes readAll(POLE::Storage& storage, const std::string& path) {
    POLE::Stream stream(&storage, path);
    Bytes out(stream.size());
    out.resize(stream.read(out.data(), static_cast<unsigned long>(out.size())));
    return out;
}

// The parameter is taken by value, so temporaries can be passed and data() points to bytes that
// are not const. The return value is the count written, and 0 is how a refused write shows.
unsigned long writeBytes(POLE::Stream& stream, Bytes bytes) {
    return stream.write(bytes.data(), static_cast<unsigned long>(bytes.size()));
}

// A new file in a temporary folder, open for writing.
struct NewFile {
    // A failed creation cannot end the test from inside a constructor, so the result is kept in
    // `created` and asserted by the tests.
    NewFile() : path(dir.file("new.ole")), storage(path.c_str()) { created = storage.open(true, true); }
    POLE::StorageIO& io() { return *storage.io; }
    // The order of the members matters: the path is built from the folder and the storage from the
    // path. On destruction it runs backwards, so the storage is gone before its folder is removed.
    paravon_test::TempDir dir;
    std::string path;
    POLE::Storage storage;
    bool created = false;
};

// The fields get different values, so one written to the wrong offset shows. The expected bytes
// are given by offset, which ties the test to the file format and not to the reading code; load is
// tried only at the end.
TEST(PoleWriteTables, HeaderIsSavedFieldByField) {
    POLE::Header header;
    EXPECT_TRUE(header.dirty);
    EXPECT_EQ(header.mbatStart, kEnd);
    header.batCount = 0x1234;
    header.dirStart = 7;
    header.sbatStart = 8;
    header.sbatCount = 2;
    header.mbatStart = 9;
    header.mbatCount = 1;
    header.batBlocks[0] = 0;
    header.batBlocks[108] = 0x01020304;
    unsigned char buffer[512];
    // The filler shows that save writes the whole header: the zero fields at 8, 34 and 52 would
    // still read 0xAA if they were skipped.
    std::memset(buffer, 0xAA, sizeof buffer);
    header.save(buffer);
    EXPECT_FALSE(header.dirty);
    const std::string bytes(reinterpret_cast<char*>(buffer), sizeof buffer);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    EXPECT_EQ(bytes.substr(8, 16), std::string(16, '\0'));
    EXPECT_EQ(bytes.substr(24, 6), std::string("\x3E\x00\x03\x00\xFE\xFF", 6));
    // Block sizes are stored as powers of two: 9 stands for 512 bytes and 6 for the 64 bytes of a
    // small block.
    EXPECT_EQ(POLE::readU16(buffer + 30), 9u);
    EXPECT_EQ(POLE::readU16(buffer + 32), 6u);
    EXPECT_EQ(bytes.substr(34, 10), std::string(10, '\0'));
    EXPECT_EQ(u32At(bytes, 44), 0x1234u);
    EXPECT_EQ(u32At(bytes, 48), 7u);
    EXPECT_EQ(u32At(bytes, 52), 0u);
    // The threshold that decides where a stream lies: below 4096 bytes it goes into small blocks,
    // from there on into big ones.
    EXPECT_EQ(u32At(bytes, 56), 4096u);
    EXPECT_EQ(u32At(bytes, 60), 8u);
    EXPECT_EQ(u32At(bytes, 64), 2u);
    EXPECT_EQ(u32At(bytes, 68), 9u);
    EXPECT_EQ(u32At(bytes, 72), 1u);
    EXPECT_EQ(u32At(bytes, 76), 0u);
    // Slot 1 was never set. Unset slots must read as free, or a reader would take them for the
    // numbers of table blocks.
    EXPECT_EQ(u32At(bytes, 80), kFree);
    // The 109 table numbers start at 76, so the last one lies at 76 + 432 = 508 and ends exactly
    // with the 512-byte header.
    EXPECT_EQ(u32At(bytes, 76 + 108 * 4), 0x01020304u);

    POLE::Header back;
    back.load(buffer);
    EXPECT_TRUE(back.signatureMatches());
    EXPECT_EQ(back.batCount, 0x1234u);
    EXPECT_EQ(back.batBlocks[108], 0x01020304u);
}

// unused() looks for the lowest free entry and gives the count when there is none; mayHaveFree
// records whether a search can find anything. The steps build on one table, which begins with 128
// entries.
TEST(PoleWriteTables, FreeEntriesGrowthAndChains) {
    POLE::AllocTable table;
    for (unsigned long i = 0; i < table.count(); ++i) {
        table.set(i, kEnd);
    }
    table.set(5, kFree);
    EXPECT_EQ(table.unused(), 5u);
    EXPECT_EQ(table[5], kFree);  // found, not taken
    // Preserving does not take entries either: the free one still reads as free afterwards.
    table.preserve(3);
    EXPECT_EQ(table[5], kFree);
    EXPECT_TRUE(table.mayHaveFree);

    table.set(5, kEnd);
    // With the last free entry gone the answer is 128, the first number behind the table. A caller
    // that uses it has to make the table grow, as unused() leaves the size alone.
    EXPECT_EQ(table.unused(), 128u);
    EXPECT_FALSE(table.mayHaveFree);
    EXPECT_EQ(table.count(), 128u);  // one past the end, not grown

    // Setting an entry behind the end grows the table to just hold it, 201 entries for number 200.
    // The gap from 128 to 199 must be marked free, or those blocks would never be handed out.
    table.set(200, 7);
    ASSERT_EQ(table.count(), 201u);
    for (unsigned long i = 128; i < 200; ++i) {
        EXPECT_EQ(table[i], kFree) << i;
    }
    EXPECT_EQ(table[200], 7u);
    // Freeing an entry sets the flag again. The search still gives 128 and not 150, because it
    // returns the lowest free entry.
    table.set(150, kFree);
    EXPECT_TRUE(table.mayHaveFree);
    EXPECT_EQ(table.unused(), 128u);

    // Each entry holds the number of the next block: 4 leads to 9, 9 to 2, and 2 ends the chain.
    // An empty list has no first block and must change nothing.
    table.setChain({4, 9, 2});
    EXPECT_EQ(table[4], 9u);
    EXPECT_EQ(table[9], 2u);
    EXPECT_EQ(table[2], kEnd);
    const std::vector<unsigned long> before = table.entries;
    table.setChain({});
    EXPECT_EQ(table.entries, before);

    table.resize(10);
    EXPECT_EQ(table.count(), 10u);
    unsigned char saved[40];
    // Four bytes per entry, so ten entries fill the 40 bytes: entry 4 lies at 16 and entry 9 at
    // 36.
    table.save(saved);
    EXPECT_EQ(POLE::readU32(saved + 16), 9u);
    EXPECT_EQ(POLE::readU32(saved + 36), 2u);
}

// Changed entries are noted by the block they are stored in, so that a flush can write just those
// blocks. Each block appears once, in the order of its first change.
TEST(PoleWriteTables, ChangedBlocksAreCountedPerBlock) {
    POLE::AllocTable table;
    EXPECT_FALSE(table.isDirty());
    // A 512-byte block holds 128 table entries: 300 and 383 both fall into block 2, and 5 into
    // block 0.
    table.markAsDirty(300, 512);
    table.markAsDirty(383, 512);
    table.markAsDirty(5, 512);
    EXPECT_EQ(table.changedBlocks, (std::vector<unsigned long>{2, 0}));
    EXPECT_TRUE(table.isDirty());

    POLE::DirTree tree(512);
    EXPECT_EQ(tree.changedBlocks, (std::vector<unsigned long>{0}));  // the root
    // Directory records take 128 bytes, four to a block, so records 9 and 11 share block 2. Block
    // 0 is listed from the start because a new tree already has its root to save.
    tree.markAsDirty(9, 512);
    tree.markAsDirty(11, 512);
    EXPECT_EQ(tree.changedBlocks, (std::vector<unsigned long>{0, 2}));
}

TEST(PoleWriteTables, DebugDumps) {
    POLE::AllocTable table;
    // Entries 3 and 5 are left as they are after the resize, which is free, and the dump leaves
    // free entries out.
    table.resize(6);
    table.set(0, POLE::DIFSECT);
    table.set(1, POLE::FATSECT);
    table.set(2, kEnd);
    table.set(4, 3);
    testing::internal::CaptureStdout();
    table.debug();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "block size 6\n0: [metabat]\n1: [bat]\n2: [eof]\n4: 3\n");

    POLE::DirTree tree(512);
    tree.entries.resize(4);
    // The references point into the vector, so all four records are made before the first one is
    // taken; later growth could leave them dangling.
    POLE::DirEntry& a = tree.entries[3];
    a.inUse = true;
    a.name = "a";
    a.size = 10;
    a.startBlock = 7;
    a.child = kFree;
    a.leftSibling = kFree;
    a.rightSibling = 4;
    POLE::DirEntry& gone = tree.entries[2];
    gone.name = "g";
    gone.isStorage = true;
    gone.child = 1;
    gone.leftSibling = 2;
    gone.rightSibling = kFree;
    testing::internal::CaptureStdout();
    tree.debug();
    const std::string out = testing::internal::GetCapturedStdout();
    // The brackets hold child, left and right sibling, with a dash for a free link. The line break
    // in front of the searched text ties the match to the start of a line.
    EXPECT_NE(out.find("\n3: a (File) 10 s:7 (- -:4)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\n2: INVALID g (Dir) 0 s:0 (1 2:-)\n"), std::string::npos) << out;
    // The root's start block is printed as the plain number, 4294967295, while its free links are
    // printed as dashes.
    EXPECT_EQ(out.substr(0, out.find('\n')), "0: Root Entry (Dir) 0 s:4294967295 (- -:-)");
}

// One record of each kind is saved: root, stream, storage and one not in use. Each takes 128
// bytes, at 0, 128, 256 and 384.
TEST(PoleWriteTables, RecordsAsStored) {
    POLE::DirTree tree(512);
    tree.entries[0].child = 1;
    tree.entries[0].size = 999;  // the root's own numbers are not stored from memory
    POLE::DirEntry stream;
    stream.inUse = true;
    stream.name = std::string(40, 'n');
    // One more than fits into 32 bits, plus 4: only the low half, 5, reaches the record, and the
    // upper word at 124 stays 0.
    stream.size = 0x1'0000'0005ul;
    stream.startBlock = 12;
    stream.leftSibling = 2;
    stream.rightSibling = kFree;
    stream.child = kFree;
    // The copy brings along start block 12 and gets a size of 50. A storage has no data of its
    // own, so save must replace both.
    POLE::DirEntry storage = stream;
    storage.name = "st";
    storage.isStorage = true;
    storage.size = 50;
    POLE::DirEntry unused = stream;
    unused.inUse = false;
    unused.name = "old";
    tree.entries.push_back(stream);
    tree.entries.push_back(storage);
    tree.entries.push_back(unused);
    // Filled with 0xAA, so that a byte save leaves out differs from the zeros expected in the name
    // and in the reserved fields.
    std::string bytes(4 * 128, '\xAA');
    tree.save(reinterpret_cast<unsigned char*>(bytes.data()));

    const std::string root = bytes.substr(0, 128);
    EXPECT_EQ(root.substr(0, 22), std::string("R\0o\0o\0t\0 \0E\0n\0t\0r\0y\0\0\0", 22));
    // The length counts bytes of UTF-16 with the terminator: 10 characters and one more make 22.
    EXPECT_EQ(POLE::readU16(reinterpret_cast<const unsigned char*>(root.data()) + 64), 22u);
    // Byte 66 tells the kind of record: 5 for the root, 2 for a stream, 1 for a storage and 0 for
    // one not in use.
    EXPECT_EQ(root[66], 5);
    EXPECT_EQ(root[67], 0);
    EXPECT_EQ(u32At(root, 68), kFree);
    EXPECT_EQ(u32At(root, 72), kFree);
    EXPECT_EQ(u32At(root, 76), 1u);
    // The tree by itself writes no start and no size for the root. In a flushed file they describe
    // the container of the small blocks, as NewFileFlushedAtOnce checks.
    EXPECT_EQ(u32At(root, 116), kFree);
    EXPECT_EQ(u32At(root, 120), 0u);

    // A long name keeps 31 characters and its terminator: the length field reads 64.
    const std::string s = bytes.substr(128, 128);
    // Characters 0 to 30 take bytes 0 to 61, each followed by a zero byte; the terminator at 62
    // and 63 completes the 64 bytes of the name field.
    for (int c = 0; c < 31; ++c) {
        EXPECT_EQ(s[2 * c], 'n');
        EXPECT_EQ(s[2 * c + 1], '\0');
    }
    EXPECT_EQ(s.substr(62, 2), std::string(2, '\0'));
    EXPECT_EQ(POLE::readU16(reinterpret_cast<const unsigned char*>(s.data()) + 64), 64u);
    EXPECT_EQ(s[66], 2);
    EXPECT_EQ(s[67], 1);
    EXPECT_EQ(u32At(s, 68), 2u);
    EXPECT_EQ(u32At(s, 72), kFree);
    EXPECT_EQ(u32At(s, 76), kFree);
    EXPECT_EQ(s.substr(80, 36), std::string(36, '\0'));
    EXPECT_EQ(u32At(s, 116), 12u);
    EXPECT_EQ(u32At(s, 120), 5u);  // the low 32 bits
    EXPECT_EQ(u32At(s, 124), 0u);

    const std::string st = bytes.substr(256, 128);
    EXPECT_EQ(st[66], 1);
    EXPECT_EQ(POLE::readU16(reinterpret_cast<const unsigned char*>(st.data()) + 64), 6u);
    EXPECT_EQ(u32At(st, 116), kFree);
    EXPECT_EQ(u32At(st, 120), 0u);
    // Saving corrects the record it was given as well, so memory and file agree afterwards.
    EXPECT_EQ(tree.entries[2].size, 0u);  // in memory too
    EXPECT_EQ(tree.entries[2].startBlock, kFree);

    const std::string old = bytes.substr(384, 128);
    // Only the kind marks the record as unused; its name and links are written as they were.
    EXPECT_EQ(old[66], 0);
    EXPECT_EQ(old.substr(0, 6), std::string("o\0l\0d\0", 6));
    EXPECT_EQ(u32At(old, 68), 2u);
}

TEST(PoleWriteDirectory, CreatingByPathLinksEachPart) {
    NewFile f;
    ASSERT_TRUE(f.created);
    POLE::DirTree& tree = f.io().dirTree;
    // One call creates the whole path: the parts on the way become storages and the last one a
    // stream. The 33 is the size given to that last entry alone.
    ASSERT_NE(tree.entry("/a/b/c", true, 512, &f.io(), 33), nullptr);
    const unsigned long a = tree.indexOf(tree.entry("/a"));
    const unsigned long b = tree.indexOf(tree.entry("/a/b"));
    const unsigned long ci = tree.indexOf(tree.entry("/a/b/c"));
    EXPECT_EQ(tree.entries[0].child, a);
    EXPECT_EQ(tree.entries[a].child, b);
    EXPECT_EQ(tree.entries[b].child, ci);
    for (unsigned long i : {a, b, ci}) {
        EXPECT_TRUE(tree.entries[i].inUse);
        EXPECT_EQ(tree.entries[i].leftSibling, kFree);
        EXPECT_EQ(tree.entries[i].rightSibling, kFree);
        EXPECT_EQ(tree.entries[i].startBlock, kEnd);
    }
    EXPECT_TRUE(tree.entries[a].isStorage);
    EXPECT_TRUE(tree.entries[b].isStorage);
    EXPECT_FALSE(tree.entries[ci].isStorage);
    EXPECT_EQ(tree.entries[ci].size, 33u);
    EXPECT_EQ(tree.entries[b].size, 0u);
    EXPECT_EQ(tree.entries[ci].child, kFree);

    // b sorts before x: x hangs on b's right.
    const unsigned long x = tree.indexOf(tree.entry("/a/x", true, 512, &f.io(), 0));
    EXPECT_EQ(tree.entries[b].rightSibling, x);
    EXPECT_EQ(tree.entries[a].child, b);
    // A shorter name sorts first: "" < "b" does not apply, "bb" is longer than "b".
    const unsigned long bb = tree.indexOf(tree.entry("/a/bb", true, 512, &f.io(), 0));
    EXPECT_EQ(tree.entries[x].rightSibling, bb);
    const unsigned long a0 = tree.indexOf(tree.entry("/a/a", true, 512, &f.io(), 0));
    EXPECT_EQ(tree.entries[b].leftSibling, a0);

    // Finding an existing entry creates nothing.
    const std::size_t count = tree.entryCount();
    // Without the leading slash the path means the same entry. The size of 1 passed here is
    // ignored, because sizes are only given to entries being created.
    EXPECT_EQ(tree.indexOf(tree.entry("a/b/c", true, 512, &f.io(), 1)), ci);
    EXPECT_EQ(tree.entryCount(), count);
    EXPECT_EQ(tree.entries[ci].size, 33u);
    EXPECT_EQ(tree.unusedEntryCount(), 0u);

    // Seven entries and the root fill two directory blocks; the chain has grown to them.
    EXPECT_EQ(f.io().bbat.follow(f.io().header.dirStart).size(), 2u);
}

// A read-only storage must refuse creation without leaving a trace, not even a spare directory
// record. The second half gives a stream no storage at all, where every call has to do nothing.
TEST(PoleWriteDirectory, NothingIsCreatedOnAReadOnlyStorage) {
    NewFile f;
    ASSERT_TRUE(f.created);
    // The tables are written out first, since the second storage reads the file from disk and
    // knows nothing of what the first one holds in memory.
    f.storage.io->flush();
    POLE::Storage readOnly(f.path.c_str());
    ASSERT_TRUE(readOnly.open(false));
    // Looking for a free record can append one, so the count is compared before and after to show
    // that the refusal comes earlier.
    const unsigned long unusedBefore = readOnly.io->dirTree.unusedEntryCount();
    EXPECT_EQ(readOnly.io->dirTree.entry("/s", true, 512, readOnly.io.get(), 5), nullptr);
    POLE::Stream stream(&readOnly, "/s", true, 5);
    EXPECT_TRUE(stream.fail());
    EXPECT_EQ(readOnly.io->dirTree.unusedEntryCount(), unusedBefore);
    EXPECT_TRUE(readOnly.entries("/").empty());
    POLE::Stream none(nullptr, "/s", true, 5);
    EXPECT_EQ(writeBytes(none, patternBytes(5, 1)), 0u);
    // Both calls return nothing, so the check is that they do no harm and that the size stays 0.
    none.setSize(10);
    none.flush();
    EXPECT_EQ(none.size(), 0u);
}

TEST(PoleWriteDirectory, UnusedEntriesAreHandedOutAgain) {
    NewFile f;
    ASSERT_TRUE(f.created);
    POLE::DirTree& tree = f.io().dirTree;
    // unused() appends a record when there is none to spare but does not mark it as taken. A
    // second call therefore gives the same number 1, and a caller must set inUse before it asks
    // again.
    EXPECT_EQ(tree.unused(), 1u);  // appended, not in use
    EXPECT_EQ(tree.entryCount(), 2u);
    EXPECT_FALSE(tree.entries[1].inUse);
    EXPECT_EQ(tree.unused(), 1u);
    EXPECT_EQ(tree.unusedEntryCount(), 1u);
    EXPECT_NE(tree.entry("/s", true, 512, &f.io(), 0), nullptr);
    EXPECT_EQ(tree.indexOf(tree.entry("/s")), 1u);
    // Deleting clears the inUse mark and keeps the record in its place. The numbers of the other
    // records must not shift, as links refer to them, and the next creation takes this one over.
    ASSERT_TRUE(f.storage.deleteByName("/s"));
    EXPECT_FALSE(tree.entries[1].inUse);
    EXPECT_EQ(tree.entries[1].name, "s");  // the record keeps its name
    EXPECT_EQ(tree.indexOf(tree.entry("/t", true, 512, &f.io(), 0)), 1u);
}

// Streams m, f, t, p, w inserted in that order under the root: m at the top, f on its left,
// t on its right, p and w below t.
struct FiveStreams : NewFile {
    FiveStreams() {
        // The order of the names shapes the tree: p is greater than m and less than t, so it ends
        // up on t's left. The letters in at() must stay in the same order as this list.
        for (const char* name : {"m", "f", "t", "p", "w"}) {
            POLE::Stream stream(&storage, std::string("/") + name, true, 0);
            // The number is looked up right after the creation, so the list holds the record of
            // each name in the order of insertion.
            indexes.push_back(io().dirTree.indexOf(io().dirTree.entry(std::string("/") + name)));
        }
    }
    // Takes only the five names above. For another letter strchr finds nothing and the subtraction
    // has no meaning.
    unsigned long at(const char* name) const {
        const char* names = "mftpw";
        return indexes[static_cast<std::size_t>(std::strchr(names, name[0]) - names)];
    }
    std::vector<unsigned long> indexes;
};

TEST(PoleWriteDirectory, DeletingAnEntryWithTwoChildrenPutsItsSuccessorInItsPlace) {
    FiveStreams f;
    ASSERT_TRUE(f.created);
    POLE::DirTree& tree = f.io().dirTree;
    // The shape is asserted first, because the expectations after the deletion make sense only for
    // this tree.
    ASSERT_EQ(tree.entries[0].child, f.at("m"));
    ASSERT_EQ(tree.entries[f.at("m")].leftSibling, f.at("f"));
    ASSERT_EQ(tree.entries[f.at("m")].rightSibling, f.at("t"));
    ASSERT_EQ(tree.entries[f.at("t")].leftSibling, f.at("p"));
    ASSERT_EQ(tree.entries[f.at("t")].rightSibling, f.at("w"));

    // The successor is the smallest entry on m's right: from t one step left to p. It takes over
    // both of m's links, and t loses p from its left, so that p does not hang in the tree twice.
    ASSERT_TRUE(f.storage.deleteByName("/m"));
    EXPECT_EQ(tree.entries[0].child, f.at("p"));
    EXPECT_EQ(tree.entries[f.at("p")].leftSibling, f.at("f"));
    EXPECT_EQ(tree.entries[f.at("p")].rightSibling, f.at("t"));
    EXPECT_EQ(tree.entries[f.at("t")].leftSibling, kFree);
    EXPECT_FALSE(tree.entries[f.at("m")].inUse);
    EXPECT_EQ(f.storage.entries("/"), (std::list<std::string>{"f", "p", "t", "w"}));

    // A sibling with only a right child is replaced by that child.
    ASSERT_TRUE(f.storage.deleteByName("t"));
    EXPECT_EQ(tree.entries[f.at("p")].rightSibling, f.at("w"));
    // A leaf is simply cut off.
    ASSERT_TRUE(f.storage.deleteByName("/f"));
    EXPECT_EQ(tree.entries[f.at("p")].leftSibling, kFree);
    EXPECT_EQ(f.storage.entries("/"), (std::list<std::string>{"p", "w"}));

    // The test has called no flush, so the second storage finds the changes only because deleting
    // writes them to the file.
    POLE::Storage reread(f.path.c_str());
    ASSERT_TRUE(reread.open());
    EXPECT_EQ(reread.entries("/"), (std::list<std::string>{"p", "w"}));
    EXPECT_FALSE(reread.exists("/m"));
}

// For a deletion two entries matter: the storage the entry belongs to, and the sibling whose link
// leads to it. A sibling of 0 means there is none, as the entry is the top of its tree and hangs
// on the storage itself.
TEST(PoleWriteDirectory, ParentsAndTreeParentsOfEntries) {
    FiveStreams f;
    ASSERT_TRUE(f.created);
    POLE::DirTree& tree = f.io().dirTree;
    // 99 is no answer expected below, so a call that leaves its outputs unset is noticed.
    unsigned long parent = 99, sibling = 99;
    tree.findParentAndSib(f.at("p"), "p", parent, sibling);
    EXPECT_EQ(parent, 0u);
    EXPECT_EQ(sibling, f.at("t"));
    tree.findParentAndSib(f.at("m"), "/m/", parent, sibling);
    EXPECT_EQ(parent, 0u);
    EXPECT_EQ(sibling, 0u);  // the root of its tree
    tree.findParentAndSib(f.at("p"), "/nothing/p", parent, sibling);
    // When the path's storage does not exist, all bits set stands for the missing parent. It
    // cannot be 0, which is the number of the root.
    EXPECT_EQ(parent, ~0ul);
    EXPECT_EQ(sibling, 0u);
    tree.findParentAndSib(0, "/", parent, sibling);
    EXPECT_EQ(parent, 0u);
    EXPECT_EQ(sibling, 0u);
    // The second argument is the top from which the search starts; the answer is the entry
    // directly above the one searched for, or 0 when that is the top itself.
    EXPECT_EQ(tree.findSib(f.at("w"), f.at("m")), f.at("t"));
    EXPECT_EQ(tree.findSib(f.at("f"), f.at("m")), f.at("m"));
    EXPECT_EQ(tree.findSib(f.at("m"), f.at("m")), 0u);
}

TEST(PoleWriteDirectory, DeletingFromATreeInAnotherOrderKeepsTheSiblings) {
    // Links made by hand in an order our name walk does not follow: the walk from the top
    // goes the wrong way and never meets the link to the entry being deleted.
    FiveStreams f;
    ASSERT_TRUE(f.created);
    POLE::DirTree& tree = f.io().dirTree;
    const unsigned long m = f.at("m"), fi = f.at("f"), t = f.at("t"), p = f.at("p"), w = f.at("w");
    for (unsigned long i : {m, fi, t, p, w}) {
        // All links are cut before new ones are made, so nothing of the sorted tree remains.
        tree.entries[i].leftSibling = tree.entries[i].rightSibling = kFree;
    }
    // The walk for w turns right at m (m < w) and right again at p, missing t's link to w.
    tree.entries[0].child = m;
    tree.entries[m].leftSibling = t;
    tree.entries[m].rightSibling = p;
    tree.entries[t].leftSibling = w;
    tree.entries[t].rightSibling = fi;
    // The deletion has to find t, the real holder of the link to w, by another way than comparing
    // names. If it took p, the last entry of the walk, t would go on pointing to a deleted record.
    ASSERT_TRUE(f.storage.deleteByName("/w"));
    EXPECT_EQ(tree.entries[t].leftSibling, kFree);
    std::list<std::string> left = f.storage.entries("/");
    // The listing follows the links, which are no longer in name order, so it is sorted before the
    // comparison.
    left.sort();
    EXPECT_EQ(left, (std::list<std::string>{"f", "m", "p", "t"}));
    for (const char* name : {"/f", "/m", "/p", "/t"}) {
        // Finding t also needs more than the name walk: t is greater than m and yet hangs on its
        // left.
        EXPECT_TRUE(f.storage.exists(name)) << name;
    }
}

TEST(PoleWriteDirectory, DeletingTheOnlyChildAndWholeStorages) {
    NewFile f;
    ASSERT_TRUE(f.created);
    {
        // The storages a and b are created on the way. The block ends the three streams before
        // anything is deleted.
        POLE::Stream c(&f.storage, "/a/b/c", true, 0);
        ASSERT_EQ(writeBytes(c, patternBytes(10, 1)), 10u);
        POLE::Stream big(&f.storage, "/a/big", true, 0);
        ASSERT_EQ(writeBytes(big, patternBytes(6000, 2)), 6000u);
        POLE::Stream keep(&f.storage, "/keep", true, 0);
        ASSERT_EQ(writeBytes(keep, patternBytes(20, 3)), 20u);
    }
    POLE::DirTree& tree = f.io().dirTree;
    const unsigned long b = tree.indexOf(tree.entry("/a/b"));
    ASSERT_TRUE(f.storage.deleteByName("/a/b/c"));
    // With its only entry gone the storage keeps existing, and its child link must become free so
    // that it does not lead to a deleted record.
    EXPECT_EQ(tree.entries[b].child, kFree);
    EXPECT_TRUE(f.storage.exists("/a/b"));

    // 6000 bytes take 12 blocks of 512. They can only come back if deleting a storage goes down to
    // the streams in it and frees their chains.
    const unsigned long freeBigBefore = f.io().bbat.unusedCount();
    ASSERT_TRUE(f.storage.deleteByName("/a"));
    EXPECT_FALSE(f.storage.exists("/a"));
    EXPECT_FALSE(f.storage.exists("/a/big"));
    EXPECT_GE(f.io().bbat.unusedCount(), freeBigBefore + 12);  // the big stream's blocks
    EXPECT_EQ(f.storage.GetAllStreams("/"), (std::list<std::string>{"/keep"}));

    // Deleting the root empties the whole storage, and its own record counts as unused too. The
    // file must still open afterwards and give the root its name.
    ASSERT_TRUE(f.storage.deleteByName("/"));
    EXPECT_FALSE(tree.entries[0].inUse);
    EXPECT_EQ(tree.entries[0].child, kFree);
    POLE::Storage reread(f.path.c_str());
    ASSERT_TRUE(reread.open());
    EXPECT_TRUE(reread.GetAllStreams("/").empty());
    EXPECT_EQ(reread.io->dirTree.entries[0].name, "Root Entry");
}

TEST(PoleWriteDirectory, ADirectoryBlockReusedFromAStreamHoldsNoStrayRecords) {
    // A stream of 0x02 bytes would read as records of streams in use, were its bytes left behind
    // the directory's last entry.
    NewFile f;
    ASSERT_TRUE(f.created);
    {
        POLE::Stream big(&f.storage, "/big", true, 0);
        // The value is chosen for byte 66 of a record, where 2 means a stream. 5000 bytes give 10
        // blocks filled with it.
        ASSERT_EQ(writeBytes(big, Bytes(5000, 0x02)), 5000u);
    }
    ASSERT_TRUE(f.storage.deleteByName("/big"));
    // Four streams and the root make five records, one more than a block holds, so the directory
    // has to take a second block from those just freed.
    for (const char* name : {"/a", "/b", "/c", "/d"}) {
        POLE::Stream stream(&f.storage, name, true, 0);
        ASSERT_EQ(writeBytes(stream, patternBytes(10, 1)), 10u);
    }
    const std::vector<unsigned long> chain = f.io().bbat.follow(f.io().header.dirStart);
    ASSERT_EQ(chain.size(), 2u);
    // A new file uses blocks 0 to 3 for its table, directory, small-block table and container, so
    // the big stream's blocks began at 4 or later.
    EXPECT_GE(chain[1], 4u);  // a block the big stream had
    f.io().flush();

    POLE::Storage reread(f.path.c_str());
    ASSERT_TRUE(reread.open());
    const std::vector<POLE::DirEntry>& entries = reread.io->dirTree.entries;
    // Two blocks hold eight records. Numbers 5 to 7 lie behind the last one used, where the old
    // bytes would appear if the block had not been cleaned.
    ASSERT_EQ(entries.size(), 8u);
    for (std::size_t i = 5; i < entries.size(); ++i) {
        EXPECT_FALSE(entries[i].inUse) << i;
    }
    EXPECT_EQ(reread.GetAllStreams("/"), (std::list<std::string>{"/a", "/b", "/c", "/d"}));
}

TEST(PoleWriteStorage, NewFileFlushedAtOnce) {
    NewFile f;
    ASSERT_TRUE(f.created);
    EXPECT_EQ(f.storage.result(), POLE::Storage::ResultOk);
    EXPECT_TRUE(f.storage.isWriteable());
    // The container for small blocks exists from the beginning, as block 3, before any small
    // stream is written.
    EXPECT_EQ(f.io().containerBlocks, (std::vector<unsigned long>{3}));
    EXPECT_FALSE(f.io().mbatDirty);
    f.io().flush();

    const std::string bytes = paravon_test::readFile(f.path);
    // The header, table block 0, the directory and the small-block table are written; the file
    // runs to the end of the container block, the last one the table allocates.
    ASSERT_EQ(bytes.size(), 512u + 4 * 512);
    EXPECT_EQ(u32At(bytes, 44), 1u);    // batCount
    EXPECT_EQ(u32At(bytes, 48), 1u);    // dirStart
    EXPECT_EQ(u32At(bytes, 60), 2u);    // sbatStart
    EXPECT_EQ(u32At(bytes, 64), 1u);    // sbatCount
    EXPECT_EQ(u32At(bytes, 68), kEnd);  // mbatStart
    EXPECT_EQ(u32At(bytes, 76), 0u);    // batBlocks[0]
    // Block n lies at (n + 1) * 512, as the header comes first. The table is block 0 and marks
    // itself as a table block, so it is never handed out.
    EXPECT_EQ(u32At(bytes, 512), POLE::FATSECT);
    for (std::size_t i = 1; i < 128; ++i) {
        // Directory, small-block table and container are chains of one block each, so entries 1 to
        // 3 are ends; all others are free.
        EXPECT_EQ(u32At(bytes, 512 + 4 * i), i <= 3 ? kEnd : kFree) << i;
    }
    EXPECT_EQ(bytes.substr(1024, 20), std::string("R\0o\0o\0t\0 \0E\0n\0t\0r\0y\0", 20));
    EXPECT_EQ(bytes[1024 + 66], 5);
    EXPECT_EQ(u32At(bytes, 1024 + 76), kFree);
    // In the root's record, start and size describe the container: block 3 with 512 bytes, room
    // for eight small blocks.
    EXPECT_EQ(u32At(bytes, 1024 + 116), 3u);
    EXPECT_EQ(u32At(bytes, 1024 + 120), 512u);
    // Block 2, the small-block table, is all free entries, which are stored as bytes of 0xFF.
    EXPECT_EQ(bytes.substr(1536, 512), std::string(512, '\xFF'));

    POLE::Storage reread(f.path.c_str());
    ASSERT_TRUE(reread.open());
    EXPECT_TRUE(reread.GetAllStreams("/").empty());
    EXPECT_TRUE(reread.entries("/").empty());
    EXPECT_TRUE(reread.isDirectory("/"));
}

TEST(PoleWriteStorage, CreationFailureIsReported) {
    paravon_test::TempDir dir;
    // The folder "missing" does not exist, so the file cannot be created in it.
    const std::string path = dir.file("missing/new.ole");
    POLE::Storage storage(path.c_str());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(storage.open(true, true));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can't create " + path + "\n");
    EXPECT_EQ(storage.result(), POLE::Storage::ResultOpenFailed);
    // The failed storage can still be used as an object: writing reports 0 bytes and the flush at
    // the end must get by without a file.
    POLE::Stream stream(&storage, "/s", true, 0);
    EXPECT_EQ(writeBytes(stream, patternBytes(100, 1)), 0u);  // no file to write to
    storage.io->flush();
}

TEST(PoleWriteStorage, StreamMovesBetweenSmallAndBigBlocksWithItsBytes) {
    NewFile f;
    ASSERT_TRUE(f.created);
    const Bytes first = patternBytes(100, 1);
    POLE::Stream stream(&f.storage, "/s", true, 0);
    ASSERT_EQ(writeBytes(stream, first), 100u);
    EXPECT_EQ(stream.tell(), 100u);
    const unsigned long index = f.io().dirTree.indexOf(f.io().dirTree.entry("/s"));
    // The reference points into the directory's vector. It stays good because no further entry is
    // created in this test.
    POLE::DirEntry& e = f.io().dirTree.entries[index];
    // 100 bytes need two small blocks of 64, and the chain in the small-block table goes from 0 to
    // 1 and ends there.
    EXPECT_EQ(stream.io->blocks, (std::vector<unsigned long>{0, 1}));
    EXPECT_EQ(e.startBlock, 0u);
    EXPECT_EQ(f.io().sbat[0], 1u);
    EXPECT_EQ(f.io().sbat[1], kEnd);
    EXPECT_EQ(readAll(f.storage, "/s"), first);

    // Flushing empties the list of changed blocks, so the check after setSize sees only what the
    // move itself changed.
    f.io().flush();
    // 5000 is above the 4096 threshold, so the 100 bytes are carried over to big blocks, ten of
    // them since 5000 / 512 is 9.77, and both small blocks are given back.
    stream.setSize(5000);
    EXPECT_EQ(f.io().sbat[0], kFree);
    EXPECT_EQ(f.io().sbat[1], kFree);
    EXPECT_EQ(f.io().sbat.changedBlocks, (std::vector<unsigned long>{0}));
    EXPECT_EQ(e.size, 5000u);
    EXPECT_EQ(stream.io->blocks.size(), 10u);  // the new bytes are zeros in blocks of their own
    EXPECT_EQ(e.startBlock, stream.io->blocks.front());
    EXPECT_EQ(stream.tell(), 100u);
    Bytes grown = first;
    grown.resize(5000, 0);
    EXPECT_EQ(readAll(f.storage, "/s"), grown);

    // Filling it to its size gives a whole big stream.
    const Bytes rest = patternBytes(4900, 2);
    // The position is still 100, so 4900 bytes end exactly at the size of 5000 and no block is
    // added.
    ASSERT_EQ(writeBytes(stream, rest), 4900u);
    Bytes all = first;
    all.insert(all.end(), rest.begin(), rest.end());
    EXPECT_EQ(stream.io->blocks.size(), 10u);
    EXPECT_EQ(readAll(f.storage, "/s"), all);

    // Back below the threshold: the first bytes move to small blocks again.
    stream.setSize(300);
    EXPECT_EQ(stream.tell(), 300u);  // the position was past the new end
    EXPECT_EQ(stream.io->blocks.size(), 5u);
    EXPECT_EQ(readAll(f.storage, "/s"), Bytes(all.begin(), all.begin() + 300));
    // A negative size is ignored. Taken as an unsigned number it would ask for an enormous stream.
    stream.setSize(-1);
    EXPECT_EQ(stream.size(), 300u);
    stream.flush();

    POLE::Storage reread(f.path.c_str());
    ASSERT_TRUE(reread.open());
    EXPECT_EQ(readAll(reread, "/s"), Bytes(all.begin(), all.begin() + 300));
    unsigned long entries = 0, unusedEntries = 0, big = 0, unusedBig = 0, small = 0, unusedSmall = 0;
    reread.GetStats(entries, unusedEntries, big, unusedBig, small, unusedSmall);
    // Just the five blocks of the present content are in use in the file; the two of the first
    // write were given back and not lost.
    EXPECT_EQ(small - unusedSmall, 5u);
}

// All sizes here stay below 4096, so the stream never leaves its small blocks. `expected` follows
// each step in memory and is compared with the whole stream.
TEST(PoleWriteStorage, WritesAtPositionsAndResizesOnTheSameSide) {
    NewFile f;
    ASSERT_TRUE(f.created);
    POLE::Stream stream(&f.storage, "/s", true, 0);
    Bytes expected = patternBytes(200, 1);
    ASSERT_EQ(writeBytes(stream, expected), 200u);
    // Over the middle, across a small block's edge, and past the end.
    const Bytes patch = patternBytes(100, 2);
    stream.seek(50);
    // Bytes 50 to 149 cross two block edges, at 64 and at 128, and leave the size at 200.
    ASSERT_EQ(writeBytes(stream, patch), 100u);
    std::copy(patch.begin(), patch.end(), expected.begin() + 50);
    stream.seek(190);
    // From 190 the first 10 bytes replace old ones and the other 90 extend the stream to 290.
    ASSERT_EQ(writeBytes(stream, patch), 100u);
    expected.resize(290);
    std::copy(patch.begin(), patch.end(), expected.begin() + 190);
    EXPECT_EQ(stream.size(), 290u);
    EXPECT_EQ(readAll(f.storage, "/s"), expected);

    // Shrinking on the same side keeps the blocks; growing again gives zeros, not the old bytes.
    const std::size_t blocks = stream.io->blocks.size();
    stream.setSize(70);
    EXPECT_EQ(stream.size(), 70u);
    EXPECT_EQ(stream.io->blocks.size(), blocks);
    // The blocks kept from before still hold old bytes from 70 on. Growing has to clear them, or
    // they would come back as content.
    stream.setSize(150);
    expected.resize(70);
    expected.resize(150, 0);
    EXPECT_EQ(readAll(f.storage, "/s"), expected);
    // A write beyond the end leaves zeros in the gap.
    stream.seek(400);
    ASSERT_EQ(writeBytes(stream, patch), 100u);
    EXPECT_EQ(stream.tell(), 500u);
    expected.resize(400, 0);
    expected.insert(expected.end(), patch.begin(), patch.end());
    EXPECT_EQ(readAll(f.storage, "/s"), expected);
    EXPECT_EQ(writeBytes(stream, Bytes()), 0u);
    // A null pointer writes nothing, even with a length of 5.
    EXPECT_EQ(stream.write(nullptr, 5), 0u);
}

// The numbers of the table's own blocks are kept in the header, which has room for 109. Further
// ones go into a chain of meta blocks with 127 numbers each, so the limits to test are 109 and
// 236.
TEST(PoleWriteStorage, AllocationTableGrowsIntoTheMetaChain) {
    NewFile f;
    ASSERT_TRUE(f.created);
    POLE::StorageIO& io = f.io();
    while (io.header.batCount < 108) {
        io.addbbatBlock();
    }
    EXPECT_EQ(io.header.mbatCount, 0u);
    io.addbbatBlock();  // the 109th goes into the header
    EXPECT_EQ(io.header.batCount, 109u);
    EXPECT_NE(io.header.batBlocks[108], kFree);
    EXPECT_EQ(io.bbat[io.header.batBlocks[108]], POLE::FATSECT);
    EXPECT_EQ(io.header.mbatCount, 0u);
    EXPECT_FALSE(io.mbatDirty);

    // This step takes two blocks: one for the table, marked FATSECT, and one for the meta chain,
    // marked DIFSECT. Both marks keep the blocks from being handed out as data.
    io.addbbatBlock();  // the 110th starts the meta chain
    EXPECT_EQ(io.header.mbatCount, 1u);
    ASSERT_EQ(io.mbatBlocks.size(), 1u);
    EXPECT_EQ(io.header.mbatStart, io.mbatBlocks[0]);
    EXPECT_EQ(io.bbat[io.mbatBlocks[0]], POLE::DIFSECT);
    EXPECT_EQ(io.mbatEntries.size(), 1u);
    EXPECT_EQ(io.bbat[io.mbatEntries[0]], POLE::FATSECT);
    EXPECT_TRUE(io.mbatDirty);

    // 109 in the header and 127 in the first meta block make 236, the last count that needs no
    // second one.
    while (io.header.batCount < 236) {
        io.addbbatBlock();
    }
    EXPECT_EQ(io.header.mbatCount, 1u);  // 127 numbers fit in one meta block
    io.addbbatBlock();                   // the 237th needs a second one
    EXPECT_EQ(io.header.mbatCount, 2u);
    ASSERT_EQ(io.mbatBlocks.size(), 2u);
    EXPECT_EQ(io.mbatEntries.size(), 128u);
    io.flush();
    EXPECT_FALSE(io.mbatDirty);

    const std::string bytes = paravon_test::readFile(f.path);
    // One is added because block 0 lies behind the 512-byte header.
    const std::size_t meta0 = (io.mbatBlocks[0] + 1) * 512;
    const std::size_t meta1 = (io.mbatBlocks[1] + 1) * 512;
    ASSERT_GE(bytes.size(), std::max(meta0, meta1) + 512);
    for (std::size_t w = 0; w < 127; ++w) {
        EXPECT_EQ(u32At(bytes, meta0 + 4 * w), io.mbatEntries[w]) << w;
    }
    // A block has 128 words. The last one, at 508, is the link to the next meta block, which is
    // why only 127 are left for numbers.
    EXPECT_EQ(u32At(bytes, meta0 + 508), io.mbatBlocks[1]);
    // Number 127, counted from 0, is the first that did not fit and opens the second block; the
    // words behind it are free and its link is the end mark.
    EXPECT_EQ(u32At(bytes, meta1), io.mbatEntries[127]);
    EXPECT_EQ(u32At(bytes, meta1 + 4), kFree);
    EXPECT_EQ(u32At(bytes, meta1 + 508), kEnd);
    EXPECT_EQ(u32At(bytes, 44), 237u);
    EXPECT_EQ(u32At(bytes, 72), 2u);

    // Our reader gathers the same table blocks and an unchanged table.
    POLE::Storage reread(f.path.c_str());
    ASSERT_TRUE(reread.open());
    EXPECT_EQ(reread.io->mbatBlocks, io.mbatBlocks);
    EXPECT_EQ(reread.io->mbatEntries, io.mbatEntries);
    // 237 table blocks with 128 entries each give 30336 entries.
    ASSERT_EQ(reread.io->bbat.count(), 237u * 128);
    for (unsigned long i = 0; i < io.bbat.count(); ++i) {
        // An ASSERT, so that a wrong table stops at its first difference and does not report
        // thousands.
        ASSERT_EQ(reread.io->bbat[i], io.bbat[i]) << i;
    }
}

TEST(PoleWriteStorage, ReadOnlyStoragesAreNotChanged) {
    NewFile f;
    ASSERT_TRUE(f.created);
    {
        POLE::Stream s(&f.storage, "/s", true, 0);
        ASSERT_EQ(writeBytes(s, patternBytes(10, 1)), 10u);
        s.flush();
    }
    // The bytes are taken before the read-only storage is opened; the comparison at the end shows
    // that none of its calls, nor closing it, wrote to the file.
    const std::string before = paravon_test::readFile(f.path);
    POLE::Storage readOnly(f.path.c_str());
    ASSERT_TRUE(readOnly.open(false));
    EXPECT_FALSE(readOnly.deleteByName("/s"));
    EXPECT_TRUE(readOnly.exists("/s"));
    POLE::Stream s(&readOnly, "/s");
    ASSERT_FALSE(s.fail());
    // The refused write also leaves the position and the size alone: after setSize(5000) the
    // stream still has its 10 bytes.
    EXPECT_EQ(writeBytes(s, patternBytes(10, 2)), 0u);
    s.setSize(5000);
    EXPECT_EQ(s.size(), 10u);
    readOnly.close();
    EXPECT_EQ(paravon_test::readFile(f.path), before);

    // This storage can be written, so the refusals come from the names: an empty one and one that
    // does not exist.
    EXPECT_FALSE(f.storage.deleteByName(""));
    EXPECT_FALSE(f.storage.deleteByName("/nothing"));
}

TEST(PoleWriteStorage, DeletingASmallStreamFreesItsBlock) {
    NewFile f;
    ASSERT_TRUE(f.created);
    {
        POLE::Stream keep(&f.storage, "/keep", true, 0);
        // 70 bytes take small blocks 0 and 1, so the stream to be deleted gets block 2.
        ASSERT_EQ(writeBytes(keep, patternBytes(70, 1)), 70u);
        POLE::Stream s(&f.storage, "/s", true, 0);
        ASSERT_EQ(writeBytes(s, patternBytes(10, 2)), 10u);
    }
    f.io().flush();
    POLE::DirEntry* e = f.io().dirTree.entry("/s");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->startBlock, 2u);
    // The table is unchanged after the flush; the block listed as changed further down is
    // therefore due to deleteLeaf alone.
    EXPECT_FALSE(f.io().sbat.isDirty());
    // This is one step of a deletion, called directly: it frees the chain and clears the inUse
    // mark. Size and start block stay in the record, so only inUse tells that they no longer
    // count.
    f.io().deleteLeaf(e, "/s");
    EXPECT_EQ(f.io().sbat[2], kFree);
    EXPECT_EQ(f.io().sbat[0], 1u);  // the other stream's chain stays
    EXPECT_EQ(f.io().sbat.changedBlocks, (std::vector<unsigned long>{0}));
    EXPECT_EQ(e->size, 10u);  // the record keeps its numbers
    EXPECT_EQ(e->startBlock, 2u);
    EXPECT_FALSE(e->inUse);
}

// A damaged entry that claims megabytes over a chain of ten blocks: appending at its end writes after
// what the chain holds instead of filling the claimed megabytes with new blocks first.
TEST(PoleWriteStorage, AnEntryClaimingMoreThanItsChainIsWrittenAfterItsChain) {
    NewFile f;
    ASSERT_TRUE(f.created);
    {
        POLE::Stream s(&f.storage, "/first", true, 0);
        ASSERT_EQ(writeBytes(s, patternBytes(5000, 1)), 5000u);
        s.flush();
    }
    // The storage is closed before its file is read, so that everything is on disk.
    f.storage.close();
    // The size field of the entry's 128-byte record, after its UTF-16 name.
    std::string damaged = paravon_test::readFile(f.path);
    const std::size_t name = damaged.find(std::string("f\0i\0r\0s\0t\0", 10));
    ASSERT_NE(name, std::string::npos);
    // The name is the first field of the record, so the size lies 120 bytes behind it. The old
    // value confirms that the right place was found.
    ASSERT_EQ(u32At(damaged, name + 120), 5000u);
    // 64 MiB, or 67108864 bytes, where the chain holds 5120. The value fits into the four bytes
    // that are copied.
    const unsigned long claimed = 64ul << 20;
    std::memcpy(&damaged[name + 120], &claimed, 4);

    std::stringstream memory(damaged, std::ios::in | std::ios::out | std::ios::binary);
    {
        POLE::Storage storage(&memory);
        ASSERT_TRUE(storage.open(true));
        POLE::Stream s(&storage, "/first");
        // The size is limited to what the chain can hold: ten blocks of 512 bytes.
        EXPECT_EQ(s.size(), 5120u);
        s.seek(s.size());
        ASSERT_EQ(writeBytes(s, patternBytes(300, 2)), 300u);
        s.flush();
    }
    const std::string edited = memory.str();
    // The 300 new bytes need only one more block. If the claim were believed, the file would grow
    // by megabytes.
    EXPECT_LT(edited.size(), damaged.size() + 4096);
    std::stringstream copy(edited, std::ios::in | std::ios::out | std::ios::binary);
    POLE::Storage reread(&copy);
    ASSERT_TRUE(reread.open());
    const Bytes bytes = readAll(reread, "/first");
    ASSERT_EQ(bytes.size(), 5420u);
    // Only the 5000 bytes written at first are compared. The 120 up to the end of the tenth block
    // are filler, and the new bytes begin at 5120.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 5000), patternBytes(5000, 1));
    EXPECT_EQ(Bytes(bytes.begin() + 5120, bytes.end()), patternBytes(300, 2));
}

TEST(PoleWriteStorage, ExistingFilesOnAPathAndInMemoryTakeNewStreams) {
    NewFile f;
    ASSERT_TRUE(f.created);
    {
        POLE::Stream s(&f.storage, "/first", true, 0);
        ASSERT_EQ(writeBytes(s, patternBytes(5000, 1)), 5000u);
        s.flush();
    }
    f.storage.close();

    // Reopened for writing on its path.
    POLE::Storage again(f.path.c_str());
    // Opened for writing but not for creation, so the streams already in the file are kept.
    ASSERT_TRUE(again.open(true));
    {
        // The storage "dir" does not exist yet and is created together with the stream.
        POLE::Stream s(&again, "/dir/second", true, 0);
        ASSERT_EQ(writeBytes(s, patternBytes(300, 2)), 300u);
        s.flush();
    }
    again.close();

    // Over a caller's stream, where creating has no effect: the bytes are loaded and edited.
    std::stringstream memory(paravon_test::readFile(f.path), std::ios::in | std::ios::out | std::ios::binary);
    POLE::Storage inMemory(&memory);
    ASSERT_TRUE(inMemory.open(true, true));
    EXPECT_TRUE(inMemory.exists("/first"));
    {
        POLE::Stream s(&inMemory, "/third", true, 0);
        ASSERT_EQ(writeBytes(s, patternBytes(40, 3)), 40u);
        s.flush();
    }
    // The stream has been flushed, so the caller's stringstream holds the edited file. It is read
    // back from a copy, apart from the storage that wrote it.
    const std::string edited = memory.str();
    std::stringstream copy(edited, std::ios::in | std::ios::out | std::ios::binary);
    POLE::Storage reread(&copy);
    ASSERT_TRUE(reread.open());
    std::list<std::string> streams = reread.GetAllStreams("/");
    // Sorted, so that the comparison does not depend on the order in which the directory tree
    // lists its entries.
    streams.sort();
    EXPECT_EQ(streams, (std::list<std::string>{"/dir/second", "/first", "/third"}));
    EXPECT_EQ(readAll(reread, "/first"), patternBytes(5000, 1));
    EXPECT_EQ(readAll(reread, "/dir/second"), patternBytes(300, 2));
    EXPECT_EQ(readAll(reread, "/third"), patternBytes(40, 3));
}

// AddFileToStorage makes a stream named by the file's whole path, and CopyToOleStream fills a
// given stream. Both must leave a stream of exactly the bytes that were copied.
TEST(PoleWriteUtils, FilesAreCopiedUnderTheirOwnPaths) {
    NewFile f;
    ASSERT_TRUE(f.created);
    const std::string file = f.dir.file("data.json");
    const Bytes content = patternBytes(9000, 4);
    paravon_test::writeFile(file, content);
    POLE::Utils::AddFileToStorage(&f.storage, common::fs::Path(file));
    POLE::Utils::AddFileToStorage(&f.storage, common::fs::Path(""));
    EXPECT_EQ(readAll(f.storage, file), content);
    // The folders on the file's path have become storages in the compound file.
    EXPECT_TRUE(f.storage.isDirectory(f.dir.path()));

    // Into an existing stream: its size becomes the file's.
    POLE::Stream target(&f.storage, "/copy", true, 0);
    ASSERT_EQ(writeBytes(target, patternBytes(20000, 5)), 20000u);
    // Back to the start, since writing left the position at 20000. The copy then covers the first
    // 9000 bytes and has to cut off the rest.
    target.seek(0);
    POLE::Utils::CopyToOleStream(common::fs::Path(file), target);
    EXPECT_EQ(target.size(), 9000u);
    EXPECT_EQ(target.tell(), 9000u);
    EXPECT_EQ(readAll(f.storage, "/copy"), content);

    // A stream without engine takes nothing; a missing file gives an empty stream.
    POLE::Stream none(&f.storage, "/absent");
    POLE::Utils::CopyToOleStream(common::fs::Path(file), none);
    EXPECT_FALSE(f.storage.exists("/absent"));
    POLE::Utils::AddFileToStorage(&f.storage, common::fs::Path(f.dir.file("missing")));
    EXPECT_TRUE(f.storage.exists(f.dir.file("missing")));
    EXPECT_EQ(POLE::Stream(&f.storage, f.dir.file("missing")).size(), 0u);

    // Something stat measures but that reads as nothing (a folder) leaves a stream of what was
    // copied: none of it.
    const std::string folder = f.dir.file("folder");
    // The inner folder gives it an entry, so that a file system that measures a folder by its
    // entries reports more than zero.
    std::filesystem::create_directories(folder + "/inner");
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    ASSERT_GT(info.st_size, 0);  // what the stream is given before the copy
    POLE::Stream fromFolder(&f.storage, "/fromFolder", true, 0);
    POLE::Utils::CopyToOleStream(common::fs::Path(folder), fromFolder);
    // The stream first got the size that stat reported; since nothing could be read, it has to be
    // cut back to 0 and not stay full of zeros.
    EXPECT_EQ(fromFolder.size(), 0u);
    POLE::Utils::AddFileToStorage(&f.storage, common::fs::Path(folder));
    EXPECT_EQ(POLE::Stream(&f.storage, folder).size(), 0u);

    // The storage is still open here, yet a second one finds both contents, so the copying calls
    // have already brought them to the file.
    POLE::Storage reread(f.path.c_str());
    ASSERT_TRUE(reread.open());
    EXPECT_EQ(readAll(reread, file), content);
    EXPECT_EQ(readAll(reread, "/copy"), content);
}

}  // namespace
