// The codec base: palette, stride and resolution arithmetic, the decode size limits, raw-image
// allocation, down-scaling, the conversions to 24 bits and to grey, the red-blue swap, the file
// operations over the buffer ones, and the codec family with its fixed order.
#include "imaging/image_codec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <typeinfo>

#include "common/strings/unicode_utils.h"
#include "imaging/codec_objects.h"
#include "imaging/imaging_test_support.h"
#include "support/tools.h"

namespace {

using imaging::CImageCodec;
using imaging_test::Bytes;
using imaging_test::DecodeResult;
using imaging_test::wide;
using paravon_test::TempDir;

// A raw image made by the library, released through it.
struct Image {
    TRawImageContainer* raw;
    // The pixel buffer size comes from rows padded to 32 bits, so a 2-pixel row at 24 bits takes 8
    // bytes, not 6. Tests that compare or fill raw bytes rely on that padding. Both resolutions
    // are passed as 0.
    Image(uint32_t bitCount, int width, int height)
        : raw(CImageCodec::AllocateRawImageContainer(
              bitCount, width, height,
              static_cast<int>(CImageCodec::CalculateBitmapSize(width, height, bitCount, 32)), 0, 0)) {}
    ~Image() { imaging::ReleaseRawImage(raw); }
    // A copy would hold the same pointer, and both destructors would then release it.
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    tagBITMAPINFOHEADER& header() const { return raw->bmi->bmiHeader; }
    // Overwrites one four-byte colour entry as a whole. On a little-endian machine the word
    // 0x00112233 becomes blue 0x33, green 0x22, red 0x11, reserved 0. The 16-bit cases also use it
    // to place colour masks where the palette would be.
    void setPaletteWord(int entry, uint32_t word) const {
        std::memcpy(&raw->bmi->bmiColors[entry], &word, 4);
    }
};

TEST(CodecArithmetic, PaletteStrideAndResolution) {
    // The length is in bytes, four for each entry: 8 bits give 256 entries and 1024 bytes, 1 bit
    // gives 2 entries and 8 bytes. Depths above 8 carry no palette, so 9 and 24 both yield 0.
    EXPECT_EQ(CImageCodec::CalculatePaletteLength(8), 1024u);
    EXPECT_EQ(CImageCodec::CalculatePaletteLength(9), 0u);
    EXPECT_EQ(CImageCodec::CalculatePaletteLength(1), 8u);
    EXPECT_EQ(CImageCodec::CalculatePaletteLength(24), 0u);
    EXPECT_EQ(CImageCodec::GetPaletteCount(4), 16u);
    // The count is two to the power of the depth, so a depth of 0 gives 1 rather than 0.
    EXPECT_EQ(CImageCodec::GetPaletteCount(0), 1u);

    // The row length in bits is rounded up to the next multiple of 32, then turned into bytes. For
    // example, 33 pixels at 1 bit need 33 bits, which become 64 bits or 8 bytes; 13 pixels at 16
    // bits need 208 bits, which become 224 bits or 28 bytes.
    struct Stride {
        uint32_t width, bitCount, stride;
    } const strides[] = {{3, 24, 12},  {5, 8, 8},  {33, 1, 8}, {13, 4, 8},
                         {13, 16, 28}, {1, 32, 4}, {0, 24, 0}};
    for (const Stride& s : strides) {
        SCOPED_TRACE(std::to_string(s.width) + " px at " + std::to_string(s.bitCount));
        EXPECT_EQ(CImageCodec::CalculateRowStride(s.width, s.bitCount, 32), s.stride);
        EXPECT_EQ(CImageCodec::CalculateBitmapSize(s.width, 3, s.bitCount, 32), 3 * s.stride);
    }

    struct Conversion {
        int value;
        imaging::eQI_Density_Units unit;
        int converted;
    };
    // Dots per inch are divided by 0.0254 and the fraction is dropped: 96 gives 3779.53, stored as
    // 3779. Centimetres multiply by 100, no unit passes the number through, and a unit outside the
    // known ones gives 0.
    const Conversion toPpm[] = {
        {300, imaging::QI_Density_Inch, 11811},
        {96, imaging::QI_Density_Inch, 3779},
        {300, imaging::QI_Density_Centimeter, 30000},
        {300, imaging::QI_Density_None, 300},
        {300, static_cast<imaging::eQI_Density_Units>(3), 0},
    };
    for (const Conversion& c : toPpm) {
        SCOPED_TRACE(std::to_string(c.value) + " unit " + std::to_string(c.unit));
        EXPECT_EQ(CImageCodec::GetPPM(static_cast<uint16_t>(c.value), c.unit), c.converted);
    }
    // The way back also cuts the fraction, so a round trip can lose one: 300 dpi becomes 11811 per
    // metre, and 11811 times 0.0254 is 299.9994, which returns as 299.
    const Conversion toDensity[] = {
        {11811, imaging::QI_Density_Inch, 299},       {3780, imaging::QI_Density_Inch, 96},
        {30000, imaging::QI_Density_Centimeter, 300}, {11811, imaging::QI_Density_Centimeter, 118},
        {300, imaging::QI_Density_None, 300},         {300, static_cast<imaging::eQI_Density_Units>(3), 0},
    };
    for (const Conversion& c : toDensity) {
        SCOPED_TRACE(std::to_string(c.value) + " unit " + std::to_string(c.unit));
        EXPECT_EQ(CImageCodec::GetDensity(c.value, c.unit), c.converted);
    }
}

// A result of 0 means the size is refused, so callers must test for it before allocating. Sides
// are 64-bit, and two sides of 2^40 would have a product of 2^80, which wraps in 64 bits; the
// pixel limit therefore has to hold for such sides too. An accepted size includes row padding: 33
// pixels at 1 bit give 8 bytes.
TEST(CodecArithmetic, DecodableSizesRefuseWhatNoImageNeeds) {
    struct Case {
        int64_t width, height;
        uint32_t bitCount;
        uint32_t size;
    } const cases[] = {
        {2, 2, 24, 16},
        {33, 1, 1, 8},
        // A hundred million pixels are the most a decoder delivers; an A3 page at 600 dpi has
        // 70 million.
        {10000, 10000, 32, 400000000u},
        {10000, 10001, 8, 0},
        {7016, 9921, 24, 208817208u},
        {100000000, 1, 8, 100000000u},
        {100000001, 1, 8, 0},
        {1, 100000001, 8, 0},
        {int64_t{1} << 40, int64_t{1} << 40, 8, 0},
        {0, 5, 8, 0},
        {5, -1, 8, 0},
        {5, 5, 0, 0},
        {5, 5, 2, 0},
        {5, 5, 12, 0},
        {5, 5, 48, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" +
                     std::to_string(c.bitCount));
        EXPECT_EQ(CImageCodec::DecodableBitmapSize(c.width, c.height, c.bitCount), c.size);
    }
}

// The heap probe the refusal tests rest on sees the C allocator's blocks, which the image libraries
// use, and not only operator new's: a probe that saw nothing would let every bound pass.
TEST(HeapProbe, CountsTheBlocksOfTheCAllocator) {
    // Blocks this large stand out from small allocations made elsewhere, for which the limits
    // below leave 1 MiB of room.
    constexpr std::size_t block = 8 * paravon_test::kMiB;
    paravon_test::HeapProbe probe;
    // The volatile pointers keep the compiler from removing allocations whose contents are not
    // otherwise used.
    void* volatile first = std::malloc(block);
    void* volatile second = std::calloc(block, 1);
    ASSERT_TRUE(first != nullptr && second != nullptr);
    std::memset(first, 1, block);
    void* volatile grown = std::realloc(first, 2 * block);
    ASSERT_TRUE(grown != nullptr);
    std::free(second);
    std::free(grown);
    // The two blocks of 8 MiB, then the grown one beside the second.
    EXPECT_GE(probe.peak(), 3 * block);
    // A realloc that moves the block may hold the old 8 MiB, the new 16 MiB and the second 8 MiB
    // at once, 32 MiB in total. One that grows in place peaks at 24 MiB, the lower bound above.
    EXPECT_LT(probe.peak(), 4 * block + paravon_test::kMiB);
    EXPECT_LT(probe.live(), paravon_test::kMiB);
}

TEST(CodecHelpers, AllocatedRawImagesFollowTheLibraryLayout) {
    // The size argument matches the shape: 5 pixels at 8 bits are padded to 8 bytes, times 3 rows
    // is 24.
    TRawImageContainer* image = CImageCodec::AllocateRawImageContainer(8, 5, 3, 24, 2835, 3780);
    ASSERT_NE(image, nullptr);
    imaging::ThreadResourcesHolder& registry = imaging::detail::resourceHolder();
    // The container, the bitmap info with its palette and the pixels are three separate blocks,
    // and each must be registered with the resource holder under its own address.
    EXPECT_TRUE(registry.PointerAlreadyOwned(reinterpret_cast<unsigned char*>(image)));
    EXPECT_TRUE(registry.PointerAlreadyOwned(reinterpret_cast<unsigned char*>(image->bmi)));
    EXPECT_TRUE(registry.PointerAlreadyOwned(image->bits));
    tagBITMAPINFOHEADER const& header = image->bmi->bmiHeader;
    EXPECT_EQ(header.biSize, 40u);
    EXPECT_EQ(header.biWidth, 5);
    EXPECT_EQ(header.biHeight, 3);
    EXPECT_EQ(header.biPlanes, 1);
    EXPECT_EQ(header.biBitCount, 8);
    EXPECT_EQ(header.biCompression, 0u);
    EXPECT_EQ(header.biSizeImage, 24u);
    EXPECT_EQ(header.biXPelsPerMeter, 2835);
    EXPECT_EQ(header.biYPelsPerMeter, 3780);
    // In a bitmap header, zero colours used stands for the full palette of the depth, so the 256
    // entries checked below are all valid.
    EXPECT_EQ(header.biClrUsed, 0u);
    EXPECT_EQ(header.biClrImportant, 0u);
    // A new image starts with a grey ramp as its palette, entry i holding i in all three colours.
    // Later cases that set no palette depend on it. The assertion stops at the first bad entry
    // instead of reporting up to 256.
    for (int i = 0; i < 256; ++i) {
        tagRGBQUAD const& entry = image->bmi->bmiColors[i];
        ASSERT_TRUE(entry.rgbBlue == i && entry.rgbGreen == i && entry.rgbRed == i && entry.rgbReserved == 0)
            << i;
    }
    // Pixels start at zero, so padding that a test does not fill has a known value.
    EXPECT_EQ(Bytes(image->bits, image->bits + 24), Bytes(24, 0));
    imaging::ReleaseRawImage(image);

    // This overload takes components and bits per component. An expected bit count of 0 marks a
    // combination that must give null: of those listed, only 1, 3 or 4 components of 8 bits are
    // accepted.
    struct Case {
        uint32_t components, bitsPerComponent, bitCount;
    } const cases[] = {{1, 8, 8}, {3, 8, 24}, {4, 8, 32}, {2, 8, 0}, {3, 16, 0}, {1, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.components) + " x " + std::to_string(c.bitsPerComponent));
        TRawImageContainer* made =
            CImageCodec::AllocateRawImageContainer(c.components, c.bitsPerComponent, 2, 2, 16, 0, 0);
        EXPECT_EQ(made == nullptr, c.bitCount == 0);
        if (made != nullptr) {
            EXPECT_EQ(made->bmi->bmiHeader.biBitCount, c.bitCount);
        }
        // For the refused combinations this passes null, which the release function has to accept.
        imaging::ReleaseRawImage(made);
    }
}

