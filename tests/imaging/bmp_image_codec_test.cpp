// The BMP codec: files from PIL and ImageMagick of every depth and both row orders decode
// pixel-equal to PIL's own decoding; damaged and hostile headers are refused before anything is
// allocated; the writer's layout is read back by PIL; the probes and the quick test.
#include "imaging/bmp_image_codec.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "common/container/raw_image.h"
#include "common/strings/unicode_utils.h"
#include "imaging/codec_objects.h"
#include "imaging/imaging_test_support.h"
#include "support/allocation_probe.h"
#include "support/tools.h"

namespace {

using imaging::CBmpImageCodec;
using imaging::CImageCodec;
using imaging::QI_ImageInfo;
using imaging_test::BmpSpec;
using imaging_test::buildBmp;
using imaging_test::Bytes;
using imaging_test::DecodeResult;
using imaging_test::get32;
using imaging_test::put32;
using paravon_test::TempDir;

// Two 24-bit rows of two pixels as stored (bottom row first), each padded to 8 bytes.
const Bytes twoByTwoRows = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};

Bytes fileBytes(const std::string& path) {
    return paravon_test::toBytes(paravon_test::readFile(path));
}

// The fixture script writes its files into the temporary folder and prints one line per file. That
// output drives the test, so a new fixture needs no code here beyond the expected count. Each file
// is decoded twice, by PIL and by the codec, and both results are compared as RGB triples.
TEST(BmpDecode, FilesFromPilAndImageMagickMatchPilDecoding) {
    if (!imaging_test::havePil() || !paravon_test::haveTool("convert")) {
        GTEST_SKIP() << "needs /usr/bin/python3 with PIL and ImageMagick's convert";
    }
    TempDir folder;
    paravon_test::CommandResult const made = paravon_test::runTool(
        std::string(imaging_test::kPython) + " " PARAVON_SOURCE_DIR "/tests/imaging/make_bmp_fixtures.py '" +
        folder.path() + "'");
    ASSERT_TRUE(made.ok) << made.output;

    // One line of the script's output: file name, bits per pixel, and the number of green bits,
    // which is used only for 16-bit files.
    struct Fixture {
        std::string name;
        int depth;
        int greenBits;
    };
    std::vector<Fixture> fixtures;
    std::vector<std::string> paths;
    std::istringstream lines(made.output);
    // Extraction stops at the end of the text or at the first line that does not parse, so a stray
    // message in the output cuts the list short instead of raising an error.
    for (Fixture f; lines >> f.name >> f.depth >> f.greenBits;) {
        fixtures.push_back(f);
        paths.push_back(folder.file(f.name));
    }
    // The exact count catches such a cut. Without it an empty list would let the test pass with
    // nothing compared.
    ASSERT_EQ(fixtures.size(), 26u);
    // All files are decoded in one call, and the results are matched to the fixtures by index, so
    // paths and fixtures must be filled in the same order.
    std::vector<imaging_test::RgbImage> const pil = imaging_test::pilRgb(paths);
    ASSERT_EQ(pil.size(), fixtures.size());

    CBmpImageCodec codec;
    for (std::size_t f = 0; f < fixtures.size(); ++f) {
        Fixture const& fixture = fixtures[f];
        SCOPED_TRACE(fixture.name);
        Bytes data = fileBytes(paths[f]);
        DecodeResult decoded;
        ASSERT_EQ(codec.ReadBuffer(data.data(), static_cast<uint32_t>(data.size()), &decoded.container),
                  imaging::QI_Result_Ok);
        EXPECT_EQ(decoded.container.result_type, 1);
        // The length is the same 16 for every fixture whatever its picture size, so it must not be
        // taken for a count of pixel bytes.
        EXPECT_EQ(decoded.container.buf_length, 16u);
        EXPECT_EQ(decoded.header().biBitCount, fixture.depth);
        // The height must be positive for top-down files too. The decoder turns them into
        // bottom-up rows, and code that uses the image need not handle a negative height.
        EXPECT_GT(decoded.header().biHeight, 0);

        imaging_test::RgbImage const ours = imaging_test::toRgb(*decoded.image());
        ASSERT_EQ(ours.width, pil[f].width);
        ASSERT_EQ(ours.height, pil[f].height);
        ASSERT_EQ(ours.rgb.size(), pil[f].rgb.size());
        // 16-bit channels carry 5 bits (green 5 or 6). We place them in the high bits; PIL
        // stretches them to 0..255, which leaves the same high bits.
        auto const significant = [&](int channel) -> uint8_t {
            if (fixture.depth != 16) {
                return 0xFF;
            }
            // The shift leaves the stored bits at the top, and the cast drops what moved past bit
            // 7. Five bits give 0xFF << 3 = 0x7F8, cut to 0xF8; six green bits give 0x3FC, cut to
            // 0xFC.
            return static_cast<uint8_t>(0xFF << (8 - (channel == 1 ? fixture.greenBits : 5)));
        };
        for (std::size_t i = 0; i < ours.rgb.size(); ++i) {
            int const channel = static_cast<int>(i % 3);
            // Only PIL's value is masked, so the codec's low bits must really be zero. A full
            // 5-bit channel is 248 here and 255 in PIL, and 255 & 0xF8 is 248. The assertion ends
            // the test at the first difference rather than reporting every pixel.
            ASSERT_EQ(ours.rgb[i], pil[f].rgb[i] & significant(channel))
                << "pixel " << i / 3 << " channel " << channel;
        }
    }
}

