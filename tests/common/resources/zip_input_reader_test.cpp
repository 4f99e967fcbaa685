// The reading cursor and the record extractors under the ZIP reader: bounds are enforced with
// the fixed messages, moves never leave the input, and a record with a foreign signature is left
// unread.
#include "common/resources/zip_input_reader.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/resources/zip_entry.h"

namespace {

using common::zip::byte_view;
using common::zip::input_reader;
using common::zip::kWholeRest;

// Exercises the cursor that walks raw ZIP bytes and the record extractors built on it. The first
// four tests share these ten bytes, whose values rise by one, so a result shows which offset it
// was read from. The last two lay out a local header by hand and call extract() on it. A foreign
// signature comes back as a status with the cursor unmoved, so another record type can be tried at
// the same place, while a record that outruns its input throws std::range_error.
const std::vector<unsigned char> kBytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A};

TEST(ZipInputReaderTest, ValuesAreLittleEndian) {
    input_reader reader(byte_view{kBytes});
    std::uint8_t u8 = 0;
    std::uint16_t u16 = 0;
    std::uint32_t u32 = 0;
    // The reads take 1, 2 and 4 bytes, seven of the ten. Bytes 02 03 give 0x0302 because the low
    // byte comes first.
    reader >> u8 >> u16 >> u32;
    EXPECT_EQ(u8, 0x01);
    EXPECT_EQ(u16, 0x0302);
    EXPECT_EQ(u32, 0x07060504u);
    EXPECT_EQ(reader.remainSize(), 3u);
    std::uint64_t u64 = 0;
    // A second reader is needed, since the first has three bytes left and this value takes eight.
    input_reader wide(byte_view{kBytes});
    wide >> u64;
    EXPECT_EQ(u64, 0x0807060504030201ull);
}

