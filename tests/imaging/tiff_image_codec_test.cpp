// The TIFF codec: files from tiffcp and ImageMagick (every compression, strips, tiles, separate
// planes, big-endian, bilevel, palette, grey, densities) decode equal to PIL from their paths and
// from memory alike; 16-bit files are refused on both roads; the encoder's
// files are checked with tiffinfo, tiffdump and PIL and are the same in memory and on disk; the
// memory records never grow on reads; hostile headers are refused before large allocations.
#include "imaging/tiff_image_codec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/codec_objects.h"
#include "imaging/image_format.h"
#include "imaging/jpeg_test_support.h"

namespace {

using imaging::CTiffImageCodec;
using imaging::QI_ImageInfo;
using imaging_test::append16;
using imaging_test::append32;
using imaging_test::Bytes;
using imaging_test::DecodeResult;
using imaging_test::EncodedBlock;
using imaging_test::fileBytes;
using imaging_test::length;
using imaging_test::LibraryImage;
using imaging_test::wide;
using paravon_test::TempDir;

// One IFD entry of a hand-made little-endian TIFF; values of up to 4 bytes sit in the entry.
struct Entry {
    // Entries are written in the order they are given, and TIFF wants tags ascending, so lists
    // passed to buildTiff have to be sorted by this field.
    uint16_t tag;
    uint16_t type;  // 3 SHORT, 4 LONG
    // A number of values, not of bytes: 0x40000000 LONGs claim 4 GiB of table.
    uint32_t count;
    // The value itself, or a file offset when the values need more than four bytes, as in the
    // strip tables of 2^30 entries below.
    uint32_t value;
};

// Header, the pixel bytes at offset 8, then the IFD (or the IFD at `ifdOffset` when it is given,
// which may point anywhere). A StripOffsets entry whose value is 0 is pointed at the pixels.
Bytes buildTiff(std::vector<Entry> entries, const Bytes& pixels, uint32_t ifdOffset = 0) {
    // "II" selects little-endian order, and 0x2A is the TIFF version number, 42. Four bytes of
    // directory offset complete the eight-byte header.
    Bytes file = {'I', 'I', 0x2A, 0x00};
    // The directory follows the pixels: six pixel bytes put it at 8 + 6 = 14. Nothing is padded
    // here, so an even number of pixel bytes keeps the directory on the word boundary that TIFF
    // asks for.
    uint32_t const ifdAt = 8 + static_cast<uint32_t>(pixels.size());
    append32(file, ifdOffset != 0 ? ifdOffset : ifdAt);
    file.insert(file.end(), pixels.begin(), pixels.end());
    append16(file, static_cast<uint16_t>(entries.size()));
    for (Entry& entry : entries) {
        // Tag 273 is StripOffsets. The vector was passed by value, so filling in the offset
        // changes this function's copy and not the caller's list.
        if (entry.tag == 273 && entry.value == 0) {
            entry.value = 8;
        }
        append16(file, entry.tag);
        append16(file, entry.type);
        append32(file, entry.count);
        // A lone SHORT occupies the first two bytes of the four-byte value field and the rest is
        // filler, so 8 is stored as 08 00 00 00. Leaving out the filler would shift all the
        // entries after it.
        if (entry.type == 3 && entry.count == 1) {
            append16(file, static_cast<uint16_t>(entry.value));
            append16(file, 0);
        } else {
            append32(file, entry.value);
        }
    }
    // A next-directory offset of zero ends the chain, so the file has a single page.
    append32(file, 0);
    return file;
}

// A grey min-is-black image of the given size whose one strip holds `pixels`.
Bytes greyTiff(uint32_t width, uint32_t height, const Bytes& pixels, uint16_t photometric = 1) {
    // RowsPerStrip equals the height, which makes the picture one strip. StripByteCounts comes
    // from the bytes really supplied and not from width times height, so a caller can declare
    // 20000 x 20000 pixels over 16 bytes of data.
    return buildTiff({{256, 4, 1, width},
                      {257, 4, 1, height},
                      {258, 3, 1, 8},
                      {259, 3, 1, 1},
                      {262, 3, 1, photometric},
                      {273, 4, 1, 0},
                      {277, 3, 1, 1},
                      {278, 4, 1, height},
                      {279, 4, 1, static_cast<uint32_t>(pixels.size())}},
                     pixels);
}

// What one road (a file opened by libtiff itself, or the same bytes from memory) makes of a file.
struct Decoded {
    // Both results start as failures, so a call that was never made cannot pass for a success.
    imaging::eQI_Results infoResult = imaging::QI_Result_Failed;
    QI_ImageInfo info{};
    imaging::eQI_Results result = imaging::QI_Result_Failed;
    DecodeResult image;
};

// The header query and the decode keep separate results because they may differ: a 16-bit file
// answers the first with its properties and is refused by the second.
void decodeFromFile(CTiffImageCodec& codec, const std::string& path, Decoded& out) {
    out.infoResult = codec.GetFileImageInfo(wide(path).c_str(), &out.info);
    out.result = codec.ReadFile(wide(path).c_str(), &out.image.container);
}

// Makes the same two calls in the same order as decodeFromFile, so the two records can be compared
// field by field.
void decodeFromBuffer(CTiffImageCodec& codec, Bytes& data, Decoded& out) {
    out.infoResult = codec.GetBufferImageInfo(data.data(), length(data), &out.info);
    out.result = codec.ReadBuffer(data.data(), length(data), &out.image.container);
}

// Every file of the corpus is read from its path and from memory; both roads must give PIL's
// picture (or both refuse a 16-bit file), whatever the layout: strips, tiles, separate planes.
TEST(TiffDecode, FilesFromTiffcpAndImageMagickMatchPilFromFileAndFromMemory) {
    if (!imaging_test::havePil() || !paravon_test::haveTool("convert") || !paravon_test::haveTool("tiffcp")) {
        GTEST_SKIP() << "needs /usr/bin/python3 with PIL, ImageMagick's convert and tiffcp";
    }
    TempDir folder;
    // The script writes the pictures into the folder and prints one line for each. The macro is a
    // string literal joined to its neighbours at compile time, and the single quotes keep the
    // folder path one shell word.
    paravon_test::CommandResult const made = paravon_test::runTool(
        std::string(imaging_test::kPython) + " " PARAVON_SOURCE_DIR "/tests/imaging/make_tiff_fixtures.py '" +
        folder.path() + "'");
    // Stops here on failure, since the loop below takes its expectations from this output.
    ASSERT_TRUE(made.ok) << made.output;

    // A line holds eight fields parted by white space, so a name cannot contain a blank. The last
    // field must be present even for a refused file, or the extraction would take the next line's
    // name in its place and all later lines would be misread.
    std::istringstream lines(made.output);
    std::string name;
    // Bits per pixel expected in the decoded raw image; 0 marks a file that must be refused. The
    // next field, bitCount, is what the header query should report, and the two are checked
    // separately.
    int depth = 0;
    uint32_t bitCount = 0;
    int xPelsPerMeter = 0;
    int yPelsPerMeter = 0;
    // Width and height are filled from the line for all files, while the pixels are filled further
    // down for decodable ones.
    imaging_test::RgbImage pil;
    std::string hex;
    // Counted because the loop also ends quietly at the first malformed line; without the total, a
    // broken list would look like a pass.
    int files = 0;
    // One codec serves the whole corpus, so state left behind by one file would show up in the
    // next.
    CTiffImageCodec codec;
    while (lines >> name >> depth >> bitCount >> xPelsPerMeter >> yPelsPerMeter >> pil.width >> pil.height >> hex) {
        SCOPED_TRACE(name);
        ++files;
        Bytes data = fileBytes(folder.file(name));
        EXPECT_EQ(codec.QuickDetectFormat(data.data(), length(data)), imaging::QI_Format_Tiff);
        EXPECT_EQ(imaging::GuessImageFormat(data.data(), static_cast<int>(data.size())),
                  imaging::QI_Format_Tiff);

        Decoded fromFile;
        Decoded fromMemory;
        decodeFromFile(codec, folder.file(name), fromFile);
        decodeFromBuffer(codec, data, fromMemory);
        // A continue inside this loop moves on to the other road, not to the next file, so a
        // failure on one road still lets the other be checked.
        for (Decoded* road : {&fromFile, &fromMemory}) {
            SCOPED_TRACE(road == &fromFile ? "from the file" : "from memory");
            EXPECT_EQ(road->infoResult, imaging::QI_Result_Ok);
            EXPECT_EQ(road->info.format, imaging::QI_Format_Tiff);
            EXPECT_EQ(road->info.bitCount, bitCount);
            EXPECT_EQ(road->info.width, pil.width);
            EXPECT_EQ(road->info.height, static_cast<uint32_t>(pil.height));
            EXPECT_EQ(road->info.xPelsPerMeter, static_cast<uint32_t>(xPelsPerMeter));
            EXPECT_EQ(road->info.yPelsPerMeter, static_cast<uint32_t>(yPelsPerMeter));
            // The header checks above apply to these files too: their properties are reported
            // correctly and the refusal comes from the decode.
            if (depth == 0) {
                // 16 bits per sample has no raw-image layout.
                EXPECT_EQ(road->result, imaging::QI_Result_InvalidData);
                EXPECT_EQ(road->image.image(), nullptr);
                continue;
            }
            EXPECT_EQ(road->result, imaging::QI_Result_Ok);
            // The failure is already recorded; leaving now keeps the checks below from reading the
            // header and pixels of an image that was not produced.
            if (road->result != imaging::QI_Result_Ok) {
                continue;
            }
            const DecodeResult& decoded = road->image;
            EXPECT_EQ(decoded.container.result_type, 1);
            EXPECT_EQ(decoded.container.buf_length, 16u);
            EXPECT_EQ(decoded.header().biBitCount, depth);
            EXPECT_EQ(decoded.header().biXPelsPerMeter, xPelsPerMeter);
            EXPECT_EQ(decoded.header().biYPelsPerMeter, yPelsPerMeter);
            pil.rgb = paravon_test::fromHex(hex);
            imaging_test::RgbImage const ours = imaging_test::toRgb(*decoded.image());
            // A fatal failure inside a helper function returns from the helper alone. This wrapper
            // makes it end the test as well.
            ASSERT_NO_FATAL_FAILURE(imaging_test::expectSameRgb(ours, pil));
            // One-bit pictures are widened to 8 bits, so black and white must land on the two ends
            // of the range with no grey between.
            if (depth == 8 && name.find("bilevel") != std::string::npos) {
                for (uint8_t value : ours.rgb) {
                    ASSERT_TRUE(value == 0 || value == 255) << int{value};
                }
            }
        }
        // The checks above may have failed without stopping the test, so both images must be known
        // to exist before their headers are read.
        if (depth != 0 && fromFile.image.image() != nullptr && fromMemory.image.image() != nullptr) {
            // The same raw image, padding bytes included.
            ASSERT_EQ(fromFile.image.header().biSizeImage, fromMemory.image.header().biSizeImage);
            // The sizes were compared first, so the two ranges have equal length. Comparing raw
            // bytes also covers the row padding, which the RGB comparison leaves out.
            const uint8_t* fileBits = fromFile.image.image()->bits;
            const uint8_t* memoryBits = fromMemory.image.image()->bits;
            EXPECT_EQ(Bytes(fileBits, fileBits + fromFile.image.header().biSizeImage),
                      Bytes(memoryBits, memoryBits + fromMemory.image.header().biSizeImage));
        }
    }
    // Every line the generator printed was read.
    EXPECT_EQ(files, 34);
}

TEST(TiffDecode, HandMadeGreyAndInvertedGrey) {
    // Two rows of three pixels: 0, 60, 200 on top and 255, 10, 20 below.
    Bytes pixels = {0, 60, 200, 255, 10, 20};
    struct Case {
        const char* name;
        uint16_t photometric;
        Bytes topRowFirst;
    };
    // Min-is-white turns a sample v into 255 - v, so 60 becomes 195 and 200 becomes 55. The
    // decoded image is min-is-black in both cases.
    Case const cases[] = {
        {"min-is-black", 1, {0, 60, 200, 255, 10, 20}},
        {"min-is-white", 0, {255, 195, 55, 0, 245, 235}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = greyTiff(3, 2, pixels, c.photometric);
        DecodeResult decoded;
        ASSERT_EQ(imaging::tiffImageCodec.ReadBuffer(file.data(), length(file), &decoded.container),
                  imaging::QI_Result_Ok);
        ASSERT_EQ(decoded.header().biBitCount, 8);
        ASSERT_EQ(decoded.header().biWidth, 3);
        ASSERT_EQ(decoded.header().biHeight, 2);
        // Bottom-up rows of stride 4: the file's second row comes first.
        const uint8_t* bits = decoded.image()->bits;
        // Bytes 0 to 2 hold the lower row, 255, 10, 20 in the plain case. Byte 3 is padding and is
        // not compared.
        EXPECT_EQ(Bytes(bits, bits + 3), Bytes(c.topRowFirst.begin() + 3, c.topRowFirst.end()));
        // Three 8-bit pixels round up to a multiple of four bytes, so the upper row starts at byte
        // 4.
        EXPECT_EQ(Bytes(bits + 4, bits + 7), Bytes(c.topRowFirst.begin(), c.topRowFirst.begin() + 3));
        // The file has no resolution tags, and the density is then 0 rather than some assumed
        // default.
        EXPECT_EQ(decoded.header().biXPelsPerMeter, 0);
    }
}

TEST(TiffDecode, RefusesHostileHeadersBeforeAllocating) {
    // A directory offset near 4 GiB: the read record must not grow to reach it.
    Bytes farDirectory = greyTiff(3, 2, Bytes(6, 1));
    // Bytes 4 to 7 of the header are the directory offset, little-endian, which now reads
    // 0xFFFFFFF0. The rest of the file stays well formed.
    farDirectory[4] = 0xF0;
    farDirectory[5] = 0xFF;
    farDirectory[6] = 0xFF;
    farDirectory[7] = 0xFF;
    // A strip said to lie near 4 GiB.
    Bytes farStrip = buildTiff({{256, 4, 1, 3},
                                {257, 4, 1, 2},
                                {258, 3, 1, 8},
                                {259, 3, 1, 1},
                                {262, 3, 1, 1},
                                {273, 4, 1, 0xFFFFFF00},
                                {277, 3, 1, 1},
                                {278, 4, 1, 2},
                                {279, 4, 1, 6}},
                               Bytes(6, 1));
    // 20000 x 20000 pixels: beyond the decoder cap, whatever the data.
    Bytes huge = greyTiff(20000, 20000, Bytes(16, 0));
    // A small picture in tiles of 65536 x 65536 (4 GiB each), and strip tables declaring 2^30
    // entries each, in files of a few hundred bytes.
    Bytes hugeTiles = buildTiff({{256, 4, 1, 64},
                                 {257, 4, 1, 64},
                                 {258, 3, 1, 8},
                                 {259, 3, 1, 1},
                                 {262, 3, 1, 1},
                                 {277, 3, 1, 1},
                                 {322, 4, 1, 65536},
                                 {323, 4, 1, 65536},
                                 {324, 4, 1, 8},
                                 {325, 4, 1, 16}},
                                Bytes(16, 1));
    // Both tables have 2^30 four-byte entries, so their value fields are offsets, here 8.
    // Believing the counts would mean a 4 GiB array per table.
    Bytes hugeTables = buildTiff({{256, 4, 1, 64},
                                  {257, 4, 1, 64},
                                  {258, 3, 1, 8},
                                  {259, 3, 1, 1},
                                  {262, 3, 1, 1},
                                  {273, 4, 0x40000000, 8},
                                  {277, 3, 1, 1},
                                  {278, 4, 1, 1},
                                  {279, 4, 0x40000000, 8}},
                                 Bytes(16, 1));
    // The expected code is part of the contract: a readable directory describing an unacceptable
    // picture gives InvalidData, while junk, a cut-off file or a directory out of reach gives
    // Failed. The truncated case has nine bytes, enough for the quick format test but one short of
    // the directory's entry count.
    struct Case {
        const char* name;
        Bytes data;
        imaging::eQI_Results expected;
    };
    Case cases[] = {
        {"directory near 4 GiB", farDirectory, imaging::QI_Result_Failed},
        {"strip near 4 GiB", farStrip, imaging::QI_Result_InvalidData},
        {"20000 x 20000", huge, imaging::QI_Result_InvalidData},
        {"tiles of 65536 x 65536", hugeTiles, imaging::QI_Result_InvalidData},
        {"strip tables of 2^30 entries", hugeTables, imaging::QI_Result_Failed},
        {"truncated header", Bytes{'I', 'I', 0x2A, 0x00, 8, 0, 0, 0, 3}, imaging::QI_Result_Failed},
        {"junk", Bytes(64, 0x5A), imaging::QI_Result_Failed},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeResult decoded;
        // The decode runs under measurement, because a refusal that comes after a large allocation
        // would return the same code as an early one.
        imaging_test::ProbedDecode const probed =
            imaging_test::decodeProbed(imaging::tiffImageCodec, c.data, decoded.container);
        EXPECT_EQ(probed.result, c.expected);
        // The limit is 1 MiB. An RGBA raster for 20000 x 20000 pixels would take 1.6 GB, so
        // allocating first and refusing later fails here.
        EXPECT_LT(probed.largest, 1u << 20);
        EXPECT_LT(probed.heap, imaging_test::kRefusalHeap);
        EXPECT_EQ(decoded.image(), nullptr);
    }
}

TEST(TiffDecode, ValidFileBeyondThePixelCapIsRefused) {
    if (!imaging_test::havePil()) {
        GTEST_SKIP() << "needs /usr/bin/python3 with PIL";
    }
    // A well-formed bilevel page of 20000 x 14000 pixels, Deflate-compressed to a few kilobytes:
    // the RGBA raster alone would take more than a gigabyte.
    TempDir folder;
    // The path ends up inside a single-quoted Python string within a double-quoted shell argument,
    // so it must not contain quotes.
    std::string const path = folder.file("large.tif");
    ASSERT_TRUE(
        paravon_test::runTool(std::string(imaging_test::kPython) +
                              " -c \"from PIL import Image; Image.new('1', (20000, 14000), 1).save('" + path +
                              "', compression='tiff_deflate')\"")
            .ok);
    Bytes data = fileBytes(path);
    QI_ImageInfo info{};
    // The pixel cap belongs to the decode and not to the header query: 280 million pixels are
    // still described correctly. It also proves that the file is readable, so the refusal below is
    // due to its size.
    ASSERT_EQ(imaging::tiffImageCodec.GetBufferImageInfo(data.data(), length(data), &info),
              imaging::QI_Result_Ok);
    EXPECT_EQ(info.width, 20000);
    DecodeResult decoded;
    EXPECT_EQ(imaging::tiffImageCodec.ReadBuffer(data.data(), length(data), &decoded.container),
              imaging::QI_Result_InvalidData);
    EXPECT_EQ(decoded.image(), nullptr);
}

// Blank bilevel pages compress to almost nothing in CCITT group 4: 4096 x 4096 of them fit in a
// kilobyte, and their decode into the RGBA raster takes seconds. A picture above 2^22 pixels must
// bring a byte per 1024 pixels; a blank page of 2048 x 2048 pixels still decodes.
TEST(TiffDecode, PicturesBeyondWhatTheirBytesCanCarryAreRefused) {
    if (!imaging_test::havePil()) {
        GTEST_SKIP() << "needs /usr/bin/python3 with PIL";
    }
    TempDir folder;
    struct Case {
        int side;
        // 4096 x 4096 is 2^24 pixels and would need 2^24 / 1024 = 16384 bytes of file. 2048 x 2048
        // is exactly 2^22, which is not above the threshold, so the rule does not apply to it.
        imaging::eQI_Results expected;
    } const cases[] = {{4096, imaging::QI_Result_InvalidData}, {2048, imaging::QI_Result_Ok}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.side);
        // Both cases use the same name, so the second picture replaces the first.
        std::string const path = folder.file("blank.tif");
        std::string const side = std::to_string(c.side);
        ASSERT_TRUE(paravon_test::runTool(std::string(imaging_test::kPython) +
                                          " -c \"from PIL import Image; Image.new('1', (" + side + ", " +
                                          side + "), 1).save('" + path + "', compression='group4')\"")
                        .ok);
        Bytes data = fileBytes(path);
        // Checks the premise of both cases. Below 4096 bytes the large page is far short of its
        // 16384, and the small one would be refused too if the rule started at 2^22 pixels instead
        // of above it.
        ASSERT_LT(data.size(), 4096u);
        DecodeResult decoded;
        EXPECT_EQ(imaging::tiffImageCodec.ReadBuffer(data.data(), length(data), &decoded.container),
                  c.expected);
        // An image is present exactly when the call succeeded; a refusal leaves nothing behind.
        EXPECT_EQ(decoded.image() != nullptr, c.expected == imaging::QI_Result_Ok);
        // A second record keeps the image of the memory road from being overwritten. The file road
        // must apply the same rule.
        DecodeResult fromFile;
        EXPECT_EQ(imaging::tiffImageCodec.ReadFile(wide(path).c_str(), &fromFile.container), c.expected);
    }
}

TEST(TiffDecode, RgbaRefusalIsReportedOnStandardError) {
    // A one-sample separated (ink) image opens but cannot be read as RGBA.
    Bytes file = greyTiff(3, 2, Bytes(6, 1), 5);
    QI_ImageInfo info{};
    // Only one capture of standard error can be active at a time, so each call gets its own and
    // its text is collected before the next begins.
    testing::internal::CaptureStderr();
    imaging::eQI_Results const infoResult =
        imaging::tiffImageCodec.GetBufferImageInfo(file.data(), length(file), &info);
    std::string const infoText = testing::internal::GetCapturedStderr();
    DecodeResult decoded;
    testing::internal::CaptureStderr();
    imaging::eQI_Results const readResult =
        imaging::tiffImageCodec.ReadBuffer(file.data(), length(file), &decoded.container);
    std::string const readText = testing::internal::GetCapturedStderr();
    // The two calls answer the same refusal with different codes, and callers may tell them apart:
    // the header query gives InvalidData, the decode BadParameter.
    EXPECT_EQ(infoResult, imaging::QI_Result_InvalidData);
    EXPECT_EQ(readResult, imaging::QI_Result_BadParameter);
    // Both calls report under this one prefix, including the query that reads no pixels.
    std::string const prefix = "CTiffImageCodec::ReadFileHelper() error: ";
    for (const std::string& text : {infoText, readText}) {
        // The prefix and a newline alone make size + 1, so a longer text has at least one
        // character of message. Being fatal, the check also keeps back() from running on an empty
        // string.
        ASSERT_GT(text.size(), prefix.size() + 1) << text;
        EXPECT_EQ(text.substr(0, prefix.size()), prefix);
        EXPECT_EQ(text.back(), '\n');
        // The first newline is also the last character, so the report is a single line.
        EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
    }
}

TEST(TiffDecode, ShrinksToTheMaximumImageSide) {
    Bytes pixels(40 * 20, 128);
    Bytes file = greyTiff(40, 20, pixels);
    // A codec of its own, because the limit set below stays with the object and would shrink the
    // pictures of other tests if it were set on the shared one.
    CTiffImageCodec codec;
    codec.setMaxImageSide(10);
    DecodeResult decoded;
    ASSERT_EQ(codec.ReadBuffer(file.data(), length(file), &decoded.container), imaging::QI_Result_Ok);
    // The longer side is brought to the limit, 40 to 10, and the other follows in proportion, 20
    // to 5.
    EXPECT_EQ(decoded.header().biWidth, 10);
    EXPECT_EQ(decoded.header().biHeight, 5);
}

TEST(TiffDetect, QuickTestNeedsMoreThanEightBytesAndTheMagic) {
    struct Case {
        const char* name;
        Bytes data;
        imaging::eQI_ImageFormats expected;
    };
    // The first two rows are the accepted forms, and the others each break one condition. The
    // eight-byte row is the first one minus its last byte; in the wrong-order row the version
    // reads as 0x2A00 under "II"; BigTIFF carries version 43.
    Case cases[] = {
        {"little-endian", {'I', 'I', 0x2A, 0, 8, 0, 0, 0, 0}, imaging::QI_Format_Tiff},
        {"big-endian", {'M', 'M', 0, 0x2A, 0, 0, 0, 8, 0}, imaging::QI_Format_Tiff},
        {"eight bytes", {'I', 'I', 0x2A, 0, 8, 0, 0, 0}, imaging::QI_Format_Unknown},
        {"magic in the other order", {'I', 'I', 0, 0x2A, 0, 0, 0, 8, 0}, imaging::QI_Format_Unknown},
        {"BigTIFF", {'I', 'I', 0x2B, 0, 8, 0, 0, 0, 0}, imaging::QI_Format_Unknown},
        {"mixed letters", {'I', 'M', 0x2A, 0, 8, 0, 0, 0, 0}, imaging::QI_Format_Unknown},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(imaging::tiffImageCodec.QuickDetectFormat(c.data.data(), length(c.data)), c.expected);
    }
    // The length is sufficient here, so it is the null pointer that must be caught.
    EXPECT_EQ(imaging::tiffImageCodec.QuickDetectFormat(nullptr, 20), imaging::QI_Format_Unknown);
}

TEST(TiffArguments, NullsAndMissingFiles) {
    TempDir folder;
    std::wstring const missing = wide(folder.file("missing.tif"));
    Bytes file = greyTiff(3, 2, Bytes(6, 1));
    // Shared by the failing reads below and checked once after them: none may have stored a
    // buffer.
    TResultContainer container{};
    QI_ImageInfo info{};
    CTiffImageCodec& codec = imaging::tiffImageCodec;
    EXPECT_EQ(codec.ReadFile(nullptr, &container), imaging::QI_Result_BadParameter);
    // The file does not exist either, yet the answer is BadParameter and not Failed: the arguments
    // are judged before the file is opened.
    EXPECT_EQ(codec.ReadFile(missing.c_str(), nullptr), imaging::QI_Result_BadParameter);
    EXPECT_EQ(codec.ReadFile(missing.c_str(), &container), imaging::QI_Result_Failed);
    // Missing or empty input data counts as Failed, unlike a null path or a null result record,
    // which are BadParameter.
    EXPECT_EQ(codec.ReadBuffer(nullptr, 10, &container), imaging::QI_Result_Failed);
    EXPECT_EQ(codec.ReadBuffer(file.data(), 0, &container), imaging::QI_Result_Failed);
    EXPECT_EQ(codec.ReadBuffer(file.data(), length(file), nullptr), imaging::QI_Result_BadParameter);
    EXPECT_EQ(codec.GetFileImageInfo(nullptr, &info), imaging::QI_Result_BadParameter);
    EXPECT_EQ(codec.GetFileImageInfo(missing.c_str(), nullptr), imaging::QI_Result_BadParameter);
    EXPECT_EQ(codec.GetFileImageInfo(missing.c_str(), &info), imaging::QI_Result_Failed);
    EXPECT_EQ(codec.GetBufferImageInfo(file.data(), length(file), nullptr), imaging::QI_Result_BadParameter);
    EXPECT_EQ(static_cast<void*>(container.buffer), nullptr);

    // A valid image, so that each write call below has a single thing wrong with it.
    LibraryImage image(24, 2, 2);
    uint8_t* block = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(codec.WriteBuffer(nullptr, &size, 0, image.raw), imaging::QI_Result_BadParameter);
    EXPECT_EQ(codec.WriteBuffer(&block, nullptr, 0, image.raw), imaging::QI_Result_BadParameter);
    EXPECT_EQ(codec.WriteBuffer(&block, &size, 0, nullptr), imaging::QI_Result_BadParameter);
    // The record exists but has no bitmap header, so the encoder cannot know the size or format
    // and must refuse it like a null image.
    TRawImageContainer headerless{};
    EXPECT_EQ(codec.WriteBuffer(&block, &size, 0, &headerless), imaging::QI_Result_BadParameter);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(codec.WriteFile(nullptr, 0, image.raw), imaging::QI_Result_BadParameter);
    EXPECT_EQ(codec.WriteFile(missing.c_str(), 0, nullptr), imaging::QI_Result_BadParameter);
    // A folder cannot be opened as a file.
    EXPECT_EQ(codec.WriteFile(wide(folder.path()).c_str(), 0, image.raw), imaging::QI_Result_CannotOpen);
}

TEST(TiffMemory, ReadRecordsNeverGrowWriteRecordsDo) {
    Bytes data = {1, 2, 3, 4, 5};
    // A record with a buffer and no storage is for reading. The calls below share its position, so
    // their order matters.
    CTiffImageCodec::MemoryIo read;
    read.buffer = data.data();
    read.size = data.size();
    // Seeking past the end succeeds and moves the position, but the size stays 5. Growing to fit
    // would let an offset in a file dictate an allocation of 4 GiB.
    EXPECT_EQ(CTiffImageCodec::tiff_Seek(&read, 1ull << 32, SEEK_SET), 1ull << 32);
    EXPECT_EQ(read.size, 5u);
    EXPECT_EQ(CTiffImageCodec::tiff_Size(&read), 5u);
    uint8_t out[4] = {};
    // The position is far beyond the data, which counts as end of file: zero bytes, not an error.
    EXPECT_EQ(CTiffImageCodec::tiff_Read(&read, out, 4), 0);
    EXPECT_EQ(CTiffImageCodec::tiff_Seek(&read, 3, SEEK_SET), 3u);
    // Four bytes are asked for at position 3 of 5, so the read is cut to the two that remain.
    EXPECT_EQ(CTiffImageCodec::tiff_Read(&read, out, 4), 2);
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(out[1], 5);
    // toff_t is unsigned, so a negative distance arrives wrapped around. Added to the size it
    // wraps back: 5 - 2 = 3. The relative seek that follows goes from there to 4.
    EXPECT_EQ(CTiffImageCodec::tiff_Seek(&read, static_cast<toff_t>(-2), SEEK_END), 3u);
    EXPECT_EQ(CTiffImageCodec::tiff_Seek(&read, 1, SEEK_CUR), 4u);
    EXPECT_EQ(CTiffImageCodec::tiff_Write(&read, out, 2), 0);
    // The return value is the size after the call, and for a read record that is the old 5 and not
    // the requested 100.
    EXPECT_EQ(CTiffImageCodec::reallocateBuffer(&read, 100), 5u);
    EXPECT_EQ(CTiffImageCodec::tiff_Seek(&read, static_cast<toff_t>(-1), SEEK_SET), static_cast<toff_t>(-1));
    // 7 is no valid origin. The call returns 0 and also puts the position back to the start.
    EXPECT_EQ(CTiffImageCodec::tiff_Seek(&read, 2, 7), 0u);
    EXPECT_EQ(read.position, 0u);
    EXPECT_EQ(CTiffImageCodec::tiff_Seek(nullptr, 2, SEEK_SET), 0u);
    EXPECT_EQ(CTiffImageCodec::tiff_Size(nullptr), 0u);
    EXPECT_EQ(CTiffImageCodec::tiff_Read(nullptr, out, 2), 0);
    EXPECT_EQ(CTiffImageCodec::reallocateBuffer(nullptr, 10), 0u);
    EXPECT_EQ(CTiffImageCodec::tiff_Close(&read), 0);
    // A read record maps the caller's bytes; a missing record or buffer maps nothing.
    void* base = nullptr;
    toff_t mapped = 0;
    // Mapping gives libtiff the bytes directly instead of through read calls. It covers the whole
    // buffer whatever the current position.
    EXPECT_EQ(CTiffImageCodec::tiff_Map(&read, &base, &mapped), 1);
    EXPECT_EQ(base, static_cast<void*>(data.data()));
    EXPECT_EQ(mapped, 5u);
    CTiffImageCodec::MemoryIo empty;
    EXPECT_EQ(CTiffImageCodec::tiff_Map(&empty, &base, &mapped), 0);
    EXPECT_EQ(CTiffImageCodec::tiff_Map(nullptr, &base, &mapped), 0);

    // The vector owns the bytes and the record merely points to it, so it has to outlive the
    // record.
    std::vector<uint8_t> storage;
    CTiffImageCodec::MemoryIo write;
    write.storage = &storage;
    uint8_t bytes[3] = {7, 8, 9};
    EXPECT_EQ(CTiffImageCodec::tiff_Write(&write, bytes, 3), 3);
    EXPECT_EQ(write.size, 3u);
    // On a write record the seek itself grows the data, from 3 to 10 bytes, where the same call on
    // a read record left the size alone.
    EXPECT_EQ(CTiffImageCodec::tiff_Seek(&write, 10, SEEK_SET), 10u);
    EXPECT_EQ(write.size, 10u);
    // The end is now 10, so two past it is 12, and the single byte written there brings the size
    // to 13.
    EXPECT_EQ(CTiffImageCodec::tiff_Seek(&write, 2, SEEK_END), 12u);
    EXPECT_EQ(CTiffImageCodec::tiff_Write(&write, bytes, 1), 1);
    EXPECT_EQ(write.size, 13u);
    // The gap left by the seeks, bytes 3 to 11, is filled with zeros and not with leftover memory.
    // The pointer is taken from the record again because growth may have moved the bytes.
    EXPECT_EQ(Bytes(write.buffer, write.buffer + write.size), (Bytes{7, 8, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7}));
    // Nor is a write record mapped: its bytes move as it grows.
    EXPECT_EQ(CTiffImageCodec::tiff_Map(&write, &base, &mapped), 0);
    // A request below the current size changes nothing, so written data is not cut off; a larger
    // one sets the size exactly.
    EXPECT_EQ(CTiffImageCodec::reallocateBuffer(&write, 5), 13u);
    EXPECT_EQ(CTiffImageCodec::reallocateBuffer(&write, 20), 20u);
}

// A picture with every density case of the encoder: the raw images and what tiffinfo shows.
TEST(TiffEncode, DeflateTopDownFilesCheckedWithLibtiffToolsAndPil) {
    if (!paravon_test::haveTool("tiffinfo") || !paravon_test::haveTool("tiffdump") ||
        !imaging_test::havePil()) {
        GTEST_SKIP() << "needs tiffinfo and tiffdump (libtiff-tools) and /usr/bin/python3 with PIL";
    }
    struct Case {
        const char* name;
        uint32_t bitCount;
        int pelsPerMeter;
        const char* photometric;
        const char* resolution;
        int samples;
    };
    // Densities are converted to whole pixels per inch by dropping the fraction: 11811 x 0.0254 =
    // 299.9994 gives 299, 11812 gives 300 and 2834 gives 71 from 71.98. The samples column shows
    // the layouts: palettes are expanded to three-sample RGB, and 32-bit pixels keep their fourth
    // byte.
    Case const cases[] = {
        {"colour at 11811", 24, 11811, "RGB color", "299, 299 pixels/inch", 3},
        {"colour at 11812", 24, 11812, "RGB color", "300, 300 pixels/inch", 3},
        {"grey", 8, 3780, "min-is-black", "96, 96 pixels/inch", 1},
        {"32-bit", 32, 0, "RGB color", "0, 0 pixels/inch", 4},
        {"4-bit palette", 4, 2834, "RGB color", "71, 71 pixels/inch", 3},
    };
    TempDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An odd width leaves padding at the row ends: 19 pixels take 57 of 60 bytes at 24 bits
        // and 10 of 12 at 4 bits. Padding written into the file by mistake would skew the rows.
        LibraryImage image(c.bitCount, 19, 7, c.pelsPerMeter);
        image.fillNoise(c.bitCount * 31 + 5);
        // The density is part of the name because two cases have 24 bits per pixel.
        std::string const path = folder.file(std::string("out/") + std::to_string(c.bitCount) + "-" +
                                             std::to_string(c.pelsPerMeter) + ".tif");
        ASSERT_EQ(imaging::tiffImageCodec.WriteFile(wide(path).c_str(), 0, image.raw), imaging::QI_Result_Ok);
        EncodedBlock block;
        ASSERT_EQ(imaging::tiffImageCodec.WriteBuffer(&block.block, &block.length, 0, image.raw),
                  imaging::QI_Result_Ok);
        EXPECT_EQ(block.bytes(), fileBytes(path));
        // The encoded block is recorded in the process-wide registry, so it has to be released
        // through the library.
        EXPECT_TRUE(imaging::detail::resourceHolder().PointerAlreadyOwned(block.block));

        // Standard error is merged into the output so that the search for "Warning" below also
        // sees what libtiff reports there.
        paravon_test::CommandResult const info = paravon_test::runTool("tiffinfo '" + path + "' 2>&1");
        ASSERT_TRUE(info.ok) << info.output;
        // The newline closes the number; without it a length of 70 would match as well.
        EXPECT_NE(info.output.find("Image Width: 19 Image Length: 7\n"), std::string::npos) << info.output;
        EXPECT_NE(info.output.find("Resolution: " + std::string(c.resolution) + "\n"), std::string::npos)
            << info.output;
        EXPECT_NE(info.output.find("Bits/Sample: 8\n"), std::string::npos) << info.output;
        EXPECT_NE(info.output.find("Compression Scheme: Deflate\n"), std::string::npos) << info.output;
        EXPECT_NE(info.output.find("Photometric Interpretation: " + std::string(c.photometric) + "\n"),
                  std::string::npos)
            << info.output;
        EXPECT_NE(info.output.find("Orientation: row 0 top, col 0 lhs\n"), std::string::npos) << info.output;
        EXPECT_NE(info.output.find("Samples/Pixel: " + std::to_string(c.samples) + "\n"), std::string::npos)
            << info.output;
        EXPECT_EQ(info.output.find("Warning"), std::string::npos) << info.output;
        paravon_test::CommandResult const dump = paravon_test::runTool("tiffdump '" + path + "'");
        // tiffdump shows the stored numbers where tiffinfo shows words. 32946 is the older of the
        // two Deflate codes of TIFF, and unit 2 in the next check is the inch.
        EXPECT_NE(dump.output.find("Compression (259) SHORT (3) 1<32946>"), std::string::npos) << dump.output;
        EXPECT_NE(dump.output.find("ResolutionUnit (296) SHORT (3) 1<2>"), std::string::npos) << dump.output;

        // PIL reads the same picture, top row first; the fourth byte of 32-bit pixels is not alpha.
        imaging_test::RgbImage const pil = imaging_test::pilRgb(path);
        // The reference is the source image itself and not a decoded copy, so an error shared by
        // encoder and decoder cannot hide.
        imaging_test::RgbImage const ours = imaging_test::toRgb(*image.raw);
        ASSERT_EQ(pil.width, 19);
        ASSERT_EQ(pil.height, 7);
        EXPECT_EQ(pil.rgb, ours.rgb);

        // And so does our own decoder.
        DecodeResult decoded;
        // Decodes the memory block, which was shown above to equal the file, and so closes the
        // round trip through both halves of the codec.
        ASSERT_EQ(imaging::tiffImageCodec.ReadBuffer(block.block, block.length, &decoded.container),
                  imaging::QI_Result_Ok);
        EXPECT_EQ(imaging_test::toRgb(*decoded.image()).rgb, ours.rgb);
    }
}

}  // namespace