// One picture is stored in both row orders, and both files must give the same image in memory:
// positive height and bottom row first.
TEST(BmpDecode, TwoByTwoTwentyFourBitsInBothRowOrders) {
    BmpSpec spec;
    spec.pixels = twoByTwoRows;
    Bytes bottomUp = buildBmp(spec);
    // 14 bytes of file header, 40 of info header and two rows of 8 bytes make 70. Other tests here
    // pass this 70 as a literal length.
    ASSERT_EQ(bottomUp.size(), 70u);

    // The same picture stored top row first.
    spec.height = -2;
    // Swapping the two 8-byte halves puts the top row first. Together with the negative height
    // this describes the same picture as the first file.
    spec.pixels = Bytes(twoByTwoRows.begin() + 8, twoByTwoRows.end());
    spec.pixels.insert(spec.pixels.end(), twoByTwoRows.begin(), twoByTwoRows.begin() + 8);
    Bytes topDown = buildBmp(spec);

    CBmpImageCodec codec;
    for (Bytes* file : {&bottomUp, &topDown}) {
        DecodeResult decoded;
        ASSERT_EQ(codec.ReadBuffer(file->data(), static_cast<uint32_t>(file->size()), &decoded.container),
                  imaging::QI_Result_Ok);
        EXPECT_EQ(decoded.header().biBitCount, 24);
        EXPECT_EQ(decoded.header().biWidth, 2);
        EXPECT_EQ(decoded.header().biHeight, 2);
        EXPECT_EQ(decoded.header().biSizeImage, 16u);  // stride 8
        // All 16 bytes are compared, so the two padding bytes at the end of each row count as well
        // as the pixels.
        EXPECT_EQ(Bytes(decoded.image()->bits, decoded.image()->bits + 16), twoByTwoRows);
    }
}