// The longer side is brought down to the limit and the other follows in proportion, with the
// fraction dropped: 2000 times 1000/3000 is 666.67 and becomes 666. A side equal to the limit is
// left alone, and 0xFFFFFFFF works as no limit.
TEST(CodecHelpers, DownScaleToTheMaximumSide) {
    struct Case {
        uint32_t maxSide;
        int width, height;
        int newWidth, newHeight;
    } const cases[] = {
        {1000, 3000, 2000, 1000, 666},
        {1000, 1000, 10, 1000, 10},
        {1000, 2000, 3000, 666, 1000},
        {0xFFFFFFFF, 3000, 2000, 3000, 2000},
    };
    imaging::CBmpImageCodec codec;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        codec.setMaxImageSide(c.maxSide);
        EXPECT_EQ(codec.getMaxImageSide(), c.maxSide);
        DecodeResult result;
        result.container.result_type = 1;
        result.container.buf_length = 16;
        result.container.buffer = CImageCodec::AllocateRawImageContainer(
            8, c.width, c.height,
            static_cast<int>(CImageCodec::CalculateBitmapSize(c.width, c.height, 8, 32)), 0, 0);
        codec.DownScaleImageIfTooBig(result.container);
        EXPECT_EQ(result.header().biWidth, c.newWidth);
        EXPECT_EQ(result.header().biHeight, c.newHeight);
        // The stored size must be recomputed with the new stride. An image of 666 by 1000 at 8
        // bits has rows of 668 bytes, so 668000 bytes in all.
        EXPECT_EQ(result.header().biSizeImage,
                  CImageCodec::CalculateBitmapSize(c.newWidth, c.newHeight, 8, 32));
    }
    codec.setMaxImageSide(1000);
    // The factor is the limit divided by the longer side, and 1 when the image already fits.
    EXPECT_FLOAT_EQ(codec.CalculateResizingCoeff(3000, 2000), 1000.0f / 3000.0f);
    EXPECT_FLOAT_EQ(codec.CalculateResizingCoeff(1000, 999), 1.0f);
    // A zeroed container has no image to scale; the call has to return without touching the
    // missing buffer.
    TResultContainer empty{};
    codec.DownScaleImageIfTooBig(empty);
    EXPECT_FALSE(codec.isRfsCall());
}

