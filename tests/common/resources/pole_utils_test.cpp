// The compound-file utilities, the shared storage holder, the memory stream buffer and the
// object store: the compound-file test, whole-stream extraction in every form, ZIP unpacking,
// the memory and disk roads, one storage per file, and eight threads reading at once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <istream>
#include <string>
#include <thread>
#include <vector>

#include "common/log/log_test_support.h"
#include "common/log/logger.h"
#include "common/resources/global_objects_store.h"
#include "common/resources/mem_buf.h"
#include "common/resources/ole_test_support.h"
#include "common/resources/pole_utils.h"
#include "support/fresh_process.h"

namespace {

using paravon_test::Bytes;
using paravon_test::OleEntry;
using paravon_test::OleFile;
using paravon_test::patternBytes;

// The iterator range copies the bytes one for one, zero bytes included, so archives and patterns
// can be compared with the std::string results of the extraction calls.
std::string text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The expected contents lie beside the file built from them. For "zipped.json" there are two right
// answers: `zipped`, the archive as stored, for the plain reading calls, and `inner` for the calls
// that also unzip.
struct DbFile {
    OleFile file;
    Bytes json, zipped, plainZip, big;
    Bytes inner;  // the entry packed in "zipped.json"
};

// A resource-database-like file: db.json, a stream holding a ZIP with an entry of its own name
// in other letter case, one holding a ZIP without such an entry, a big stream and a storage.
DbFile dbFile(std::uint32_t seed = 1) {
    // Different seeds give different contents, so a test with two files can tell which one an
    // answer came from: seed 4 gives version 147939 and seed 5 gives 147940.
    DbFile d;
    d.json = paravon_test::toBytes("{\"version\": " + std::to_string(147935 + seed) + "}");
    d.inner = patternBytes(3000, seed);
    d.zipped = paravon_test::buildZip({paravon_test::ZipEntrySpec::deflated("ZIPPED.JSON", d.inner)});
    d.plainZip = paravon_test::buildZip({paravon_test::ZipEntrySpec::stored("other.json", d.inner)});
    // At 20000 bytes this stream is far above the 4096-byte threshold of the format, so it lies in
    // whole 512-byte sectors. overwriteFirstByte relies on that.
    d.big = patternBytes(20000, seed + 100);
    std::vector<OleEntry> entries = {OleEntry::root(),
                                     OleEntry::stream("db.json", d.json),
                                     OleEntry::stream("zipped.json", d.zipped),
                                     OleEntry::stream("plain.zip", d.plainZip),
                                     OleEntry::stream("big.bin", d.big),
                                     OleEntry::storage("folder")};
    // The numbers are positions in `entries`, with the root at 0. Position 4 is "big.bin", and
    // StorageMultiTh's memory and disk test uses that 4 to find its first sector, so a new entry
    // belongs at the end of the list.
    paravon_test::linkChildren(entries, 0, {1, 2, 3, 4, 5});
    d.file = paravon_test::buildOle(entries);
    return d;
}

// A returning form and its out-text form, which empties the text first, give `expected`.
template <class Returning, class OutForm>
void expectBothForms(Returning returning, OutForm outForm, const std::string& expected) {
    // Both forms must agree on failures too: when `expected` is empty, the first call returns an
    // empty string and the second must still clear what the caller's string held.
    EXPECT_EQ(returning(), expected);
    std::string out = "left over";
    outForm(out);
    EXPECT_EQ(out, expected);
}

// The check needs a whole 512-byte header and looks at its fields, in memory and on disk alike. It
// is weaker than opening the file: a true answer does not promise that a stream can be read.
TEST(PoleUtils, IsOleStorage) {
    const DbFile d = dbFile();
    // A copy, since `d` is const and its data() would give a pointer to const bytes, which does
    // not convert to the void pointer used for the memory forms.
    Bytes bytes = d.file.bytes;
    EXPECT_TRUE(POLE::Utils::IsOleStorage(bytes.data(), bytes.size()));
    // 512 bytes are exactly the header and are enough; 511 are one too few. The null pointer
    // further down is refused although its size of 4096 would pass.
    EXPECT_TRUE(POLE::Utils::IsOleStorage(bytes.data(), 512));
    EXPECT_FALSE(POLE::Utils::IsOleStorage(bytes.data(), 511));
    EXPECT_FALSE(POLE::Utils::IsOleStorage(nullptr, 4096));

    // A valid header with a wrong signature passes the test; extraction then finds nothing.
    Bytes unsigned_ = bytes;
    unsigned_[0] = 'X';
    EXPECT_TRUE(POLE::Utils::IsOleStorage(unsigned_.data(), unsigned_.size()));
    EXPECT_EQ(POLE::Utils::ExtractFromOLE(unsigned_.data(), unsigned_.size(), "db.json"), "");

    Bytes invalid = bytes;
    // Offset 56 holds the size from which streams lie in big blocks. The format fixes it at 4096,
    // so 2048 makes the header invalid while the signature stays right.
    paravon_test::patch32(invalid, 56, 2048);
    EXPECT_FALSE(POLE::Utils::IsOleStorage(invalid.data(), invalid.size()));

    paravon_test::TempDir dir;
    paravon_test::writeFile(dir.file("good.ole"), bytes);
    // The same boundary as in memory: one byte short of a header is refused.
    paravon_test::writeFile(dir.file("short.ole"), Bytes(bytes.begin(), bytes.begin() + 511));
    paravon_test::writeFile(dir.file("unsigned.ole"), unsigned_);
    EXPECT_TRUE(POLE::Utils::IsOleStorage(dir.file("good.ole")));
    EXPECT_FALSE(POLE::Utils::IsOleStorage(dir.file("short.ole")));
    EXPECT_FALSE(POLE::Utils::IsOleStorage(dir.file("missing.ole")));
    EXPECT_TRUE(POLE::Utils::IsOleStorage(dir.file("unsigned.ole")));
    EXPECT_EQ(POLE::Utils::ExtractFromOLE(dir.file("unsigned.ole"), "db.json"), "");
}

// ReadFromOLE works on a storage the caller has opened. Each kind of failure, from a null storage
// to a name that belongs to a folder, ends in the same empty text, so a caller cannot tell them
// apart from the result, nor from a stream that is empty.
TEST(PoleUtils, ReadFromOle) {
    const DbFile d = dbFile();
    paravon_test::TempDir dir;
    paravon_test::writeFile(dir.file("db.dat"), d.file.bytes);
    POLE::Storage storage(dir.file("db.dat").c_str());
    ASSERT_TRUE(storage.open());
    POLE::Storage failed(dir.file("missing").c_str());
    // The result is dropped on purpose: the object must exist in its failed state for the "failed
    // storage" case, which differs from passing no storage.
    failed.open();
    struct Case {
        const char* name;
        POLE::Storage* storage;
        std::string stream;
        std::string expected;
    };
    // The archive stream is expected as its raw bytes here: this call reads and does not unzip.
    // The pointers refer to the two storages above, which outlive the table.
    const Case cases[] = {
        {"small stream", &storage, "db.json", text(d.json)},
        {"with a leading slash", &storage, "/db.json", text(d.json)},
        {"big stream", &storage, "big.bin", text(d.big)},
        {"zip archive stream", &storage, "zipped.json", text(d.zipped)},
        {"no storage", nullptr, "db.json", ""},
        {"failed storage", &failed, "db.json", ""},
        {"empty name", &storage, "", ""},
        {"missing name", &storage, "none.json", ""},
        {"a storage", &storage, "folder", ""},
        {"the root", &storage, "/", ""},
    };
    // Each case runs through the returning form and the out-text form, and the trace names the
    // case when one of them fails.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectBothForms([&] { return POLE::Utils::ReadFromOLE(c.storage, c.stream); },
                        [&](std::string& out) { POLE::Utils::ReadFromOLE(c.storage, c.stream, out); },
                        c.expected);
    }
}