// The number of entries taken from the file is the colours-used field, where 0 stands for the full
// count of the depth and larger values are cut to that count. A 1-bit file claiming 9 colours
// therefore supplies 2. Entries past that number must hold the grey ramp.
TEST(BmpDecode, PaletteReplacesOnlyTheEntriesTheFileStores) {
    struct Case {
        const char* name;
        uint16_t bitCount;
        uint32_t clrUsed;
        std::size_t stored;
    } const cases[] = {
        {"1-bit keeps two entries", 1, 0, 2},
        {"4-bit with 5 colours used", 4, 5, 5},
        {"8-bit with 3 colours used", 8, 3, 3},
        {"colours used above the depth's count", 1, 9, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpSpec spec;
        spec.width = 3;
        spec.height = 1;
        spec.bitCount = c.bitCount;
        spec.clrUsed = c.clrUsed;
        for (std::size_t i = 0; i < c.stored; ++i) {
            // The colours are chosen to differ from the grey ramp at their index: entry 0 is
            // 0xFF0000 against 0, and entry 1 is 0xFDFDFD against 0x010101. An entry that was
            // never replaced is thus noticed.
            spec.palette.push_back(0x00FF0000u - static_cast<uint32_t>(i) * 0x10203);
        }
        // Three pixels take 3, 12 or 24 bits at these depths, and each rounds up to one row of 4
        // bytes, so the same pixel data fits every case.
        spec.pixels = Bytes(4, 0);
        Bytes file = buildBmp(spec);
        DecodeResult decoded;
        ASSERT_EQ(
            CBmpImageCodec().ReadBuffer(file.data(), static_cast<uint32_t>(file.size()), &decoded.container),
            imaging::QI_Result_Ok);
        const tagRGBQUAD* palette = decoded.image()->bmi->bmiColors;
        // All 256 entries are checked even for a 1-bit image, because the decoded image carries a
        // full palette whatever its depth.
        for (std::size_t i = 0; i < 256; ++i) {
            uint32_t entry = 0;
            std::memcpy(&entry, &palette[i], 4);
            uint32_t const grey = static_cast<uint32_t>(i) * 0x010101;
            ASSERT_EQ(entry, i < c.stored ? spec.palette[i] : grey) << "entry " << i;
        }
    }
}

// For 16-bit images the palette area has a second use: it holds the channel masks, and the
// conversion to RGB needs them to tell 5-6-5 from 5-5-5.
TEST(BmpDecode, SixteenBitBitFieldMasksReachThePalette) {
    BmpSpec spec;
    spec.width = 1;
    spec.height = 1;
    spec.bitCount = 16;
    spec.compression = 3;
    spec.masks = {0xF800, 0x07E0, 0x001F};
    spec.pixels = {0x00, 0xF8, 0, 0};  // pure red in 5-6-5
    // With a 40-byte header the masks follow it, while the 108- and 124-byte headers hold them as
    // their own fields. Both places lie 40 bytes after the start of the info header, and all three
    // sizes must decode alike.
    for (uint32_t infoSize : {40u, 108u, 124u}) {
        SCOPED_TRACE(infoSize);
        spec.infoSize = infoSize;
        Bytes file = buildBmp(spec);
        DecodeResult decoded;
        ASSERT_EQ(
            CBmpImageCodec().ReadBuffer(file.data(), static_cast<uint32_t>(file.size()), &decoded.container),
            imaging::QI_Result_Ok);
        uint32_t masks[2];
        std::memcpy(masks, decoded.image()->bmi->bmiColors, sizeof masks);
        EXPECT_EQ(masks[0], 0xF800u);
        EXPECT_EQ(masks[1], 0x07E0u);
        // The pixel word is 0xF800, so red is 31 of 31. Placed in the high bits it becomes 31 << 3
        // = 248, not 255.
        EXPECT_EQ(imaging_test::toRgb(*decoded.image()).rgb, (Bytes{248, 0, 0}));
    }
}

// A bit-field file whose rows start right behind its 40-byte header stores no masks: its first
// pixels are no masks either, and it reads as the plain 16-bit file (5-5-5) with the same rows. The
// first pixels here are the very words that would name 5-6-5 masks.
TEST(BmpDecode, SixteenBitBitFieldsWithoutMasksReadAsPlainRows) {
    BmpSpec spec;
    spec.width = 2;
    spec.height = 2;
    spec.bitCount = 16;
    // Two 16-bit pixels fill 4 bytes, so the rows need no padding. The bottom row is 0xF800,
    // 0x07E0 and the top row has the same two words swapped.
    spec.pixels = {0x00, 0xF8, 0xE0, 0x07, 0xE0, 0x07, 0x00, 0xF8};
    spec.compression = 0;
    Bytes const plain = buildBmp(spec);
    // Only the compression field changes. The mask list stays empty, so the pixel rows stand where
    // masks would be expected.
    spec.compression = 3;
    Bytes const withoutMasks = buildBmp(spec);
    // 14 + 40 = 54 leaves no room for masks between header and rows. If the file builder ever
    // reserved that room, the test would no longer cover this case.
    ASSERT_EQ(get32(withoutMasks, 10), 54u) << "the rows start right behind the header";
    DecodeResult reference;
    DecodeResult decoded;
    Bytes plainFile = plain;
    Bytes file = withoutMasks;
    ASSERT_EQ(CBmpImageCodec().ReadBuffer(plainFile.data(), static_cast<uint32_t>(plainFile.size()),
                                          &reference.container),
              imaging::QI_Result_Ok);
    ASSERT_EQ(
        CBmpImageCodec().ReadBuffer(file.data(), static_cast<uint32_t>(file.size()), &decoded.container),
        imaging::QI_Result_Ok);
    // The RGB form starts with the top row, while the file starts with the bottom one. The first
    // stored pixel is therefore bytes 6 to 8 of the 12. Read as 5-5-5, 0xF800 has the red bits
    // 11110, which is 30, and 30 << 3 gives 240.
    imaging_test::RgbImage const ours = imaging_test::toRgb(*decoded.image());
    EXPECT_EQ(ours.rgb, imaging_test::toRgb(*reference.image()).rgb);
    // 0xF800 as 5-5-5: red 0x7C00 of it, green none.
    EXPECT_EQ(Bytes(ours.rgb.end() - 6, ours.rgb.end() - 3), (Bytes{240, 0, 0}));
}

// A damaged or hostile header must be refused before the image it declares is allocated, and
// the container must keep what it held.
TEST(BmpDecode, BadHeadersAreRefusedBeforeAnyAllocation) {
    // Each case spoils this 70-byte file in one respect, so a refusal can be traced to a single
    // check.
    BmpSpec valid;
    valid.pixels = twoByTwoRows;
    // The damage functions write at fixed file offsets: 10 pixel offset, 14 info header size, 18
    // width, 22 height, 28 depth, 30 compression, 34 image size. Several values aim at 32-bit
    // arithmetic. A pixel offset of 0xFFFFFFF8 plus 16 bytes of rows wraps to 8, and a width of
    // 0x10000 at 24 bits times 0x10001 rows wraps to 0x30000, so sums and products must be formed
    // in a wider type or checked beforehand.
    struct Case {
        const char* name;
        void (*damage)(Bytes&);
    } const cases[] = {
        {"shorter than the two headers", [](Bytes& f) { f.resize(53); }},
        {"no signature", [](Bytes& f) { f[1] = 'A'; }},
        {"width 0", [](Bytes& f) { put32(f, 18, 0); }},
        {"negative width", [](Bytes& f) { put32(f, 18, static_cast<uint32_t>(-2)); }},
        {"height 0", [](Bytes& f) { put32(f, 22, 0); }},
        {"lowest height", [](Bytes& f) { put32(f, 22, 0x80000000u); }},
        {"2^31-1 wide", [](Bytes& f) { put32(f, 18, 0x7FFFFFFF); }},
        {"too many pixels", [](Bytes& f) { put32(f, 18, 20000), put32(f, 22, 20000); }},
        {"size that wraps 32 bits", [](Bytes& f) { put32(f, 18, 0x10000), put32(f, 22, 0x10001); }},
        {"depth 0", [](Bytes& f) { f[28] = 0; }},
        {"depth 2", [](Bytes& f) { f[28] = 2; }},
        {"depth 64", [](Bytes& f) { f[28] = 64; }},
        {"info header below 40 bytes", [](Bytes& f) { put32(f, 14, 12); }},
        {"run-length compression", [](Bytes& f) { put32(f, 30, 1), put32(f, 34, 4096); }},
        {"bit fields on 24 bits", [](Bytes& f) { put32(f, 30, 3); }},
        {"image size below the rows", [](Bytes& f) { put32(f, 34, 15); }},
        {"rows past the end", [](Bytes& f) { f.resize(69); }},
        {"pixel offset past the end", [](Bytes& f) { put32(f, 10, 71); }},
        {"pixel offset near 4 GiB", [](Bytes& f) { put32(f, 10, 0xFFFFFFF8u); }},
        {"declared 10000 x 10000, 16 bytes present",
         [](Bytes& f) { put32(f, 18, 10000), put32(f, 22, 10000); }},
        {"palette past the end", [](Bytes& f) { f[28] = 8; }},
        {"info size near 4 GiB with a palette", [](Bytes& f) { f[28] = 1, put32(f, 14, 0xFFFFFFF0u); }},
    };
    CBmpImageCodec codec;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is built anew for every case, so damage does not add up from one case to the
        // next.
        Bytes file = buildBmp(valid);
        c.damage(file);
        TResultContainer container{};
        // The type 5 and the address of a local variable are sentinels. A refusal that cleared or
        // replaced the container's content before finishing its checks would change them.
        container.result_type = 5;
        int marker = 0;
        container.buffer = &marker;
        std::size_t largest = 0;
        std::size_t heap = 0;
        imaging::eQI_Results result;
        {
            // The probes live only around the decode call, and their readings are taken before the
            // block closes. The expectations come afterwards, so whatever the test framework
            // allocates is not measured.
            paravon_test::HeapProbe heapProbe;
            paravon_test::AllocationProbe probe;
            result = codec.ReadBuffer(file.data(), static_cast<uint32_t>(file.size()), &container);
            largest = probe.largest();
            heap = heapProbe.peak();
        }
        EXPECT_EQ(result, imaging::QI_Result_InvalidData);
        EXPECT_EQ(largest, 0u);
        // The two readings have different limits. The allocation probe must see nothing at all,
        // while the heap peak may reach a small allowance that is far below any image the headers
        // declare.
        EXPECT_LT(heap, imaging_test::kRefusalHeap);
        EXPECT_EQ(container.result_type, 5);
        EXPECT_EQ(static_cast<void*>(container.buffer), &marker);
    }
}

