// Compound files written by our storage (folder trees added file by file, a stream grown from
// small to big blocks, deletions, a file large enough for the meta-allocation chain, and edits
// of a file libgsf made) read back by Python's olefile and by `gsf list`/`gsf cat`.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/fs/path.h"
#include "common/resources/ole_test_support.h"
#include "common/resources/pole_storage.h"
#include "common/resources/pole_utils.h"

namespace {

using paravon_test::Bytes;
using paravon_test::shellQuote;

// Each test writes or edits a compound file through POLE::Storage and keeps a map from stream path
// to the bytes expected there. External programs then read the file, and what they report is
// compared with the map. olefileView and gsfView turn the output of one program each into a
// ToolView, and expectToolsRead compares both views with the map; the random-edit test hands a
// manifest to a Python script instead. Storages are opened in inner scopes, so that they are
// flushed or closed before another program reads the file. The fixture skips the tests where the
// programs are not installed.
constexpr const char* kPython = "/usr/bin/python3";

// olefile's view of a file: every defect it would only warn about is printed (and those it
// calls incorrect stop the script), then storages and streams as the directory tree gives them,
// each stream read by its path and dumped to a numbered file.
constexpr const char* kOlefileScript = R"PY(
import sys, olefile
ole = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)
for kind, message in ole.parsing_issues:
    print('defect', str(message).replace(' ', '_'))
todo = [(kid, []) for kid in ole.root.kids]
index = 0
while todo:
    entry, parents = todo.pop()
    names = parents + [entry.name]
    path = '/' + '/'.join(names)
    if entry.entry_type == olefile.STGTY_STORAGE:
        print('storage', path)
        todo.extend((kid, names) for kid in entry.kids)
        continue
    index += 1
    with open('%s/%d' % (sys.argv[2], index), 'wb') as f:
        f.write(ole.openstream(names).read())
    print('stream', index, entry.size, path)
)PY";

// What one program reports about a file, in a shape shared by both so that one comparison serves
// them. Paths start with a slash.
struct ToolView {
    // True when the program exited well and, for olefile, its whole output could be parsed.
    bool ok = false;
    // Filled from olefile only; gsfView leaves it empty.
    std::vector<std::string> defects;
    // In the order the program printed them, so they need sorting before a comparison.
    std::vector<std::string> storages;
    std::map<std::string, std::string> streams;  // path -> bytes
};

bool haveTools() {
    // Finding the interpreter does not tell whether the olefile module is there, so an import is
    // tried as well, and only once both programs are found.
    return paravon_test::haveTool("gsf") && paravon_test::haveTool(kPython) &&
           paravon_test::runTool(std::string(kPython) + " -c 'import olefile'").ok;
}

// Writes the script and the dumped streams under fixed names in dir, so each call replaces what
// the call before it left there.
ToolView olefileView(const paravon_test::TempDir& dir, const std::string& file) {
    ToolView view;
    const std::string script = dir.file("view.py");
    const std::string dump = dir.file("dump");
    std::ofstream(script) << kOlefileScript;
    // The script numbers streams from 1 on every run and does not create the directory itself.
    // Emptying it first keeps a dump of an earlier file from being taken for a stream of this one.
    paravon_test::runTool("rm -rf " + shellQuote(dump) + " && mkdir " + shellQuote(dump));
    // Error output is merged in, so a Python traceback reaches the parser below, where its first
    // word matches no known kind and fails the test with the full text.
    const auto run = paravon_test::runTool(std::string(kPython) + " " + shellQuote(script) + " " +
                                           shellQuote(file) + " " + shellQuote(dump) + " 2>&1");
    view.ok = run.ok;
    std::istringstream lines(run.output);
    std::string kind;
    // Records are split at white space. The script replaces spaces in defect messages, but paths
    // are printed as they are, so a stream or storage name used with this helper must not hold a
    // space.
    while (lines >> kind) {
        if (kind == "defect") {
            std::string message;
            lines >> message;
            view.defects.push_back(message);
        } else if (kind == "storage") {
            std::string path;
            lines >> path;
            view.storages.push_back(path);
        } else if (kind == "stream") {
            std::string index, size, path;
            lines >> index >> size >> path;
            // The bytes come from the dumped file, since binary data could not pass through the
            // line-based output.
            view.streams[path] = paravon_test::readFile(dump + "/" + index);
            // The printed size is the one in the directory entry, while the bytes were read from
            // the stream itself, so the two are independent and have to agree.
            EXPECT_EQ(std::to_string(view.streams[path].size()), size) << path;
        } else {
            ADD_FAILURE() << "olefile: " << run.output;
            // After an unknown word there is no telling where the next record starts, so the rest
            // of the output is given up.
            view.ok = false;
            break;
        }
    }
    return view;
}

