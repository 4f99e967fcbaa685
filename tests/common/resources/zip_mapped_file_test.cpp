// Central-directory road of the ZIP reader: archives from the real tools read like Python's
// zipfile, hand-made archives pin the parse statuses and the entry checks, and damaged or
// hostile archives give error codes without crashing or allocating past the cap.
#include "common/resources/zip_mapped_file.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/resources/zip_inflate.h"
#include "common/resources/zip_test_support.h"
#include "common/resources/zip_tool_fixtures.h"

namespace {

using common::zip::byte_view;
using common::zip::file;
using common::zip::mapped_file;
using entry_file = common::zip::mapped_file::entry_file;
using namespace paravon_test;

// Reads archives through their central directory, either with mapped_file over borrowed bytes or
// with file, which owns them. Tool-made archives are compared with what Python read from them; the
// others come from buildZip, with one field changed to make one defect. Constructing the reader
// gives a parse status, or throws std::range_error when a record runs out of its region. An
// entry's content is checked when it is asked for, and the outcome stays in the entry. The tests
// therefore look at status() first, then fetch the content, then read error().
Bytes bytesOf(byte_view view) {
    return Bytes(view.begin(), view.end());
}

// Neither content is empty, as an empty result is how a refused entry shows itself. The long runs
// in kText make its deflated form much shorter than the text.
const Bytes kHello = paravon_test::toBytes("Hello, archive!\n");
const Bytes kText =
    paravon_test::toBytes(std::string(3000, 'a') + "some text that repeats, " + std::string(500, 'z'));

// Every entry of a tool-made archive, in order, has Python's name and bytes; entries Python cannot
// read give an error and no bytes.
void expectReadsLikePython(const std::string& archive) {
    const ToolFixtures& fixtures = ToolFixtures::instance();
    const file zip(fixtures.bytes(archive));
    ASSERT_EQ(zip.status(), mapped_file::kParsed);
    const ExpectedArchive expected = fixtures.expectedArchive(archive);
    // The loop below indexes the expected names and contents by position, so a differing count has
    // to end the check here.
    ASSERT_EQ(zip.entryCount(), expected.names.size());
    EXPECT_EQ(Bytes(zip.archiveInfo().comment.begin(), zip.archiveInfo().comment.end()), expected.comment);
    // Entries are paired by position and not by name, so that archives with repeated names compare
    // each entry with its own bytes.
    std::size_t i = 0;
    for (const entry_file& e : zip) {
        SCOPED_TRACE(expected.names[i]);
        EXPECT_EQ(std::string(e.name()), expected.names[i]);
        // The content is fetched before error() is read, because the error tells how this attempt
        // went.
        const Bytes content = bytesOf(e.decompressedData());
        if (expected.contents[i]) {
            EXPECT_EQ(e.error(), entry_file::kNoError);
            EXPECT_EQ(content, *expected.contents[i]);
        } else {
            EXPECT_NE(e.error(), entry_file::kNoError);
            EXPECT_TRUE(content.empty());
        }
        ++i;
    }
}

// Gives false for an archive without entries, whatever the test is. The entries belong to the
// local file object, so a test must not keep a reference to one after it returns.
bool anyEntry(const std::string& archive, const std::function<bool(const entry_file&)>& test) {
    const file zip(ToolFixtures::instance().bytes(archive));
    for (const entry_file& e : zip) {
        if (test(e)) {
            return true;
        }
    }
    return false;
}

TEST(ZipMappedFileTest, ToolArchivesReadLikePython) {
    const ToolFixtures& fixtures = ToolFixtures::instance();
    if (!fixtures.skipped().empty()) {
        GTEST_SKIP() << fixtures.skipped();
    }
    // Bit 3 of the flags means that CRC and sizes follow the data in a descriptor, as the writer
    // did not know them when it wrote the header.
    const auto streamed = [](const entry_file& e) { return (e.flags() & 0x0008) != 0; };
    const auto folder = [](const entry_file& e) { return !e.name().empty() && e.name().back() == '/'; };
    // Folders have size zero too, so the trailing slash is what keeps them out.
    const auto empty = [](const entry_file& e) {
        return e.uncompressedSize() == 0 && e.name().back() != '/';
    };
    // Passes on the first entry, so it still fails for an archive that has none.
    const auto any = [](const entry_file&) { return true; };
    struct Case {
        const char* archive;
        // What makes the archive worth reading: a property at least one of its entries has.
        std::function<bool(const entry_file&)> exercises;
    };
    // Each row pairs an archive with one property, which is why zip_tree.zip stands here twice.
    // Method 0 is stored and 8 is deflated; bit 0 of the flags marks encryption.
    const Case cases[] = {
        {"zip_stored.zip",
         [](const entry_file& e) { return e.compressionMethod() == 0 && e.uncompressedSize(); }},
        {"zip_deflated.zip", [](const entry_file& e) { return e.compressionMethod() == 8; }},
        {"zip_tree.zip", folder},  // folder entries and an empty file before other entries
        {"zip_tree.zip", empty},
        {"zip_comment.zip", any},
        {"zip_stdin.zip", streamed},    // zip writing to a pipe: data descriptors
        {"zip_stdin64.zip", streamed},  // the same with 64-bit descriptor sizes
        {"zip_sfx.zip", any},           // behind a prepended stub
        {"zip_encrypted.zip", [](const entry_file& e) { return (e.flags() & 1) != 0; }},
        {"py_mixed.zip", [](const entry_file& e) { return !e.comment().empty(); }},
        {"py_stream.zip", streamed},  // Python writing to a stream that cannot seek
        {"py_dups.zip", any},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        ASSERT_TRUE(fixtures.has(c.archive));
        // Guards the test itself: if a tool stopped producing the feature, the comparison below
        // could pass without ever exercising it.
        EXPECT_TRUE(anyEntry(c.archive, c.exercises)) << "the fixture no longer shows what it is for";
        expectReadsLikePython(c.archive);
    }
}

TEST(ZipMappedFileTest, JarReadsLikePython) {
    const ToolFixtures& fixtures = ToolFixtures::instance();
    if (!fixtures.skipped().empty()) {
        GTEST_SKIP() << fixtures.skipped();
    }
    // A separate test, since a skip inside the table above would also end the checks of the
    // archives after it.
    if (!fixtures.has("app.jar")) {
        GTEST_SKIP() << "jar is not installed (no JDK): the jar archive is not checked";
    }
    EXPECT_TRUE(anyEntry("app.jar", [](const entry_file& e) { return e.name() == "META-INF/"; }));
    EXPECT_TRUE(anyEntry("app.jar", [](const entry_file& e) { return (e.flags() & 0x0008) != 0; }));
    expectReadsLikePython("app.jar");
}

TEST(ZipMappedFileTest, Bzip2EntryIsUnsupportedEachTime) {
    const ToolFixtures& fixtures = ToolFixtures::instance();
    if (!fixtures.skipped().empty()) {
        GTEST_SKIP() << fixtures.skipped();
    }
    const file zip(fixtures.bytes("py_bzip2.zip"));
    ASSERT_EQ(zip.status(), mapped_file::kParsed);
    // One unsupported entry must not spoil the rest of the archive, so its stored neighbour is
    // read first.
    EXPECT_EQ(bytesOf(zip.fileContent("plain.txt")), kHello);
    const auto packed = zip.find("packed.txt");
    ASSERT_NE(packed, zip.end());
    EXPECT_EQ(packed->compressionMethod(), 12);
    // The second round shows that a refusal is not remembered as a successful empty result. The
    // iterator sees the error because fileContent works on the same entry that find returned.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_TRUE(zip.fileContent("packed.txt").empty());
        EXPECT_EQ(packed->error(), entry_file::kUnsupported);
        EXPECT_FALSE(packed->isDecompressed());
    }
}