// Missing arguments and a zero length are reported as a bad parameter; a file that is present but
// inconsistent is reported as invalid data. Callers can tell the two apart.
TEST(BmpDecode, ArgumentsAndTruncatedFiles) {
    BmpSpec spec;
    spec.pixels = twoByTwoRows;
    Bytes file = buildBmp(spec);
    TResultContainer container{};
    CBmpImageCodec codec;
    EXPECT_EQ(codec.ReadBuffer(nullptr, 70, &container), imaging::QI_Result_BadParameter);
    EXPECT_EQ(codec.ReadBuffer(file.data(), 0, &container), imaging::QI_Result_BadParameter);
    EXPECT_EQ(codec.ReadBuffer(file.data(), 70, nullptr), imaging::QI_Result_BadParameter);
    // A file whose pixel offset points past its end is refused outright rather than decoded into
    // a black image of the declared size: a short file must not cost a large allocation.
    put32(file, 10, 80);
    EXPECT_EQ(codec.ReadBuffer(file.data(), 70, &container), imaging::QI_Result_InvalidData);
    // The same container went through every call above, so these two checks show that none of the
    // refusals touched it.
    EXPECT_EQ(static_cast<void*>(container.buffer), nullptr);
    EXPECT_EQ(container.result_type, 0);
}

