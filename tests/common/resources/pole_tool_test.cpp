// Compound files written by libgsf's `gsf createole` (nested storages, small and big streams,
// mixed-case names, a file over 7 MB whose allocation table continues in the meta chain) and by
// the test builder, read by our storage and by Python's olefile: the same streams, the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <list>
#include <sstream>
#include <string>
#include <vector>

#include "common/resources/ole_test_support.h"
#include "common/resources/pole_storage.h"

namespace {

using paravon_test::Bytes;
using paravon_test::OleEntry;

// An absolute path, used both for the check that olefile can be imported and for running the
// scripts, so the interpreter that was checked is the one that runs.
constexpr const char* kPython = "/usr/bin/python3";

// Source trees for gsf. Run in the fixture folder.
constexpr const char* kGenerateScript = R"PY(
import os, random
rng = random.Random(7)
def put(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)
put('src/tree/small.txt', b'small stream\n' * 7)
put('src/tree/t4095', rng.randbytes(4095))
put('src/tree/t4096', rng.randbytes(4096))
put('src/tree/big.bin', rng.randbytes(50000))
put('src/tree/empty', b'')
put('src/tree/docs/readme', b'read me ' * 40)
put('src/tree/docs/deep/more/x.json', b'{"k": %d}\n' % 5 * 500)
put('src/tree/docs/deep/y', b'0123456789')
for name in ['B', 'a', 'C', 'Zeta', 'alpha', 'ALPHB', 'beta', 'Beta', 'BETA', 'x1', 'X2']:
    put('src/mix/' + name, name.encode() * 3)
put('src/mix/Sub/inner', b'inner')
put('src/big/huge', rng.randbytes(7_600_000))
put('src/big/db.json', b'{"version": 1}\n')
put('src/big/side', rng.randbytes(9000))
)PY";

// olefile's reading of each file: a manifest of storages and streams, and each stream's bytes.
// Entries are walked through olefile's directory tree rather than opened by path, because
// olefile's path lookup ignores letter case and would mix up "beta" and "Beta".
constexpr const char* kExpectScript = R"PY(
import os, sys, olefile
def shown(name):
    # The reader drops a leading control character such as the 0x05 of property sets.
    return name[1:] if name and ord(name[0]) < 0x20 else name
for name in sys.argv[1:]:
    ole = olefile.OleFileIO(name)
    out = name + '.expected'
    os.makedirs(out, exist_ok=True)
    with open(out + '/manifest', 'w') as m:
        m.write('geometry %d %d\n' % (ole.sectorsize, ole.minisectorcutoff))
        todo = [(kid, '') for kid in ole.root.kids]
        index = 0
        while todo:
            entry, prefix = todo.pop()
            path = prefix + '/' + shown(entry.name)
            if entry.entry_type == olefile.STGTY_STORAGE:
                m.write('storage %s\n' % path)
                todo.extend((kid, path) for kid in entry.kids)
                continue
            index += 1
            with open('%s/%d' % (out, index), 'wb') as f:
                f.write(ole._open(entry.isectStart, entry.size).read())
            m.write('stream %d %d %s\n' % (index, entry.size, path))
)PY";

// What olefile read from one file. streams, sizes and contents run in parallel: element i of each
// describes the same stream. If the manifest cannot be read, everything stays empty or zero.
struct Expected {
    unsigned long sectorSize = 0, cutoff = 0;
    std::vector<std::string> storages;
    std::vector<std::string> streams;
    std::vector<unsigned long> sizes;
    std::vector<Bytes> contents;
};

// Makes the compound files and olefile's reading of them once and shares them among the tests. A
// non-empty skipped() means that the files must not be relied on.
class GsfFixtures {
public:
    static const GsfFixtures& instance() {
        // A function-local static is built on the first call and lives until the program ends, so
        // the fixture folder outlasts the individual tests and the slow tool runs happen once.
        static const GsfFixtures fixtures;
        return fixtures;
    }
    const std::string& skipped() const { return skipped_; }
    std::string path(const std::string& name) const { return dir_.file(name); }

