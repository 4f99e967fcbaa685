// Sequential road of the ZIP reader (FromZip, GetZipFiles), raw inflation (InflateZip) and gzip
// members (FromGzip), checked against Python's zipfile and zlib over tool-made files, and
// against hand-made damage and bombs.
#include "common/resources/zip_sequential.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/resources/zip_inflate.h"
#include "common/resources/zip_test_support.h"
#include "common/resources/zip_tool_fixtures.h"

namespace {

using common::zip::FromGzip;
using common::zip::FromZip;
using common::zip::GetZipFiles;
using common::zip::InflateZip;
using namespace paravon_test;

// Feeds the readers three kinds of input: archives and gzip files made by real tools, archives put
// together field by field with buildZip, and streams cut, flipped or swollen on purpose. Expected
// bytes come from what ToolFixtures recorded, or from the content the test itself packed. Refused
// or missing data shows up as an empty result, so many checks compare with an empty string or
// vector. Tests that need the tool fixtures skip themselves when a tool is not installed; the
// others work on bytes in memory. The last two tests also bound the largest single allocation,
// which shows how far a reader trusts a size it was given.
const Bytes kHello = toBytes("Hello, archive!\n");
// Long runs of one character shrink 2725 bytes to a short deflate stream. That keeps the damage
// test affordable, because it runs the readers once per bit of the archive.
const Bytes kText = toBytes(std::string(2000, 'q') + "text that compresses well" + std::string(700, '-'));

std::string fromZip(const Bytes& zip, const std::string& name) {
    return FromZip(zip.data(), zip.size(), name);
}

std::string asString(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

std::string upper(std::string text) {
    // The lambda takes unsigned char because std::toupper is undefined for negative values, and
    // names such as the accented one in py_mixed.zip hold bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

bool isFolder(const std::string& name) {
    return !name.empty() && name.back() == '/';
}

// Walks Python's list of entries by index, since names[i] and contents[i] describe the same entry,
// and looks each file up by name. The full listing is compared only where the walk is known to
// reach the end.
TEST(ZipSequentialTest, ToolArchivesReadLikePython) {
    const ToolFixtures& fixtures = ToolFixtures::instance();
    if (!fixtures.skipped().empty()) {
        GTEST_SKIP() << fixtures.skipped();
    }
    struct Case {
        const char* archive;
        // Local headers carry the sizes, so the walk reaches every entry. Otherwise (streamed
        // entries, a stub in front, encryption) an entry is either missing or exact.
        bool walkable;
    };
    const Case cases[] = {
        {"zip_stored.zip", true},     {"zip_deflated.zip", true}, {"zip_tree.zip", true},
        {"zip_comment.zip", true},    {"py_mixed.zip", true},     {"py_dups.zip", true},
        {"zip_stdin.zip", false},     {"zip_stdin64.zip", false}, {"zip_sfx.zip", false},
        {"zip_encrypted.zip", false}, {"py_stream.zip", false},   {"app.jar", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        if (!fixtures.has(c.archive)) {
            continue;  // only app.jar may be missing; the jar test says so
        }
        const Bytes zip = fixtures.bytes(c.archive);
        const ExpectedArchive expected = fixtures.expectedArchive(c.archive);
        std::vector<std::string> files;
        std::set<std::string> seen;
        for (std::size_t i = 0; i < expected.names.size(); ++i) {
            const std::string& name = expected.names[i];
            if (isFolder(name)) {
                continue;
            }
            // Recorded before the duplicate check on purpose: GetZipFiles must report repeated
            // names too, so py_dups.zip gives same.txt, other.txt, same.txt.
            files.push_back(name);
            // The set holds upper-cased names because the lookup ignores case. Comparing the
            // second same.txt would fail, as the lookup returns the bytes of the first.
            if (!seen.insert(upper(name)).second) {
                continue;  // FromZip gives the first entry of a name
            }
            SCOPED_TRACE(name);
            // Asking for the upper-cased name makes each lookup check case folding as well.
            const std::string content = fromZip(zip, upper(name));
            if (c.walkable) {
                // The optional is empty when Python could not read the entry. ASSERT leaves the
                // test here, before the next line would dereference it.
                ASSERT_TRUE(expected.contents[i]);
                // For walkable archives an empty answer is no excuse: it passes only if the entry
                // really is empty.
                EXPECT_EQ(content, asString(*expected.contents[i]));
            } else if (!content.empty()) {
                // Also catches a reader that returns bytes for an entry Python refused, such as an
                // encrypted one.
                ASSERT_TRUE(expected.contents[i]);
                EXPECT_EQ(content, asString(*expected.contents[i]));
            }
        }
        if (c.walkable) {
            EXPECT_EQ(GetZipFiles(zip.data(), zip.size()), files);
        }
    }
}

TEST(ZipSequentialTest, FromZipFindsIntactEntries) {
    ZipEntrySpec withDescriptor = ZipEntrySpec::deflated("described.txt", kText);
    // Bit 3 announces a data descriptor after the data. The local header still carries the real
    // sizes here, because zeroLocalSizes stays false.
    withDescriptor.flags = 0x0008;
    withDescriptor.descriptor = 16;
    ZipEntrySpec bareDescriptor = ZipEntrySpec::stored("bare.txt", kHello);
    bareDescriptor.flags = 0x0008;
    bareDescriptor.descriptor = 12;
    // The order matters. Reaching bare.txt means stepping over a 16-byte descriptor, and reaching
    // data.json, the last entry, means stepping over the 12-byte one as well.
    const Bytes good = buildZip({ZipEntrySpec::stored("dir/", {}), ZipEntrySpec::stored("empty", {}),
                                 withDescriptor, bareDescriptor, ZipEntrySpec::deflated("data.json", kText)});
    // Builds a one-entry archive after a change to its spec. buildZip writes the fields as they
    // stand, so the compressed bytes remain valid and only the changed header field disagrees with
    // them.
    const auto one = [](const std::function<void(ZipEntrySpec&)>& change) {
        ZipEntrySpec spec = ZipEntrySpec::deflated("t.txt", kText);
        change(spec);
        return buildZip({spec});
    };
    struct Case {
        const char* name;
        Bytes zip;
        std::string wanted;
        std::string content;
    };
    const Case cases[] = {
        {"after folder and empty entries", good, "data.json", asString(kText)},
        {"letter case ignored", good, "DATA.JSON", asString(kText)},
        {"after a signed descriptor", good, "bare.txt", asString(kHello)},
        {"missing", good, "nothing", ""},
        {"method 12", one([](ZipEntrySpec& e) { e.method = 12; }), "t.txt", ""},
        {"encrypted", one([](ZipEntrySpec& e) { e.flags = 1; }), "t.txt", ""},
        {"CRC-32 differs", one([](ZipEntrySpec& e) { e.crc ^= 1; }), "t.txt", ""},
        {"stored CRC-32 differs", one([](ZipEntrySpec& e) {
             // Starts again from a stored entry, so the CRC-32 check is also tried on the path
             // without inflation.
             e = ZipEntrySpec::stored("t.txt", kText);
             e.crc ^= 1;
         }),
         "t.txt", ""},
        {"recorded size one less", one([](ZipEntrySpec& e) { --e.uncompressedSize; }), "t.txt", ""},
        {"recorded size one more", one([](ZipEntrySpec& e) { ++e.uncompressedSize; }), "t.txt", ""},
        {"stored sizes disagree", one([](ZipEntrySpec& e) {
             e = ZipEntrySpec::stored("t.txt", kText);
             // A stored entry must have equal sizes; here they are 2725 and 2726.
             ++e.uncompressedSize;
         }),
         "t.txt", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fromZip(c.zip, c.wanted), c.content);
    }
    // Filled beforehand to show that a failed call clears the output instead of leaving old text
    // in it.
    std::string out = "left over";
    FromZip(nullptr, 100, "data.json", out);
    EXPECT_EQ(out, "");
    // A local header has 30 fixed bytes, so 29 is one short of the smallest possible entry.
    FromZip(good.data(), 29, "dir/", out);
    EXPECT_EQ(out, "");
}

TEST(ZipSequentialTest, GetZipFilesListsFilesOnly) {
    // The folder a/ must be left out, while the entry with an empty name is a file and is listed
    // as an empty string.
    const Bytes zip = buildZip({ZipEntrySpec::stored("a/", {}), ZipEntrySpec::deflated("a/b.txt", kText),
                                ZipEntrySpec::stored("", kHello), ZipEntrySpec::stored("last.txt", kHello)});
    EXPECT_EQ(GetZipFiles(zip.data(), zip.size()), (std::vector<std::string>{"a/b.txt", "", "last.txt"}));
    EXPECT_TRUE(GetZipFiles(nullptr, 10).empty());
    EXPECT_TRUE(GetZipFiles(zip.data(), 0).empty());

    // An entry whose data reaches the very end of the buffer is not listed.
    const Bytes single = buildZip({ZipEntrySpec::stored("x.txt", kHello)});
    // Fixed header, five letters of x.txt and 16 bytes of content make 51. With 51 bytes the list
    // is empty; the 52nd byte, the first of the central directory, makes the entry appear.
    const std::size_t dataEnd = 30 + 5 + kHello.size();
    EXPECT_TRUE(GetZipFiles(single.data(), dataEnd).empty());
    EXPECT_EQ(GetZipFiles(single.data(), dataEnd + 1), (std::vector<std::string>{"x.txt"}));
}

// Every prefix and every single-bit flip: no crash, and an entry is either missing or exact.
TEST(ZipSequentialTest, DamagedArchivesNeverYieldWrongBytes) {
    const Bytes original =
        buildZip({ZipEntrySpec::deflated("alpha.txt", kText), ZipEntrySpec::stored("b.bin", kHello),
                  ZipEntrySpec::deflated("numbers.json", kHello)});
    const std::pair<std::string, std::string> entries[] = {
        {"alpha.txt", asString(kText)}, {"b.bin", asString(kHello)}, {"numbers.json", asString(kHello)}};
    const auto check = [&](const Bytes& bytes) {
        for (const auto& [name, content] : entries) {
            const std::string got = fromZip(bytes, name);
            // An empty answer means the damage was noticed, which is fine. Anything else must
            // match in full, since a flipped bit must not slip through as slightly wrong content.
            if (!got.empty()) {
                EXPECT_EQ(got, content) << name;
            }
        }
        GetZipFiles(bytes.data(), bytes.size());  // must stay inside the buffer (sanitizers watch)
    };
    forEachDamagedCopy(original, check);
}

TEST(ZipSequentialTest, InflateZip) {
    const Bytes deflated = rawDeflate(kText);
    // Half a stream lacks its final block, so the inflater runs out of input before the end.
    const Bytes cut(deflated.begin(), deflated.begin() + static_cast<std::ptrdiff_t>(deflated.size() / 2));
    // Deflate reads bits from the low end: 0xFF gives a final block of type 3, which is reserved,
    // so inflation fails at the first block header.
    const Bytes garbage(64, 0xFF);
    struct Case {
        const char* name;
        const Bytes* data;
        std::size_t expected;
        std::string result;
    };
    // The expected size is an upper limit and not an exact demand: for 2725 bytes of output, 2825
    // is accepted and 2724 refused. Zero means the size is not known.
    const Case cases[] = {
        {"no expected size", &deflated, 0, asString(kText)},
        {"exact expected size", &deflated, kText.size(), asString(kText)},
        {"expected size larger", &deflated, kText.size() + 100, asString(kText)},
        {"output beyond the expected size", &deflated, kText.size() - 1, ""},
        {"expected size above the cap", &deflated, common::zip::kMaxInflatedSize + 1, ""},
        {"stream cut short", &cut, 0, ""},
        {"not deflate", &garbage, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InflateZip(c.data->data(), c.data->size(), c.expected), c.result);
    }
    EXPECT_EQ(InflateZip(deflated.data(), deflated.size()), asString(kText));
    EXPECT_EQ(InflateZip(nullptr, 10), "");
    EXPECT_EQ(InflateZip(deflated.data(), 0), "");
}

TEST(ZipSequentialTest, GzipToolMembersReadLikeZlib) {
    const ToolFixtures& fixtures = ToolFixtures::instance();
    if (!fixtures.skipped().empty()) {
        GTEST_SKIP() << fixtures.skipped();
    }
    // gzip with and without a file name, Python with a time stamp, every optional header part, and
    // two members (only the first is read, as zlib does).
    for (const char* name :
         {"gzip_name.gz", "gzip_noname.gz", "py_mtime.gz", "all_fields.gz", "two_members.gz"}) {
        SCOPED_TRACE(name);
        const Bytes member = fixtures.bytes(name);
        const Bytes expected = fixtures.expectedGzip(name);
        // Without this, an empty expectation would match the empty result of a refused member.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(FromGzip(member), expected);
    }
    // Byte 3 holds the header flags. These two checks prove that the fixtures really contain the
    // optional parts, so the loop above did exercise them.
    EXPECT_NE(fixtures.bytes("gzip_name.gz")[3] & 0x08, 0) << "gzip stored the file name";
    EXPECT_EQ(fixtures.bytes("all_fields.gz")[3], 0x1E);
}

TEST(ZipSequentialTest, GzipEdges) {
    const Bytes good = gzipMember(kText);
    // Each case damages its own copy, so changes do not add up.
    const auto changed = [&good](const std::function<void(Bytes&)>& change) {
        Bytes bytes = good;
        change(bytes);
        return bytes;
    };
    // A gzip header takes 10 bytes and the trailer 8, so 18 bytes leave no room for a body. One
    // byte more and the input counts as a gzip member, which must then inflate.
    Bytes eighteen = {0x1F, 0x8B, 0x08};
    eighteen.resize(18, 0);
    Bytes nineteen = eighteen;
    nineteen.push_back(0);
    struct Case {
        const char* name;
        Bytes input;
        Bytes result;
    };
    const Case cases[] = {
        {"member", good, kText},
        {"18 bytes come back unchanged", eighteen, eighteen},
        {"19 bytes: a one-byte body that does not inflate", nineteen, {}},
        {"not gzip comes back unchanged", kHello, kHello},
        {"empty", {}, {}},
        {"truncated", Bytes(good.begin(), good.end() - 20), {}},
        // The trailer was once ignored, so damaged data could pass; now it must agree.
        {"trailer CRC-32 differs", changed([](Bytes& b) { b[b.size() - 8] ^= 1; }), {}},
        {"trailer size differs", changed([](Bytes& b) { b[b.size() - 4] ^= 1; }), {}},
        {"flag for a name that is not there", changed([](Bytes& b) { b[3] = 0x08; }), {}},
        {"flag for an extra field that is not there", changed([](Bytes& b) { b[3] = 0x04; }), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FromGzip(c.input), c.result);
    }
}

TEST(ZipSequentialTest, GzipOutputIsSizedByItsTrailer) {
    Bytes content;
    // The multiplier scatters the numbers so that neighbouring lines differ. The loop ends with
    // the first line that reaches 300000 bytes.
    for (int i = 0; content.size() < 300000; ++i) {
        const std::string line = "record " + std::to_string(i * 7919 % 100003) + " of the table\n";
        content.insert(content.end(), line.begin(), line.end());
    }
    const Bytes member = gzipMember(content);
    // Created after the member is built, so the buffers used for packing stay out of the
    // measurement.
    AllocationProbe probe;
    EXPECT_EQ(FromGzip(member), content);
    EXPECT_EQ(probe.largest(), content.size()) << "one buffer of the recorded size";
}

TEST(ZipSequentialTest, BombsStopAtTheCap) {
    const Bytes stream = zeroDeflateStream(600);     // 600 MiB of zeros, above the cap
    const Bytes gzip = gzipMember(stream, 0, 4096);  // a forged size in the trailer
    {
        // Each reader gets its own scope and probe, so one call's allocations do not count against
        // the other.
        AllocationProbe probe;
        EXPECT_TRUE(FromGzip(gzip).empty());
        EXPECT_LE(probe.largest(), common::zip::kMaxInflatedSize);
        // The trailer claims 4096 bytes. Growing to at least half the cap shows that this number
        // did not end the inflation early.
        EXPECT_GE(probe.largest(), common::zip::kMaxInflatedSize / 2)
            << "the stream was inflated up to the cap";
    }
    {
        AllocationProbe probe;
        // Here the caller's limit of 4096 has to stop the output long before the cap.
        EXPECT_TRUE(InflateZip(stream.data(), stream.size(), 4096).empty());
        EXPECT_LE(probe.largest(), 4096u + 1) << "the expected size and the string's terminator";
    }
    // The same kind of stream, small enough, inflates in full.
    const Bytes small = zeroDeflateStream(2);
    // 2u << 20 is 2097152, the two MiB of zeros; the string comparison covers length and bytes.
    EXPECT_EQ(InflateZip(small.data(), small.size()), std::string(2u << 20, '\0'));
}

}  // namespace