// Before the codec puts a new image in a container it has to deal with the old one. What it does
// depends on whether the registry knows that image: its own blocks are released, others are left
// to their owner.
TEST(BmpDecode, ReplacesTheLibrarysImageAndOnlyDetachesAForeignOne) {
    BmpSpec spec;
    spec.pixels = twoByTwoRows;
    Bytes file = buildBmp(spec);
    CBmpImageCodec codec;
    imaging::ThreadResourcesHolder& registry = imaging::detail::resourceHolder();

    DecodeResult first;
    ASSERT_EQ(codec.ReadBuffer(file.data(), 70, &first.container), imaging::QI_Result_Ok);
    TRawImageContainer* const earlier = first.image();
    // The pixel address is saved now because the image structure is gone after the later decode
    // and could no longer be asked for it.
    unsigned char* const earlierBits = earlier->bits;
    // A second decode into another container leaves the first image valid.
    DecodeResult second;
    ASSERT_EQ(codec.ReadBuffer(file.data(), 70, &second.container), imaging::QI_Result_Ok);
    EXPECT_TRUE(registry.PointerAlreadyOwned(earlierBits));
    EXPECT_EQ(Bytes(earlierBits, earlierBits + 16), twoByTwoRows);

    // Decoding into the first container again releases its image through the registry.
    ASSERT_EQ(codec.ReadBuffer(file.data(), 70, &first.container), imaging::QI_Result_Ok);
    // A freed address can be handed out again at once, so different addresses can be relied on
    // only if the new image is made while the old one still exists.
    EXPECT_NE(first.image(), earlier);
    // The structure and its pixel block are registered separately, and both must have left the
    // registry.
    EXPECT_FALSE(registry.PointerAlreadyOwned(reinterpret_cast<unsigned char*>(earlier)));
    EXPECT_FALSE(registry.PointerAlreadyOwned(earlierBits));

    // An image the caller made is let go of, not freed: it stays usable and the caller frees it.
    common::container::RawImagePtr foreign = common::container::createRic(2, 2, 3);
    DecodeResult third;
    // The container is filled by hand to look just like a decoded result, type 1 and length 16.
    // Only the registry can show that the image is not the codec's own.
    third.container.result_type = 1;
    third.container.buf_length = 16;
    third.container.buffer = foreign.get();
    ASSERT_EQ(codec.ReadBuffer(file.data(), 70, &third.container), imaging::QI_Result_Ok);
    EXPECT_NE(third.image(), foreign.get());
    // Writing to the pixels exercises the memory after the decode; a memory checker would report
    // it if the block had been freed.
    foreign->bits[0] = 1;
}

// The longer side, 400, is brought to 100, and the factor 4 applies to everything else: 300 rows
// become 75, and 4000 pixels per metre become 1000, which keeps the printed size the same.
TEST(BmpDecode, ShrinksToTheMaximumImageSide) {
    BmpSpec spec;
    spec.width = 400;
    spec.height = 300;
    spec.xPelsPerMeter = 4000;
    spec.yPelsPerMeter = 4000;
    // A row of 400 * 3 = 1200 bytes is already a multiple of 4, so there is no padding. The single
    // value 0x80 survives any averaging of neighbours, which makes the result independent of the
    // scaling method.
    spec.pixels = Bytes(400 * 3 * 300, 0x80);
    Bytes file = buildBmp(spec);
    CBmpImageCodec codec;
    codec.setMaxImageSide(100);
    DecodeResult decoded;
    ASSERT_EQ(codec.ReadBuffer(file.data(), static_cast<uint32_t>(file.size()), &decoded.container),
              imaging::QI_Result_Ok);
    EXPECT_EQ(decoded.header().biWidth, 100);
    EXPECT_EQ(decoded.header().biHeight, 75);
    EXPECT_EQ(decoded.header().biSizeImage, 300u * 75u);
    EXPECT_EQ(decoded.header().biXPelsPerMeter, 1000);
    EXPECT_EQ(decoded.header().biYPelsPerMeter, 1000);
    EXPECT_EQ(decoded.image()->bits[0], 0x80);
}