TEST(ZipMappedFileTest, ParseStatus) {
    const Bytes two =
        buildZip({ZipEntrySpec::stored("a.txt", kHello), ZipEntrySpec::deflated("b.txt", kText)});
    // Each change is made to a fresh copy, so no case sees the damage of another.
    const auto patched = [&two](const std::function<void(Bytes&)>& change) {
        Bytes bytes = two;
        change(bytes);
        return bytes;
    };
    // Found once in the undamaged archive. The patches overwrite bytes without moving any, so the
    // offset holds for every patched copy.
    const std::size_t end = endRecordOffset(two);
    // The explicit length keeps the record's zero bytes, and the copy is made before the temporary
    // archive is destroyed at the end of the statement.
    const std::string emptyEndRecord(reinterpret_cast<const char*>(buildZip({}).data()), 22);
    struct Case {
        const char* name;
        Bytes bytes;
        int status;
        std::size_t entries;
    };
    // In the end record, offset 10 holds the record total, 12 the directory size and 16 its
    // offset. Byte 30 is the first of the first local name. Each directory record takes 46 bytes
    // plus a 5-byte name, so two of them back from the end record is where the directory starts.
    // In the last row the false signature lies 8 bytes before the end, too close for a 22-byte
    // record, so the real one is used and its entry found.
    const Case cases[] = {
        {"21 bytes", Bytes(21, 0), mapped_file::kTooShort, 0},
        {"22-byte empty archive", buildZip({}), mapped_file::kParsed, 0},
        {"no end record", Bytes(200, 'x'), mapped_file::kNoEndRecord, 0},
        {"two entries", two, mapped_file::kParsed, 2},
        {"record total differs", patched([&](Bytes& b) { patch16(b, end + 10, 3); }),
         mapped_file::kInconsistent, 0},
        {"local name not in the directory", patched([](Bytes& b) { b[30] = 'x'; }),
         mapped_file::kInconsistent, 0},
        {"local signature", patched([](Bytes& b) { b[0] = 'Q'; }), mapped_file::kSignatureMismatch, 0},
        {"directory signature", patched([&](Bytes& b) { b[end - (46 + 5) * 2] = 'Q'; }),
         mapped_file::kSignatureMismatch, 0},
        {"directory larger than the source", patched([&](Bytes& b) { patch32(b, end + 12, 0x7FFFFFFF); }),
         mapped_file::kInconsistent, 0},
        {"directory offset beyond the start", patched([&](Bytes& b) { patch32(b, end + 16, 0x7FFFFFFF); }),
         mapped_file::kInconsistent, 0},
        // The last end-record signature at least 22 bytes before the end is the one read.
        {"end record inside the comment", buildZip({ZipEntrySpec::stored("a.txt", kHello)}, emptyEndRecord),
         mapped_file::kParsed, 0},
        {"signature too near the end", buildZip({ZipEntrySpec::stored("a.txt", kHello)}, "PK\x05\x06tail"),
         mapped_file::kParsed, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const mapped_file zip{byte_view(c.bytes)};
        EXPECT_EQ(zip.status(), c.status);
        // A failed parse must leave no entries behind, not even those read before the fault was
        // met.
        EXPECT_EQ(zip.entryCount(), c.entries);
    }
}

// A bad size in the end record gives a status, as tested above, but a length inside a local or
// directory record that outruns its region throws from the constructor.
TEST(ZipMappedFileTest, RecordsRunningPastTheirRegionThrow) {
    const Bytes one = buildZip({ZipEntrySpec::deflated("b.txt", kText)});
    // With a single entry the directory is one record of 46 bytes and a 5-byte name, right before
    // the end record.
    const std::size_t directory = endRecordOffset(one) - (46 + 5);
    struct Case {
        const char* name;
        std::size_t offset;
        std::uint32_t value;
        bool wide;
        const char* message;
    };
    const Case cases[] = {
        {"directory name length", directory + 28, 0xFFFF, false, "Map sequence size too long"},
        {"local extra length", 28, 0xFFFF, false, "Map sequence size too long"},
        {"directory compressed size", directory + 20, 0x00FFFFFF, true, "Map sequence size too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = one;
        // The width has to match the field. A 32-bit write at the 16-bit name length would also
        // overwrite the extra length after it.
        c.wide ? patch32(bytes, c.offset, c.value)
               : patch16(bytes, c.offset, static_cast<std::uint16_t>(c.value));
        try {
            // The braces are needed: with parentheses this line would declare a function that
            // takes a byte_view named bytes.
            const mapped_file zip{byte_view(bytes)};
            ADD_FAILURE() << "no exception, status " << zip.status();
        } catch (const std::range_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(ZipMappedFileTest, EntryIsHandedOutOnlyWhenItsBytesCheckOut) {
    const Bytes deflatedText = rawDeflate(kText);
    struct Case {
        const char* name;
        std::function<void(ZipEntrySpec&)> change;
        int error;
    };
    // Each row breaks one thing in an entry that otherwise reads. Unknown methods and encryption
    // give kUnsupported; bad data, a wrong CRC or a size off by one in either direction gives
    // kFailed.
    const Case cases[] = {
        {"deflated", [](ZipEntrySpec&) {}, entry_file::kNoError},
        {"stored", [](ZipEntrySpec& e) { e = ZipEntrySpec::stored(e.name, kText); }, entry_file::kNoError},
        {"method 12", [](ZipEntrySpec& e) { e.method = 12; }, entry_file::kUnsupported},
        {"encrypted", [](ZipEntrySpec& e) { e.flags |= 1; }, entry_file::kUnsupported},
        {"corrupt deflate data",
         [](ZipEntrySpec& e) { std::fill(e.compressed.begin(), e.compressed.begin() + 8, 0xFF); },
         entry_file::kFailed},
        // Once padded with zeros and reported as read; now a failure.
        {"deflate stream cut short",
         [](ZipEntrySpec& e) {
             e.compressed.resize(e.compressed.size() / 2);
             // The recorded size follows the cut, so the archive layout stays sound and the
             // unfinished deflate stream is the one fault left.
             e.compressedSize = static_cast<std::uint32_t>(e.compressed.size());
         },
         entry_file::kFailed},
        {"CRC-32 differs", [](ZipEntrySpec& e) { e.crc ^= 1; }, entry_file::kFailed},
        {"stored CRC-32 differs",
         [](ZipEntrySpec& e) {
             e = ZipEntrySpec::stored(e.name, kText);
             // Changes the recorded checksum and not the data, so this shows that stored entries
             // are checked too, although nothing is inflated.
             e.crc ^= 1;
         },
         entry_file::kFailed},
        {"recorded size one more", [](ZipEntrySpec& e) { ++e.uncompressedSize; }, entry_file::kFailed},
        {"recorded size one less", [](ZipEntrySpec& e) { --e.uncompressedSize; }, entry_file::kFailed},
        {"stored sizes disagree",
         [](ZipEntrySpec& e) {
             e = ZipEntrySpec::stored(e.name, kText);
             --e.uncompressedSize;
         },
         entry_file::kFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZipEntrySpec spec = ZipEntrySpec::deflated("t.txt", kText);
        c.change(spec);
        const Bytes bytes = buildZip({spec});
        const mapped_file zip{byte_view(bytes)};
        // Every defect here lies within an entry, so the parse still succeeds and the fault
        // appears when the content is fetched.
        ASSERT_EQ(zip.status(), mapped_file::kParsed);
        const Bytes content = bytesOf(zip.fileContent("t.txt"));
        EXPECT_EQ(zip.begin()->error(), c.error);
        EXPECT_EQ(content, c.error == entry_file::kNoError ? kText : Bytes());
    }
}

TEST(ZipMappedFileTest, EmptyEntriesAndDescriptorsKeepTheWalkAligned) {
    ZipEntrySpec folderEntry = ZipEntrySpec::stored("dir/", {});
    ZipEntrySpec emptyDeflated = ZipEntrySpec::deflated("empty.txt", {});
    ZipEntrySpec signedDescriptor = ZipEntrySpec::deflated("signed.txt", kText);
    // The zeroed local sizes leave the directory as the source of the real ones.
    signedDescriptor.flags = 0x0008;
    signedDescriptor.zeroLocalSizes = true;
    // A descriptor is a CRC and two sizes, 12 bytes, with an optional 4-byte signature before it.
    // The 16 here has the signature and the 12 below does not, so the reader has to tell the two
    // forms apart.
    signedDescriptor.descriptor = 16;
    ZipEntrySpec bareDescriptor = ZipEntrySpec::stored("bare.txt", kHello);
    bareDescriptor.flags = 0x0008;
    bareDescriptor.zeroLocalSizes = true;
    bareDescriptor.descriptor = 12;
    // last.txt stands behind both descriptors, so a misjudged descriptor length would show there.
    const Bytes bytes =
        buildZip({folderEntry, ZipEntrySpec::stored("empty.bin", {}), emptyDeflated, signedDescriptor,
                  bareDescriptor, ZipEntrySpec::stored("last.txt", kHello)});
    const mapped_file zip{byte_view(bytes)};
    ASSERT_EQ(zip.status(), mapped_file::kParsed);
    struct Case {
        const char* name;
        Bytes content;
    };
    const Case cases[] = {{"dir/", {}},          {"empty.bin", {}},    {"empty.txt", {}},
                          {"signed.txt", kText}, {"bare.txt", kHello}, {"last.txt", kHello}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto it = zip.find(c.name);
        ASSERT_NE(it, zip.end());
        EXPECT_EQ(bytesOf(it->decompressedData()), c.content);
        // Three of these entries are rightly empty, and the error code is what tells them from a
        // refused entry.
        EXPECT_EQ(it->error(), entry_file::kNoError);
    }
}

// Once the later of two same-named entries lost its data; each now keeps its own.
TEST(ZipMappedFileTest, SameNamedEntriesKeepTheirOwnData) {
    const Bytes bytes =
        buildZip({ZipEntrySpec::stored("same", kHello), ZipEntrySpec::deflated("other", kHello),
                  ZipEntrySpec::deflated("same", kText)});
    const mapped_file zip{byte_view(bytes)};
    ASSERT_EQ(zip.status(), mapped_file::kParsed);
    // A lookup by name gives the first match in directory order. The later one is reached by
    // position, which is why the next line uses begin() + 2.
    EXPECT_EQ(bytesOf(zip.fileContent("same")), kHello);
    EXPECT_EQ(bytesOf((zip.begin() + 2)->decompressedData()), kText);
}

TEST(ZipMappedFileTest, LookupIsCaseSensitiveAndCached) {
    const Bytes bytes =
        buildZip({ZipEntrySpec::deflated("data.json", kText), ZipEntrySpec::stored("b", kHello)});
    mapped_file zip{byte_view(bytes)};
    EXPECT_TRUE(zip.contains("data.json"));
    EXPECT_FALSE(zip.contains("DATA.JSON"));
    EXPECT_TRUE(zip.fileContent("DATA.JSON").empty());
    EXPECT_EQ(zip.fileNames(), (std::vector<std::string_view>{"data.json", "b"}));

    const byte_view first = zip.fileContent("data.json");
    EXPECT_EQ(bytesOf(first), kText);
    // Equal pointers mean that the second call returned the kept buffer; equal bytes alone would
    // not show that.
    EXPECT_EQ(zip.fileContent("data.json").data(), first.data()) << "decompressed once and kept";

    // This drops the entries along with their data while the status stays kParsed, so a parsed
    // archive may hold nothing. The view in first must not be used after it.
    zip.cleanCache();
    EXPECT_EQ(zip.status(), mapped_file::kParsed);
    EXPECT_EQ(zip.entryCount(), 0u);
    EXPECT_TRUE(zip.fileContent("data.json").empty());
}

TEST(ZipMappedFileTest, OwningFileKeepsItsBytes) {
    std::vector<unsigned char> source = buildZip({ZipEntrySpec::deflated("t.txt", kText)});
    // The address is noted before the move, to tell an adopted buffer from a copied one.
    const unsigned char* buffer = source.data();

    file copied(source);
    EXPECT_NE(copied.sourceData().data(), buffer);
    // A moved vector hands over its buffer, so the address is unchanged. source is not used again.
    file adopted(std::move(source));
    EXPECT_EQ(adopted.sourceData().data(), buffer);

    std::vector<file> files;
    files.push_back(file(copied));
    // Appending may reallocate the vector and move the files already in it, so their views have to
    // survive that as well.
    files.push_back(std::move(adopted));
    // files[0] was copied from this object, and must keep its own bytes when the object is given
    // another archive.
    copied = buildZip({ZipEntrySpec::stored("other", kHello)});
    for (const file& f : files) {
        // The view must refer to the buffer this object owns, not to that of the object it was
        // copied or moved from.
        EXPECT_EQ(f.sourceDataView().data(), f.sourceData().data());
        EXPECT_EQ(bytesOf(f.fileContent("t.txt")), kText);
    }
    EXPECT_EQ(bytesOf(copied.fileContent("other")), kHello);
    EXPECT_FALSE(copied.contains("t.txt"));
}

// Every prefix of an archive and every single-bit flip of it: no crash, and whatever entry still
// reads gives exactly its original bytes.
TEST(ZipMappedFileTest, DamagedArchivesNeverYieldWrongBytes) {
    const std::vector<ZipEntrySpec> specs = {ZipEntrySpec::deflated("alpha.txt", kText),
                                             ZipEntrySpec::stored("b.bin", kHello),
                                             ZipEntrySpec::deflated("numbers.json", kHello)};
    // Runs parallel to specs: the check below compares by index, so both lists must keep the same
    // order.
    const std::vector<Bytes> contents = {kText, kHello, kHello};
    const Bytes original = buildZip(specs, "comment");
    const auto check = [&](const Bytes& bytes) {
        // std::range_error is an accepted outcome for a damaged archive. Any other exception
        // escapes from here and fails the test.
        try {
            const mapped_file zip{byte_view(bytes)};
            if (zip.status() != mapped_file::kParsed) {
                EXPECT_EQ(zip.entryCount(), 0u);
                return;
            }
            // Entries are looked up by name, as damage can alter names or positions. A name that
            // is no longer found gives empty content, which is allowed.
            for (std::size_t i = 0; i < specs.size(); ++i) {
                const byte_view content = zip.fileContent(specs[i].name);
                // Empty means refused and passes; content that is not empty has to be exact.
                if (!content.empty()) {
                    EXPECT_EQ(bytesOf(content), contents[i]) << specs[i].name;
                }
            }
        } catch (const std::range_error&) {
        }
    };
    forEachDamagedCopy(original, check);
}

TEST(ZipMappedFileTest, BombsFailWithoutAllocatingTheirClaims) {
    const Bytes zeros1M(std::size_t{1} << 20, 0);
    struct Case {
        const char* name;
        ZipEntrySpec spec;
        std::size_t allocationLimit;
    };
    ZipEntrySpec forged = ZipEntrySpec::deflated("forged", kText);
    // Claims almost 4 GiB, so a reader that reserved the recorded size before checking it would
    // show in the allocation limit.
    forged.uncompressedSize = 0xFFFFFFF0;  // far beyond what the data can produce
    ZipEntrySpec understated = ZipEntrySpec::deflated("understated", zeros1M);
    // 4096 is recorded for a stream that produces 1 MiB. Output has to stop at the record instead
    // of growing to fit the stream.
    understated.uncompressedSize = 4096;  // the stream goes on past the recorded size
    // An honest bomb: 600 MiB of zeros in well under a megabyte, above the cap.
    ZipEntrySpec overCap = ZipEntrySpec::stored("over-cap", {});
    // Starts as an empty stored entry and has its fields set by hand, so the test never needs the
    // 600 MiB in memory.
    overCap.method = 8;
    overCap.compressed = zeroDeflateStream(600);
    overCap.compressedSize = static_cast<std::uint32_t>(overCap.compressed.size());
    overCap.uncompressedSize = 600u << 20;
    // These two checks guard the case itself: the size must be above the cap and yet within the
    // allowed ratio, so that the cap is what refuses it.
    ASSERT_GT(overCap.uncompressedSize, common::zip::kMaxInflatedSize);
    ASSERT_LE(overCap.uncompressedSize, overCap.compressed.size() * common::zip::kMaxDeflateRatio)
        << "the ratio check alone would catch it";
    const Case cases[] = {
        {"forged size", forged, 64 << 10},
        {"understated size", understated, 64 << 10},
        {"above the cap", overCap, 64 << 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = buildZip({c.spec});
        const mapped_file zip{byte_view(bytes)};
        ASSERT_EQ(zip.status(), mapped_file::kParsed);
        // Created after the archive is built and parsed, so that those allocations do not count
        // against the limit of 64 KiB.
        AllocationProbe probe;
        EXPECT_TRUE(zip.fileContent(c.spec.name).empty());
        EXPECT_EQ(zip.begin()->error(), entry_file::kFailed);
        EXPECT_LE(probe.largest(), c.allocationLimit);
    }
}

}  // namespace