// `gsf list` prints "f [date time] size path" per stream and "d size path" per storage.
ToolView gsfView(const std::string& file) {
    ToolView view;
    const auto list = paravon_test::runTool("gsf list " + shellQuote(file) + " 2>&1");
    view.ok = list.ok;
    std::istringstream lines(list.output);
    std::string line;
    std::getline(lines, line);  // the file name
    while (std::getline(lines, line)) {
        // The date and time are optional, so fields are counted from the end: in both "f 300 d/s"
        // and the form with two more words, the last word is the path and the one before it the
        // size.
        std::istringstream words(line);
        std::vector<std::string> parts;
        for (std::string word; words >> word;) {
            parts.push_back(word);
        }
        if (parts.size() < 3) {
            continue;
        }
        // gsf prints paths without a leading slash. It is added here to match the map keys, while
        // the call to gsf cat below takes the path as printed.
        const std::string path = "/" + parts.back();
        if (parts.back() == "*root*") {
            continue;  // an empty root is shown as "f"
        }
        if (parts.front() == "d") {
            view.storages.push_back(path);
            continue;
        }
        // Error output is not merged here, unlike for the listing: the output is taken as the
        // stream's bytes, and a message mixed into it would change them.
        const auto cat =
            paravon_test::runTool("gsf cat " + shellQuote(file) + " " + shellQuote(parts.back()));
        EXPECT_TRUE(cat.ok) << path;
        // Compares the size in the listing with the number of bytes gsf really delivered.
        EXPECT_EQ(parts[parts.size() - 2], std::to_string(cat.output.size())) << path;
        view.streams[path] = cat.output;
    }
    return view;
}

// Both tools list exactly `streams` (path -> bytes) and the storages `storages`, with no defect.
void expectToolsRead(const paravon_test::TempDir& dir, const std::string& file,
                     const std::map<std::string, std::string>& streams, std::vector<std::string> storages) {
    // The order of siblings depends on how each program walks the tree, so both lists are sorted.
    // The parameter is a copy, and the caller's list keeps its order.
    std::sort(storages.begin(), storages.end());
    for (const bool olefile : {true, false}) {
        SCOPED_TRACE(olefile ? "olefile" : "gsf");
        ToolView view = olefile ? olefileView(dir, file) : gsfView(file);
        // A failure returns from this helper only: the second program is not tried, but the
        // calling test goes on.
        ASSERT_TRUE(view.ok);
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(view.defects.empty()) << view.defects.front();
        std::sort(view.storages.begin(), view.storages.end());
        EXPECT_EQ(view.storages, storages);
        // Paths are compared on their own first, so a missing or extra stream is reported by name
        // without printing contents. Both maps are ordered by path, so no sorting is needed.
        std::vector<std::string> listed, expected;
        for (const auto& [path, bytes] : view.streams) {
            listed.push_back(path);
        }
        for (const auto& [path, bytes] : streams) {
            expected.push_back(path);
        }
        EXPECT_EQ(listed, expected);
        for (const auto& [path, bytes] : streams) {
            const auto found = view.streams.find(path);
            // A path that is absent has already been reported by the list comparison.
            if (found != view.streams.end()) {
                // Comparing inside EXPECT_TRUE keeps the contents, which can be megabytes, out of
                // the failure message.
                EXPECT_TRUE(found->second == bytes) << path << ": " << found->second.size() << " bytes";
            }
        }
    }
}

// Reads a whole stream through our own reader. The result is cut to the count that read returns,
// so a short read gives a shorter string instead of one padded with zeros.
std::string readAll(POLE::Storage& storage, const std::string& path) {
    POLE::Stream stream(&storage, path);
    std::string out(stream.size(), '\0');
    out.resize(
        stream.read(reinterpret_cast<unsigned char*>(out.data()), static_cast<unsigned long>(out.size())));
    return out;
}

// Test bytes as a std::string, the type the expected maps and the program output use.
std::string pattern(std::size_t size, std::uint32_t seed) {
    const Bytes bytes = paravon_test::patternBytes(size, seed);
    return std::string(bytes.begin(), bytes.end());
}