TEST(ZipInputReaderTest, OutOfBoundsAccessThrows) {
    struct Case {
        const char* name;
        std::function<void(input_reader&)> access;
        const char* message;
    };
    // Reads that copy and views that map report different messages. The last row passes true,
    // which would advance the cursor on success, so it also shows that the bound is checked before
    // the move.
    const Case cases[] = {
        {"value",
         [](input_reader& r) {
             std::uint64_t v;
             r >> v;
         },
         "Read sequence size too long"},
        {"read into a vector",
         [](input_reader& r) {
             std::vector<unsigned char> v;
             r.read(v, 4);
         },
         "Read sequence size too long"},
        {"read into a string",
         [](input_reader& r) {
             std::string s;
             r.read(s, 4);
         },
         "Read sequence size too long"},
        {"map a span",
         [](input_reader& r) {
             byte_view v;
             r.mapSeq(v, 4, false);
         },
         "Map sequence size too long"},
        {"map a name",
         [](input_reader& r) {
             std::string_view v;
             r.mapSeq(v, 4, true);
         },
         "Map sequence size too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        input_reader reader(byte_view{kBytes});
        // Seven of ten bytes are skipped, which leaves three: one too few for the 4-byte requests.
        reader += 7;
        try {
            c.access(reader);
            ADD_FAILURE() << "no exception";
        } catch (const std::range_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(reader.position(), 7u) << "a failed access leaves the cursor";
    }
}

TEST(ZipInputReaderTest, ReadsViewsAndMoves) {
    input_reader reader(byte_view{kBytes});
    std::string text;
    reader.read(text, 2);
    EXPECT_EQ(text, std::string("\x01\x02"));
    byte_view view;
    // With false the view is taken and the cursor stays at 2. The view points into kBytes itself,
    // so it is valid no longer than the input.
    reader.mapSeq(view, 3, false);
    EXPECT_EQ(view.data(), kBytes.data() + 2);
    EXPECT_EQ(reader.position(), 2u);
    // From offset 2 the whole rest is 10 - 2 = 8 bytes, and true moves the cursor past them.
    reader.mapSeq(view, kWholeRest, true);
    EXPECT_EQ(view.size(), 8u);
    EXPECT_TRUE(reader.atEnd());

    reader += 1;  // nothing remains: the cursor stays
    EXPECT_EQ(reader.position(), 10u);
    reader -= 4;
    EXPECT_EQ(reader.position(), 6u);
    // A step back larger than the position stops at 0 rather than wrapping round to a huge
    // unsigned offset.
    reader -= 100;
    EXPECT_EQ(reader.position(), 0u);
    --reader;
    EXPECT_EQ(reader.position(), 0u);
    // 0 + 9 and one increment reach the end at 10; the second increment has nowhere to go.
    reader += 9;
    ++reader;
    reader++;
    EXPECT_EQ(reader.position(), 10u);
    EXPECT_EQ(reader.subspanFromCurrent(5).size(), 0u);
}

TEST(ZipInputReaderTest, Search) {
    input_reader reader(byte_view{kBytes});
    reader += 2;
    const unsigned char* end = kBytes.data() + kBytes.size();
    // The pattern is matched as little-endian bytes, here 03 04 05 06, which start right at the
    // cursor. The next pattern starts at 6, the last offset where four bytes still fit. A miss is
    // reported as the end pointer, not as null.
    EXPECT_EQ(reader.searchFromCurrent(0x06050403u), kBytes.data() + 2);
    EXPECT_EQ(reader.searchFromCurrent(0x0A090807u), kBytes.data() + 6);
    EXPECT_EQ(reader.searchFromCurrent(0x03020100u), end) << "before the cursor";
    // 2 + 7 = 9, so one byte is left for a pattern of four.
    reader += 7;
    EXPECT_EQ(reader.searchFromCurrent(0x0A090807u), end) << "fewer bytes than the pattern";
}

TEST(ZipInputReaderTest, ForeignSignatureLeavesTheRecordUnread) {
    // A local header at the cursor is not a data descriptor, nor a directory record.
    std::vector<unsigned char> bytes = {0x50, 0x4B, 0x03, 0x04};
    // 64 bytes exceed the 46 fixed bytes of a directory record, so the refusals below come from
    // the signature and not from a lack of input.
    bytes.resize(64, 0);
    input_reader reader(byte_view{bytes});
    common::zip::entry::local_file::data_descriptor descriptor;
    EXPECT_EQ(descriptor.extract(reader), common::zip::entry::kRecordSignatureMismatch);
    common::zip::entry::central_directory end;
    EXPECT_EQ(end.extract(reader), common::zip::entry::kRecordSignatureMismatch);
    EXPECT_EQ(reader.position(), 0u);
    common::zip::entry::local_file::header header;
    EXPECT_EQ(header.extract(reader), common::zip::entry::kRecordRead);
    // The fixed part of a local header is 30 bytes; the zero name and extra lengths add nothing to
    // it.
    EXPECT_EQ(reader.position(), 30u);

    // Three bytes cannot hold the 4-byte signature, so this throws instead of reporting a
    // mismatch.
    input_reader tooShort(byte_view{bytes.data(), 3});
    EXPECT_THROW(header.extract(tooShort), std::range_error);
}

TEST(ZipInputReaderTest, ExtraFieldsAreConfinedToTheirBlock) {
    // Local header with a 12-byte extra block: two fields, then a field that claims too much.
    std::vector<unsigned char> bytes = {0x50, 0x4B, 0x03, 0x04};
    bytes.resize(30, 0);
    // Offset 28 is the low byte of the extra length. The block of 12 is 6 + 4 + 2 bytes, so the
    // third field has an id but no size.
    bytes[28] = 12;
    const std::vector<unsigned char> extra = {0x01, 0x00, 0x02, 0x00, 0xAA, 0xBB,  // id 1, 2 bytes
                                              0xFE, 0xCA, 0x00, 0x00,              // id 0xCAFE, empty
                                              0x07, 0x00};                         // cut short
    bytes.insert(bytes.end(), extra.begin(), extra.end());
    // If the parser read on past the block, these zeros would pass for a size of 0 and hide the
    // cut.
    bytes.insert(bytes.end(), 16, 0);  // what follows must not be read as part of the block
    input_reader reader(byte_view{bytes});
    common::zip::entry::local_file::header header;
    EXPECT_THROW(header.extract(reader), std::range_error);

    // Ten bytes end the block after the second field, 6 + 4, so the cursor stops at 30 + 10 = 40.
    bytes[28] = 10;
    input_reader fits(byte_view{bytes});
    ASSERT_EQ(header.extract(fits), common::zip::entry::kRecordRead);
    // The header object was also used for the failed read, so fields left over from it would raise
    // this count.
    ASSERT_EQ(header.extraFields.size(), 2u);
    EXPECT_EQ(header.extraFields[0].headerId, 1);
    EXPECT_EQ(header.extraFields[0].data.size(), 2u);
    EXPECT_EQ(header.extraFields[1].headerId, 0xCAFE);
    EXPECT_TRUE(header.extraFields[1].data.empty());
    EXPECT_EQ(fits.position(), 40u);
    // Id 1 marks the ZIP64 extra field. Its presence is enough here, although two data bytes could
    // not hold a 64-bit size.
    EXPECT_TRUE(common::zip::entry::local_file::hasZip64Extra(header.extraFields));
}

}  // namespace
