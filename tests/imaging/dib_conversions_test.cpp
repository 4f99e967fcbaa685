// The DIB depth conversions: how each source depth reads as blue, green and red, the grey
// weights, the 16-bit masks on both sides, the untouched fourth byte of 32-bit pixels, and the
// TDib wrappers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imaging/dib.h"
#include "imaging/dib_conversions.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The mask words of a 16-bit DIB sit where other depths keep their palette: entry 0 holds the red
// mask and entry 1 the green one. Copying the four raw bytes stores the mask without going through
// the RGBQUAD fields.
void setPaletteWord(TDib& dib, int entry, uint32_t value) {
    std::memcpy(&dib.header->bmiColors[entry], &value, sizeof value);
}

// A DIB of the depth whose first row (the bottom one) starts with `firstRow`.
void makeSource(TDib& dib, int width, int height, int bitCount, const Bytes& firstRow) {
    // The ASSERT macros return from the enclosing function on failure, which is why this helper is
    // void and fills a DIB passed by reference.
    ASSERT_EQ(dib.MakeDib(width, height, bitCount), DIB_S_OK);
    // The row must fit in one stride, or the copy would run into the next row. Bytes after it keep
    // what MakeDib left there.
    ASSERT_LE(firstRow.size(), static_cast<size_t>(dib.stride));
    std::memcpy(dib.bits, firstRow.data(), firstRow.size());
}

// Copies `bytes` bytes of the row at index y in memory order, so y = 0 is the bottom row. Passing
// the pixel bytes rather than the stride leaves the padding out of a comparison.
Bytes row(const TDib& dib, int y, int bytes) {
    return Bytes(dib.bits + y * dib.stride, dib.bits + y * dib.stride + bytes);
}

// A palette whose entry i is (B, G, R) = (i, 255 - i, i / 2), so that every index reads apart.
void paintPalette(TDib& dib) {
    // All 256 entries are written whatever the depth, so the header needs room for a full palette
    // even when the DIB has 1 bit per pixel.
    for (int i = 0; i < 256; ++i) {
        // Entry 200, for example, becomes (200, 55, 100). The fourth byte is 0x55, which would
        // show up in a result if it were taken for a channel.
        dib.header->bmiColors[i] = RGBQUAD{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                                           static_cast<uint8_t>(i / 2), 0x55};
    }
}