// The storages on the way to every stream path, the root left out.
std::vector<std::string> storagesOf(const std::map<std::string, std::string>& streams) {
    std::vector<std::string> result;
    for (const auto& [path, bytes] : streams) {
        // The search starts at 1 to pass the leading slash. "/docs/deep/y" gives "/docs" and then
        // "/docs/deep"; no slash follows the last part, so the stream itself is not added.
        for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
             slash = path.find('/', slash + 1)) {
            const std::string storage = path.substr(0, slash);
            // Streams in one folder share their storages, and each storage must be listed once. A
            // storage with no stream below it cannot come out of this function.
            if (std::find(result.begin(), result.end(), storage) == result.end()) {
                result.push_back(storage);
            }
        }
    }
    return result;
}

// gtest builds a new fixture object for each test, so each one works in its own temporary
// directory.
class PoleWriteTools : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running at all.
        if (!haveTools()) {
            GTEST_SKIP() << "gsf (libgsf-bin) or /usr/bin/python3 with olefile is not installed";
        }
    }
    paravon_test::TempDir dir_;
};

TEST_F(PoleWriteTools, FolderTreeGrownStreamAndDeletionsReadBackInBothTools) {
    // Sizes around both block sizes and the threshold, nested folders, enough files in one folder
    // to take several directory blocks, and a name of the longest length a record holds.
    const std::string src = dir_.file("src");
    // 64 bytes fill exactly one small block. 4095 is the largest size kept in small blocks and
    // 4096 the first that goes to big ones.
    std::map<std::string, std::string> files = {
        {"/small.txt", pattern(100, 1)},
        {"/s64", pattern(64, 2)},
        {"/t4095", pattern(4095, 3)},
        {"/t4096", pattern(4096, 4)},
        {"/big.bin", pattern(50000, 5)},
        {"/empty", ""},
        {"/docs/readme", pattern(700, 6)},
        {"/docs/deep/more/x.json", pattern(2500, 7)},
        {"/docs/deep/y", "0123456789"},
        {"/Abcdefghijklmnopqrstuvwxyz01234", pattern(300, 8)},
        {"/docs/Abcdefghijklmnopqrstuvwxyz012345", pattern(30, 9)},
    };
    // 7 and 24 share no factor, so i * 7 % 24 gives each number from 0 to 23 once. Sizes run from
    // 0 for f0 up to 23 * 211 = 4853, and those for i from 20 on (4220 and up) pass the 4096
    // threshold.
    for (int i = 0; i < 24; ++i) {
        files["/many/f" + std::to_string(i * 7 % 24)] = pattern(static_cast<std::size_t>(i * 211), 100 + i);
    }
    for (const auto& [path, bytes] : files) {
        std::filesystem::create_directories(std::filesystem::path(src + path).parent_path());
        paravon_test::writeFile(src + path, bytes);
    }

    const std::string file = dir_.file("written.ole");
    std::map<std::string, std::string> expected;
    {
        POLE::Storage storage(file.c_str());
        // Both flags are set to start a new file. Elsewhere open(true) edits an existing file and
        // open(false) only reads one.
        ASSERT_TRUE(storage.open(true, true));
        // Files are stored under their full source path, not relative to src, which is why the
        // expected keys are src + path. The folders leading to src become storages too.
        POLE::Utils::AddDirToStorage(&storage, common::fs::Path(src));
        for (const auto& [path, bytes] : files) {
            expected[src + path] = bytes;
        }
        // A stored name keeps its first 31 characters.
        expected[src + "/docs/Abcdefghijklmnopqrstuvwxyz01234"] =
            expected[src + "/docs/Abcdefghijklmnopqrstuvwxyz012345"];
        // The 32-character name loses its last character and becomes equal to that of the file in
        // the top folder. The two lie in different storages, so they do not clash.
        expected.erase(src + "/docs/Abcdefghijklmnopqrstuvwxyz012345");

        // A stream that starts in small blocks and is appended to well past the threshold.
        POLE::Stream grown(&storage, "/grown", true, 0);
        std::string grownBytes;
        // The running sizes are 100, 128, 3128, 5128 and 14128: one that ends inside a small
        // block, one that fills two exactly, one still below the threshold, then the move to big
        // blocks and growth after it.
        for (std::size_t piece : {100u, 28u, 3000u, 2000u, 9000u}) {
            std::string more = pattern(piece, static_cast<std::uint32_t>(piece));
            EXPECT_EQ(
                grown.write(reinterpret_cast<unsigned char*>(more.data()), static_cast<unsigned long>(piece)),
                piece);
            grownBytes += more;
        }
        EXPECT_EQ(grown.size(), grownBytes.size());
        expected["/grown"] = grownBytes;
        // Puts the appended data in the file before the deletions change the directory tree. The
        // stream object itself lives on to the end of the block.
        grown.flush();

        EXPECT_TRUE(storage.deleteByName(src + "/t4095"));
        // Deleting a storage takes everything below it along, so both streams under it are removed
        // from the expected map as well.
        EXPECT_TRUE(storage.deleteByName(src + "/docs/deep"));
        EXPECT_TRUE(storage.deleteByName(src + "/many/f5"));
        for (const std::string gone : {"/t4095", "/docs/deep/more/x.json", "/docs/deep/y", "/many/f5"}) {
            expected.erase(src + gone);
        }
    }
    // Worked out after the removals, so "/docs/deep" and "/docs/deep/more" must be gone from the
    // listings too, not just their streams.
    std::vector<std::string> storages = storagesOf(expected);
    expectToolsRead(dir_, file, expected, storages);

    // And our own reader sees the same.
    POLE::Storage reread(file.c_str());
    ASSERT_TRUE(reread.open());
    // The order of this list is not relied on; it is sorted to match the order of the map keys.
    std::list<std::string> listed = reread.GetAllStreams("/");
    listed.sort();
    std::vector<std::string> paths;
    for (const auto& [path, bytes] : expected) {
        paths.push_back(path);
        EXPECT_TRUE(readAll(reread, path) == bytes) << path;
    }
    EXPECT_EQ(std::vector<std::string>(listed.begin(), listed.end()), paths);
}