// The prefix is everything before the rows: 54 bytes of headers plus 4 bytes per palette entry.
// That gives 54 + 2 * 4 = 62 for 1 bit, 54 + 256 * 4 = 1078 for 8 bits, and 54 where there is no
// palette.
TEST(BmpEncode, LayoutAndReadBackByPil) {
    struct Case {
        const char* name;
        uint32_t bitCount;
        std::size_t prefix;
    } const cases[] = {
        {"1 bit", 1, 54 + 8},
        {"8 bits", 8, 1078},
        {"24 bits", 24, 54},
        {"32 bits", 32, 54},
    };
    bool const pil = imaging_test::havePil();
    TempDir folder;
    CBmpImageCodec codec;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int const width = 5;
        int const height = 3;
        // Rows are padded to 32 bits. Five pixels take 4, 8, 16 or 20 bytes at the four depths, so
        // three rows need 12, 24, 48 or 60 bytes.
        uint32_t const size = CImageCodec::CalculateBitmapSize(width, height, c.bitCount, 32);
        TRawImageContainer* image = CImageCodec::AllocateRawImageContainer(
            c.bitCount, width, height, static_cast<int>(size), 3780, 3780);
        for (uint32_t i = 0; i < size; ++i) {
            // The factor 37 is odd, so the byte value does not repeat within 256 positions, and a
            // shifted or swapped row shows up. Padding bytes are filled too and must reach the
            // file unchanged.
            image->bits[i] = static_cast<uint8_t>(i * 37 + 11);
        }
        uint8_t* block = nullptr;
        uint32_t length = 0;
        ASSERT_EQ(codec.WriteBuffer(&block, &length, 75, image), imaging::QI_Result_Ok);
        // The written block belongs to the caller. It is copied first and then given back through
        // the library's own release function.
        Bytes written(block, block + length);
        imaging::FreeMemory(block);
        EXPECT_EQ(length, c.prefix + size);
        // Offset 2 holds the file size, offset 6 the two reserved 16-bit fields, and offset 10 the
        // start of the pixel rows.
        EXPECT_EQ(get32(written, 2), length);
        EXPECT_EQ(get32(written, 6), 0u);
        EXPECT_EQ(get32(written, 10), c.prefix);
        EXPECT_EQ(std::memcmp(written.data() + 14, image->bmi, 40), 0);
        EXPECT_EQ(Bytes(written.begin() + c.prefix, written.end()), Bytes(image->bits, image->bits + size));

        if (pil) {
            std::string const path = folder.file(std::to_string(c.bitCount) + ".bmp");
            paravon_test::writeFile(path, written);
            imaging_test::RgbImage const theirs = imaging_test::pilRgb(path);
            imaging_test::RgbImage const ours = imaging_test::toRgb(*image);
            EXPECT_EQ(theirs.width, width);
            EXPECT_EQ(theirs.height, height);
            EXPECT_EQ(theirs.rgb, ours.rgb);
        }
        imaging::ReleaseRawImage(image);
    }
    // The skip is raised only after the loop, so the layout checks have already run and their
    // failures still count on a machine without PIL.
    if (!pil) {
        GTEST_SKIP() << "layout checked; the read-back needs /usr/bin/python3 with PIL";
    }
}