// Ten calls per stream name: extraction from a path and from memory, then extraction with
// unzipping from an open storage, a path and memory, each in its two forms. Only the unzipping
// ones may differ from the stored bytes, and only for "zipped.json".
TEST(PoleUtils, EveryExtractionFormGivesTheSameBytes) {
    const DbFile d = dbFile(2);
    paravon_test::TempDir dir;
    const std::string path = dir.file("db.dat");
    paravon_test::writeFile(path, d.file.bytes);
    // The memory forms take a pointer to non-const data, which the const `d` cannot give, so they
    // work on this copy.
    Bytes memory = d.file.bytes;
    // The storage-pointer form needs a storage opened by its caller; the path forms are handed
    // just the name of the file.
    POLE::Storage storage(path.c_str());
    ASSERT_TRUE(storage.open());
    struct Case {
        const char* name;
        std::string expectedRaw;
        std::string expectedUnzipped;
    };
    const Case cases[] = {
        {"db.json", text(d.json), text(d.json)},
        {"big.bin", text(d.big), text(d.big)},
        // The ZIP entry named like the stream, in other letter case, replaces the stream's bytes.
        {"zipped.json", text(d.zipped), text(d.inner)},
        // Without an entry of the stream's name the archive's bytes stay as they are.
        {"plain.zip", text(d.plainZip), text(d.plainZip)},
        {"missing.json", "", ""},
    };
    using POLE::Utils;
    void* data = memory.data();
    const unsigned long size = memory.size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The conversion from const char* makes a temporary string. Binding it to a const
        // reference keeps it alive to the end of the loop body, so the lambdas below can capture
        // it.
        const std::string& n = c.name;
        // Own storage on the file and the shared storage; then memory.
        expectBothForms([&] { return Utils::ExtractFromOLE(path, n); },
                        [&](std::string& out) { Utils::ExtractFromOLE(path, n, out); }, c.expectedRaw);
        expectBothForms([&] { return Utils::ExtractFromOLE(data, size, n); },
                        [&](std::string& out) { Utils::ExtractFromOLE(data, size, n, out); }, c.expectedRaw);
        expectBothForms([&] { return Utils::ExtractFromOleAndTryUnzip(&storage, n); },
                        [&](std::string& out) { Utils::ExtractFromOleAndTryUnzip(&storage, n, out); },
                        c.expectedUnzipped);
        expectBothForms([&] { return Utils::ExtractFromOleAndTryUnzip(path, n); },
                        [&](std::string& out) { Utils::ExtractFromOleAndTryUnzip(path, n, out); },
                        c.expectedUnzipped);
        expectBothForms([&] { return Utils::ExtractFromOleAndTryUnzip(data, size, n); },
                        [&](std::string& out) { Utils::ExtractFromOleAndTryUnzip(data, size, n, out); },
                        c.expectedUnzipped);
    }
    // A null buffer with a non-zero size must be turned away before anything is read from it.
    EXPECT_EQ(POLE::Utils::ExtractFromOLE(nullptr, 100, "db.json"), "");
    EXPECT_EQ(POLE::Utils::ExtractFromOLE(dir.file("missing"), "db.json"), "");
}