TEST_F(PoleWriteTools, SmallestFilesReadBackInBothTools) {
    // Files whose last written block is short: the new file's directory, a container block
    // holding one small block.
    struct Case {
        const char* name;
        std::map<std::string, std::string> streams;
    } cases[] = {
        {"nothing", {}},
        {"one small stream", {{"/s", pattern(10, 1)}}},
        {"one empty stream", {{"/e", ""}}},
        {"one stream in a storage", {{"/d/s", pattern(300, 2)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases use the same path, so opening with both flags has to start from an empty file:
        // a stream left from the case before would show up as an extra one.
        const std::string file = dir_.file("smallest.ole");
        {
            POLE::Storage storage(file.c_str());
            ASSERT_TRUE(storage.open(true, true));
            for (const auto& [path, bytes] : c.streams) {
                std::string copy = bytes;
                POLE::Stream stream(&storage, path, true, 0);
                // For the empty stream this is a write of zero bytes, which must report zero and
                // still leave the stream in the directory.
                EXPECT_EQ(stream.write(reinterpret_cast<unsigned char*>(copy.data()),
                                       static_cast<unsigned long>(copy.size())),
                          copy.size());
            }
            storage.io->flush();
        }
        // The file must end on a whole 512-byte block even where the data in its last block is
        // shorter.
        EXPECT_EQ(paravon_test::readFile(file).size() % 512, 0u);
        expectToolsRead(dir_, file, c.streams, storagesOf(c.streams));
    }
}

TEST_F(PoleWriteTools, StreamsGrownBySizeAloneHoldTheirWholeSize) {
    const std::string file = dir_.file("grown.ole");
    std::map<std::string, std::string> expected;
    {
        POLE::Storage storage(file.c_str());
        ASSERT_TRUE(storage.open(true, true));
        // Each case writes some bytes and then sets another size. The pairs cross the 4096
        // threshold in both directions or stay on one side of it, and the last goes from nothing
        // to exactly the threshold.
        struct Case {
            const char* path;
            std::size_t written;
            long size;
        } cases[] = {{"/small-to-big", 100, 5000},
                     {"/small-grown", 100, 3000},
                     {"/big-grown", 5000, 9000},
                     {"/big-to-small", 6000, 1000},
                     {"/empty-to-big", 0, 4096}};
        for (const Case& c : cases) {
            POLE::Stream stream(&storage, c.path, true, 0);
            std::string bytes = pattern(c.written, static_cast<std::uint32_t>(c.written));
            EXPECT_EQ(stream.write(reinterpret_cast<unsigned char*>(bytes.data()),
                                   static_cast<unsigned long>(bytes.size())),
                      bytes.size());
            stream.setSize(c.size);
            // The model follows setSize: grown streams gain zero bytes after the pattern, and the
            // shrunk one keeps its first 1000 bytes.
            bytes.resize(static_cast<std::size_t>(c.size), '\0');
            expected[c.path] = bytes;
        }
        storage.io->flush();
    }
    expectToolsRead(dir_, file, expected, {});
}

TEST_F(PoleWriteTools, FileOverSevenMegabytesCarriesTheMetaChain) {
    const std::string file = dir_.file("large.ole");
    // 7,600,000 bytes take 14,844 blocks of 512. An allocation block describes 128 of them, so at
    // least 116 are needed, more than the 109 the header can list. Map order puts "/after" into
    // the file before "/huge".
    std::map<std::string, std::string> expected = {{"/huge", pattern(7'600'000, 9)},
                                                   {"/after", pattern(3000, 10)}};
    {
        POLE::Storage storage(file.c_str());
        ASSERT_TRUE(storage.open(true, true));
        for (const auto& [path, bytes] : expected) {
            // The full size is given at creation, so the write fills a stream that already has its
            // length instead of growing it.
            POLE::Stream stream(&storage, path, true, static_cast<long>(bytes.size()));
            std::string copy = bytes;
            EXPECT_EQ(stream.write(reinterpret_cast<unsigned char*>(copy.data()),
                                   static_cast<unsigned long>(copy.size())),
                      copy.size());
        }
        storage.io->flush();
        EXPECT_GT(storage.io->header.batCount, 109u);
        // One meta block lists 127 further allocation blocks, so the few beyond 109 fit in a
        // single one.
        EXPECT_EQ(storage.io->header.mbatCount, 1u);
    }
    expectToolsRead(dir_, file, expected, {});
}

TEST_F(PoleWriteTools, EditsOfAFileGsfMadeKeepItsOtherStreams) {
    // gsf orders siblings by upper-cased names, which our name walk does not follow: deleting from
    // its trees has to find the links some other way. (olefile refuses names that differ only in
    // letter case, so there are none here.)
    const std::string src = dir_.file("gsfsrc");
    std::map<std::string, std::string> original;
    for (const std::string name :
         {"B", "a", "C", "Zeta", "alpha", "ALPHB", "beta", "Gamma", "DELTA", "x1", "X2"}) {
        // These streams are 50 to 250 bytes long and lie in small blocks, while "/Sub/inner" below
        // is big, so the edits meet both kinds.
        original["/" + name] = pattern(name.size() * 50, static_cast<std::uint32_t>(name[0]));
    }
    original["/Sub/inner"] = pattern(6000, 77);
    for (const auto& [path, bytes] : original) {
        std::filesystem::create_directories(std::filesystem::path(src + path).parent_path());
        paravon_test::writeFile(src + path, bytes);
    }
    const std::string file = dir_.file("gsf.ole");
    // Running inside src lets the shell expand the star to bare names, so the streams become "/B"
    // or "/Sub/inner" and not full source paths.
    ASSERT_TRUE(paravon_test::runTool("cd " + shellQuote(src) + " && gsf createole " + shellQuote(file) +
                                      " * >/dev/null 2>&1")
                    .ok);

    std::map<std::string, std::string> expected = original;
    {
        POLE::Storage storage(file.c_str());
        ASSERT_TRUE(storage.open(true));
        // Upper and lower case are mixed on purpose: by plain byte values "X2" comes before
        // "alpha", by upper-cased names after it.
        for (const std::string name : {"/Gamma", "/alpha", "/B", "/X2"}) {
            EXPECT_TRUE(storage.deleteByName(name)) << name;
            expected.erase(name);
        }
        std::string added = pattern(200, 5);
        // The new stream goes into a storage gsf made, whose existing child has to stay reachable
        // beside it.
        POLE::Stream stream(&storage, "/Sub/added", true, 200);
        EXPECT_EQ(stream.write(reinterpret_cast<unsigned char*>(added.data()), 200), 200u);
        stream.flush();
        expected["/Sub/added"] = added;
    }
    expectToolsRead(dir_, file, expected, {"/Sub"});
}

// Streams given a size at creation and never written, and streams resized to nothing, in a new
// file and in a copy of a foreign one: both tools read the sizes the writer left (zeros, or
// nothing), and an empty stream's record starts at the end of chain, as the format has it.
TEST_F(PoleWriteTools, SizedStreamsNeverWrittenAndStreamsEmptiedHaveValidChains) {
    const std::string data = std::string(PARAVON_SOURCE_DIR) + "/tests/common/resources/data/";
    for (const bool foreign : {false, true}) {
        SCOPED_TRACE(foreign ? "copy of a foreign file" : "new file");
        const std::string file = dir_.file(foreign ? "foreign.ole" : "new.ole");
        std::map<std::string, std::string> expected;
        // copy_file with no options fails when its target exists; removing a file that is not
        // there does no harm.
        std::filesystem::remove(file);
        if (foreign) {
            std::filesystem::copy_file(data + "multi_stream.ole", file);
            POLE::Storage storage(file.c_str());
            ASSERT_TRUE(storage.open(false));
            // The expected bytes are taken with our own reader before any edit, so a wrong read of
            // a stream left alone shows later as a mismatch with both programs.
            for (const std::string& path : storage.GetAllStreams("/")) {
                expected[path] = readAll(storage, path);
            }
            // Guards against a listing that misses streams, which would otherwise make the
            // expected map incomplete without notice.
            ASSERT_EQ(expected.size(), 11u);
        } else {
            POLE::Storage storage(file.c_str());
            ASSERT_TRUE(storage.open(true, true));
            for (const auto& [path, size] : std::map<std::string, std::size_t>{
                     {"/Alpha", 300}, {"/Beta", 5000}, {"/Sub/Big", 20000}, {"/Sub/Inner", 700}}) {
                std::string bytes = pattern(size, static_cast<std::uint32_t>(size));
                POLE::Stream stream(&storage, path, true, 0);
                ASSERT_EQ(stream.write(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size()), size);
                expected[path] = bytes;
            }
            storage.io->flush();
        }
        {
            POLE::Storage storage(file.c_str());
            // The file is opened again for the edits, so they start from what was stored and not
            // from state left in memory.
            ASSERT_TRUE(storage.open(true));
            for (const auto& [path, size] : std::map<std::string, long>{
                     {"/SizedSmall", 100}, {"/SizedBig", 7000}, {"/Sub/SizedEdge", 4096}}) {
                // The stream gets neither a write nor a flush of its own, so creating it with a
                // size has to be enough for that size to reach the file. 4096 is the first size
                // that needs big blocks.
                POLE::Stream stream(&storage, path, true, size);
                EXPECT_EQ(stream.size(), static_cast<unsigned long>(size)) << path;
                expected[path] = std::string(static_cast<std::size_t>(size), '\0');
            }
            for (const std::string path : {"/Alpha", "/Beta", "/Sub/Big"}) {
                POLE::Stream stream(&storage, path);
                stream.setSize(0);
                EXPECT_EQ(stream.size(), 0u) << path;
                stream.flush();
                // An emptied stream stays in the map, because it must still be listed, with no
                // bytes.
                expected[path].clear();
            }
        }
        expectToolsRead(dir_, file, expected, storagesOf(expected));
        // The two programs show an empty stream as having no bytes but not where its record says
        // it starts, so the directory records are read directly.
        const auto records = paravon_test::runTool(
            std::string(kPython) + " " + shellQuote(data + "cfb_entries.py") + " " + shellQuote(file));
        ASSERT_TRUE(records.ok) << records.output;
        std::istringstream lines(records.output);
        // Counts the records checked; without it the loop would pass if none of the names were
        // found.
        std::size_t emptied = 0;
        for (std::string line; std::getline(lines, line);) {
            // name (may hold spaces), the hex of the bytes up to the type, the hex of the rest
            const std::string tail = line.substr(line.rfind(' ') + 1);
            // The inner search finds the last space and the outer one the space before it, so a
            // name such as "Root Entry" stays whole.
            const std::string name = line.substr(0, line.rfind(' ', line.rfind(' ') - 1));
            if (name == "Alpha" || name == "Beta" || name == "Big") {
                SCOPED_TRACE(name);
                ++emptied;
                // Two hex digits stand for one byte. The class id, state bits and two times take
                // 16 + 4 + 16 = 36 bytes, which puts the start block at digit 72 and the size at
                // digit 80. The value is 0xFFFFFFFE, the end-of-chain mark, with its lowest byte
                // first.
                EXPECT_EQ(tail.substr(72, 8), "feffffff") << "start";
                EXPECT_EQ(tail.substr(80, 16), "0000000000000000") << "size";
            }
        }
        EXPECT_EQ(emptied, 3u);
    }
}

// Eight hex digits with leading zeros, so the width is fixed; an empty stream gives "00000000".
// The buffer has one more place for the terminating null.
std::string crcOf(const std::string& bytes) {
    const uLong crc =
        ::crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
    char text[9];
    std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(crc));
    return text;
}

// Random edits of a copy of a file another writer made (libgsf, with every directory record given
// a class id, state bits, times and bytes after its name): each copy must read back in olefile and
// gsf holding exactly the streams the edits left, each with the bytes they left in it, and every
// entry no edit touched keeps its record's fields. Writes and resizes are flushed as they are
// made: until then they live in memory only.
TEST_F(PoleWriteTools, RandomRewritesOfAForeignFileKeepWhatTheyDoNotTouch) {
    const std::string data = std::string(PARAVON_SOURCE_DIR) + "/tests/common/resources/data/";
    const std::string original = data + "multi_stream.ole";
    std::map<std::string, std::string> initial;
    {
        POLE::Storage storage(original.c_str());
        ASSERT_TRUE(storage.open(false));
        for (const std::string path : {"/Alpha", "/Beta", "/Gamma", "/Delta", "/Epsilon", "/Zeta", "/Eta",
                                       "/Sub/Inner", "/Sub/Big", "/Docs/Readme", "/Docs/Table"}) {
            POLE::Stream stream(&storage, path);
            std::string bytes(stream.size(), '\0');
            ASSERT_EQ(stream.read(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size()),
                      bytes.size());
            initial[path] = bytes;
        }
    }
    // The manifest names untouched records without their folder, which works because no two
    // streams of the original share a last name.
    const auto nameOf = [](const std::string& path) { return path.substr(path.rfind('/') + 1); };
    // The fixed seed makes a run repeat the same edits with the same standard library, so a
    // failing copy can be produced again.
    std::mt19937 random(85);
    // Gives 0 to n - 1. n must not be 0, or n - 1 would wrap around; the stream map cannot run
    // empty, as it starts with eleven entries and a round deletes at most three.
    const auto below = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    std::string manifest;
    std::vector<std::string> files;
    for (int round = 0; round < 1000; ++round) {
        const std::string file = dir_.file("rewrite" + std::to_string(round) + ".ole");
        std::filesystem::copy_file(original, file);
        // The model of this copy: each edit is made both in the storage and here, and the result
        // goes into the manifest.
        std::map<std::string, std::string> streams = initial;
        std::set<std::string> touched;
        {
            POLE::Storage storage(file.c_str());
            ASSERT_TRUE(storage.open(true));
            // One to three edits. The bound is drawn once, and the falling counter also serves to
            // make new stream names unique within a round.
            for (std::size_t steps = 1 + below(3); steps > 0; --steps) {
                auto it = streams.begin();
                std::advance(it, static_cast<long>(below(streams.size())));
                // A copy, not a reference to the key: the delete case erases the map entry and
                // still needs the path afterwards.
                const std::string path = it->first;
                switch (below(6)) {
                    case 0: {  // written over inside, maybe past its end
                        std::string& bytes = streams[path];
                        // The position may equal the size, which makes the write a plain append.
                        // Writing 50 bytes at 80 in a stream of 100 gives 130 bytes, the first 80
                        // unchanged.
                        const std::size_t at = below(bytes.size() + 1);
                        std::string added(1 + below(6000), static_cast<char>('a' + below(26)));
                        POLE::Stream stream(&storage, path);
                        stream.seek(at);
                        ASSERT_EQ(stream.write(reinterpret_cast<unsigned char*>(added.data()), added.size()),
                                  added.size());
                        stream.flush();
                        if (bytes.size() < at + added.size()) {
                            bytes.resize(at + added.size());
                        }
                        bytes.replace(at, added.size(), added);
                        touched.insert(nameOf(path));
                        break;
                    }
                    case 1: {  // resized, across the small-stream limit or to nothing
                        // Includes the sizes on either side of the small-stream limit, so a stream
                        // may move between block kinds or stay just short of it.
                        const std::size_t sizes[] = {0, 1, 4095, 4096, 5000, 12000};
                        const std::size_t size = sizes[below(6)];
                        POLE::Stream stream(&storage, path);
                        stream.setSize(static_cast<long>(size));
                        stream.flush();
                        streams[path].resize(size, '\0');
                        touched.insert(nameOf(path));
                        break;
                    }
                    case 2: {  // deleted
                        ASSERT_TRUE(storage.deleteByName(path));
                        streams.erase(path);
                        touched.insert(nameOf(path));
                        break;
                    }
                    case 3: {  // a new stream given a size and never written
                        // Round and step make the name new to this copy. It is not added to
                        // touched, since the list of untouched records names only entries of the
                        // original.
                        const std::string fresh = (below(2) == 0 ? "/Sub/New" : "/Fresh") +
                                                  std::to_string(round) + "_" + std::to_string(steps);
                        const std::size_t size = below(2) == 0 ? 100 : 7000;
                        POLE::Stream stream(&storage, fresh, true, static_cast<long>(size));
                        ASSERT_EQ(stream.size(), size);
                        streams[fresh] = std::string(size, '\0');
                        break;
                    }
                    case 4: {  // a new stream written
                        const std::string fresh =
                            "/Docs/Added" + std::to_string(round) + "_" + std::to_string(steps);
                        std::string bytes = pattern(1 + below(9000), static_cast<std::uint32_t>(round));
                        POLE::Stream stream(&storage, fresh, true, 0);
                        ASSERT_EQ(stream.write(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size()),
                                  bytes.size());
                        stream.flush();
                        streams[fresh] = bytes;
                        break;
                    }
                    default: {  // read only
                        // Reads through the storage that is still open, so it also checks the
                        // state after earlier edits in the same round, before the file is closed.
                        POLE::Stream stream(&storage, path);
                        std::string bytes(stream.size(), '\0');
                        stream.read(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
                        EXPECT_EQ(bytes, streams[path]);
                        break;
                    }
                }
            }
            storage.close();
        }
        // Storages whose children changed get new links, and the root a new small-block container,
        // but they keep everything else.
        std::string streamList;
        std::string untouched;
        for (const auto& [path, bytes] : streams) {
            streamList += (streamList.empty() ? "" : ",") + path + "=" + crcOf(bytes);
        }
        // The root and both storages are in this list and never in touched, which holds stream
        // names only, so their records are checked in every copy.
        for (const std::string name : {"Root Entry", "Sub", "Docs", "Alpha", "Beta", "Gamma", "Delta",
                                       "Epsilon", "Zeta", "Eta", "Inner", "Big", "Readme", "Table"}) {
            if (touched.count(name) == 0) {
                untouched += (untouched.empty() ? "" : ",") + name;
            }
        }
        // One line per copy, with tabs between the file, its path=crc pairs and its untouched
        // names, and commas inside the lists. Spaces could not separate names because of "Root
        // Entry".
        manifest += file + "\t" + streamList + "\t" + untouched + "\n";
        files.push_back(file);
    }
    paravon_test::writeFile(dir_.file("manifest"), manifest);
    // All copies are checked in one run, so Python starts once and not a thousand times. Error
    // output is merged in, so a warning also breaks the rule that the script prints nothing.
    const auto check =
        paravon_test::runTool(std::string(kPython) + " " + shellQuote(data + "check_rewrites.py") + " " +
                              shellQuote(original) + " " + shellQuote(dir_.file("manifest")) + " 2>&1");
    EXPECT_TRUE(check.ok) << check.output.substr(0, 4000);
    EXPECT_TRUE(check.output.empty()) << check.output.substr(0, 4000);
    // gsf lists each copy in full (it stops at the first record it cannot follow).
    std::string loop = "for f in";
    for (const std::string& file : files) {
        loop += " " + shellQuote(file);
    }
    // The echo makes a failed listing end with success, so the loop runs through every file. The
    // exit status then says little about the copies; the names printed are the failures.
    loop += "; do gsf list \"$f\" >/dev/null 2>&1 || echo \"$f\"; done";
    const auto gsf = paravon_test::runTool(loop);
    EXPECT_TRUE(gsf.ok);
    EXPECT_TRUE(gsf.output.empty()) << "gsf could not list: " << gsf.output.substr(0, 2000);
}

}  // namespace