// The file holds the rows the header describes, whatever its image-size field says: 0 (as an
// uncompressed bitmap may have it), fewer bytes than the rows (the rest of the rows stay zero) or
// more than the pixel block holds (never read past it). The file says how many bytes it holds, and
// PIL reads it back as the image.
TEST(BmpEncode, RowsFollowTheSidesNotTheImageSizeField) {
    int const width = 5;
    int const height = 3;
    // Five 24-bit pixels take 15 bytes, padded to 16, so the three rows come to 48. The cases then
    // state 0, 38 and 4144 bytes.
    uint32_t const rows = CImageCodec::CalculateBitmapSize(width, height, 24, 32);
    struct Case {
        const char* name;
        uint32_t field;
        uint32_t copied;  // the bytes of the image's own rows in the file
    } const cases[] = {
        {"image size 0", 0, rows},
        {"image size short of the rows", rows - 10, rows - 10},
        {"image size beyond the pixel block", rows + 4096, rows},
    };
    bool const pil = imaging_test::havePil();
    TempDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRawImageContainer* image =
            CImageCodec::AllocateRawImageContainer(24, width, height, static_cast<int>(rows), 3780, 3780);
        for (uint32_t i = 0; i < rows; ++i) {
            image->bits[i] = static_cast<uint8_t>(i * 37 + 11);
        }
        // The field is changed after the allocation, so the pixel block keeps its 48 bytes while
        // the header claims another size.
        image->bmi->bmiHeader.biSizeImage = c.field;
        uint8_t* block = nullptr;
        uint32_t length = 0;
        ASSERT_EQ(CBmpImageCodec().WriteBuffer(&block, &length, 75, image), imaging::QI_Result_Ok);
        Bytes written(block, block + length);
        imaging::FreeMemory(block);
        ASSERT_EQ(length, 54 + rows);
        // A header's 0 stays (a plain bitmap may say so); any other value says what the file holds.
        EXPECT_EQ(get32(written, 34), c.field == 0 ? 0u : rows);
        Bytes expected(image->bits, image->bits + c.copied);
        // In the short case 38 bytes are the image's own and 10 are zero. The third stored row
        // begins at byte 32, so two of its pixels survive and the other three turn black.
        expected.resize(rows, 0);
        EXPECT_EQ(Bytes(written.begin() + 54, written.end()), expected);
        if (pil) {
            std::string const path = folder.file("written.bmp");
            paravon_test::writeFile(path, written);
            imaging_test::RgbImage const theirs = imaging_test::pilRgb(path);
            EXPECT_EQ(theirs.width, width);
            EXPECT_EQ(theirs.height, height);
            // The zeroed tail is copied into the image as well, so that its RGB form shows what
            // the file holds and can be compared with PIL's reading.
            std::memcpy(image->bits, expected.data(), rows);
            EXPECT_EQ(theirs.rgb, imaging_test::toRgb(*image).rgb);
        }
        imaging::ReleaseRawImage(image);
    }
    if (!pil) {
        GTEST_SKIP() << "layout checked; the read-back needs /usr/bin/python3 with PIL";
    }
}

TEST(BmpEncode, RefusesMissingParts) {
    CBmpImageCodec codec;
    uint8_t* block = nullptr;
    uint32_t length = 0;
    TRawImageContainer empty{};
    TRawImageContainer* image = CImageCodec::AllocateRawImageContainer(24, 2, 2, 16, 0, 0);
    EXPECT_EQ(codec.WriteBuffer(nullptr, &length, 0, image), imaging::QI_Result_BadParameter);
    EXPECT_EQ(codec.WriteBuffer(&block, nullptr, 0, image), imaging::QI_Result_BadParameter);
    EXPECT_EQ(codec.WriteBuffer(&block, &length, 0, nullptr), imaging::QI_Result_BadParameter);
    EXPECT_EQ(codec.WriteBuffer(&block, &length, 0, &empty), imaging::QI_Result_BadParameter);
    // A header without pixel rows would be read from a null pointer.
    empty.bmi = image->bmi;
    EXPECT_EQ(codec.WriteBuffer(&block, &length, 0, &empty), imaging::QI_Result_BadParameter);
    // The block pointer stays null through every refusal, so a caller has nothing to free after an
    // error.
    EXPECT_EQ(block, nullptr);
    // The empty container only borrowed the header, so releasing the image once frees everything.
    imaging::ReleaseRawImage(image);
}