    // Reads back the manifest that the expect script wrote for this file. Fields are split at
    // white space, so a fixture entry with a space in its name would throw the parsing out of
    // step.
    Expected expected(const std::string& name) const {
        Expected e;
        std::ifstream manifest(path(name) + ".expected/manifest");
        std::string kind;
        while (manifest >> kind) {
            if (kind == "geometry") {
                manifest >> e.sectorSize >> e.cutoff;
            } else if (kind == "storage") {
                std::string p;
                manifest >> p;
                e.storages.push_back(p);
            } else {
                // The index names the file that holds the stream's bytes. Numbering them avoids
                // turning storage paths into file names.
                unsigned long index = 0, size = 0;
                std::string p;
                manifest >> index >> size >> p;
                e.streams.push_back(p);
                e.sizes.push_back(size);
                e.contents.push_back(paravon_test::toBytes(
                    paravon_test::readFile(path(name) + ".expected/" + std::to_string(index))));
            }
        }
        return e;
    }

private:
    // Any failure here is recorded in skipped_ instead of being reported as a test failure, so a
    // machine without the tools still passes the run.
    GsfFixtures() {
        // The checks run left to right and stop at the first that fails, so olefile is probed only
        // once the interpreter is known to exist.
        if (!paravon_test::haveTool("gsf") || !paravon_test::haveTool(kPython) ||
            !paravon_test::runTool(std::string(kPython) + " -c 'import olefile'").ok) {
            skipped_ = "gsf (libgsf-bin) or /usr/bin/python3 with olefile is not installed";
            return;
        }
        const std::string cd = "cd '" + dir_.path() + "' && ";
        // The temporary stream is closed at the end of the statement, so the script is completely
        // on disk before the shell starts it.
        std::ofstream(dir_.file("generate.py")) << kGenerateScript;
        std::ofstream(dir_.file("expect.py")) << kExpectScript;
        // Must come before the commands run, because the expect script opens sample.ole together
        // with the three gsf files.
        writeSample();
        // Each gsf call runs in a subshell inside its source folder, so entries are named relative
        // to that folder and the change of directory does not carry over to the next step. The &&
        // links stop at the first failure, which leaves the whole command not ok.
        const std::string commands = cd + "{ " + kPython + " generate.py" +
                                     " && (cd src/tree && gsf createole ../../tree.ole *)" +
                                     " && (cd src/mix && gsf createole ../../mix.ole *)" +
                                     " && (cd src/big && gsf createole ../../big.ole *)" + " && " + kPython +
                                     " expect.py tree.ole mix.ole big.ole sample.ole; } >/dev/null 2>&1";
        if (!paravon_test::runTool(commands).ok) {
            skipped_ = "making the gsf fixtures failed";
        }
    }

    // A file of the test builder, whose balanced trees olefile reads as well.
    void writeSample() const {
        // The sizes sit around storage limits: 9000 is above a 4096-byte cutoff and the others are
        // below it. With 64-byte small blocks, "one" fills a single block exactly and "two" spills
        // one byte into a second.
        std::vector<OleEntry> entries = {
            OleEntry::root(),
            OleEntry::stream("\x05SummaryInformation", paravon_test::patternBytes(300, 1)),
            OleEntry::stream("Workbook", paravon_test::patternBytes(9000, 2)),
            OleEntry::storage("Objects"),
            OleEntry::stream("one", paravon_test::patternBytes(64, 3)),
            OleEntry::stream("two", paravon_test::patternBytes(65, 4))};
        // The numbers are positions in the vector above: the root holds entries 1 to 3, and
        // "Objects" at 3 holds "one" and "two". Inserting an entry means renumbering these lists.
        paravon_test::linkChildren(entries, 0, {1, 2, 3});
        paravon_test::linkChildren(entries, 3, {4, 5});
        paravon_test::writeFile(dir_.file("sample.ole"), paravon_test::buildOle(entries).bytes);
    }

    paravon_test::TempDir dir_;
    std::string skipped_;
};

// Reads a stream through a small buffer, so that content longer than 1024 bytes takes several
// reads that must continue where the last one ended.
std::string readAll(POLE::Storage& storage, const std::string& path) {
    POLE::Stream stream(&storage, path);
    std::string out;
    char piece[1024];
    for (;;) {
        const unsigned long n = stream.read(reinterpret_cast<unsigned char*>(piece), sizeof piece);
        out.append(piece, n);
        // A short read marks the end. A stream of 4096 bytes gives four full pieces and then a
        // read of 0, while an empty stream ends at the first read.
        if (n < sizeof piece) {
            return out;
        }
    }
}