// TryUnzip falls back to its input: unless it finds an entry of the given name with some content,
// the caller gets the same bytes back. So data that was never packed can go through the same call
// as packed data.
TEST(PoleUtils, TryUnzip) {
    const Bytes inner = patternBytes(500, 5);
    const std::string zip = text(
        paravon_test::buildZip({paravon_test::ZipEntrySpec::stored("A.txt", inner),
                                paravon_test::ZipEntrySpec::stored("empty.txt", {}),
                                paravon_test::ZipEntrySpec::stored("", paravon_test::toBytes("nameless"))}));
    struct Case {
        const char* name;
        std::string data;
        std::string entry;
        std::string expected;
    };
    // Two cases are easy to miss. An entry that exists but is empty counts as nothing found, so
    // the whole archive comes back. An empty name is no wildcard: it picks the entry whose own
    // name is empty.
    const Case cases[] = {
        {"entry in other letter case", zip, "a.TXT", text(inner)},
        {"no such entry", zip, "b.txt", zip},
        {"empty entry", zip, "empty.txt", zip},
        {"empty name matches the nameless entry", zip, "", "nameless"},
        {"not an archive", "plain text", "a.txt", "plain text"},
        {"nothing", "", "a.txt", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectBothForms([&] { return POLE::Utils::TryUnzip(c.data, c.entry); },
                        [&](std::string& out) { POLE::Utils::TryUnzip(c.data, c.entry, out); }, c.expected);
    }
}

// One buffer is moved step by step, so each expected position depends on the lines before it.
// Positions 0 to 100 are allowed for these 100 bytes, the end included; any other target is
// refused with -1.
TEST(MemBuf, Positioning) {
    std::string bytes(100, 'x');
    for (int i = 0; i < 100; ++i) {
        // Each byte holds its own index, so the character read tells the position: sgetc gives 90
        // at position 90.
        bytes[i] = static_cast<char>(i);
    }
    common::MemBuf buffer(bytes.data(), bytes.data() + bytes.size());
    using pos = std::streambuf::pos_type;
    EXPECT_EQ(buffer.pubseekoff(-10, std::ios::end), pos(90));
    EXPECT_EQ(buffer.sgetc(), 90);
    // Three targets just outside the range: 101 from the start, -1 from the start, and 1 past the
    // end, which is 101 again.
    EXPECT_EQ(buffer.pubseekoff(101, std::ios::beg), pos(-1));
    EXPECT_EQ(buffer.pubseekoff(-1, std::ios::beg), pos(-1));
    EXPECT_EQ(buffer.pubseekoff(1, std::ios::end), pos(-1));
    EXPECT_EQ(buffer.sgetc(), 90);  // refused moves leave the position
    // From 90, 5 forward is 95, and 95 back from there is 0. That 0 is the base for the next line.
    EXPECT_EQ(buffer.pubseekoff(5, std::ios::cur), pos(95));
    EXPECT_EQ(buffer.pubseekoff(-95, std::ios::cur), pos(0));
    // The distance is cut to its low 32 bits: 0x100000007 becomes 7, and from position 0 that
    // leads to 7. Uncut it would lie far outside the buffer and be refused.
    EXPECT_EQ(buffer.pubseekoff(0x100000000LL + 7, std::ios::cur), pos(7));  // a 32-bit distance
    // The end itself is a valid position. Reading there gives end of file without spoiling the
    // buffer, as the move back to 42 shows.
    EXPECT_EQ(buffer.pubseekpos(100), pos(100));
    EXPECT_EQ(buffer.sgetc(), std::char_traits<char>::eof());
    EXPECT_EQ(buffer.pubseekpos(42), pos(42));

    std::istream in(&buffer);
    char four[4];
    // Four bytes are asked for at 98 where two are left: the read delivers those two, reports them
    // through gcount and sets the end-of-file state.
    in.seekg(98);
    in.read(four, 4);
    EXPECT_EQ(in.gcount(), 2);
    EXPECT_TRUE(in.eof());

    // Of the three numbers only the middle one shows in the result, as the length: three bytes
    // from the pointer on, which are 10, 11 and 12. The 7 and the 9 have no effect on what is
    // read.
    common::CMemBufer record{7, 3, 9, bytes.data() + 10};
    common::MemBuf overRecord(record);
    std::istream fromRecord(&overRecord);
    std::string read;
    fromRecord >> std::noskipws;
    // get is an unformatted read, so it hands over each byte as it is. That matters here because
    // line feed, vertical tab and form feed all count as whitespace.
    for (char ch; fromRecord.get(ch);) {
        read.push_back(ch);
    }
    EXPECT_EQ(read, std::string("\x0A\x0B\x0C"));
    // A struct with a pointer aligned to 8 bytes would have a size that is a multiple of 8. The 20
    // holds only while the packing is in force, so a changed field or a lost pack setting stops
    // the build here.
    static_assert(sizeof(common::CMemBufer) == 20, "packed to 4 bytes");

    std::string owned = "abc";
    common::MemBuf overString(owned);
    EXPECT_EQ(overString.pubseekoff(0, std::ios::end), pos(3));
}

// Writes `value` over the first byte of big stream `index` of the file, in place.
void overwriteFirstByte(const std::string& path, const OleFile& file, std::size_t index, char value) {
    // Opening for reading and writing together keeps the existing content. Opening for output
    // alone would empty the file before the one byte is written.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    // The start number is taken as a sector number, which suits a stream of 4096 bytes or more. A
    // smaller stream is numbered in small blocks inside the container and would need another
    // calculation.
    f.seekp(static_cast<std::streamoff>(OleFile::sectorOffset(file.starts[index])));
    f.put(value);
}

// init picks between two ways to hold a file. Below 0x4600000 bytes, 70 times 1048576 or 73400320,
// it works on a copy in memory; from that size on, or after finishInit, it reads the file on disk.
// The test tells them apart by changing the file after init.
TEST(StorageMultiTh, MemoryRoadBelowSeventyMebibytesDiskRoadFromThere) {
    const DbFile d = dbFile(3);
    paravon_test::TempDir dir;
    struct Case {
        const char* name;
        long long size;
        bool finished;
        bool fromMemory;
    };
    const Case cases[] = {
        {"one byte below the limit", 0x4600000 - 1, false, true},
        {"at the limit", 0x4600000, false, false},
        {"small file", static_cast<long long>(d.file.bytes.size()), false, true},
        {"small file after finishInit", static_cast<long long>(d.file.bytes.size()), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("db.dat");
        // The same path is written anew for each case, which also undoes the byte changed by the
        // case before.
        paravon_test::writeFile(path, d.file.bytes);
        std::filesystem::resize_file(path, static_cast<std::uintmax_t>(c.size));  // sparse tail
        // A new holder for each case, so that neither a copy of the former file nor the finishInit
        // state carries over to the next one.
        ole::StorageMultiTh holder;
        if (c.finished) {
            // This must come before init: it decides how files opened afterwards are held.
            holder.finishInit();
        }
        holder.init(path);
        POLE::Storage* storage = holder.storage(path);
        ASSERT_NE(storage, nullptr);
        // externalStream is true when the storage runs over a stream handed to it, here the one
        // over the memory copy, and false when it opened the file itself.
        EXPECT_EQ(storage->io->externalStream, c.fromMemory);
        // A change to the file shows only on the disk road.
        overwriteFirstByte(path, d.file, 4, static_cast<char>(d.big[0] ^ 0xFF));
        std::string out;
        holder.getFile(path, "big.bin", out);
        // An ASSERT, since the next two lines index the first byte and cut it off, which needs a
        // text that is not empty.
        ASSERT_EQ(out.size(), d.big.size());
        // The cast brings the byte to 0 to 255, the range of the pattern byte and of its flipped
        // value. A plain char may be negative and would then compare unequal.
        EXPECT_EQ(static_cast<unsigned char>(out[0]), c.fromMemory ? d.big[0] : d.big[0] ^ 0xFF);
        EXPECT_EQ(out.substr(1), text(d.big).substr(1));
    }
}

// Two database files, "db.dat" (a) and "resource.dat" (b), in a folder of their own.
struct TwoDatabases {
    // The body can use `a` and `b` because all members, those with initialisers below included,
    // are set before it runs.
    TwoDatabases(std::uint32_t seed) : first(dbFile(seed)), second(dbFile(seed + 1)) {
        paravon_test::writeFile(a, first.file.bytes);
        paravon_test::writeFile(b, second.file.bytes);
    }
    const DbFile first;
    const DbFile second;
    // Members are initialised in the order they are declared, so the folder has to stand before
    // the two paths built from it.
    paravon_test::TempDir dir;
    const std::string a = dir.file("db.dat");
    const std::string b = dir.file("resource.dat");
};

// getFile reads only from storages that init has opened; it opens none itself. The steps share one
// holder and build on each other, so their order matters.
TEST(StorageMultiTh, OneStoragePerFileAndNoFailedOnes) {
    const TwoDatabases files(4);
    ole::StorageMultiTh holder;
    std::string out = "left over";
    // With nothing opened yet, the form without a path has no storage to read from, but it must
    // still clear the caller's text.
    holder.getFile("db.json", out);
    EXPECT_EQ(out, "");
    EXPECT_EQ(holder.storage(), nullptr);

    // Each file keeps its own storage, so the entries of the second are reachable too.
    holder.init(files.a);
    holder.init(files.b);
    holder.getFile(files.a, "db.json", out);
    EXPECT_EQ(out, text(files.first.json));
    holder.getFile(files.b, "db.json", out);
    EXPECT_EQ(out, text(files.second.json));
    // The doubled slash differs from the path given to init, and no init was called for this
    // spelling. The right answer therefore shows that the holder recognises the file and does not
    // just compare texts.
    holder.getFile(files.dir.path() + "//resource.dat", "db.json", out);  // the same file by another text
    EXPECT_EQ(out, text(files.second.json));
    holder.getFile("db.json", out);  // the first storage opened
    EXPECT_EQ(out, text(files.first.json));
    EXPECT_EQ(holder.storage(), holder.storage(files.a));

    // A file that is missing, or that is no compound file, is not held: the next init tries it again.
    const std::string late = files.dir.file("late.dat");
    holder.init(late);
    EXPECT_EQ(holder.storage(late), nullptr);
    Bytes unsigned_ = files.first.file.bytes;
    unsigned_[0] = 'X';
    // IsOleStorage would accept this file, as its header is valid apart from the signature. The
    // holder goes by whether the storage opens, so it keeps nothing.
    paravon_test::writeFile(late, unsigned_);
    holder.init(late);
    EXPECT_EQ(holder.storage(late), nullptr);
    paravon_test::writeFile(late, files.second.file.bytes);
    holder.init(late);
    holder.getFile(late, "db.json", out);
    EXPECT_EQ(out, text(files.second.json));

    // reset forgets the memory copies; the next init reads the file as it is now.
    paravon_test::writeFile(files.a, files.second.file.bytes);
    holder.getFile(files.a, "db.json", out);
    EXPECT_EQ(out, text(files.first.json));
    holder.reset();
    EXPECT_EQ(holder.storage(), nullptr);
    // After reset the path is unknown again, so the text comes back empty until init has been
    // called once more.
    holder.getFile(files.a, "db.json", out);
    EXPECT_EQ(out, "");
    holder.init(files.a);
    holder.getFile(files.a, "db.json", out);
    EXPECT_EQ(out, text(files.second.json));
}

// All threads share the process-wide holder, which starts out empty, so opening the two files
// falls into the same time as the first reads. Every extracted text must be complete and from the
// right file.
TEST(StorageMultiTh, EightThreadsExtractTheSameBytes) {
    const TwoDatabases files(6);
    global::getStore().storage.reset();
    struct Want {
        std::string path, name, bytes;
    };
    const std::vector<Want> wants = {
        {files.a, "db.json", text(files.first.json)},
        {files.a, "zipped.json", text(files.first.inner)},
        {files.a, "big.bin", text(files.first.big)},
        {files.b, "db.json", text(files.second.json)},
        {files.b, "zipped.json", text(files.second.inner)},
        {files.b, "plain.zip", text(files.second.plainZip)},
        {files.b, "big.bin", text(files.second.big)},
    };
    constexpr int kThreads = 8;
    constexpr int kRounds = 40;
    // One slot per thread: each thread writes only its own element, so no lock is needed, and the
    // main thread reads them after the joins.
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // The string is used again in every round, so bytes left from a longer stream would
            // show up as a mismatch.
            std::string out;
            for (int round = 0; round < kRounds; ++round) {
                // Neighbouring threads start one stream apart, and with 7 streams threads 0 and 7
                // ask for the same one in the same round. Forty rounds take each thread through
                // the whole list more than five times.
                const Want& want = wants[(t + round) % wants.size()];
                POLE::Utils::ExtractFromOleAndTryUnzip(want.path, want.name, out);
                mismatches[t] += out != want.bytes;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));
    // The holder outlives this test while the temporary files do not, so it is emptied before they
    // go.
    global::getStore().storage.reset();
}

// Records the shared logger's lines while alive, with the logger switched on.
struct RecordLog {
    RecordLog() {
        // The body runs after the members below are set, so both pointers are ready. The writer
        // goes in before the logger is switched on, so no line is missed.
        logger->addWriter(writer);
        logger->enable(true);
    }
    ~RecordLog() {
        // The logger is shared by the whole process, so the next tests must find it switched off
        // and without this writer.
        logger->enable(false);
        logger->removeWriter(writer);
    }
    std::shared_ptr<common::log::logger> logger = common::log::logger::instance();
    std::shared_ptr<paravon_test::RecordingWriter> writer = std::make_shared<paravon_test::RecordingWriter>();
};

// True when `text` is `head`, a number of milliseconds, then "ms)".
bool timedLine(const std::string& text, const std::string& head) {
    // The length check comes first because the later ones count back from the end. It asks for one
    // digit at least: "end (ms)" has 8 characters where 9 are needed.
    if (text.size() < head.size() + 4 || text.compare(0, head.size(), head) != 0 ||
        text.compare(text.size() - 3, 3, "ms)") != 0) {
        return false;
    }
    // From "end (0.5ms)" with the head "end (" this cuts out "0.5": 11 characters less 5 for the
    // head and 3 for the tail.
    const std::string number = text.substr(head.size(), text.size() - head.size() - 3);
    char* end = nullptr;
    std::strtod(number.c_str(), &end);
    // strtod stops at the first character that is no part of a number, so only a text read to its
    // very end passes; "0.5x" fails.
    return !number.empty() && *end == '\0';
}

TEST(PoleUtils, SharedExtractionLogsItsSteps) {
    const DbFile d = dbFile(8);
    paravon_test::TempDir dir;
    const std::string path = dir.file("db.dat");
    paravon_test::writeFile(path, d.file.bytes);
    // The holder is emptied so that the first extraction has to open the file. Otherwise the two
    // init lines would be absent and the count of four below would be wrong.
    global::getStore().storage.reset();
    std::vector<paravon_test::RecordedLine> first, missing;
    {
        RecordLog log;
        std::string out;
        POLE::Utils::ExtractFromOleAndTryUnzip(path, "zipped.json", out);
        EXPECT_EQ(out, text(d.inner));
        // The lines are copied and then cleared, so that `missing` holds only what the second call
        // writes. That call finds the file already open and therefore logs no init either.
        first = log.writer->lines;
        log.writer->lines.clear();
        POLE::Utils::ExtractFromOleAndTryUnzip(path, "missing.json",
                                               out);  // nothing extracted, nothing logged
        missing = log.writer->lines;
    }
    global::getStore().storage.reset();

    // Opening, reading and unzipping are logged in this order; the loop and the checks below index
    // all four lines.
    ASSERT_EQ(first.size(), 4u);
    const char* const tags[] = {"ole::StorageMultiTh::init", "ole::StorageMultiTh::init",
                                "Utils::ExtractFromOleAndTryUnzip", "Utils::ExtractFromOleAndTryUnzip"};
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].tag, tags[i]);
        EXPECT_EQ(first[i].level, common::log::level::Info);
    }
    EXPECT_EQ(first[0].text, "begin");
    EXPECT_TRUE(timedLine(first[1].text, "end (")) << first[1].text;
    const std::string extracted =
        "ExtractFromOLE finished (file size = " + std::to_string(d.zipped.size()) + ") (";
    EXPECT_TRUE(timedLine(first[2].text, extracted)) << first[2].text;
    // The two sizes differ: the line for the extraction counts the archive's bytes, this one the
    // 3000 bytes unpacked from it.
    const std::string unzipped = "TryUnzip finished (file size = " + std::to_string(d.inner.size()) + ") (";
    EXPECT_TRUE(timedLine(first[3].text, unzipped)) << first[3].text;
    EXPECT_TRUE(missing.empty());
}