// Packed pixels are read from the high end of the byte: 0x80 at 1 bit is index 1 then 0, and 0x21
// at 4 bits is index 2 then 1. Five-bit colours are shifted up by 3, so 31 becomes 248 and not
// 255; a six-bit green of 63 becomes 252. Output is in blue, green, red order.
TEST(CodecHelpers, Make24bitsReadsEveryDepth) {
    struct Case {
        const char* name;
        uint32_t bitCount;
        Bytes row;                      // first stored row
        std::vector<uint32_t> palette;  // words of entries 0, 1, ...
        Bytes bgr;                      // first two pixels
    } const cases[] = {
        {"1 bit", 1, {0x80}, {0x00112233, 0x00445566}, {0x66, 0x55, 0x44, 0x33, 0x22, 0x11}},
        {"4 bits", 4, {0x21}, {0, 0x00010203, 0x00040506}, {0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
        {"8 bits", 8, {7, 0}, {}, {7, 7, 7, 0, 0, 0}},
        {"16 bits, 5-5-5", 16, {0xFF, 0x7F, 0x1F, 0x00}, {}, {248, 248, 248, 248, 0, 0}},
        {"16 bits, 5-6-5 masks", 16, {0xFF, 0xFF, 0xE0, 0x07}, {0xF800, 0x07E0}, {248, 252, 248, 0, 252, 0}},
        {"16 bits, other masks fall back", 16, {0x00, 0x7C}, {0x0F00, 0x00F0}, {0, 0, 248, 0, 0, 0}},
        {"24 bits", 24, {1, 2, 3, 4, 5, 6}, {}, {1, 2, 3, 4, 5, 6}},
        {"32 bits", 32, {1, 2, 3, 9, 4, 5, 6, 9}, {}, {1, 2, 3, 4, 5, 6}},
        {"12 bits: black", 12, {0xFF, 0xFF, 0xFF}, {}, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image source(c.bitCount, 2, 1);
        std::memcpy(source.raw->bits, c.row.data(), c.row.size());
        // For 16 bits these words stand for the red and green masks. Only the pair 0xF800 and
        // 0x07E0 selects 5-6-5; with other words, including the default grey ramp, the pixel is
        // read as 5-5-5. Thus 0x7C00 under foreign masks still yields a red of 248.
        for (std::size_t i = 0; i < c.palette.size(); ++i) {
            source.setPaletteWord(static_cast<int>(i), c.palette[i]);
        }
        TRawImageContainer* converted = CImageCodec::Make24bits(source.raw);
        ASSERT_NE(converted, nullptr);
        EXPECT_EQ(converted->bmi->bmiHeader.biBitCount, 24);
        // Two pixels take 6 bytes, padded to 8; only the first 6 are compared.
        EXPECT_EQ(converted->bmi->bmiHeader.biSizeImage, 8u);
        EXPECT_EQ(Bytes(converted->bits, converted->bits + 6), c.bgr);
        imaging::ReleaseRawImage(converted);
    }
    EXPECT_EQ(CImageCodec::Make24bits(nullptr), nullptr);
    // A container without bitmap info or pixels is refused like a null one.
    TRawImageContainer headerOnly{};
    EXPECT_EQ(CImageCodec::Make24bits(&headerOnly), nullptr);
    Image empty(24, 1, 1);
    // The overload that writes into given buffers reports a missing target header by returning
    // false.
    EXPECT_FALSE(CImageCodec::Make24bits(empty.raw->bmi, empty.raw->bits, nullptr, empty.raw->bits));
    // With a width of 0 there is nothing to convert, and that counts as success, not as a refusal.
    empty.header().biWidth = 0;
    EXPECT_TRUE(CImageCodec::Make24bits(empty.raw->bmi, empty.raw->bits, empty.raw->bmi, empty.raw->bits));
}

TEST(CodecHelpers, MakeGrayscale) {
    // A 1-bit image with a red and a blue entry: the grey follows the index, and the source
    // palette is rewritten to black and white.
    Image bilevel(1, 2, 1);
    bilevel.setPaletteWord(0, 0x00FF0000);
    bilevel.setPaletteWord(1, 0x000000FF);
    bilevel.raw->bits[0] = 0x40;  // pixel 0 index 0, pixel 1 index 1
    Image grey(8, 2, 1);
    // A marker in the target palette, to show that the conversion replaces it with the grey ramp:
    // entry 7 must end as 0x00070707.
    grey.setPaletteWord(7, 0x12345678);
    ASSERT_TRUE(
        CImageCodec::MakeGrayscale(bilevel.raw->bmi, bilevel.raw->bits, grey.raw->bmi, grey.raw->bits));
    // Weighing the colours would give 76 for red and 29 for blue; 0 and 255 show that the index
    // alone decides.
    EXPECT_EQ(Bytes(grey.raw->bits, grey.raw->bits + 2), (Bytes{0, 255}));
    uint32_t words[2];
    std::memcpy(words, bilevel.raw->bmi->bmiColors, sizeof words);
    EXPECT_EQ(words[0], 0x00000000u);
    EXPECT_EQ(words[1], 0x00FFFFFFu);
    std::memcpy(words, &grey.raw->bmi->bmiColors[7], 4);
    EXPECT_EQ(words[0], 0x00070707u);

    // At 4 bits the index is multiplied by 17, so 15 gives 255 and 1 gives 17, whatever the
    // palette holds. At 16 bits 0x7C00 has a red of 248: (299 * 248 + 500) / 1000 is 74.
    struct Case {
        const char* name;
        uint32_t bitCount;
        Bytes row;
        Bytes grey;
    } const cases[] = {
        // (299 r + 587 g + 114 b + 500) / 1000 over the 8-bit colours of the pixel.
        {"4 bits follow the index", 4, {0xF1}, {255, 17}},
        {"16 bits", 16, {0x00, 0x7C, 0x1F, 0x00}, {74, 28}},
        // OpenCV's conversion, the same weights in fixed point.
        {"24 bits", 24, {0, 0, 255, 255, 255, 255}, {76, 255}},
        {"32 bits", 32, {255, 0, 0, 0, 0, 255, 0, 0}, {29, 150}},
        {"12 bits: black", 12, {0xFF, 0xFF, 0xFF}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image source(c.bitCount, 2, 1);
        std::memcpy(source.raw->bits, c.row.data(), c.row.size());
        Image target(8, 2, 1);
        // Non-zero filler, so that a black result proves the pixels were written and not merely
        // left at their initial zero.
        target.raw->bits[0] = target.raw->bits[1] = 99;
        ASSERT_TRUE(
            CImageCodec::MakeGrayscale(source.raw->bmi, source.raw->bits, target.raw->bmi, target.raw->bits));
        EXPECT_EQ(Bytes(target.raw->bits, target.raw->bits + 2), c.grey);
    }

    // 8 bits are the caller's to copy; a depth of 0 changes nothing at all.
    Image eight(8, 2, 1);
    eight.raw->bits[0] = 5;
    Image target(8, 2, 1);
    target.setPaletteWord(3, 0xABCDEF);
    // The call succeeds although the target pixel stays 0 and does not take the source value 5. A
    // caller that sees success at 8 bits must still copy the pixels itself.
    EXPECT_TRUE(
        CImageCodec::MakeGrayscale(eight.raw->bmi, eight.raw->bits, target.raw->bmi, target.raw->bits));
    EXPECT_EQ(target.raw->bits[0], 0);
    eight.header().biBitCount = 0;
    // The marker is set again because the 8-bit call may have replaced it, and the check below
    // needs a known value.
    target.setPaletteWord(3, 0xABCDEF);
    EXPECT_FALSE(
        CImageCodec::MakeGrayscale(eight.raw->bmi, eight.raw->bits, target.raw->bmi, target.raw->bits));
    std::memcpy(words, &target.raw->bmi->bmiColors[3], 4);
    EXPECT_EQ(words[0], 0xABCDEFu);
    EXPECT_FALSE(CImageCodec::MakeGrayscale(nullptr, eight.raw->bits, target.raw->bmi, target.raw->bits));
}

// The first and third byte of each pixel change places. At 32 bits the fourth byte stays, at 24
// bits the row padding stays, and 8-bit data is left as it is.
TEST(CodecHelpers, SwapRedBlueKeepsPaddingAndOtherDepths) {
    struct Case {
        uint32_t bitCount;
        uint32_t width;
        Bytes row, swapped;  // one stored row, padding included
    } const cases[] = {
        {24, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {3, 2, 1, 6, 5, 4, 9, 8, 7, 10, 11, 12}},
        {32, 2, {1, 2, 3, 4, 5, 6, 7, 8}, {3, 2, 1, 4, 7, 6, 5, 8}},
        {8, 4, {1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bitCount);
        // Guards the table itself: the literal rows must be as long as the stride, for example 9
        // bytes of colour padded to 12, or the two-row buffer below would be too short.
        ASSERT_EQ(CImageCodec::CalculateRowStride(c.width, c.bitCount, 32), c.row.size());
        Bytes rows = c.row;
        // A second identical row checks the step between rows. If the padding were not skipped,
        // the swap would start the second row at the wrong byte.
        rows.insert(rows.end(), c.row.begin(), c.row.end());
        CImageCodec::SwapRedBlue(rows.data(), c.width, 2, c.bitCount);
        Bytes expected = c.swapped;
        expected.insert(expected.end(), c.swapped.begin(), c.swapped.end());
        EXPECT_EQ(rows, expected);
    }
    // A null buffer has to be ignored; returning at all is the check.
    CImageCodec::SwapRedBlue(nullptr, 2, 2, 24);
}

TEST(CodecFiles, MapAndUnmap) {
    TempDir folder;
    paravon_test::writeFile(folder.file("five"), std::string("12345"));
    paravon_test::writeFile(folder.file("empty"), std::string());
    uint8_t* data = nullptr;
    uint32_t length = 7;
    EXPECT_EQ(CImageCodec::MapFile(nullptr, &data, &length), imaging::QI_Result_BadParameter);
    std::wstring const five = wide(folder.file("five"));
    EXPECT_EQ(CImageCodec::MapFile(five.c_str(), nullptr, &length), imaging::QI_Result_BadParameter);
    EXPECT_EQ(CImageCodec::MapFile(five.c_str(), &data, nullptr), imaging::QI_Result_BadParameter);
    EXPECT_EQ(CImageCodec::MapFile(wide(folder.file("missing")).c_str(), &data, &length),
              imaging::QI_Result_CannotOpen);
    // An empty file gets the same answer as a missing one, so callers cannot tell the two apart by
    // the result code.
    EXPECT_EQ(CImageCodec::MapFile(wide(folder.file("empty")).c_str(), &data, &length),
              imaging::QI_Result_CannotOpen);
    ASSERT_EQ(CImageCodec::MapFile(five.c_str(), &data, &length), imaging::QI_Result_Ok);
    EXPECT_EQ(length, 5u);
    // The string is built with the length because the mapped bytes carry no terminating zero.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), length), "12345");
    // Unmapping takes the addresses of both variables so that it can clear them, leaving no stale
    // pointer behind.
    EXPECT_EQ(CImageCodec::UnmapFile(&data, &length), imaging::QI_Result_Ok);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0u);
    // The pointer is already null here, so this is a second unmap. It is refused, yet the length
    // is still reset to 0.
    length = 3;
    EXPECT_EQ(CImageCodec::UnmapFile(&data, &length), imaging::QI_Result_BadParameter);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(CImageCodec::UnmapFile(nullptr, nullptr), imaging::QI_Result_BadParameter);

    FILE* file = nullptr;
    // Failure is reported as -1 here, not as an error number, and the file pointer stays null.
    EXPECT_EQ(_wfopen_s(&file, nullptr, L"rb"), -1);
    EXPECT_EQ(_wfopen_s(&file, wide(folder.file("missing")).c_str(), L"rb"), -1);
    EXPECT_EQ(file, nullptr);
    ASSERT_EQ(_wfopen_s(&file, five.c_str(), L"rb"), 0);
    char buffer[8] = {};
    // A null buffer reads nothing and must not move the file position, since the next read still
    // gets all five characters from the start.
    EXPECT_EQ(fread_s(nullptr, 8, 1, 5, file), 0u);
    // Eight items are requested and five exist, so the count of items read is returned. The zeroed
    // buffer supplies the terminator for the string comparison.
    EXPECT_EQ(fread_s(buffer, 8, 1, 8, file), 5u);
    EXPECT_STREQ(buffer, "12345");
    EXPECT_EQ(fread_s(buffer, 8, 1, 5, nullptr), 0u);
    std::fclose(file);
}

// An encoder under test control, to see what the base file operations do with its answers.
class ScriptedCodec : public CImageCodec {
public:
    imaging::eQI_Results answer = imaging::QI_Result_Ok;
    // With 0 the encoder hands back a null block, which lets a test pair an answer of success with
    // no output.
    uint32_t blockLength = 0;

    imaging::eQI_Results ReadBuffer(uint8_t*, uint32_t, TResultContainer*) override {
        return imaging::QI_Result_Failed;
    }
    imaging::eQI_Results GetBufferImageInfo(uint8_t*, uint32_t, imaging::QI_ImageInfo*) override {
        return imaging::QI_Result_UnknownFormat;
    }

    // The outputs are filled whatever the answer is, so a failing encoder can still leave a block
    // behind. The block comes from the library's own allocator, and the quality and image
    // arguments are ignored.
    imaging::eQI_Results WriteBuffer(uint8_t** out, uint32_t* length, int, TRawImageContainer*) override {
        *out = blockLength == 0 ? nullptr : imaging::AllocateMemory(blockLength);
        *length = blockLength;
        return answer;
    }
};

TEST(CodecFiles, WriteFileReportsWhatTheEncoderAndTheFileSystemDid) {
    TempDir folder;
    // An ordinary file takes the name that one case needs as a folder, so creating plain/out.bin
    // has to fail.
    paravon_test::writeFile(folder.file("plain"), std::string("x"));
    struct Case {
        const char* name;
        imaging::eQI_Results answer;
        uint32_t blockLength;
        std::string path;
        imaging::eQI_Results result;
        bool written;
    } const cases[] = {
        {"written into a new folder", imaging::QI_Result_Ok, 9, "a/b/out.bin", imaging::QI_Result_Ok, true},
        {"encoder failure passes through", imaging::QI_Result_InvalidData, 9, "failed.bin",
         imaging::QI_Result_InvalidData, false},
        // An encoder that produced nothing has not done its job; no file is written.
        {"empty block", imaging::QI_Result_Ok, 0, "empty.bin", imaging::QI_Result_Failed, false},
        {"folder that cannot be made", imaging::QI_Result_Ok, 9, "plain/out.bin",
         imaging::QI_Result_CannotOpen, false},
    };
    // Only there to be a valid argument, as the scripted encoder does not look at it.
    Image image(8, 2, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedCodec codec;
        codec.answer = c.answer;
        codec.blockLength = c.blockLength;
        std::string const path = folder.file(c.path);
        EXPECT_EQ(codec.WriteFile(wide(path).c_str(), 75, image.raw), c.result);
        // Just the size is compared: 9 bytes where a file is expected, none at the path otherwise.
        EXPECT_EQ(paravon_test::readFile(path).size(), c.written ? c.blockLength : 0u);
    }
    // This codec keeps its defaults, success with an empty block, which would end in Failed if the
    // encoder were reached. BadParameter therefore shows that the arguments are checked first.
    ScriptedCodec codec;
    EXPECT_EQ(codec.WriteFile(nullptr, 75, image.raw), imaging::QI_Result_BadParameter);
    EXPECT_EQ(codec.WriteFile(L"/tmp/x", 75, nullptr), imaging::QI_Result_BadParameter);
    TRawImageContainer headerless{};
    EXPECT_EQ(codec.WriteFile(L"/tmp/x", 75, &headerless), imaging::QI_Result_BadParameter);
}

TEST(CodecFiles, ReadAndProbeMissingFiles) {
    TempDir folder;
    std::wstring const missing = wide(folder.file("missing.bmp"));
    TResultContainer container{};
    imaging::QI_ImageInfo info{};
    EXPECT_EQ(imaging::bmpImageCodec.ReadFile(missing.c_str(), &container), imaging::QI_Result_CannotOpen);
    // Reading treats a null path as a file that cannot be opened, while probing below calls it a
    // bad parameter. Code that handles both must expect the two different codes.
    EXPECT_EQ(imaging::bmpImageCodec.ReadFile(nullptr, &container), imaging::QI_Result_CannotOpen);
    EXPECT_EQ(imaging::bmpImageCodec.GetFileImageInfo(missing.c_str(), &info), imaging::QI_Result_CannotOpen);
    EXPECT_EQ(imaging::bmpImageCodec.GetFileImageInfo(nullptr, &info), imaging::QI_Result_BadParameter);
    // The missing output is reported ahead of the missing file, so the arguments are checked
    // before the path is opened.
    EXPECT_EQ(imaging::bmpImageCodec.GetFileImageInfo(missing.c_str(), nullptr),
              imaging::QI_Result_BadParameter);
}

TEST(CodecFamily, EightObjectsInTheirFixedOrder) {
    // The addresses are compared, so the list must refer to the shared codec objects themselves
    // and not to copies. Code that uses positions in this list depends on the order.
    const auto& codecs = imaging::allCodecs();
    EXPECT_EQ(codecs[0], &imaging::jpegImageCodec);
    EXPECT_EQ(codecs[1], &imaging::bmpImageCodec);
    EXPECT_EQ(codecs[2], &imaging::tiffImageCodec);
    EXPECT_EQ(codecs[3], &imaging::pngImageCodec);
    EXPECT_EQ(codecs[4], &imaging::webpImageCodec);
    EXPECT_EQ(codecs[5], &imaging::j2kImageCodec);
    EXPECT_EQ(codecs[6], &imaging::wsqImageCodec);
    EXPECT_EQ(codecs[7], &imaging::gifImageCodec);
    for (CImageCodec* codec : codecs) {
        // No limit is in force until one is set. These objects are shared by the whole process, so
        // a test that changed the limit on one and did not restore it could break this check; the
        // down-scaling test uses a codec of its own.
        EXPECT_EQ(codec->getMaxImageSide(), 0xFFFFFFFFu);
    }
}

// The formats this build does not handle answer with failure codes, never with an image.
}  // namespace
