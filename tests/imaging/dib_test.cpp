// The in-memory DIB: construction, strides and sizes, the 16-bit masks, header copies, pixel
// copies into existing buffers, allocation failures, and the graphic-format table.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "failing_array_new.h"
#include "imaging/dib.h"
#include "imaging/loading_test_support.h"

namespace {

// Exercises TDib from construction to copying, then the graphic-format table. A typical test
// builds a TDib, lets MakeDib write the header and give it a zeroed pixel buffer, and fills that
// buffer with counting bytes so that later copies can be told from zeros. Header, stride and pixel
// buffer are separate pieces of state, and many tests check which of them a call changes and which
// it leaves. Palette and resolution must be set after MakeDib, because MakeDib resets both. The
// last tests treat the format table as parallel rows of name, extension and id, chosen by a row
// number.
uint32_t paletteWord(const TDib& dib, int entry) {
    uint32_t word = 0;
    // An RGBQUAD lies in memory as blue, green, red, reserved, so on a little-endian machine blue
    // is the low byte of the word. Copying the bytes avoids reading the struct through a pointer
    // of another type.
    std::memcpy(&word, &dib.header->bmiColors[entry], sizeof word);
    return word;
}

// True when entry i holds i in blue, green and red, and 0 in the reserved byte. A start of 3 skips
// the entries that a 16-bit DIB uses for its masks.
bool hasGreyRamp(const TDib& dib, int from = 0) {
    for (int i = from; i < 256; ++i) {
        RGBQUAD const& entry = dib.header->bmiColors[i];
        if (entry.rgbBlue != i || entry.rgbGreen != i || entry.rgbRed != i || entry.rgbReserved != 0) {
            return false;
        }
    }
    return true;
}

// Writes first, first + 1 and so on over biSizeImage bytes, row padding included. The loop trusts
// the header, so the buffer must really hold that many bytes: call it after a successful MakeDib,
// and not after LocalFree, which clears the pointer but keeps the size.
void fill(TDib& dib, uint8_t first) {
    for (uint32_t i = 0; i < dib.header->bmiHeader.biSizeImage; ++i) {
        dib.bits[i] = static_cast<uint8_t>(first + i);
    }
}

TEST(Dib, ConstructorLeavesAnEmptyGreyHeader) {
    TDib dib;
    ASSERT_NE(dib.header, nullptr);
    EXPECT_EQ(dib.bits, nullptr);
    EXPECT_EQ(dib.stride, 0);
    BITMAPINFOHEADER const& info = dib.header->bmiHeader;
    // 40 is the byte size of a BITMAPINFOHEADER, and the BMP format wants one plane. Both are set
    // before any picture exists, while the sizes and the depth stay 0.
    EXPECT_EQ(info.biSize, 40u);
    EXPECT_EQ(info.biPlanes, 1);
    EXPECT_EQ(info.biWidth, 0);
    EXPECT_EQ(info.biHeight, 0);
    EXPECT_EQ(info.biBitCount, 0);
    EXPECT_EQ(info.biCompression, 0u);
    EXPECT_EQ(info.biSizeImage, 0u);
    EXPECT_EQ(info.biClrUsed, 0u);
    EXPECT_EQ(info.biClrImportant, 0u);
    EXPECT_TRUE(hasGreyRamp(dib));
    // Starting at -1 shows that GetResolution really writes the zeros, since untouched variables
    // would fail the checks below.
    long x = -1;
    long y = -1;
    EXPECT_EQ(dib.GetResolution(&x, &y), DIB_S_OK);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

TEST(Dib, MakeDibSizesRowsToFourBytes) {
    struct Case {
        long width, height, bitCount;
        long stride;
        uint32_t size;
    };
    // A row is rounded up to whole 32-bit words. At 33 pixels of 1 bit, 33 bits need two words, so
    // 8 bytes; at 32 pixels one word is exactly enough, so 4. At 9 pixels of 4 bits, 36 bits again
    // take 8 bytes, and 3 rows make 24.
    Case const cases[] = {
        {3, 2, 24, 12, 24}, {33, 1, 1, 8, 8},
        {1, 1, 8, 4, 4},    {1, 1, 1, 4, 4},
        {9, 3, 4, 8, 24},   {5, 2, 16, 12, 24},
        {2, 2, 32, 8, 16},  {32, 2, 1, 4, 8},
        {7, 3, 8, 8, 24},   {640, 480, 24, 1920, 921600},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" +
                     std::to_string(c.bitCount));
        TDib dib;
        ASSERT_EQ(dib.MakeDib(c.width, c.height, c.bitCount), DIB_S_OK);
        EXPECT_EQ(dib.stride, c.stride);
        // The static form works from its arguments and the member form from the header, so both
        // must agree with the stride that MakeDib stored.
        EXPECT_EQ(TDib::CalculateStride(static_cast<int>(c.width), static_cast<int>(c.bitCount)), c.stride);
        EXPECT_EQ(dib.CalculateStride(), c.stride);
        BITMAPINFOHEADER const& info = dib.header->bmiHeader;
        EXPECT_EQ(info.biSizeImage, c.size);
        EXPECT_EQ(info.biWidth, c.width);
        EXPECT_EQ(info.biHeight, c.height);
        EXPECT_EQ(info.biBitCount, c.bitCount);
        ASSERT_NE(dib.bits, nullptr);
        // The whole buffer starts as zeros, padding included. Later tests rely on this when they
        // expect zeros in bytes that nothing has written.
        EXPECT_EQ(std::vector<uint8_t>(dib.bits, dib.bits + c.size), std::vector<uint8_t>(c.size, 0));
    }
}

TEST(Dib, MakeDibRefusesSidesAndDepthsBelowOneAndKeepsThePixels) {
    TDib dib;
    // Two rows of 2 bytes, each padded to 4, give the 8 bytes that are compared after each
    // refusal.
    ASSERT_EQ(dib.MakeDib(2, 2, 8), DIB_S_OK);
    fill(dib, 1);
    // Marks the header: a MakeDib that reset the resolution before checking its arguments would
    // lose this value.
    dib.SetResolution(3780, 3780);
    uint8_t* const before = dib.bits;
    struct Case {
        const char* name;
        long width, height, bitCount;
    };
    // The last two cases are positive numbers that the header cannot hold: biWidth is a signed
    // 32-bit field and biBitCount has 16 bits, where 65536 would be cut to 0. The width case needs
    // a long of more than 32 bits, or adding 1 would overflow.
    Case const cases[] = {
        {"no width", 0, 10, 8},
        {"negative height", 4, -1, 8},
        {"no depth", 4, 4, 0},
        {"width beyond the header field", long{std::numeric_limits<int32_t>::max()} + 1, 1, 8},
        {"depth beyond the header field", 1, 1, 65536},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dib.MakeDib(c.width, c.height, c.bitCount), DIB_E_INVALIDARG);
        // A refusal has to come before the old buffer is released. Pointer, header and pixels are
        // all compared, so a partial change shows up as well.
        EXPECT_EQ(dib.bits, before);
        EXPECT_EQ(dib.header->bmiHeader.biWidth, 2);
        EXPECT_EQ(dib.header->bmiHeader.biXPelsPerMeter, 3780);
        EXPECT_EQ(std::vector<uint8_t>(dib.bits, dib.bits + 8),
                  (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    }
}

TEST(Dib, MakeDibResetsResolutionAndPalette) {
    TDib dib;
    ASSERT_EQ(dib.MakeDib(4, 4, 8), DIB_S_OK);
    // Palette entry, biClrUsed, auxText2 and resolution are all changed between two MakeDib calls,
    // so that the second call shows which of them it resets. Of these only biClrUsed survives.
    dib.header->bmiColors[9] = RGBQUAD{1, 2, 3, 4};
    dib.header->bmiHeader.biClrUsed = 12;
    dib.auxText2 = L"note";
    EXPECT_EQ(dib.SetResolution(100, 200), DIB_S_OK);
    ASSERT_EQ(dib.MakeDib(2, 2, 8), DIB_S_OK);
    EXPECT_TRUE(hasGreyRamp(dib));
    long x = -1;
    long y = -1;
    dib.GetResolution(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(dib.header->bmiHeader.biClrUsed, 12u);  // not touched by MakeDib
    EXPECT_TRUE(dib.auxText2.empty());
}

TEST(Dib, SixteenBitsGetFiveFiveFiveMasks) {
    TDib dib;
    ASSERT_EQ(dib.MakeDib(3, 2, 16), DIB_S_OK);
    // The masks take the place of the first three palette entries: red in bits 10 to 14, green in
    // bits 5 to 9, blue in bits 0 to 4. Compression value 3 is BI_BITFIELDS, which tells readers
    // to look for them there. From entry 3 on the ramp is unchanged.
    EXPECT_EQ(paletteWord(dib, 0), 0x00007C00u);
    EXPECT_EQ(paletteWord(dib, 1), 0x000003E0u);
    EXPECT_EQ(paletteWord(dib, 2), 0x0000001Fu);
    EXPECT_EQ(dib.header->bmiHeader.biCompression, 3u);
    EXPECT_TRUE(hasGreyRamp(dib, 3));

    // Remade at 24 bits the masks give way to the ramp. The bit-field compression goes too: a
    // 24-bit header that still claimed bit fields would be refused by other BMP readers.
    ASSERT_EQ(dib.MakeDib(3, 2, 24), DIB_S_OK);
    EXPECT_TRUE(hasGreyRamp(dib));
    EXPECT_EQ(dib.header->bmiHeader.biCompression, 0u);
}

TEST(Dib, HeaderSizeFollowsThePaletteOfTheDepth) {
    struct Case {
        int bitCount;
        unsigned size;
    };
    // The size is 40 bytes plus 4 for each palette entry. One bit gives 40 + 2 * 4 = 48, four bits
    // 40 + 16 * 4 = 104, eight bits 40 + 256 * 4 = 1064. Other depths count no palette, including
    // the 16-bit one with its masks and the unused depths 0 and 2.
    Case const cases[] = {{1, 48}, {4, 104}, {8, 1064}, {16, 40}, {24, 40}, {32, 40}, {0, 40}, {2, 40}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.bitCount);
        EXPECT_EQ(TDib::GetHeaderSize(c.bitCount), c.size);
        TDib dib;
        // Setting the depth alone is enough, as the member form reads biBitCount and needs no
        // pixels.
        dib.header->bmiHeader.biBitCount = static_cast<uint16_t>(c.bitCount);
        EXPECT_EQ(dib.GetHeaderSize(), c.size);
    }
}

TEST(Dib, MakeDibFromDibCopiesTheHeaderOfTheSourceDepthAndThePixels) {
    struct Case {
        int bitCount;
        int copiedEntries;  // palette entries that travel with the header
    };
    Case const cases[] = {{1, 2}, {4, 16}, {8, 256}, {16, 0}, {24, 0}, {32, 0}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.bitCount);
        TDib source;
        ASSERT_EQ(source.MakeDib(5, 3, c.bitCount), DIB_S_OK);
        fill(source, 7);
        for (int i = 0; i < 256; ++i) {
            // The initialiser order is blue, green, red, reserved, so red carries the entry number
            // while blue is 0xA0, which tells these entries from a grey ramp. The loop comes after
            // MakeDib, which would otherwise overwrite it.
            source.header->bmiColors[i] = RGBQUAD{0xA0, 0xB0, static_cast<uint8_t>(i), 0};
        }
        source.SetResolution(11, 22);
        source.header->bmiHeader.biClrUsed = 3;

        TDib copy;
        ASSERT_EQ(copy.MakeDib(1, 1, 24), DIB_S_OK);
        // Marks entry 0 after MakeDib has written its ramp. If the mark is still there after the
        // copy, MakeDibFromDib neither brought a palette along nor rebuilt the ramp.
        copy.header->bmiColors[0] = RGBQUAD{0xEE, 0xEE, 0xEE, 0xEE};
        ASSERT_EQ(copy.MakeDibFromDib(&source), DIB_S_OK);
        // The 40 bytes cover the resolution and biClrUsed too, so the resolution reset done by
        // MakeDib must not show in a copy.
        EXPECT_EQ(std::memcmp(&copy.header->bmiHeader, &source.header->bmiHeader, 40), 0);
        EXPECT_EQ(copy.stride, source.stride);
        ASSERT_NE(copy.bits, nullptr);
        // The copy needs a buffer of its own: with a shared one, a change to either picture would
        // alter both.
        ASSERT_NE(copy.bits, source.bits);
        EXPECT_EQ(std::vector<uint8_t>(copy.bits, copy.bits + copy.header->bmiHeader.biSizeImage),
                  std::vector<uint8_t>(source.bits, source.bits + source.header->bmiHeader.biSizeImage));
        for (int i = 0; i < 256; ++i) {
            RGBQUAD const& entry = copy.header->bmiColors[i];
            if (i < c.copiedEntries) {
                EXPECT_EQ(entry.rgbRed, i) << "entry " << i;
            } else if (i == 0) {
                // Reached for 16, 24 and 32 bits, where no palette entry travels and the mark set
                // above must remain.
                EXPECT_EQ(entry.rgbRed, 0xEE) << "entry " << i;
            } else {
                // In the 4-bit case entry 16 is the first one not copied: its blue must be 16
                // here, while the source has 0xA0.
                EXPECT_EQ(entry.rgbRed, i) << "entry " << i;  // the copy's own ramp
                EXPECT_EQ(entry.rgbBlue, i) << "entry " << i;
            }
        }
    }
}

TEST(Dib, MakeDibFromDibOfSixteenBitsLeavesTheMasksBehind) {
    TDib source;
    ASSERT_EQ(source.MakeDib(2, 2, 16), DIB_S_OK);
    TDib copy;
    ASSERT_EQ(copy.MakeDibFromDib(&source), DIB_S_OK);
    // The compression field lies inside the 40 copied bytes, but the masks come after them in
    // bmiColors and are not counted by GetHeaderSize for 16 bits. The three words therefore still
    // hold the ramp from the constructor of the copy.
    EXPECT_EQ(copy.header->bmiHeader.biCompression, 3u);
    EXPECT_EQ(paletteWord(copy, 0), 0x00000000u);  // the ramp's entry 0, not the red mask
    EXPECT_EQ(paletteWord(copy, 1), 0x00010101u);
    EXPECT_EQ(paletteWord(copy, 2), 0x00020202u);
}

TEST(Dib, MakeDibFromDibRefusesAMissingSource) {
    TDib dib;
    ASSERT_EQ(dib.MakeDib(2, 2, 8), DIB_S_OK);
    uint8_t* const before = dib.bits;
    // The source is checked before the target changes, so the target keeps its buffer.
    EXPECT_EQ(dib.MakeDibFromDib(nullptr), DIB_E_INVALIDARG);
    EXPECT_EQ(dib.bits, before);
}

TEST(Dib, MakeDibFromDibReadsNoMoreThanTheSourceBufferHolds) {
    TDib source;
    ASSERT_EQ(source.MakeDib(2, 2, 8), DIB_S_OK);
    fill(source, 1);
    // A caller grew the header without growing the buffer: only the 8 bytes that exist are read.
    source.header->bmiHeader.biHeight = 4;
    TDib copy;
    ASSERT_EQ(copy.MakeDibFromDib(&source), DIB_S_OK);
    // The size is worked out again from the header fields: 4 rows of 4 bytes are 16, although
    // biSizeImage of the source still says 8. The 8 bytes without a source stay zero.
    ASSERT_EQ(copy.header->bmiHeader.biSizeImage, 16u);
    EXPECT_EQ(std::vector<uint8_t>(copy.bits, copy.bits + 16),
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(Dib, LocalFreeKeepsTheHeader) {
    TDib dib;
    ASSERT_EQ(dib.MakeDib(3, 3, 24), DIB_S_OK);
    dib.auxText1 = L"one";
    dib.auxText2 = L"two";
    // Gives up the pixels, the stride and auxText2, but not auxText1 or the header. Afterwards
    // biSizeImage still says 36 (3 rows of 12 bytes) with no buffer behind it, so test bits, not
    // the size, before touching pixels.
    dib.LocalFree();
    EXPECT_EQ(dib.bits, nullptr);
    EXPECT_EQ(dib.stride, 0);
    EXPECT_TRUE(dib.auxText2.empty());
    EXPECT_EQ(dib.auxText1, L"one");
    EXPECT_EQ(dib.header->bmiHeader.biWidth, 3);
    EXPECT_EQ(dib.header->bmiHeader.biSizeImage, 36u);
}

TEST(Dib, BuildImageWithArgumentsWritesTheHeader) {
    TDib dib;
    // The arguments are width, height, depth and the two resolutions. Ten pixels of 4 bits are 40
    // bits, so a row takes 8 bytes and three rows 24. Unlike after MakeDib, the resolution is the
    // one passed in, not 0.
    dib.BuildImage(10, 3, 4, 3937, 1968);
    BITMAPINFOHEADER const& info = dib.header->bmiHeader;
    EXPECT_EQ(info.biWidth, 10);
    EXPECT_EQ(info.biHeight, 3);
    EXPECT_EQ(info.biBitCount, 4);
    EXPECT_EQ(info.biXPelsPerMeter, 3937);
    EXPECT_EQ(info.biYPelsPerMeter, 1968);
    EXPECT_EQ(dib.stride, 8);
    EXPECT_EQ(info.biSizeImage, 24u);
    ASSERT_NE(dib.bits, nullptr);
    long x = 0;
    long y = 0;
    EXPECT_EQ(dib.GetResolution(&x, &y), DIB_S_OK);
    EXPECT_EQ(x, 3937);
    EXPECT_EQ(y, 1968);
}

TEST(Dib, PixelAllocationFailuresAreLoggedAndReported) {
    struct Case {
        const char* name;
        bool foreign;
        std::string line;
    };
    Case const cases[] = {
        {"standard exception", false, "EXCEPTION: allocating 24 bytes error: std::bad_alloc"},
        {"other exception", true, "EXCEPTION: allocating 24 bytes unknown error."},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        imaging_test::LogCapture log;
        // Built before the failure scope opens, so the allocations of the constructor are not
        // affected.
        TDib dib;
        uint32_t result = 0;
        int failures = 0;
        {
            // The threshold equals the pixel buffer: 2 rows of 12 bytes are 24. The scope ends
            // before the checks, so that their own array allocations and the second MakeDib
            // succeed.
            imaging_test::ArrayNewFailure failure(24, c.foreign);
            result = dib.MakeDib(3, 2, 24);
            failures = failure.failures();
        }
        // Exactly one failure means that the allocation is tried once and not repeated.
        EXPECT_EQ(failures, 1);
        // Reported as a failure: the caller has no pixels to write into.
        EXPECT_EQ(result, DIB_E_FAIL);
        EXPECT_EQ(dib.bits, nullptr);
        // The header keeps the size that was asked for even though bits is null, so biSizeImage
        // alone does not prove that pixels exist.
        EXPECT_EQ(dib.header->bmiHeader.biSizeImage, 24u);
        EXPECT_EQ(log.lines("TDib::BuildImage()", common::log::level::Info),
                  std::vector<std::string>{c.line});

        // The same object works again once memory is there.
        EXPECT_EQ(dib.MakeDib(3, 2, 24), DIB_S_OK);
        EXPECT_NE(dib.bits, nullptr);
    }
}

TEST(Dib, SizesBeyondThirtyTwoBitsGetNoBuffer) {
    struct Case {
        long width, height, bitCount;
    };
    // 100000 x 20000 x 4 bytes wraps in 32 bits; so does a row of 2^26 pixels of 32 bits.
    Case const cases[] = {{100000, 20000, 32}, {1L << 26, 1, 32}, {70000, 70000, 8}};
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        imaging_test::LogCapture log;
        TDib dib;
        // The values fit their header fields, so the answer is DIB_E_FAIL and not
        // DIB_E_INVALIDARG. Here biSizeImage is 0, unlike after a failed allocation, because no
        // valid size was found.
        EXPECT_EQ(dib.MakeDib(c.width, c.height, c.bitCount), DIB_E_FAIL);
        EXPECT_EQ(dib.bits, nullptr);
        EXPECT_EQ(dib.header->bmiHeader.biSizeImage, 0u);
        EXPECT_EQ(log.lines("TDib::BuildImage()", common::log::level::Info).size(), 1u);
    }
}

TEST(Dib, CopyDibWritesIntoAnExistingBufferOfEnoughSize) {
    TDib source;
    ASSERT_EQ(source.MakeDib(3, 2, 8), DIB_S_OK);
    fill(source, 40);
    source.header->bmiColors[200] = RGBQUAD{1, 2, 3, 0};
    source.SetResolution(5, 6);

    TDib target;
    ASSERT_EQ(target.MakeDib(4, 4, 8), DIB_S_OK);
    uint8_t* const buffer = target.bits;
    // The call copies from the object into its argument. The source needs 8 bytes and the target
    // has 16, so the buffer is reused and the pointer held by a caller stays valid.
    ASSERT_EQ(source.CopyDib(&target), DIB_S_OK);
    EXPECT_EQ(target.bits, buffer);
    // 1064 bytes are the 40-byte header and the 256 palette entries, so changed entry 200 and the
    // resolution come along. The target header now describes 3 x 2 pixels, less than its buffer
    // holds.
    EXPECT_EQ(std::memcmp(target.header, source.header, 1064), 0);
    EXPECT_EQ(target.stride, 4);
    EXPECT_EQ(std::vector<uint8_t>(target.bits, target.bits + 8),
              std::vector<uint8_t>(source.bits, source.bits + 8));
    EXPECT_EQ(target.bits[8], 0);  // beyond the copied size the target keeps its bytes
}

TEST(Dib, CopyDibRefusesATargetTooSmall) {
    TDib source;
    ASSERT_EQ(source.MakeDib(4, 4, 24), DIB_S_OK);
    fill(source, 1);
    TDib target;
    ASSERT_EQ(target.MakeDib(2, 2, 24), DIB_S_OK);
    // 99 cannot be a real stride, as it is no multiple of 4. It shows that a refused copy leaves
    // even this field alone.
    target.stride = 99;
    // Writing 48 bytes into the 16-byte buffer would run past its end.
    EXPECT_EQ(source.CopyDib(&target), DIB_E_INVALIDARG);
    EXPECT_EQ(target.header->bmiHeader.biWidth, 2);
    EXPECT_EQ(target.header->bmiHeader.biSizeImage, 16u);
    EXPECT_EQ(target.stride, 99);
    EXPECT_EQ(std::vector<uint8_t>(target.bits, target.bits + 16), std::vector<uint8_t>(16, 0));

    EXPECT_EQ(source.CopyDib(nullptr), DIB_E_INVALIDARG);
}

TEST(Dib, MakeHdrDibKeepsTheSmallerByte) {
    TDib first;
    TDib second;
    ASSERT_EQ(first.MakeDib(2, 1, 24), DIB_S_OK);
    ASSERT_EQ(second.MakeDib(2, 1, 24), DIB_S_OK);
    // Two pixels of 24 bits take 6 bytes, padded to 8. The last two values are padding and are
    // compared like the rest: 0 and 9 give 0.
    uint8_t const a[8] = {10, 200, 30, 40, 50, 60, 0, 0};
    uint8_t const b[8] = {20, 100, 30, 0, 255, 61, 0, 9};
    std::memcpy(first.bits, a, 8);
    std::memcpy(second.bits, b, 8);
    first.SetResolution(7, 8);

    TDib result;
    ASSERT_EQ(result.MakeDib(3, 3, 8), DIB_S_OK);  // a 12-byte buffer, large enough
    result.MakeHDRDib(&first, &second);
    EXPECT_EQ(std::vector<uint8_t>(result.bits, result.bits + 8),
              (std::vector<uint8_t>{10, 100, 30, 0, 50, 60, 0, 0}));
    // The header comes from the first picture, here with resolution 7 and 8, which the second does
    // not have. The order of the arguments thus matters even though the smaller byte does not
    // depend on it.
    EXPECT_EQ(std::memcmp(&result.header->bmiHeader, &first.header->bmiHeader, 40), 0);
    EXPECT_EQ(result.stride, first.stride);
}

TEST(Dib, MakeHdrDibChangesNothingForMismatchedOrTooLargeImages) {
    TDib first;
    TDib second;
    TDib other;
    // The two equal pictures need 4 * 12 = 48 bytes and the shorter one 24, against 16 bytes in
    // the result buffer.
    ASSERT_EQ(first.MakeDib(4, 4, 24), DIB_S_OK);
    ASSERT_EQ(second.MakeDib(4, 4, 24), DIB_S_OK);
    ASSERT_EQ(other.MakeDib(4, 2, 24), DIB_S_OK);
    fill(first, 1);
    fill(second, 2);
    struct Case {
        const char* name;
        const TDib* a;
        const TDib* b;
    };
    Case const cases[] = {
        {"sizes differ", &first, &other},
        {"second missing", &first, nullptr},
        {"result buffer too small", &first, &second},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TDib result;
        ASSERT_EQ(result.MakeDib(2, 2, 24), DIB_S_OK);
        // The outcome is read from the result object: width, stride and zeroed pixels must be as
        // MakeDib left them.
        result.MakeHDRDib(c.a, c.b);
        EXPECT_EQ(result.header->bmiHeader.biWidth, 2);
        EXPECT_EQ(result.stride, 8);
        EXPECT_EQ(std::vector<uint8_t>(result.bits, result.bits + 16), std::vector<uint8_t>(16, 0));
    }
}

TEST(Dib, SetResolutionIsReadBackWidened) {
    TDib dib;
    // Works without MakeDib, since the header exists from construction. The fields are signed
    // 32-bit, so -5 must come back as -5 in the wider long and not as a large positive number.
    EXPECT_EQ(dib.SetResolution(-5, 2147483647), DIB_S_OK);
    long x = 0;
    long y = 0;
    EXPECT_EQ(dib.GetResolution(&x, &y), DIB_S_OK);
    EXPECT_EQ(x, -5);
    EXPECT_EQ(y, 2147483647);
}

TEST(GraphicFormats, HoldTheEightRowsInOrder) {
    // Names, extensions and ids are parallel lists joined by position, and current is a position
    // in them, not an id. A new format must be added at the same place in all three.
    TGraphicFormats formats;
    EXPECT_EQ(formats.compressionLevel, 5);
    EXPECT_EQ(formats.current, 0u);
    EXPECT_EQ(formats.names, (std::vector<std::string>{"Windows BMP", "JPEG", "JPEG2000", "PNG", "TIFF",
                                                       "WEBP", "GIF", "WSQ"}));
    EXPECT_EQ(formats.extensions,
              (std::vector<std::string>{".bmp", ".jpg", ".jp2", ".png", ".tif", ".webp", ".gif", ".wsq"}));
    std::vector<int> ids;
    for (eImageFormat id : formats.ids) {
        ids.push_back(id);
        EXPECT_EQ(ConvertFormat(id), id);  // every table id is its own imaging format code
    }
    // The ids do not follow the row order: row 2, JPEG2000, has id 8, and row 3, PNG, has id 2.
    // Using an id as an index would pick the wrong row.
    EXPECT_EQ(ids, (std::vector<int>{0, 1, 8, 2, 3, 9, 4, 7}));
}

TEST(GraphicFormats, CreateByIdChoosesTheRowOfTheId) {
    struct Case {
        int id;
        unsigned row;
        const char* extension;
    };
    Case const cases[] = {{0, 0, ".bmp"}, {1, 1, ".jpg"},  {8, 2, ".jp2"}, {2, 3, ".png"},
                          {3, 4, ".tif"}, {9, 5, ".webp"}, {4, 6, ".gif"}, {7, 7, ".wsq"}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.id);
        // The id is looked up and its position stored in current: id 9 gives row 5, hence ".webp".
        // The second argument becomes the compression level, replacing the default of 5.
        TGraphicFormats const formats = TGraphicFormats::CreateById(static_cast<eImageFormat>(c.id), 3);
        EXPECT_EQ(formats.current, c.row);
        EXPECT_EQ(formats.extensions[formats.current], c.extension);
        EXPECT_EQ(formats.compressionLevel, 3);
        EXPECT_EQ(formats.names.size(), 8u);
    }
}

TEST(GraphicFormats, CreateByIdThrowsForIdsWithoutARow) {
    // 5 and 6 are gaps between used ids, and 10 and -1 lie outside them.
    for (int id : {5, 6, 10, -1}) {
        SCOPED_TRACE(id);
        try {
            TGraphicFormats::CreateById(static_cast<eImageFormat>(id), 5);
            // Reached only when the call returns normally; without it a missing exception would
            // let the test pass.
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Can't create format from id!");
        }
    }
}

TEST(GraphicFormats, ConvertFormatMapsOntoImagingCodes) {
    struct Case {
        int id;
        int code;
    };
    // An id without a code gives 255 and no exception, unlike CreateById. 5 and 6 are gaps here as
    // well.
    Case const cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3},    {4, 4},    {5, 255}, {6, 255},
                          {7, 7}, {8, 8}, {9, 9}, {10, 255}, {12, 255}, {-1, 255}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(ConvertFormat(static_cast<eImageFormat>(c.id)), c.code);
    }
}

}  // namespace