// From the end of the initialisation on, the process-wide holder opens every database on disk, for
// good: the steps run in a fresh copy of this program, so that the holder here stays as it was, for
// the tests after this one and for this one run again.
TEST(GlobalObjectsStore, FinishInitStepMovesTheDatabasesToDisk) {
    paravon_test::inFreshProcess([] {
        const DbFile d = dbFile(9);
        paravon_test::TempDir dir;
        const std::string path = dir.file("db.dat");
        paravon_test::writeFile(path, d.file.bytes);
        ole::StorageMultiTh& shared = global::getStore().storage;
        shared.reset();
        shared.init(path);
        ASSERT_NE(shared.storage(path), nullptr);
        // Before the step a small file is held as a memory copy. This is the state that the checks
        // after the step are compared with.
        EXPECT_TRUE(shared.storage(path)->io->externalStream);

        std::vector<paravon_test::RecordedLine> lines;
        {
            RecordLog log;
            global::finishInitStep();
            lines = log.writer->lines;
        }
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].tag, "global::finishInitStep()");
        EXPECT_EQ(lines[0].text, "begin");
        EXPECT_TRUE(timedLine(lines[1].text, "end (")) << lines[1].text;
        // The step also drops what was held so far; without that, files opened earlier would go on
        // being served from memory.
        EXPECT_EQ(shared.storage(path), nullptr);
        std::string out;
        // The extraction opens the file again by itself, and the storage it leaves in the shared
        // holder now reads from disk.
        POLE::Utils::ExtractFromOLE(path, "db.json", out);
        EXPECT_EQ(out, text(d.json));
        EXPECT_FALSE(shared.storage(path)->io->externalStream);
        shared.reset();
    });
}