// Each source is read by two routes, the whole-image Make24bits and the single-row DibPixelReader,
// and both must give the same bytes.
TEST(DibConversions, EveryDepthReadsAsBlueGreenRed) {
    struct Case {
        const char* name;
        int bitCount;
        int width;
        Bytes source;
        bool palette;
        Bytes bgr;
    };
    // In the 1-bit case 0xA0 is 10100000 and 0x40 starts with 01, so the ten pixels are
    // 1,0,1,0,0,0,0,0,0,1. With 4 bits, 0x2F 0x70 gives indices 2, 15 and 7, and the last nibble
    // lies beyond the width. A full 5-bit channel reads 31 << 3 = 0xF8, not 0xFF.
    Case const cases[] = {
        {"1 bit, high bit first", 1, 10, {0xA0, 0x40}, true, {1, 254, 0, 0, 255, 0, 1, 254, 0, 0, 255, 0,
                                                              0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0,
                                                              0, 255, 0, 1, 254, 0}},
        {"4 bits, high nibble first", 4, 3, {0x2F, 0x70}, true, {2, 253, 1, 15, 240, 7, 7, 248, 3}},
        {"8 bits", 8, 3, {0, 200, 255}, true, {0, 255, 0, 200, 55, 100, 255, 0, 127}},
        {"16 bits 5-5-5, low bits not filled",
         16,
         3,
         {0x1F, 0x00, 0xE0, 0x03, 0x00, 0x7C},
         false,
         {0xF8, 0, 0, 0, 0xF8, 0, 0, 0, 0xF8}},
        {"24 bits", 24, 2, {1, 2, 3, 4, 5, 6}, false, {1, 2, 3, 4, 5, 6}},
        {"32 bits, fourth byte ignored", 32, 2, {1, 2, 3, 99, 4, 5, 6, 98}, false, {1, 2, 3, 4, 5, 6}},
        {"12 bits read black", 12, 2, {0xFF, 0xFF, 0xFF}, false, {0, 0, 0, 0, 0, 0}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TDib source;
        makeSource(source, c.width, 2, c.bitCount, c.source);
        // The palette is painted only for the depths that index it, because a 16-bit DIB has its
        // masks in the same entries.
        if (c.palette) {
            paintPalette(source);
        }
        TDib target;
        ASSERT_EQ(target.MakeDib(c.width, 2, 24), DIB_S_OK);
        // The target starts non-zero so that the black expected for 12 bits has to be written by
        // the conversion and cannot be left over from a fresh buffer.
        std::memset(target.bits, 0x77, target.header->bmiHeader.biSizeImage);
        EXPECT_TRUE(Make24bits(source.header, source.bits, target.header, target.bits));
        EXPECT_EQ(row(target, 0, c.width * 3), c.bgr);

        // The reader's output is packed, three bytes per pixel with no row padding, so the buffer
        // is sized by width and not by stride.
        Bytes readBack(static_cast<size_t>(c.width) * 3);
        DibPixelReader(*source.header).readRow(source.bits, c.width, readBack.data());
        EXPECT_EQ(readBack, c.bgr);
    }
}

// Red and green are each judged by their own mask, and one may fall back to 5-5-5 while the other
// stays as given. Blue has no mask here and comes from the low five bits.
TEST(DibConversions, SixteenBitMasksAreNormalisedOneByOne) {
    struct Case {
        const char* name;
        uint32_t redMask, greenMask;
        uint16_t pixel;
        Bytes bgr;
    };
    // With red mask 0 and green 0x07E0 the two fields share bit 10: 0x7FE0 gives red 31 << 3 =
    // 0xF8 and green 63 << 2 = 0xFC. In the last case 0xF800 tells the layouts apart, since 5-5-5
    // would read red as 30 << 3 = 0xF0.
    Case const cases[] = {
        {"5-6-5", 0xF800, 0x07E0, 0xFFFF, {0xF8, 0xFC, 0xF8}},
        {"5-6-5 green only", 0xF800, 0x07E0, 0x07E0, {0, 0xFC, 0}},
        {"5-5-5", 0x7C00, 0x03E0, 0x7C00, {0, 0, 0xF8}},
        {"red mask 0 reads 5-5-5 red, green stays 6 bits", 0, 0x07E0, 0x7FE0, {0, 0xFC, 0xF8}},
        {"odd masks read 5-5-5", 0x1234, 0x0F00, 0x03E0, {0, 0xF8, 0}},
        {"high bits of a mask are not looked at", 0x0001F800, 0x000107E0, 0xF800, {0, 0, 0xF8}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TDib source;
        // Pixels are stored low byte first, so the word is split that way.
        makeSource(source, 1, 1, 16, {static_cast<uint8_t>(c.pixel), static_cast<uint8_t>(c.pixel >> 8)});
        // The masks can be set only after makeSource, which makes the DIB whose header they go
        // into.
        setPaletteWord(source, 0, c.redMask);
        setPaletteWord(source, 1, c.greenMask);
        source.header->bmiHeader.biCompression = 0;  // the masks are read whatever it says
        TDib target;
        ASSERT_EQ(source.To24bits(&target), DIB_S_OK);
        EXPECT_EQ(row(target, 0, 3), c.bgr);
    }
}

TEST(DibConversions, GreyValuesOfEachDepth) {
    struct Case {
        const char* name;
        int bitCount;
        Bytes source;
        int width;
        Bytes grey;
    };
    // Blue 255 through OpenCV is (1868 * 255 + 8192) >> 14 = 29. A 16-bit blue reads as 248 first,
    // so it gives (114 * 248 + 500) / 1000 = 28, and 16-bit white stops at 248.
    Case const cases[] = {
        // Through OpenCV's weights and rounding.
        {"24-bit blue", 24, {255, 0, 0}, 1, {29}},
        {"24-bit green, red, white", 24, {0, 255, 0, 0, 0, 255, 255, 255, 255}, 3, {150, 76, 255}},
        {"32-bit ignores the fourth byte", 32, {255, 0, 0, 200, 0, 0, 255, 0}, 2, {29, 76}},
        // (114 B + 587 G + 299 R + 500) / 1000 per pixel.
        {"16-bit pure blue", 16, {0x1F, 0x00}, 1, {28}},
        {"16-bit white", 16, {0xFF, 0x7F}, 1, {248}},
        {"12 bits are black", 12, {0xFF, 0xFF}, 1, {0}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TDib source;
        makeSource(source, c.width, 1, c.bitCount, c.source);
        TDib target;
        ASSERT_EQ(target.MakeDib(c.width, 1, 8), DIB_S_OK);
        std::memset(target.bits, 0x77, target.header->bmiHeader.biSizeImage);
        // A wrong entry is planted so that the check below fails unless the conversion rewrites
        // the destination palette.
        target.header->bmiColors[5] = RGBQUAD{9, 9, 9, 9};
        EXPECT_TRUE(MakeGrayscale(source.header, source.bits, target.header, target.bits));
        EXPECT_EQ(row(target, 0, c.width), c.grey);
        EXPECT_EQ(target.header->bmiColors[5].rgbRed, 5);  // the destination gets a grey ramp
    }
}

TEST(DibConversions, EightBitGreyFollowsThePalette) {
    TDib source;
    // Only entry 7 is changed, to pure red, which weighs 76. Indices 0 and 255 must come out as 0
    // and 255, so their entries have to be black and white already.
    makeSource(source, 3, 1, 8, {7, 0, 255});
    source.header->bmiColors[7] = RGBQUAD{0, 0, 255, 0};
    TDib target;
    ASSERT_EQ(source.ToGrayscale(&target), DIB_S_OK);
    EXPECT_EQ(target.header->bmiHeader.biBitCount, 8);
    EXPECT_EQ(row(target, 0, 3), (Bytes{76, 0, 255}));
}

// ToGrayscale changes its source here: the first 2, 4 or 16 palette entries are replaced by a grey
// ramp, so the original colours are gone afterwards.
TEST(DibConversions, PaletteDepthsBelowEightBecomeGreyRamps) {
    struct Case {
        const char* name;
        int bitCount;
        Bytes source;
        int width;
        Bytes grey;
        int entries;
    };
    Case const cases[] = {
        {"1 bit", 1, {0x60}, 4, {0, 255, 255, 0}, 2},
        {"4 bits", 4, {0x0F, 0x81}, 4, {0, 255, 136, 17}, 16},
        {"2 bits have no reading", 2, {0xFF}, 2, {0, 0}, 4},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TDib source;
        makeSource(source, c.width, 1, c.bitCount, c.source);
        // A red-and-blue palette: the index, not the colour, decides the grey.
        for (int i = 0; i < 256; ++i) {
            // Red would weigh 76 and blue 29, and neither value is among the expected greys, so a
            // conversion that used these colours would fail.
            source.header->bmiColors[i] = (i % 2) == 0 ? RGBQUAD{0, 0, 255, 0} : RGBQUAD{255, 0, 0, 0};
        }
        TDib target;
        ASSERT_EQ(source.ToGrayscale(&target), DIB_S_OK);
        EXPECT_EQ(row(target, 0, c.width), c.grey);
        // The source keeps the ramp it was given.
        for (int i = 0; i < c.entries; ++i) {
            // The ramp spreads the indices evenly over 0 to 255. With 16 entries the step is 17,
            // so index 8 gives 136 and index 1 gives 17; with 4 entries the levels are 0, 85, 170
            // and 255.
            auto const level = static_cast<uint8_t>(i * 255 / (c.entries - 1));
            RGBQUAD const& entry = source.header->bmiColors[i];
            EXPECT_EQ(Bytes({entry.rgbBlue, entry.rgbGreen, entry.rgbRed, entry.rgbReserved}),
                      Bytes({level, level, level, 0}))
                << "entry " << i;
        }
        // The entry just past the ramp must still have its painted colour, which shows that the
        // ramp stops at the depth's own size.
        EXPECT_EQ(source.header->bmiColors[c.entries].rgbRed, (c.entries % 2) == 0 ? 255 : 0);
    }
}

TEST(DibConversions, GreyWritesOnlyTheRowsBothImagesHave) {
    struct Case {
        const char* name;
        int bitCount;
    };
    Case const cases[] = {{"24 bits", 24}, {"8 bits", 8}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TDib source;
        ASSERT_EQ(source.MakeDib(5, 6, c.bitCount), DIB_S_OK);
        // All bytes 0xFF mean white at 24 bits and index 255 at 8 bits, so both cases expect the
        // same grey.
        std::memset(source.bits, 0xFF, source.header->bmiHeader.biSizeImage);
        TDib target;
        // The source has more rows than the target buffer can hold, so looping over the source
        // height would write past its end.
        ASSERT_EQ(target.MakeDib(5, 2, 8), DIB_S_OK);  // 16 bytes: two rows, not six
        EXPECT_TRUE(MakeGrayscale(source.header, source.bits, target.header, target.bits));
        EXPECT_EQ(row(target, 0, 5), Bytes(5, 255));
        EXPECT_EQ(row(target, 1, 5), Bytes(5, 255));
        EXPECT_EQ(target.bits[5], 0);  // padding untouched
    }
}

TEST(DibConversions, SixteenBitPackingFollowsTheDestinationMasks) {
    struct Case {
        const char* name;
        uint32_t redMask, greenMask;
        Bytes bgr;
        uint16_t word;
    };
    // Packing drops the low bits of each channel. The mixed case gives 0x2000 | 0x80 | 0x02 =
    // 0x2082.
    Case const cases[] = {
        {"white 5-6-5", 0xF800, 0x07E0, {255, 255, 255}, 0xFFFF},
        {"white 5-5-5", 0x7C00, 0x03E0, {255, 255, 255}, 0x7FFF},
        {"white with unknown masks", 0, 0, {255, 255, 255}, 0x7FFF},
        {"red 5-6-5", 0xF800, 0x07E0, {0, 0, 255}, 0xF800},
        {"green 5-6-5", 0xF800, 0x07E0, {0, 255, 0}, 0x07E0},
        {"green 5-5-5", 0x7C00, 0x03E0, {0, 255, 0}, 0x03E0},
        {"mixed 5-5-5", 0x7C00, 0x03E0, {0x10, 0x20, 0x40}, (0x40 << 7) | (0x20 << 2) | (0x10 >> 3)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TDib source;
        makeSource(source, 1, 1, 24, c.bgr);
        TDib target;
        ASSERT_EQ(target.MakeDib(1, 1, 16), DIB_S_OK);
        setPaletteWord(target, 0, c.redMask);
        setPaletteWord(target, 1, c.greenMask);
        EXPECT_TRUE(Make16bits(source.header, source.bits, target.header, target.bits));
        EXPECT_EQ(row(target, 0, 2),
                  (Bytes{static_cast<uint8_t>(c.word), static_cast<uint8_t>(c.word >> 8)}));
        // With both masks 0 the pixel is packed as 5-5-5, yet the header word must still read 0.
        uint32_t red = 0;
        std::memcpy(&red, &target.header->bmiColors[0], 4);
        EXPECT_EQ(red, c.redMask);  // the header is read, not normalised in place
    }
}

TEST(DibConversions, SixteenBitsRoundTripThroughTwentyFourBits) {
    TDib source;
    // A row of 64 pixels takes 128 bytes, a multiple of four, so there is no padding and the whole
    // buffers can be compared.
    ASSERT_EQ(source.MakeDib(64, 4, 16), DIB_S_OK);
    for (uint32_t i = 0; i < source.header->bmiHeader.biSizeImage / 2; ++i) {
        // The wrapping multiplication scatters the values over 15 bits. Bit 15 must stay clear
        // because 5-5-5 has no channel for it and it would not survive the trip.
        uint16_t const word = static_cast<uint16_t>((i * 2654435761u) >> 17) & 0x7FFF;
        std::memcpy(source.bits + 2 * i, &word, 2);
    }
    TDib wide;
    ASSERT_EQ(source.To24bits(&wide), DIB_S_OK);
    TDib back;
    ASSERT_EQ(back.MakeDib(64, 4, 16), DIB_S_OK);
    EXPECT_TRUE(Make16bits(wide.header, wide.bits, back.header, back.bits));
    EXPECT_EQ(Bytes(back.bits, back.bits + back.header->bmiHeader.biSizeImage),
              Bytes(source.bits, source.bits + source.header->bmiHeader.biSizeImage));
}

TEST(DibConversions, ThirtyTwoBitsKeepTheFourthByte) {
    TDib source;
    makeSource(source, 2, 1, 24, {1, 2, 3, 4, 5, 6});
    TDib target;
    ASSERT_EQ(target.MakeDib(2, 1, 32), DIB_S_OK);
    // The marker value shows whether the conversion writes the fourth byte.
    std::memset(target.bits, 0xAA, 8);
    EXPECT_TRUE(Make32bits(source.header, source.bits, target.header, target.bits));
    EXPECT_EQ(row(target, 0, 8), (Bytes{1, 2, 3, 0xAA, 4, 5, 6, 0xAA}));

    ASSERT_EQ(target.MakeDib(2, 1, 32), DIB_S_OK);  // a fresh buffer holds zeros
    EXPECT_TRUE(Make32bits(source.header, source.bits, target.header, target.bits));
    EXPECT_EQ(row(target, 0, 8), (Bytes{1, 2, 3, 0, 4, 5, 6, 0}));
}

TEST(DibConversions, UnsupportedDepthsAndNullPointers) {
    TDib odd;
    // Two 12-bit pixels take three bytes. The 24-bit and grey conversions read this depth as black
    // and succeed, whereas the 16- and 32-bit ones return false.
    makeSource(odd, 2, 1, 12, {0xFF, 0xFF, 0xFF});
    TDib target;
    ASSERT_EQ(target.MakeDib(2, 1, 32), DIB_S_OK);
    std::memset(target.bits, 0x33, 8);
    // Packing refuses a depth it cannot read before writing anything.
    EXPECT_FALSE(Make16bits(odd.header, odd.bits, target.header, target.bits));
    EXPECT_FALSE(Make32bits(odd.header, odd.bits, target.header, target.bits));
    EXPECT_EQ(row(target, 0, 8), Bytes(8, 0x33));

    using Conversion = bool (*)(BITMAPINFO*, uint8_t*, BITMAPINFO*, uint8_t*);
    struct Case {
        const char* name;
        Conversion convert;
    };
    Case const cases[] = {
        {"grey", MakeGrayscale}, {"16", Make16bits}, {"24", Make24bits}, {"32", Make32bits}};
    TDib source;
    makeSource(source, 2, 1, 24, {1, 2, 3, 4, 5, 6});
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // One argument at a time is null while the other three are valid, so each of the four has
        // to be checked by itself.
        EXPECT_FALSE(c.convert(nullptr, source.bits, target.header, target.bits));
        EXPECT_FALSE(c.convert(source.header, nullptr, target.header, target.bits));
        EXPECT_FALSE(c.convert(source.header, source.bits, nullptr, target.bits));
        EXPECT_FALSE(c.convert(source.header, source.bits, target.header, nullptr));
    }
    EXPECT_EQ(row(target, 0, 8), Bytes(8, 0x33));

    // A bit count of 0 is refused by the grey conversion, unlike 12, which it accepts and reads as
    // black.
    source.header->bmiHeader.biBitCount = 0;
    EXPECT_FALSE(MakeGrayscale(source.header, source.bits, target.header, target.bits));
}

TEST(DibConversions, EmptySourcesConvertToNothing) {
    TDib source;
    makeSource(source, 2, 1, 24, {1, 2, 3, 4, 5, 6});
    // The width is cleared after the DIB is made, so the pointers stay valid and only the size is
    // empty. That counts as success with no pixels written, not as a failure.
    source.header->bmiHeader.biWidth = 0;
    TDib target;
    ASSERT_EQ(target.MakeDib(2, 1, 32), DIB_S_OK);
    std::memset(target.bits, 0x33, 8);
    EXPECT_TRUE(Make24bits(source.header, source.bits, target.header, target.bits));
    EXPECT_TRUE(Make16bits(source.header, source.bits, target.header, target.bits));
    EXPECT_TRUE(Make32bits(source.header, source.bits, target.header, target.bits));
    EXPECT_TRUE(MakeGrayscale(source.header, source.bits, target.header, target.bits));
    EXPECT_EQ(row(target, 0, 8), Bytes(8, 0x33));
}

TEST(DibConversions, WrappersPassOnFailures) {
    TDib noSize;  // never made: width and height 0
    TDib target;
    EXPECT_EQ(noSize.ToGrayscale(&target), DIB_E_INVALIDARG);
    EXPECT_EQ(noSize.To24bits(&target), DIB_E_INVALIDARG);

    TDib noPixels;
    ASSERT_EQ(noPixels.MakeDib(2, 2, 8), DIB_S_OK);
    // Without its pixels the DIB still has a size, so the wrappers answer DIB_E_FAIL and not the
    // DIB_E_INVALIDARG of a DIB with no size.
    noPixels.LocalFree();
    EXPECT_EQ(noPixels.ToGrayscale(&target), DIB_E_FAIL);
    EXPECT_EQ(noPixels.To24bits(&target), DIB_E_FAIL);

    // The source has no pixels either, so this also fixes the order: a null target is reported
    // before the missing pixels.
    EXPECT_EQ(noPixels.ToGrayscale(nullptr), DIB_E_INVALIDARG);
}

TEST(DibConversions, WrappersMakeTargetsOfTheOwnSize) {
    TDib source;
    makeSource(source, 3, 2, 32, {10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 0});
    TDib colour;
    ASSERT_EQ(source.To24bits(&colour), DIB_S_OK);
    EXPECT_EQ(colour.header->bmiHeader.biWidth, 3);
    EXPECT_EQ(colour.header->bmiHeader.biHeight, 2);
    EXPECT_EQ(colour.header->bmiHeader.biBitCount, 24);
    EXPECT_EQ(row(colour, 0, 9), (Bytes{10, 20, 30, 40, 50, 60, 70, 80, 90}));
    EXPECT_EQ(row(colour, 1, 9), Bytes(9, 0));

    TDib grey;
    ASSERT_EQ(colour.ToGrayscale(&grey), DIB_S_OK);
    EXPECT_EQ(grey.header->bmiHeader.biBitCount, 8);
    // Three 8-bit pixels are padded to a stride of four bytes.
    EXPECT_EQ(grey.stride, 4);
    // OpenCV: (4899 R + 9617 G + 1868 B + 8192) >> 14.
    EXPECT_EQ(row(grey, 0, 3), (Bytes{22, 52, 82}));
}

}  // namespace