// Our listing and bytes against olefile's, on the file and on a memory copy of it.
void expectSameAsOlefile(const std::string& name) {
    const GsfFixtures& fixtures = GsfFixtures::instance();
    const Expected expected = fixtures.expected(name);
    // Without this, a missing or empty manifest would leave the stream loop below with nothing to
    // compare. The assertion leaves only this helper, so the calling test carries on after it.
    ASSERT_FALSE(expected.streams.empty());
    const std::string path = fixtures.path(name);
    // Declared ahead of inMemory, which keeps a pointer to it, so the buffer is destroyed after
    // the storage that uses it.
    std::stringstream memory(paravon_test::readFile(path), std::ios::in | std::ios::out | std::ios::binary);
    POLE::Storage onFile(path.c_str());
    POLE::Storage inMemory(&memory);
    for (POLE::Storage* storage : {&onFile, &inMemory}) {
        SCOPED_TRACE(storage == &onFile ? "file" : "memory");
        ASSERT_TRUE(storage->open());
        EXPECT_EQ(storage->io->header.bigBlockSize(), expected.sectorSize);
        EXPECT_EQ(storage->io->header.smallThreshold, expected.cutoff);
        std::list<std::string> listed = storage->GetAllStreams("/");
        // Both lists are sorted because the two readers walk the directory in different orders.
        // What matters is that the same paths appear the same number of times.
        listed.sort();
        std::vector<std::string> sortedExpected = expected.streams;
        std::sort(sortedExpected.begin(), sortedExpected.end());
        EXPECT_EQ(std::vector<std::string>(listed.begin(), listed.end()), sortedExpected);
        for (std::size_t i = 0; i < expected.streams.size(); ++i) {
            SCOPED_TRACE(expected.streams[i]);
            EXPECT_TRUE(storage->exists(expected.streams[i]));
            // An existing path must also be of the right kind, as exists() alone does not tell a
            // stream from a storage.
            EXPECT_FALSE(storage->isDirectory(expected.streams[i]));
            EXPECT_EQ(POLE::Stream(storage, expected.streams[i]).size(), expected.sizes[i]);
            const std::string bytes = readAll(*storage, expected.streams[i]);
            EXPECT_TRUE(Bytes(bytes.begin(), bytes.end()) == expected.contents[i]);
        }
        for (const std::string& storagePath : expected.storages) {
            EXPECT_TRUE(storage->isDirectory(storagePath)) << storagePath;
        }
    }
}

class PoleTools : public ::testing::Test {
protected:
    // The first test to get here triggers the making of the fixtures. A skip in SetUp also keeps
    // the test body from running, so the bodies can take the files for granted.
    void SetUp() override {
        if (!GsfFixtures::instance().skipped().empty()) {
            GTEST_SKIP() << GsfFixtures::instance().skipped();
        }
    }
};

TEST_F(PoleTools, NestedStoragesMatchOlefile) {
    expectSameAsOlefile("tree.ole");
}

TEST_F(PoleTools, BuilderFilesMatchOlefile) {
    expectSameAsOlefile("sample.ole");
}

// By upper-cased names "a" belongs before "B", but by bytes 'B' (0x42) is below 'a' (0x61). A
// search in byte order can therefore turn the wrong way in a tree that gsf built.
TEST_F(PoleTools, MixedCaseNamesMatchOlefile) {
    expectSameAsOlefile("mix.ole");
    // gsf orders siblings by upper-cased names; some are found only by the fallback scan.
    POLE::Storage storage(GsfFixtures::instance().path("mix.ole").c_str());
    ASSERT_TRUE(storage.open());
    const POLE::DirTree& tree = storage.io->dirTree;
    int missedByTreeSearch = 0;
    for (const std::string& name : storage.entries("/")) {
        unsigned long closest = 0;
        // Runs the ordered search alone, from the root's first child. A result of 0 means it
        // missed a name that the listing has just shown to be there.
        if (POLE::dirtree_find_sibling(&tree, tree.entries[0].child, name, closest) == 0) {
            ++missedByTreeSearch;
        }
        // The full lookup has to find every name, including those the ordered search missed.
        EXPECT_TRUE(storage.exists("/" + name)) << name;
    }
    // Makes sure the file really puts the fallback to use. If no name were missed, the lookups
    // above would pass without testing it.
    EXPECT_GT(missedByTreeSearch, 0);
}

TEST_F(PoleTools, FileOverSevenMegabytesUsesTheMetaChain) {
    POLE::Storage storage(GsfFixtures::instance().path("big.ole").c_str());
    ASSERT_TRUE(storage.open());
    // The header lists 109 table blocks. With 512-byte blocks each covers 128 blocks, so 109 of
    // them reach 109 * 128 * 512 = 7,143,424 bytes, which the 7,600,000 bytes of "huge" exceed on
    // their own.
    EXPECT_GT(storage.io->header.batCount, 109u);
    EXPECT_GT(storage.io->header.mbatCount, 0u);
    EXPECT_FALSE(storage.io->mbatBlocks.empty());
    // The meta chain holds just the table block numbers that do not fit in the header: for a count
    // of 117 that would be 8.
    EXPECT_EQ(storage.io->mbatEntries.size(), storage.io->header.batCount - 109);
    expectSameAsOlefile("big.ole");
    // gsf itself reads the big stream back the same way.
    const auto cat = paravon_test::runTool("gsf cat '" + GsfFixtures::instance().path("big.ole") + "' huge");
    ASSERT_TRUE(cat.ok);
    // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of over seven
    // million bytes.
    EXPECT_TRUE(cat.output == readAll(storage, "/huge"));
}

}  // namespace
