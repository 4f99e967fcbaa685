// The compound-file structures on their own: header validity, allocation chains, directory
// records, the name order, path lookup, listings and stream gathering, including crafted links
// (loops, deep chains, entries placed against the tree order).
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "common/resources/ole_test_support.h"
#include "common/resources/pole_dir_tree.h"
#include "common/resources/pole_format.h"

namespace {

using paravon_test::Bytes;
using paravon_test::OleEntry;
using paravon_test::oleRecord;
using paravon_test::patch16;
using paravon_test::patch32;

// Packs the entries into one directory buffer and loads it. Records are appended in vector order,
// so an entry's position in the vector is its index in the tree, and the left, right and child
// numbers set by the tests refer to those positions. Start block 0 is the same for all of them,
// because these tests look at names and links and never read stream data.
POLE::DirTree loadTree(const std::vector<OleEntry>& entries) {
    Bytes buffer;
    for (const OleEntry& e : entries) {
        const Bytes record = oleRecord(e, 0, static_cast<std::uint32_t>(e.data.size()));
        buffer.insert(buffer.end(), record.begin(), record.end());
    }
    POLE::DirTree tree(512);
    tree.load(buffer.data(), buffer.size());
    return tree;
}

// Loads a header that is zero apart from the five patched fields, so the verdict of valid() rests
// on those fields.
TEST(PoleHeader, ValidityRule) {
    struct Case {
        const char* name;
        std::uint32_t threshold, batCount, mbatCount;
        std::uint16_t bigShift, smallShift;
        bool valid;
    };
    // Rows differ from the ordinary one in a single field, except the two with a meta block, which
    // also change batCount. Neighbouring rows pin the edges: a big shift of 6 fails and 7 passes,
    // 30 passes and 31 fails. The header itself has room for 109 table block numbers, so a meta
    // block next to only 108 of them contradicts itself and must be refused.
    const Case cases[] = {
        {"ordinary", 4096, 1, 0, 9, 6, true},
        {"threshold 2048", 2048, 1, 0, 9, 6, false},
        {"no table block", 4096, 0, 0, 9, 6, false},
        {"big shift 6", 4096, 1, 0, 6, 6, false},
        {"big shift 7", 4096, 1, 0, 7, 6, true},
        {"big shift 30", 4096, 1, 0, 30, 6, true},
        {"big shift 31", 4096, 1, 0, 31, 6, false},
        {"small shift above big", 4096, 1, 0, 9, 10, false},
        {"108 table blocks with a meta block", 4096, 108, 1, 9, 6, false},
        {"109 table blocks with a meta block", 4096, 109, 1, 9, 6, true},
        {"4096-byte blocks", 4096, 1, 0, 12, 6, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes raw(512, 0);
        // These offsets are the on-disk positions that Header::load reads. Moving one here without
        // the other would leave the field at zero.
        patch16(raw, 30, c.bigShift);
        patch16(raw, 32, c.smallShift);
        patch32(raw, 44, c.batCount);
        patch32(raw, 56, c.threshold);
        patch32(raw, 72, c.mbatCount);
        POLE::Header header;
        header.load(raw.data());
        EXPECT_EQ(header.valid(), c.valid);
        // The signature is tested by the open, not by the rule.
        EXPECT_FALSE(header.signatureMatches());
    }
}

TEST(PoleHeader, ReadsEveryField) {
    Bytes raw(512, 0);
    // The values are paired by position with the offsets below, for example 7 at 48 is dirStart
    // and 11 at 68 is mbatStart. No two are equal, so a field read from its neighbour's place
    // shows up as a wrong number.
    const std::uint32_t fields[] = {3, 7, 4096, 9, 2, 11, 1};  // batCount .. mbatCount at 44..72
    const std::size_t offsets[] = {44, 48, 56, 60, 64, 68, 72};
    for (int i = 0; i < 7; ++i) {
        patch32(raw, offsets[i], fields[i]);
    }
    // The header stores block sizes as powers of two: 1 << 12 gives 4096 and 1 << 6 gives 64.
    patch16(raw, 30, 12);
    patch16(raw, 32, 6);
    patch32(raw, 76, 5);
    // The last of the 109 table block slots: 76 + 4 * 108 = 508, the final four bytes of the
    // 512-byte header. The end mark must come through load unchanged, since load copies the slots
    // without interpreting them.
    patch32(raw, 76 + 4 * 108, 0xFFFFFFFE);
    POLE::Header h;
    h.load(raw.data());
    EXPECT_EQ(h.bigBlockSize(), 4096u);
    EXPECT_EQ(h.smallBlockSize(), 64u);
    EXPECT_EQ(h.batCount, 3u);
    EXPECT_EQ(h.dirStart, 7u);
    EXPECT_EQ(h.smallThreshold, 4096u);
    EXPECT_EQ(h.sbatStart, 9u);
    EXPECT_EQ(h.sbatCount, 2u);
    EXPECT_EQ(h.mbatStart, 11u);
    EXPECT_EQ(h.mbatCount, 1u);
    EXPECT_EQ(h.batBlocks[0], 5u);
    EXPECT_EQ(h.batBlocks[108], 0xFFFFFFFEu);
}

// Each table entry holds the number of the block after it. follow() collects block numbers from
// the start until a link is not an index into the table, or until a block repeats.
TEST(PoleAllocTable, FollowsChainsToTheirEnd) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> table;
        unsigned long start;
        std::vector<unsigned long> chain;
    };
    // In the ordinary row the walk goes 0, 1, 2 and then meets the end mark 0xFFFFFFFE, which is
    // not part of the result. Marks and links past the table end a chain in the same way: in {1,
    // 9} block 1 is kept, and 9 stops the walk because only entries 0 and 1 exist. A start that is
    // itself not an entry gives an empty chain, not an error.
    const Case cases[] = {
        {"ordinary chain", {1, 2, 0xFFFFFFFE, 0xFFFFFFFF}, 0, {0, 1, 2}},
        {"starts in the middle", {1, 2, 0xFFFFFFFE, 0xFFFFFFFF}, 1, {1, 2}},
        {"start not an entry", {1, 2, 0xFFFFFFFE}, 3, {}},
        {"start is a mark", {1, 2, 0xFFFFFFFE}, 0xFFFFFFFE, {}},
        {"link beyond the table", {1, 9}, 0, {0, 1}},
        {"table-block mark", {1, 0xFFFFFFFD}, 0, {0, 1}},
        {"meta-block mark", {0xFFFFFFFC}, 0, {0}},
        {"free entry", {0xFFFFFFFF, 0}, 1, {1, 0}},
        // A loop ends at the first block met again rather than after as many blocks as the table
        // has entries, so no block of a damaged chain is read twice.
        {"last block links back to the first", {1, 2, 0, 0xFFFFFFFF, 0xFFFFFFFF}, 0, {0, 1, 2}},
        {"block links to itself", {0, 0xFFFFFFFF}, 0, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes raw;
        for (std::uint32_t v : c.table) {
            // Entries are stored low byte first, so 0xFFFFFFFE becomes FE FF FF FF whatever the
            // byte order of the host.
            for (int i = 0; i < 4; ++i) {
                raw.push_back(static_cast<unsigned char>(v >> (8 * i)));
            }
        }
        POLE::AllocTable table;
        table.load(raw.data(), raw.size());
        // The expected chains depend on the table being exactly this long, because a link counts
        // as valid only below count(). Any leftover entries from the initial table would change
        // where a walk ends.
        ASSERT_EQ(table.count(), c.table.size());
        EXPECT_EQ(table.follow(c.start), c.chain);
    }
}

TEST(PoleAllocTable, LoadResizesAndCountsFreeEntries) {
    POLE::AllocTable table;
    // A new table starts with 128 free entries, and load must replace them instead of filling in
    // the front.
    EXPECT_EQ(table.count(), 128u);
    EXPECT_EQ(table.unusedCount(), 128u);
    const Bytes raw = {0xFF, 0xFF, 0xFF, 0xFF, 1,    0, 0,
                       0,    0xFE, 0xFF, 0xFF, 0xFF, 7};  // 3 entries and a stray byte
    // 13 bytes give 13 / 4 = 3 whole entries: a free mark, a link to 1 and an end mark. The stray
    // 7 is dropped, so size() reports 12 bytes and not 13. Only the first entry counts as unused,
    // since an end mark belongs to a block in use.
    table.load(raw.data(), raw.size());
    EXPECT_EQ(table.count(), 3u);
    EXPECT_EQ(table.size(), 12u);
    EXPECT_EQ(table[1], 1u);
    EXPECT_EQ(table.unusedCount(), 1u);
}

// Loads each record alone and checks the name, inUse and isStorage that come out of it.
TEST(PoleDirTree, DecodesRecords) {
    struct Case {
        const char* name;
        OleEntry entry;
        std::string expectedName;
        bool inUse;
        bool isStorage;
    };
    OleEntry wide = OleEntry::stream("AB", {});
    wide.highByte = 0x4E;
    // A name length of 0 makes the record not in use, even though its type says stream and its
    // characters are present.
    OleEntry noLength = OleEntry::stream("abc", {});
    noLength.nameLength = 0;
    OleEntry shortLength = OleEntry::stream("abcdefgh", {});
    // The length is in bytes at two per character, so 10 / 2 keeps "abcde". Nothing is taken off
    // for a terminator.
    shortLength.nameLength = 10;  // five characters' worth of bytes
    OleEntry longLength = OleEntry::stream(std::string(32, 'x'), {});
    // The name field has 64 bytes, or 32 characters. A larger length has to be capped, or the
    // decoder would read on into the fields after the name.
    longLength.nameLength = 200;
    // The explicit length 3 is needed because a plain literal would end at the leading zero. The
    // decoded name is empty, yet the entry stays in use, unlike one whose name length is 0.
    OleEntry zeroFirst = OleEntry::stream(std::string("\0bc", 3), {});
    // Types 0, 3 and 4 come out with isStorage true and inUse false, so isStorage means something
    // only after inUse has been checked. The "CompObj" literal is split because the C would
    // otherwise be taken as another digit of the \x01 escape.
    const Case cases[] = {
        {"stream", OleEntry::stream("WordDocument", {}), "WordDocument", true, false},
        {"storage", OleEntry::storage("ObjectPool"), "ObjectPool", true, true},
        {"root", OleEntry::root(), "Root Entry", true, true},
        {"control prefix 0x05", OleEntry::stream("\x05SummaryInformation", {}), "SummaryInformation", true,
         false},
        {"control prefix 0x01",
         OleEntry::stream("\x01"
                          "CompObj",
                          {}),
         "CompObj", true, false},
        {"non-ASCII keeps the low bytes", wide, "AB", true, false},
        {"name length 0", noLength, "", false, false},
        {"name length cuts the name", shortLength, "abcde", true, false},
        {"name length above 64 counts as 64", longLength, std::string(32, 'x'), true, false},
        {"zero first character", zeroFirst, "", true, false},
        {"type 0", OleEntry{"gone", 0, {}}, "gone", false, true},
        {"type 3", OleEntry{"lock", 3, {}}, "lock", false, true},
        {"type 4", OleEntry{"prop", 4, {}}, "prop", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const POLE::DirTree tree = loadTree({c.entry});
        ASSERT_EQ(tree.entryCount(), 1u);
        const POLE::DirEntry& e = tree.entries[0];
        EXPECT_EQ(e.name, c.expectedName);
        EXPECT_EQ(e.inUse, c.inUse);
        EXPECT_EQ(e.isStorage, c.isStorage);
    }
}

// An unused record must keep its place: if load skipped entry 1, the root's child link to 2 would
// point past the stream it means.
TEST(PoleDirTree, LoadKeepsPositionsAndLinks) {
    std::vector<OleEntry> entries = {OleEntry::root(), OleEntry{"unused", 0, {}},
                                     OleEntry::stream("s", Bytes(100, 1))};
    // Links 7 and 8 lie outside this three-entry directory. load stores them as they are, so the
    // code that walks the tree has to check the range itself.
    entries[2].left = 7;
    entries[2].right = 8;
    entries[0].child = 2;
    Bytes buffer;
    for (const OleEntry& e : entries) {
        const Bytes record = oleRecord(e, 42, static_cast<std::uint32_t>(e.data.size()));
        buffer.insert(buffer.end(), record.begin(), record.end());
    }
    buffer.resize(buffer.size() + 127, 0);  // a partial record is not an entry
    POLE::DirTree tree(512);
    // Three records of 128 bytes make 384, and the 127 bytes after them fall one short of a
    // fourth.
    tree.load(buffer.data(), buffer.size());
    ASSERT_EQ(tree.entryCount(), 3u);
    EXPECT_EQ(tree.size(), 384u);
    const POLE::DirEntry* s = tree.entry(2);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->startBlock, 42u);
    EXPECT_EQ(s->size, 100u);
    EXPECT_EQ(s->leftSibling, 7u);
    EXPECT_EQ(s->rightSibling, 8u);
    EXPECT_EQ(tree.entries[0].child, 2u);
    EXPECT_EQ(tree.entry(3), nullptr);
    EXPECT_EQ(tree.indexOf(s), 2u);
    EXPECT_EQ(tree.indexOf(nullptr), POLE::DirTree::npos);

    // A second load replaces the first result completely. With less than one record there is no
    // entry 0, so even "/" finds nothing.
    tree.load(buffer.data(), 127);
    EXPECT_EQ(tree.entryCount(), 0u);
    EXPECT_EQ(tree.entry("/"), nullptr);
}

// Shorter names come first whatever their letters, and only names of equal length are compared
// byte by byte. So "ab" precedes "aaa", and "Data" precedes "data" because 0x44 is below 0x64.
TEST(PoleDirTree, NameOrder) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    const Case cases[] = {
        {"ab", "aaa", -1},    {"aaa", "ab", 1}, {"data", "data", 0},
        {"Data", "data", -1}, {"b", "a", 1},    {"\xE9", "z", 1},  // bytes compare unsigned
        {"", "a", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        POLE::DirEntry a;
        a.name = c.a;
        POLE::DirEntry b;
        b.name = c.b;
        EXPECT_EQ(a.compare(b), c.order);
        // The overload taking a string must agree with the one taking an entry, as both express
        // the same order.
        EXPECT_EQ(a.compare(std::string(c.b)), c.order);
    }
}

// Root (0) holding streams a (1) and b (2) and storage d (3) with stream c (4), chained a -> b -> d.
std::vector<OleEntry> smallTree() {
    std::vector<OleEntry> entries = {OleEntry::root(), OleEntry::stream("a", {}), OleEntry::stream("b", {}),
                                     OleEntry::storage("d"), OleEntry::stream("c", {})};
    entries[0].child = 1;
    entries[1].right = 2;
    entries[2].right = 3;
    entries[3].child = 4;
    return entries;
}

// Checks which spellings of a path reach an entry. Each part is matched exactly among the children
// of the storage found so far, starting at the root.
TEST(PoleDirTree, PathLookup) {
    POLE::DirTree tree = loadTree(smallTree());
    struct Case {
        const char* path;
        long index;  // -1: none
    };
    // One trailing slash is tolerated, but an empty part inside a path, as in "d//c" or "//",
    // matches nothing. "" is not the root, while "/" is. "c" fails because substorages are not
    // searched, and "a/b" fails because stream a has no children.
    const Case cases[] = {
        {"", -1},     {"/", 0},  {"a", 1},     {"/a", 1}, {"/d/c", 4}, {"d/c", 4}, {"d/c/", 4},
        {"d//c", -1}, {"c", -1}, {"/d/x", -1}, {"A", -1}, {"/d", 3},   {"//", -1}, {"a/b", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const POLE::DirEntry* e = tree.entry(std::string(c.path));
        if (c.index < 0) {
            EXPECT_EQ(e, nullptr);
        } else {
            EXPECT_EQ(tree.indexOf(e), static_cast<unsigned long>(c.index));
        }
    }
}

TEST(PoleDirTree, LookupFallsBackWhenTheTreeOrderMisses) {
    // Sorted by upper-cased names, as the published format and common writers do, "Zz" is left
    // of "ab"; the system's own order looks for it on the right.
    std::vector<OleEntry> entries = {OleEntry::root(), OleEntry::stream("ab", {}), OleEntry::stream("Zz", {}),
                                     OleEntry::stream("\x05Q", {})};
    entries[0].child = 1;
    entries[1].right = 2;  // in the system's order "Zz" < "ab", so the search goes left and misses
    entries[2].right = 3;  // "Q" sorts as the two-character name it was stored as
    POLE::DirTree tree = loadTree(entries);
    // Starts at 0 so that the 1 expected below can only have been written by the search.
    unsigned long closest = 0;
    // "Zz" and "ab" have equal length and 0x5A is below 0x61, so the search turns left from entry
    // 1, finds no link there and stops with closest at 1. The result 0 means not found; it cannot
    // be mistaken for a hit because entry 0 is the root, which is nobody's sibling.
    EXPECT_EQ(POLE::dirtree_find_sibling(&tree, 1, "Zz", closest), 0u);
    EXPECT_EQ(closest, 1u);
    // find_child makes up for that miss by scanning the children, which is why it returns 2 where
    // the tree search alone returned 0.
    EXPECT_EQ(tree.find_child(0, "Zz", closest), 2u);
    EXPECT_EQ(tree.indexOf(tree.entry("/Zz")), 2u);
    EXPECT_EQ(tree.indexOf(tree.entry("Q")), 3u);
    EXPECT_EQ(tree.entry("/zz"), nullptr);  // the scan compares exactly
}

TEST(PoleDirTree, ListingsParentsAndFullNames) {
    POLE::DirTree tree = loadTree(smallTree());
    EXPECT_EQ(tree.children(0), (std::vector<unsigned long>{1, 2, 3}));
    EXPECT_EQ(tree.children(3), (std::vector<unsigned long>{4}));
    // A stream and an index past the directory both list as empty, so callers need no range check
    // first.
    EXPECT_TRUE(tree.children(1).empty());
    EXPECT_TRUE(tree.children(99).empty());
    EXPECT_EQ(tree.parent(4), 3u);
    // The parent is the storage that holds the entry, not the sibling whose link leads to it: b is
    // linked from a, yet its parent is 0.
    EXPECT_EQ(tree.parent(2), 0u);
    EXPECT_EQ(tree.parent(0), POLE::DirTree::npos);
    EXPECT_EQ(tree.fullName(4), "/d/c");
    EXPECT_EQ(tree.fullName(1), "/a");
    EXPECT_EQ(tree.fullName(0), "/");
    // An index outside the directory gives an empty name, which stays distinct from the root's
    // "/".
    EXPECT_EQ(tree.fullName(5), "");

    std::list<std::string> streams;
    POLE::CollectStreams(streams, &tree, tree.entry(0), "/");
    EXPECT_EQ(streams, (std::list<std::string>{"/a", "/b", "/d/c"}));
}

TEST(PoleDirTree, CollectStreamsIsBreadthFirstPerTree) {
    // Root children b(1) with left a(2) and right storage d(3); d holds y(4) with right z(5).
    std::vector<OleEntry> entries = {OleEntry::root(),          OleEntry::stream("b", {}),
                                     OleEntry::stream("a", {}), OleEntry::storage("d"),
                                     OleEntry::stream("y", {}), OleEntry::stream("z", {})};
    entries[0].child = 1;
    entries[1].left = 2;
    entries[1].right = 3;
    entries[3].child = 4;
    entries[4].right = 5;
    POLE::DirTree tree = loadTree(entries);
    std::list<std::string> streams;
    // The prefix is put in front as given, with no slash added, while each storage contributes its
    // name and a slash: "x:" becomes "x:d/" for y and z.
    POLE::CollectStreams(streams, &tree, tree.entry(0), "x:");
    EXPECT_EQ(streams, (std::list<std::string>{"x:b", "x:a", "x:d/y", "x:d/z"}));
    // children() lists left, entry, right, so a (2) comes before b (1). CollectStreams reports an
    // entry ahead of its left and right links, which puts b first above. Code that depends on
    // either order must not swap the two.
    EXPECT_EQ(tree.children(0), (std::vector<unsigned long>{2, 1, 3}));
}

// A walk without a record of where it has been would hang on these directories, so simply
// finishing is part of what is tested.
TEST(PoleDirTree, CraftedLinksEndEveryWalk) {
    struct Case {
        const char* name;
        std::vector<OleEntry> entries;
        std::vector<unsigned long> rootChildren;
        std::list<std::string> streams;
    };
    std::vector<OleEntry> selfLinks = {OleEntry::root(), OleEntry::stream("a", {})};
    selfLinks[0].child = 1;
    selfLinks[1].left = 1;
    selfLinks[1].right = 1;
    std::vector<OleEntry> backToRoot = {OleEntry::root(), OleEntry::storage("d"), OleEntry::stream("c", {})};
    backToRoot[0].child = 1;
    backToRoot[1].child = 2;
    backToRoot[2].right = 0;  // a sibling link to the root
    backToRoot[2].left = 1;   // and to its own storage
    // d holds e and e holds d. Collecting streams must enter each storage once and then stop with
    // an empty list.
    std::vector<OleEntry> storageLoop = {OleEntry::root(), OleEntry::storage("d"), OleEntry::storage("e")};
    storageLoop[0].child = 1;
    storageLoop[1].child = 2;
    storageLoop[2].child = 1;
    const Case cases[] = {
        {"entry links to itself", selfLinks, {1}, {"/a"}},
        {"links back to the root and the storage", backToRoot, {1}, {"/d/c"}},
        {"storages holding each other", storageLoop, {1}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        POLE::DirTree tree = loadTree(c.entries);
        EXPECT_EQ(tree.children(0), c.rootChildren);
        std::list<std::string> streams;
        POLE::CollectStreams(streams, &tree, tree.entry(0), "/");
        EXPECT_EQ(streams, c.streams);
        // A name that does not exist forces the tree search and then the complete fallback scan
        // over the looping links.
        EXPECT_EQ(tree.entry("/missing"), nullptr);
        for (unsigned long i = 0; i < tree.entryCount(); ++i) {
            // Only a non-empty name is asked for, as the point is that the climb through the
            // parents ends for every entry.
            EXPECT_FALSE(tree.fullName(i).empty());
        }
    }
}

TEST(PoleDirTree, DeepSiblingChainsNeedNoRecursion) {
    // 100,000 streams, each the left sibling of the one before: a degenerate tree as deep as the
    // directory. Every walk must finish without using the call stack for depth.
    constexpr std::uint32_t kCount = 100000;
    std::vector<OleEntry> entries;
    entries.reserve(kCount + 1);
    entries.push_back(OleEntry::root());
    entries[0].child = 1;
    for (std::uint32_t i = 1; i <= kCount; ++i) {
        OleEntry e = OleEntry::stream("s" + std::to_string(i), {});
        // The last stream gets the free mark, which ends the chain. A link to kCount + 1 would
        // point past the directory instead.
        e.left = i + 1 <= kCount ? i + 1 : paravon_test::kFree;
        entries.push_back(e);
    }
    POLE::DirTree tree = loadTree(entries);
    std::vector<unsigned long> listed;
    POLE::dirtree_find_siblings(&tree, listed, 1);
    ASSERT_EQ(listed.size(), kCount);
    // Left links come first in this listing, so the deepest entry, 100000, leads and entry 1 comes
    // last.
    EXPECT_EQ(listed.front(), kCount);
    EXPECT_EQ(listed.back(), 1u);
    std::list<std::string> streams;
    POLE::CollectStreams(streams, &tree, tree.entry(0), "/");
    EXPECT_EQ(streams.size(), kCount);
    // Here the first entry visited is reported first, so the order is the reverse of the listing
    // above.
    EXPECT_EQ(streams.front(), "/s1");
    // "s99999" is longer than "s1", so the ordered search turns right at the first entry, where
    // there is no link.
    EXPECT_EQ(tree.indexOf(tree.entry("s99999")), 99999u);  // found by the fallback scan
    EXPECT_EQ(tree.entry("nothing"), nullptr);
}

TEST(PoleDirTree, DeepStorageNestingNeedsNoRecursion) {
    // 100,000 storages, each the only child of the one before, with one stream at the bottom.
    constexpr std::uint32_t kDepth = 100000;
    std::vector<OleEntry> entries;
    entries.reserve(kDepth + 2);
    entries.push_back(OleEntry::root());
    for (std::uint32_t i = 0; i < kDepth; ++i) {
        // Entry i already exists at this point, and the storage pushed next lands at index i + 1,
        // so the link is right as soon as the loop step ends. The storages occupy 1 to kDepth.
        entries[i].child = i + 1;
        entries.push_back(OleEntry::storage("d"));
    }
    // The innermost storage holds the stream, which takes index kDepth + 1, the value the lookup
    // at the end expects.
    entries[kDepth].child = kDepth + 1;
    entries.push_back(OleEntry::stream("s", {}));
    POLE::DirTree tree = loadTree(entries);
    std::list<std::string> streams;
    POLE::CollectStreams(streams, &tree, tree.entry(0), "/");
    std::string expected = "/";
    for (std::uint32_t i = 0; i < kDepth; ++i) {
        expected += "d/";
    }
    // The one path is 200,002 characters long: a slash, 100,000 times "d/", and "s". The lookup
    // below has to resolve it part by part.
    EXPECT_EQ(streams, std::list<std::string>{expected + "s"});
    EXPECT_EQ(tree.indexOf(tree.entry(expected + "s")), kDepth + 1);
}

}  // namespace