// The full probe and the quick test are checked side by side because they may disagree. The full
// probe needs the two headers, 54 bytes, and accepts an image size that does not match; the quick
// test wants at least 55 bytes and a stated image size that fits the sides. An unknown result from
// it therefore does not prove that the data is no bitmap.
TEST(BmpProbe, InformationAndQuickTest) {
    BmpSpec spec;
    spec.height = -2;
    spec.sizeImage = 16;
    spec.xPelsPerMeter = 2835;
    spec.yPelsPerMeter = 3780;
    spec.pixels = twoByTwoRows;
    Bytes const valid = buildBmp(spec);

    // Cases meant to test something other than the row order first set the height to 2; otherwise
    // the top-down height alone would already make the quick test fail.
    struct Case {
        const char* name;
        void (*change)(Bytes&);
        imaging::eQI_Results info;
        imaging::eQI_ImageFormats quick;
    } const cases[] = {
        // The quick test takes the height as unsigned, so a top-down file that states its image
        // size is left to the full probe.
        {"top-down with its image size", [](Bytes&) {}, imaging::QI_Result_Ok, imaging::QI_Format_Unknown},
        {"top-down without image size", [](Bytes& f) { put32(f, 34, 0); }, imaging::QI_Result_Ok,
         imaging::QI_Format_Bmp},
        {"bottom-up with its image size", [](Bytes& f) { put32(f, 22, 2); }, imaging::QI_Result_Ok,
         imaging::QI_Format_Bmp},
        {"image size that does not match", [](Bytes& f) { put32(f, 22, 2), put32(f, 34, 20); },
         imaging::QI_Result_Ok, imaging::QI_Format_Unknown},
        {"55 bytes", [](Bytes& f) { f.resize(55), put32(f, 22, 2); }, imaging::QI_Result_Ok,
         imaging::QI_Format_Bmp},
        {"54 bytes", [](Bytes& f) { f.resize(54), put32(f, 22, 2); }, imaging::QI_Result_Ok,
         imaging::QI_Format_Unknown},
        {"53 bytes", [](Bytes& f) { f.resize(53); }, imaging::QI_Result_InvalidData,
         imaging::QI_Format_Unknown},
        {"no signature", [](Bytes& f) { f[0] = 'P'; }, imaging::QI_Result_InvalidData,
         imaging::QI_Format_Unknown},
        {"width 0", [](Bytes& f) { put32(f, 18, 0); }, imaging::QI_Result_InvalidData,
         imaging::QI_Format_Unknown},
        {"info header of 12 bytes", [](Bytes& f) { put32(f, 14, 12); }, imaging::QI_Result_InvalidData,
         imaging::QI_Format_Unknown},
    };
    CBmpImageCodec codec;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = valid;
        c.change(file);
        QI_ImageInfo info{};
        EXPECT_EQ(codec.GetBufferImageInfo(file.data(), static_cast<uint32_t>(file.size()), &info), c.info);
        if (c.info == imaging::QI_Result_Ok) {
            EXPECT_EQ(info.width, 2);
            // The height is reported without its sign, so the stored -2 also comes out as 2.
            EXPECT_EQ(info.height, 2u);
            EXPECT_EQ(info.bitCount, 24u);
            EXPECT_EQ(info.xPelsPerMeter, 2835u);
            EXPECT_EQ(info.yPelsPerMeter, 3780u);
            EXPECT_EQ(info.format, imaging::QI_Format_Bmp);
        }
        EXPECT_EQ(codec.QuickDetectFormat(file.data(), static_cast<uint32_t>(file.size())), c.quick);
    }

    Bytes file = valid;
    QI_ImageInfo info{};
    EXPECT_EQ(codec.GetBufferImageInfo(nullptr, 70, &info), imaging::QI_Result_BadParameter);
    EXPECT_EQ(codec.GetBufferImageInfo(file.data(), 0, &info), imaging::QI_Result_BadParameter);
    EXPECT_EQ(codec.GetBufferImageInfo(file.data(), 70, nullptr), imaging::QI_Result_BadParameter);
    EXPECT_EQ(codec.ImageHeaderToInfo(nullptr, &info), imaging::QI_Result_BadParameter);
    tagBITMAPINFOHEADER header{};
    std::memcpy(&header, file.data() + 14, sizeof header);
    EXPECT_EQ(codec.ImageHeaderToInfo(&header, nullptr), imaging::QI_Result_BadParameter);
    EXPECT_EQ(codec.ImageHeaderToInfo(&header, &info), imaging::QI_Result_Ok);
    // One byte less than the 40-byte header is the nearest value that must be refused.
    header.biSize = 39;
    EXPECT_EQ(codec.ImageHeaderToInfo(&header, &info), imaging::QI_Result_InvalidData);
}

TEST(BmpFile, WrittenFileReadsBackThroughTheBaseFileOperations) {
    TempDir folder;
    // The folders new and sub do not exist yet in the fresh temporary folder, so writing the file
    // has to create them.
    std::wstring const path = common::UnicodeUtils::Utf8ToWStr(folder.file("new/sub/picture.bmp"));
    TRawImageContainer* image = CImageCodec::AllocateRawImageContainer(24, 2, 2, 16, 0, 0);
    std::memcpy(image->bits, twoByTwoRows.data(), 16);
    ASSERT_EQ(imaging::bmpImageCodec.WriteFile(path.c_str(), 75, image), imaging::QI_Result_Ok);
    imaging::ReleaseRawImage(image);
    EXPECT_EQ(fileBytes(folder.file("new/sub/picture.bmp")).size(), 70u);

    DecodeResult decoded;
    // Writing, reading and probing go through the shared codec object and a wide-character path,
    // which covers the file layer on top of the buffer functions tested above.
    ASSERT_EQ(imaging::bmpImageCodec.ReadFile(path.c_str(), &decoded.container), imaging::QI_Result_Ok);
    EXPECT_EQ(Bytes(decoded.image()->bits, decoded.image()->bits + 16), twoByTwoRows);
    QI_ImageInfo info{};
    EXPECT_EQ(imaging::bmpImageCodec.GetFileImageInfo(path.c_str(), &info), imaging::QI_Result_Ok);
    EXPECT_EQ(info.width, 2);
}

}  // namespace