// Two resets with different reach are checked on the one store: resetGlobalStore empties the
// lookup tables, and resetResources clears the database state. moduleItems survives both.
TEST(GlobalObjectsStore, IdentityAndResets) {
    global::GlobalObjectsStore& store = global::getStore();
    EXPECT_EQ(&store, &global::getStore());

    store.languageNames[1049] = "Russian";
    store.licenceCategories["B"] = common::categoryTypes{1, 2, 3};
    store.addresses[L"a"][L"b"] = "c";
    store.moduleItems["module"] = 2;
    store.databaseChecked = true;
    store.databaseStatus = "db.dat is absent";
    global::resetGlobalStore();
    EXPECT_TRUE(store.languageNames.empty());
    EXPECT_TRUE(store.licenceCategories.empty());
    EXPECT_TRUE(store.addresses.empty());
    // The module item and the database fields are left alone by this reset.
    EXPECT_EQ(store.moduleItems.size(), 1u);
    EXPECT_TRUE(store.databaseChecked);

    common::resources::setDbPath("/data/folder");
    EXPECT_EQ(store.databasePath, "/data/folder");
    // The status set before resetGlobalStore is still there, which shows that it belongs to the
    // other reset.
    EXPECT_EQ(common::resources::getDBUnpackStatus(), "db.dat is absent");
    common::resources::resetResources();
    EXPECT_FALSE(store.databaseChecked);
    EXPECT_EQ(common::resources::getDBUnpackStatus(), "");
    EXPECT_EQ(store.databasePath, "");
    EXPECT_EQ(store.moduleItems.size(), 1u);
    // Neither reset clears this map, and the store lives as long as the process, so the test
    // removes its own entry.
    store.moduleItems.clear();
}

}  // namespace
