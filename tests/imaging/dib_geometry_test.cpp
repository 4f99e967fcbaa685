// The DIB geometry: turns, mirrors and crops checked pixel for pixel against ImageMagick on PPM
// and PGM files, and the small cases of each operation (shift, quick crop, zoom, resizes, canvas,
// box fitting, resampling, refused depths and angles).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imaging/dib.h"
#include "imaging/dib_geometry.h"
#include "imaging/dib_test_support.h"
#include "imaging/loading_test_support.h"
#include "support/tools.h"

namespace {

using Bytes = std::vector<uint8_t>;
using imaging_test::TopDownImage;

// The same absolute path is tested in SetUp and run in convert, so the tool that was found is the
// one that is used.
constexpr const char* kConvert = "/usr/bin/convert";

// Copies biSizeImage bytes, row padding included. Comparisons through this helper therefore also
// fix the value of the padding bytes.
Bytes pixelsOf(const TDib& dib) {
    return Bytes(dib.bits, dib.bits + dib.header->bmiHeader.biSizeImage);
}

// A DIB whose stored bytes are `bytes` (bottom row first).
void makeDib(TDib& dib, int width, int height, int bitCount, const Bytes& bytes) {
    ASSERT_EQ(dib.MakeDib(width, height, bitCount), DIB_S_OK);
    // The caller has to supply the row padding as well: two 8-bit pixels need four bytes. A wrong
    // count stops here, before memcpy could read or write past an end.
    ASSERT_EQ(bytes.size(), dib.header->bmiHeader.biSizeImage);
    std::memcpy(dib.bits, bytes.data(), bytes.size());
}

// Takes ImageMagick as the reference for whole pictures. The tests compare displayed images, top
// row first, so neither the bottom-up storage nor the padding of a DIB matters to them.
class ImageMagickOracle : public ::testing::Test {
protected:
    void SetUp() override {
        if (!paravon_test::haveTool(kConvert)) {
            GTEST_SKIP() << "ImageMagick is not installed";
        }
    }

    // What ImageMagick makes of the DIB with `options`.
    TopDownImage convert(const TDib& dib, const std::string& options) {
        // topDown puts the rows in display order, which is how PNM files store them. The channel
        // count then picks the extension, so grey images stay grey on the way through the tool.
        TopDownImage const image = imaging_test::topDown(dib);
        std::string const extension = image.channels == 1 ? ".pgm" : ".ppm";
        std::string const in = dir_.file("in" + extension);
        std::string const out = dir_.file("out" + extension);
        imaging_test::writePnm(in, image);
        auto const result =
            paravon_test::runTool(std::string(kConvert) + " '" + in + "' " + options + " '" + out + "' 2>&1");
        // The result is checked with EXPECT because the function returns an image; the tool's
        // output, errors included, is shown if it fails.
        EXPECT_TRUE(result.ok) << result.output;
        return imaging_test::readPnm(out);
    }

    // gtest builds a new fixture for each test, so each has its own folder. Within a test every
    // conversion writes over the same two files.
    paravon_test::TempDir dir_;
};

struct Shape {
    int width, height, bitCount;
};
// Odd widths put padding at the row ends; 8 bits are compared as PGM, 24 and 32 bits as PPM.
Shape const kShapes[] = {{7, 5, 24}, {13, 4, 8}, {1, 6, 24}, {6, 1, 8}, {5, 3, 32}};

// Gives a label such as 7x5x24 for the failure trace.
std::string nameOf(const Shape& shape) {
    return std::to_string(shape.width) + "x" + std::to_string(shape.height) + "x" +
           std::to_string(shape.bitCount);
}

// A 32-bit DIB is compared through its first three bytes: ImageMagick sees it as PPM.
TopDownImage colourOf(const TDib& dib) {
    if (dib.header->bmiHeader.biBitCount != 32) {
        return imaging_test::topDown(dib);
    }
    TDib wide;
    // To24bits is not a const member, hence the cast. It writes its result into a separate DIB,
    // which is what gets compared.
    EXPECT_EQ(const_cast<TDib&>(dib).To24bits(&wide), DIB_S_OK);
    return imaging_test::topDown(wide);
}

// Checks both forms of RotateDib on each shape and angle: the one on a header with a separate
// pixel array, and the one on a DIB.
TEST_F(ImageMagickOracle, QuarterAndHalfTurns) {
    struct Turn {
        // Angles are in tenths of a degree and count counter-clockwise, the opposite of
        // ImageMagick: 900 is 90 degrees to the left, which the tool calls 270. A negative angle
        // turns the other way, so -900 matches "-rotate 90".
        long angle;
        const char* options;  // ImageMagick turns clockwise for positive degrees
    };
    Turn const turns[] = {{900, "-rotate 270"},
                          {2700, "-rotate 90"},
                          {1800, "-rotate 180"},
                          {-900, "-rotate 90"},
                          {-2700, "-rotate 270"},
                          {-1800, "-rotate 180"},
                          {0, ""},
                          {3600, ""}};
    uint32_t seed = 1;
    for (Shape const& shape : kShapes) {
        for (Turn const& turn : turns) {
            SCOPED_TRACE(nameOf(shape) + " by " + std::to_string(turn.angle));
            TDib dib;
            ASSERT_EQ(dib.MakeDib(shape.width, shape.height, shape.bitCount), DIB_S_OK);
            imaging_test::fillRandom(dib, seed++);
            TopDownImage const expected = convert(dib, turn.options);
            // Stops if the tool gave no picture, since an empty expectation would only lead to
            // confusing mismatches.
            ASSERT_GT(expected.width, 0);

            // The in-place form on a raw record.
            TDib source;
            ASSERT_EQ(source.MakeDibFromDib(&dib), DIB_S_OK);
            BITMAPINFO header = *source.header;
            // The call replaces this array with another one, so it gets its own new[] copy and not
            // the buffer that belongs to the source DIB.
            auto* bits = new uint8_t[header.bmiHeader.biSizeImage];
            std::memcpy(bits, source.bits, header.bmiHeader.biSizeImage);
            EXPECT_TRUE(RotateDib(&header, &bits, turn.angle));
            // Building a DIB from the returned width and height checks the header too: its image
            // size must agree with what MakeDib works out. That check also has to come before the
            // memcpy, which relies on both sizes being equal.
            TDib record;
            ASSERT_EQ(record.MakeDib(header.bmiHeader.biWidth, header.bmiHeader.biHeight, shape.bitCount),
                      DIB_S_OK);
            ASSERT_EQ(record.header->bmiHeader.biSizeImage, header.bmiHeader.biSizeImage);
            std::memcpy(record.bits, bits, header.bmiHeader.biSizeImage);
            delete[] bits;
            EXPECT_EQ(colourOf(record), expected);

            // The form on a DIB.
            EXPECT_TRUE(RotateDib(&dib, turn.angle, false));
            EXPECT_EQ(colourOf(dib), expected);
        }
    }
}

// Rotate180 works inside the existing buffer. The pointer is kept and compared, because RotateDib
// by 1800 gives the same picture and would otherwise pass as well.
TEST_F(ImageMagickOracle, HalfTurnInPlace) {
    uint32_t seed = 100;
    for (Shape const& shape : kShapes) {
        SCOPED_TRACE(nameOf(shape));
        TDib dib;
        ASSERT_EQ(dib.MakeDib(shape.width, shape.height, shape.bitCount), DIB_S_OK);
        imaging_test::fillRandom(dib, seed++);
        TopDownImage const expected = convert(dib, "-rotate 180");
        uint8_t* const buffer = dib.bits;
        EXPECT_TRUE(Rotate180(&dib));
        EXPECT_EQ(dib.bits, buffer);
        EXPECT_EQ(colourOf(dib), expected);
    }
}

TEST_F(ImageMagickOracle, Mirrors) {
    struct Mirror {
        int type;
        const char* options;
    };
    // Type 1 swaps left and right, type 2 swaps top and bottom, and type 3 does both, which equals
    // a half turn.
    Mirror const mirrors[] = {{1, "-flop"}, {2, "-flip"}, {3, "-flip -flop"}};
    uint32_t seed = 200;
    for (Shape const& shape : kShapes) {
        for (Mirror const& mirror : mirrors) {
            SCOPED_TRACE(nameOf(shape) + " type " + std::to_string(mirror.type));
            TDib dib;
            ASSERT_EQ(dib.MakeDib(shape.width, shape.height, shape.bitCount), DIB_S_OK);
            imaging_test::fillRandom(dib, seed++);
            TopDownImage const expected = convert(dib, mirror.options);
            EXPECT_TRUE(MirrorDib(dib.header, dib.bits, mirror.type));
            EXPECT_EQ(colourOf(dib), expected);
        }
    }
}

TEST_F(ImageMagickOracle, CropsInsideTheImage) {
    struct Crop {
        tagRECT rect;
        const char* options;
    };
    // Rectangles count from the top left as displayed, with right and bottom exclusive: {1, 1, 4,
    // 3} is 4 - 1 = 3 wide and 3 - 1 = 2 high at offset 1,1, hence "3x2+1+1".
    Crop const crops[] = {
        {{1, 1, 4, 3}, "-crop 3x2+1+1"},
        {{0, 0, 7, 5}, "-crop 7x5+0+0"},
        {{2, 0, 7, 5}, "-crop 5x5+2+0"},
        {{0, 3, 2, 5}, "-crop 2x2+0+3"},
        {{6, 4, 7, 5}, "-crop 1x1+6+4"},
        {{4, 3, 1, 1}, "-crop 3x2+1+1"},  // corners given the other way round
        {{0, 0, 3, 2}, "-crop 3x2+0+0"},
    };
    uint32_t seed = 300;
    for (int bitCount : {24, 8, 32}) {
        for (Crop const& crop : crops) {
            // Inside the image the flag must make no difference, so both values are held to the
            // same expected picture. It matters only for rectangles that reach outside, which have
            // their own tests below.
            for (bool keepRectSize : {false, true}) {
                SCOPED_TRACE(std::string(crop.options) + " at " + std::to_string(bitCount) +
                             (keepRectSize ? " keeping" : ""));
                TDib dib;
                ASSERT_EQ(dib.MakeDib(7, 5, bitCount), DIB_S_OK);
                imaging_test::fillRandom(dib, seed++);
                // Without +repage ImageMagick would remember the crop's offset on the old canvas.
                TopDownImage const expected = convert(dib, std::string(crop.options) + " +repage");
                // CropImage takes a pointer and may cut the rectangle down to the image, so it
                // works on a copy of the table entry.
                tagRECT rect = crop.rect;
                EXPECT_TRUE(CropImage(&dib, &rect, keepRectSize));
                EXPECT_EQ(colourOf(dib), expected);
            }
        }
    }
}

// Fixes the direction of the turn by hand, without an outside tool. Turning AB to the left puts B
// on top, and as the bottom row is stored first, A's bytes come first in the result.
TEST(DibGeometry, QuarterTurnsOfTwoPixels) {
    // A and B from left to right as displayed; the stored row is the only row.
    Bytes const ab = {1, 2, 3, 4, 5, 6, 0, 0};
    struct Case {
        long angle;
        Bytes stored;  // two rows of one pixel, bottom first
    };
    Case const cases[] = {
        {900, {1, 2, 3, 0, 4, 5, 6, 0}},   // B on top, A below
        {2700, {4, 5, 6, 0, 1, 2, 3, 0}},  // A on top, B below
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.angle);
        TDib dib;
        makeDib(dib, 2, 1, 24, ab);
        dib.SetResolution(100, 200);
        BITMAPINFO header = *dib.header;
        // The row holds 6 pixel bytes padded to 8. After the turn there are two rows of 3 bytes
        // padded to 4, so the total is 8 again although the layout differs.
        auto* bits = new uint8_t[8];
        std::memcpy(bits, ab.data(), 8);
        EXPECT_TRUE(RotateDib(&header, &bits, c.angle));
        EXPECT_EQ(header.bmiHeader.biWidth, 1);
        EXPECT_EQ(header.bmiHeader.biHeight, 2);
        EXPECT_EQ(header.bmiHeader.biSizeImage, 8u);
        // Width and height change places in a quarter turn, but the two resolutions do not: they
        // stay 100 and 200.
        EXPECT_EQ(header.bmiHeader.biXPelsPerMeter, 100);
        EXPECT_EQ(header.bmiHeader.biYPelsPerMeter, 200);
        EXPECT_EQ(Bytes(bits, bits + 8), c.stored);
        delete[] bits;
    }
}

TEST(DibGeometry, TurnByZeroGivesACopyInANewBuffer) {
    TDib dib;
    makeDib(dib, 2, 2, 8, {1, 2, 0, 0, 3, 4, 0, 0});
    BITMAPINFO header = *dib.header;
    // The 7 is a marker. It must be gone afterwards, which shows that the header was set up anew
    // and not just left alone.
    header.bmiHeader.biClrUsed = 7;
    auto* bits = new uint8_t[8];
    std::memcpy(bits, dib.bits, 8);
    uint8_t* const before = bits;
    EXPECT_TRUE(RotateDib(&header, &bits, 0));
    // The old array has been released by now, so its address is only compared and never read. The
    // new array cannot have the same address as long as it is allocated before the old one is
    // freed.
    EXPECT_NE(bits, before);
    EXPECT_EQ(Bytes(bits, bits + 8), pixelsOf(dib));
    EXPECT_EQ(header.bmiHeader.biClrUsed, 0u);
    delete[] bits;
}

// The two forms treat an 8-bit palette differently. The raw form leaves the caller's colours in
// place, while the DIB form ends with a grey ramp in which entry i has the value i.
TEST(DibGeometry, RawTurnKeepsThePaletteButDibTurnTakesTheRamp) {
    TDib dib;
    makeDib(dib, 2, 1, 8, {0, 1, 0, 0});
    // RGBQUAD lists blue, green, red: entry 0 is pure red and entry 1 pure blue, neither of which
    // occurs in a grey ramp.
    dib.header->bmiColors[0] = RGBQUAD{0, 0, 255, 0};
    dib.header->bmiColors[1] = RGBQUAD{255, 0, 0, 0};

    BITMAPINFO header = *dib.header;
    auto* bits = new uint8_t[4];
    std::memcpy(bits, dib.bits, 4);
    EXPECT_TRUE(RotateDib(&header, &bits, 900));
    EXPECT_EQ(header.bmiColors[0].rgbRed, 255);
    EXPECT_EQ(header.bmiColors[1].rgbBlue, 255);
    delete[] bits;

    EXPECT_TRUE(RotateDib(&dib, 900, true));
    EXPECT_EQ(dib.header->bmiHeader.biWidth, 1);
    EXPECT_EQ(dib.header->bmiColors[0].rgbRed, 0);
    // Entry 1 was blue 255 and is now 1, its value in the ramp.
    EXPECT_EQ(dib.header->bmiColors[1].rgbBlue, 1);
}

// Here true does not mean that the image was turned. An unsupported depth or angle also gives
// true, with the pointer, header and pixels unchanged, so a caller who needs to know must look at
// the image.
TEST(DibGeometry, TurnsWithoutAViewOrAngleLeaveTheImage) {
    struct Case {
        const char* name;
        int bitCount;
        long angle;
    };
    // These would otherwise come back as an all-black image of the turned size.
    Case const cases[] = {
        {"16 bits", 16, 900}, {"4 bits", 4, 1800}, {"45 degrees", 24, 450}, {"a turn and a half", 24, 5400}};
    // The last case is 540 degrees: it is not reduced to a half turn, although 3600 is accepted as
    // a full turn elsewhere in these tests.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TDib dib;
        ASSERT_EQ(dib.MakeDib(3, 2, c.bitCount), DIB_S_OK);
        imaging_test::fillRandom(dib, 9);
        Bytes const pixels = pixelsOf(dib);
        BITMAPINFO header = *dib.header;
        auto* bits = new uint8_t[pixels.size()];
        std::memcpy(bits, pixels.data(), pixels.size());
        uint8_t* const before = bits;
        EXPECT_TRUE(RotateDib(&header, &bits, c.angle));
        // The same array must still be there, in contrast to a turn by zero, which hands back a
        // copy in a new one.
        EXPECT_EQ(bits, before);
        EXPECT_EQ(std::memcmp(&header, dib.header, sizeof header), 0);
        EXPECT_EQ(Bytes(bits, bits + pixels.size()), pixels);
        delete[] bits;

        EXPECT_TRUE(RotateDib(&dib, c.angle, false));
        EXPECT_EQ(dib.header->bmiHeader.biWidth, 3);
        EXPECT_EQ(pixelsOf(dib), pixels);
    }
}

// The form with separate source and target does answer false for depths it cannot turn, unlike the
// two forms above.
TEST(DibGeometry, PixelTurnRefusesWhatItCannotTurn) {
    TDib source;
    TDib target;
    ASSERT_EQ(source.MakeDib(2, 2, 16), DIB_S_OK);
    ASSERT_EQ(target.MakeDib(2, 2, 24), DIB_S_OK);
    source.SetResolution(5, 6);
    EXPECT_FALSE(RotateDib(source.header, target.header, source.bits, target.bits, 900));  // depths differ
    ASSERT_EQ(target.MakeDib(2, 2, 16), DIB_S_OK);
    EXPECT_FALSE(RotateDib(source.header, target.header, source.bits, target.bits, 900));  // no 16-bit turn
    long x = 0;
    long y = 0;
    target.GetResolution(&x, &y);
    // A refused call can therefore still have changed the target header, and a caller must not
    // take false to mean that nothing was touched.
    EXPECT_EQ(x, 5);  // the resolutions are copied before the depth check
    EXPECT_EQ(y, 6);
    EXPECT_FALSE(RotateDib(nullptr, target.header, source.bits, target.bits, 900));
}

// The caller prepares the target in the turned size, here 1 x 2 for a 2 x 1 source, because this
// form writes pixels but allocates no buffer.
TEST(DibGeometry, PixelTurnWritesOnlyIntoATargetOfTheTurnedSize) {
    TDib source;
    makeDib(source, 2, 1, 8, {1, 2, 0, 0});
    TDib turned;
    ASSERT_EQ(turned.MakeDib(1, 2, 8), DIB_S_OK);
    EXPECT_TRUE(RotateDib(source.header, turned.header, source.bits, turned.bits, 2700));
    EXPECT_EQ(pixelsOf(turned), (Bytes{2, 0, 0, 0, 1, 0, 0, 0}));  // A on top, B below

    // A target of the source's own size cannot hold a quarter turn: it is left as it was.
    TDib same;
    ASSERT_EQ(same.MakeDib(2, 1, 8), DIB_S_OK);
    // 0x33 occurs nowhere in the source, so any byte written into the target would show.
    std::memset(same.bits, 0x33, 4);
    // The answer is true even though nothing was written. Only the pixels reveal that the size did
    // not fit.
    EXPECT_TRUE(RotateDib(source.header, same.header, source.bits, same.bits, 900));
    EXPECT_EQ(pixelsOf(same), Bytes(4, 0x33));
}

TEST(DibGeometry, HalfTurnRefusesAMismatchedSize) {
    TDib dib;
    makeDib(dib, 2, 1, 8, {1, 2, 0, 0});
    // The row is 4 bytes and the height 1, so 8 does not match, and the buffer really holds only 4
    // bytes. Trusting the field would read and write past its end.
    dib.header->bmiHeader.biSizeImage = 8;  // larger than stride x height
    EXPECT_FALSE(Rotate180(dib.header, dib.bits));
    EXPECT_EQ(Bytes(dib.bits, dib.bits + 4), (Bytes{1, 2, 0, 0}));
    EXPECT_FALSE(Rotate180(nullptr));

    // Eight 1-bit pixels share one byte, so they cannot be moved as whole pixels and the turn is
    // refused.
    TDib packed;
    ASSERT_EQ(packed.MakeDib(8, 1, 1), DIB_S_OK);
    EXPECT_FALSE(Rotate180(&packed));

    TDib sixteen;
    // RotateDib has no 16-bit turn, but Rotate180 does. The pixels {1, 2} and {3, 4} change places
    // while the bytes inside each keep their order.
    makeDib(sixteen, 2, 1, 16, {1, 2, 3, 4});
    EXPECT_TRUE(Rotate180(&sixteen));  // two-byte pixels move whole
    EXPECT_EQ(pixelsOf(sixteen), (Bytes{3, 4, 1, 2}));
}

TEST(DibGeometry, MirrorOfAnUnknownTypeChangesNothing) {
    TDib dib;
    makeDib(dib, 2, 1, 24, {1, 2, 3, 4, 5, 6, 0, 0});
    // An unknown type counts as success with nothing to do; packed depths and missing pixels are
    // refused with false.
    EXPECT_TRUE(MirrorDib(dib.header, dib.bits, 4));
    EXPECT_EQ(pixelsOf(dib), (Bytes{1, 2, 3, 4, 5, 6, 0, 0}));
    EXPECT_TRUE(MirrorDib(dib.header, dib.bits, 1));
    // The two pixels change places but the padding stays at the end of the row. Reversing the row
    // with its padding would put the zeros first.
    EXPECT_EQ(pixelsOf(dib), (Bytes{4, 5, 6, 1, 2, 3, 0, 0}));

    TDib packed;
    ASSERT_EQ(packed.MakeDib(8, 1, 4), DIB_S_OK);
    EXPECT_FALSE(MirrorDib(packed.header, packed.bits, 1));
    EXPECT_FALSE(MirrorDib(dib.header, nullptr, 1));
}

// The shift is given in pixels and done in whole bytes over the buffer as one run, without regard
// to rows: shift * bitCount / 8, with the fraction dropped towards zero. One 16-bit pixel is 2
// bytes, seven 1-bit pixels are 0, and -16 of them are -2. The bytes left free become zero.
TEST(DibGeometry, ShiftMovesTheWholeBuffer) {
    struct Case {
        const char* name;
        int bitCount;
        long shift;
        Bytes after;
    };
    // The huge shifts guard against overflow: 2^62 pixels of 8 bits are 2^65 bits, which wraps to
    // 0 in 64 bits and would look like no shift at all. They have to clear the buffer like any
    // other shift past its end.
    Case const cases[] = {
        {"two 8-bit pixels on", 8, 2, {0, 0, 1, 2}},
        {"one 8-bit pixel back", 8, -1, {2, 3, 4, 0}},
        {"nothing", 8, 0, {1, 2, 3, 4}},
        {"past the end", 8, 4, {0, 0, 0, 0}},
        {"past the start", 8, -9, {0, 0, 0, 0}},
        {"one 16-bit pixel on", 16, 1, {0, 0, 1, 2}},
        {"fewer than 8 bits", 1, 7, {1, 2, 3, 4}},
        {"eight 1-bit pixels on", 1, 8, {0, 1, 2, 3}},
        {"four 1-bit pixels back, less than a byte", 1, -4, {1, 2, 3, 4}},
        {"sixteen 1-bit pixels back", 1, -16, {3, 4, 0, 0}},
        {"a huge shift", 8, 1L << 62, {0, 0, 0, 0}},
        {"a huge shift back", 8, -(1L << 62), {0, 0, 0, 0}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the depth and the image size are filled in. Width and height stay 0, which is
        // enough because the shift does not work row by row.
        BITMAPINFO header{};
        header.bmiHeader.biBitCount = static_cast<uint16_t>(c.bitCount);
        header.bmiHeader.biSizeImage = 4;
        auto* bits = new uint8_t[4]{1, 2, 3, 4};
        uint8_t* const before = bits;
        EXPECT_TRUE(ShiftDib(&header, &bits, c.shift));
        EXPECT_EQ(bits, before);
        EXPECT_EQ(Bytes(bits, bits + 4), c.after);
        delete[] bits;
    }
    // Missing arguments are answered with true, as nothing is there to move.
    EXPECT_TRUE(ShiftDib(nullptr, nullptr, 3));
}

// A crop of full width from the top needs no new buffer: the rows to keep are moved within the old
// one and the header is shortened. As the bottom row is stored first, the rows that go are those
// at the start of the buffer.
TEST(DibGeometry, QuickCropKeepsTheTopRowsInTheSameBuffer) {
    TDib dib;
    ASSERT_EQ(dib.MakeDib(3, 10, 8), DIB_S_OK);
    for (int row = 0; row < 10; ++row) {
        std::memset(dib.bits + row * 4, row + 1, 3);  // stored row r holds r + 1
    }
    uint8_t* const buffer = dib.bits;
    Bytes const all = pixelsOf(dib);

    tagRECT beyond{0, 0, 3, 20};
    EXPECT_TRUE(CropImage(&dib, &beyond, false));
    EXPECT_EQ(beyond.bottom, 10);  // the caller's rectangle is cut to the height
    EXPECT_EQ(dib.header->bmiHeader.biHeight, 10);
    EXPECT_EQ(pixelsOf(dib), all);

    // The capture starts after the first crop, so the three lines checked below belong to the
    // second one alone.
    imaging_test::LogCapture log;
    tagRECT top{0, 0, 3, 5};
    EXPECT_TRUE(CropImage(&dib, &top, false));
    EXPECT_EQ(dib.bits, buffer);
    EXPECT_EQ(dib.header->bmiHeader.biHeight, 5);
    EXPECT_EQ(dib.header->bmiHeader.biSizeImage, 20u);
    // The top five rows as displayed are the stored rows 5 to 9.
    for (int row = 0; row < 5; ++row) {
        // Stored row 5 held 6, and it is now row 0, so row r holds r + 6.
        EXPECT_EQ(dib.bits[row * 4], row + 6) << "row " << row;
    }
    auto const lines = log.lines("CropImage()", common::log::level::Info);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "begin");
    // Only the start of the line is compared, since what follows the bracket is not fixed here.
    EXPECT_EQ(lines[1].rfind("quick procedure (", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("end (", 0), 0u) << lines[2];
}

TEST(DibGeometry, CropKeepingTheRectangleFillsOutsideWithBlack) {
    TDib dib;
    makeDib(dib, 4, 1, 24, {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4});
    dib.SetResolution(300, 400);
    // The rectangle runs from column -2 up to but not including 3, which makes it 5 wide: two
    // black pixels, then pixels 1, 2 and 3. The fourth pixel falls outside, and 15 bytes are
    // padded to 16.
    tagRECT rect{-2, 0, 3, 1};
    EXPECT_TRUE(CropImage(&dib, &rect, true));
    EXPECT_EQ(dib.header->bmiHeader.biWidth, 5);
    EXPECT_EQ(dib.header->bmiHeader.biHeight, 1);
    EXPECT_EQ(pixelsOf(dib), (Bytes{0, 0, 0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 0}));
    long x = 0;
    long y = 0;
    dib.GetResolution(&x, &y);
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 400);
}

TEST(DibGeometry, CropLargerThanTheImageIsCutUnlessKept) {
    TDib dib;
    makeDib(dib, 2, 2, 8, {1, 2, 0, 0, 3, 4, 0, 0});
    // The rectangle reaches one pixel beyond each side. Without the flag it is cut back to the
    // whole 2 x 2 image; with it the result is 4 x 4 with a black border one pixel wide.
    tagRECT rect{-1, -1, 3, 3};
    EXPECT_TRUE(CropImage(&dib, &rect, false));
    EXPECT_EQ(dib.header->bmiHeader.biWidth, 2);
    EXPECT_EQ(dib.header->bmiHeader.biHeight, 2);
    EXPECT_EQ(pixelsOf(dib), (Bytes{1, 2, 0, 0, 3, 4, 0, 0}));

    tagRECT kept{-1, -1, 3, 3};
    EXPECT_TRUE(CropImage(&dib, &kept, true));
    EXPECT_EQ(dib.header->bmiHeader.biWidth, 4);
    EXPECT_EQ(dib.header->bmiHeader.biHeight, 4);
    EXPECT_EQ(pixelsOf(dib), (Bytes{0, 0, 0, 0, 0, 1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 0}));
}

// A refused crop answers false and leaves the image as it was, unlike the unsupported turns, which
// answer true.
TEST(DibGeometry, CropRefusesPackedDepthsAndEmptyRectangles) {
    TDib packed;
    ASSERT_EQ(packed.MakeDib(8, 2, 1), DIB_S_OK);
    packed.bits[0] = 0xA5;
    tagRECT rect{1, 0, 4, 1};
    // Whole bytes per pixel cannot describe 1-bit pixels: refused rather than blanked.
    EXPECT_FALSE(CropImage(&packed, &rect, false));
    EXPECT_EQ(packed.header->bmiHeader.biWidth, 8);
    EXPECT_EQ(packed.bits[0], 0xA5);

    TDib dib;
    makeDib(dib, 2, 1, 8, {1, 2, 0, 0});
    // Left equals right, so the rectangle has no width. It must not lead to an image without
    // pixels.
    tagRECT empty{1, 0, 1, 1};
    EXPECT_FALSE(CropImage(&dib, &empty, false));
    EXPECT_EQ(pixelsOf(dib), (Bytes{1, 2, 0, 0}));
    EXPECT_FALSE(CropImage(&dib, nullptr, false));
    EXPECT_FALSE(CropImage(nullptr, &empty, false));
}

// Zooming by 200 percent equals resizing to twice the size and keeping the middle: 200 x 100, cut
// at (200 - 100) / 2 = 50 and (100 - 50) / 2 = 25. The expected image is built from those two
// operations, so the test checks how they are combined and not the interpolation.
TEST(DibGeometry, ZoomKeepsTheSize) {
    TDib dib;
    ASSERT_EQ(dib.MakeDib(100, 50, 24), DIB_S_OK);
    imaging_test::fillRandom(dib, 5);
    TDib expected;
    ASSERT_EQ(expected.MakeDibFromDib(&dib), DIB_S_OK);
    ASSERT_TRUE(ResizeImage(&expected, 200, 100));
    tagRECT middle{50, 25, 150, 75};
    ASSERT_TRUE(CropImage(&expected, &middle, true));

    EXPECT_TRUE(ZoomImage(&dib, 200));
    EXPECT_EQ(dib.header->bmiHeader.biWidth, 100);
    EXPECT_EQ(dib.header->bmiHeader.biHeight, 50);
    EXPECT_EQ(pixelsOf(dib), pixelsOf(expected));

    Bytes const before = pixelsOf(dib);
    EXPECT_TRUE(ZoomImage(&dib, 100));
    // At 100 percent the pixels have to stay exactly the same; even a resize to the same size is
    // not allowed to blur them.
    EXPECT_EQ(pixelsOf(dib), before);
    EXPECT_FALSE(ZoomImage(nullptr, 50));
}

TEST(DibGeometry, ZoomOutFramesTheImageInBlack) {
    TDib dib;
    ASSERT_EQ(dib.MakeDib(40, 20, 8), DIB_S_OK);
    // A flat image keeps its value through any averaging, so the edge between picture and frame is
    // sharp and each pixel can be compared exactly.
    std::memset(dib.bits, 200, dib.header->bmiHeader.biSizeImage);
    EXPECT_TRUE(ZoomImage(&dib, 50));
    ASSERT_EQ(dib.header->bmiHeader.biWidth, 40);
    ASSERT_EQ(dib.header->bmiHeader.biHeight, 20);
    // 20 x 10 of grey 200 in the middle (columns 10 to 29, rows 5 to 14), black around it.
    for (int row = 0; row < 20; ++row) {
        for (int column = 0; column < 40; ++column) {
            bool const inside = row >= 5 && row < 15 && column >= 10 && column < 30;
            ASSERT_EQ(dib.bits[row * dib.stride + column], inside ? 200 : 0) << row << "," << column;
        }
    }
}

TEST(DibGeometry, ResizeToAMaximalHeight) {
    TDib dib;
    ASSERT_EQ(dib.MakeDib(400, 200, 24), DIB_S_OK);
    dib.SetResolution(1000, 2000);
    // The argument is an upper limit. At 300 the height of 200 already fits, so nothing is
    // enlarged; at 100 both sides are halved.
    EXPECT_TRUE(ResizeImage(&dib, 300));
    EXPECT_EQ(dib.header->bmiHeader.biWidth, 400);
    EXPECT_TRUE(ResizeImage(&dib, 100));
    EXPECT_EQ(dib.header->bmiHeader.biWidth, 200);
    EXPECT_EQ(dib.header->bmiHeader.biHeight, 100);
    long x = 0;
    long y = 0;
    dib.GetResolution(&x, &y);
    // The resolution is scaled with the pixels, so the printed size stays: 400 pixels at 1000 per
    // metre and 200 at 500 are both 0.4 metres.
    EXPECT_EQ(x, 500);
    EXPECT_EQ(y, 1000);
    EXPECT_FALSE(ResizeImage(&dib, 0));
    EXPECT_FALSE(ResizeImage(nullptr, 10));
}

// Interpolating between equal values must return that value, so any other byte points to a wrong
// weight or a read outside the image. One side grows while the other shrinks, to cover both
// directions in one call.
TEST(DibGeometry, ResizeKeepsAFlatImageFlat) {
    for (int bitCount : {8, 24, 32}) {
        SCOPED_TRACE(bitCount);
        TDib dib;
        ASSERT_EQ(dib.MakeDib(9, 7, bitCount), DIB_S_OK);
        std::memset(dib.bits, 0x5A, dib.header->bmiHeader.biSizeImage);
        TDib target;
        EXPECT_TRUE(ResizeImage(&dib, &target, 20, 3));
        EXPECT_EQ(dib.header->bmiHeader.biWidth, 9);  // the source is not changed
        ASSERT_EQ(target.header->bmiHeader.biWidth, 20);
        ASSERT_EQ(target.header->bmiHeader.biHeight, 3);
        // Bytes of pixels in a row of 20: 20, 60 or 80 for the three depths.
        long const rowBytes = 20L * bitCount / 8;
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(Bytes(target.bits + row * target.stride, target.bits + row * target.stride + rowBytes),
                      Bytes(static_cast<size_t>(rowBytes), 0x5A));
        }
        // The in-place form takes the opposite mix, narrower and taller than the source.
        EXPECT_TRUE(ResizeImage(&dib, 4, 14));
        EXPECT_EQ(dib.header->bmiHeader.biWidth, 4);
        EXPECT_EQ(dib.bits[0], 0x5A);
    }
}

// Both forms refuse depths other than those that resize above, and sizes that are zero or
// negative. The width check shows that a refusal leaves the source alone.
TEST(DibGeometry, ResizeRefusesDepthsAndSizes) {
    struct Case {
        const char* name;
        int bitCount;
        int width, height;
    };
    Case const cases[] = {
        {"16 bits", 16, 4, 4}, {"1 bit", 1, 4, 4}, {"no width", 24, 0, 4}, {"negative height", 8, 4, -2}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TDib dib;
        ASSERT_EQ(dib.MakeDib(3, 3, c.bitCount), DIB_S_OK);
        TDib target;
        EXPECT_FALSE(ResizeImage(&dib, c.width, c.height));
        EXPECT_FALSE(ResizeImage(&dib, &target, c.width, c.height));
        EXPECT_EQ(dib.header->bmiHeader.biWidth, 3);
    }
}

TEST(DibGeometry, CanvasPutsTheImageInTheMiddleOrTheCorner) {
    TDib dib;
    ASSERT_EQ(dib.MakeDib(10, 10, 8), DIB_S_OK);
    // Padding included: the padding bytes are not pixels and must not appear in the canvas.
    std::memset(dib.bits, 9, dib.header->bmiHeader.biSizeImage);
    dib.SetResolution(77, 88);
    TDib corner;
    // The second DIB is taken before the first call changes the original.
    ASSERT_EQ(corner.MakeDibFromDib(&dib), DIB_S_OK);

    // Only the width grows, so the free 10 columns are shared evenly: 5 black ones on each side,
    // and the image in columns 5 to 14.
    EXPECT_TRUE(ResizeCanvas(&dib, 20, 10, true));
    ASSERT_EQ(dib.header->bmiHeader.biWidth, 20);
    for (int row = 0; row < 10; ++row) {
        for (int column = 0; column < 20; ++column) {
            ASSERT_EQ(dib.bits[row * dib.stride + column], column >= 5 && column < 15 ? 9 : 0)
                << row << "," << column;
        }
    }
    long x = 0;
    long y = 0;
    dib.GetResolution(&x, &y);
    EXPECT_EQ(x, 77);
    EXPECT_EQ(y, 88);

    // Without centring the image keeps its bottom-left corner; a smaller canvas keeps that part.
    EXPECT_TRUE(ResizeCanvas(&corner, 6, 12, false));
    // The bottom row is stored first, so keeping the bottom-left corner means that rows 0 to 9
    // hold the image and the two new rows above it are black.
    for (int row = 0; row < 12; ++row) {
        for (int column = 0; column < 6; ++column) {
            ASSERT_EQ(corner.bits[row * corner.stride + column], row < 10 ? 9 : 0) << row << "," << column;
        }
        // Six pixels are padded to eight bytes, so column 6 is the first padding byte. It has to
        // be zero although the image had a 9 in that column.
        EXPECT_EQ(corner.bits[row * corner.stride + 6], 0) << "padding of row " << row;
    }

    TDib colour;
    ASSERT_EQ(colour.MakeDib(2, 2, 32), DIB_S_OK);
    EXPECT_FALSE(ResizeCanvas(&colour, 4, 4, true));  // 8 and 24 bits only
}

// The image is scaled by the smaller of the two ratios, here 30 / 40 = 0.75 against 30 / 20, and
// then put in the middle of a black box of exactly the size asked for.
TEST(DibGeometry, CenterResizeFitsTheBox) {
    TDib dib;
    ASSERT_EQ(dib.MakeDib(40, 20, 24), DIB_S_OK);
    std::memset(dib.bits, 0xFF, dib.header->bmiHeader.biSizeImage);
    dib.SetResolution(4000, 2000);
    EXPECT_TRUE(ResizeCenterImage(&dib, 30, 30));
    ASSERT_EQ(dib.header->bmiHeader.biWidth, 30);
    ASSERT_EQ(dib.header->bmiHeader.biHeight, 30);
    // The image is 30 x 15, at stored rows 7 to 21.
    for (int row = 0; row < 30; ++row) {
        // (30 - 15) / 2 is 7 in whole numbers, so there are 7 black rows at the start of the
        // buffer and 8 at its end.
        bool const inside = row >= 7 && row < 22;
        EXPECT_EQ(Bytes(dib.bits + row * dib.stride, dib.bits + row * dib.stride + 90),
                  Bytes(90, inside ? 0xFF : 0))
            << "row " << row;
    }
    long x = 0;
    long y = 0;
    dib.GetResolution(&x, &y);
    // The resolution follows the scaling and not the box: 4000 * 0.75 = 3000 and 2000 * 0.75 =
    // 1500.
    EXPECT_EQ(x, 3000);
    EXPECT_EQ(y, 1500);

    TDib empty;
    // A DIB for which MakeDib was never called has no image to fit and is refused like a null
    // pointer.
    EXPECT_FALSE(ResizeCenterImage(&empty, 10, 10));
    EXPECT_FALSE(ResizeCenterImage(nullptr, 10, 10));
}

TEST(DibGeometry, ResampleToAResolution) {
    TDib dib;
    ASSERT_EQ(dib.MakeDib(100, 100, 8), DIB_S_OK);
    dib.SetResolution(5906, 5906);
    // 100 * 11811 / 5906 is about 199.98, so the new size has to be rounded; cutting it off would
    // give 199.
    EXPECT_TRUE(ResampleImage(&dib, 11811));
    EXPECT_EQ(dib.header->bmiHeader.biWidth, 200);
    EXPECT_EQ(dib.header->bmiHeader.biHeight, 200);
    long x = 0;
    long y = 0;
    dib.GetResolution(&x, &y);
    EXPECT_EQ(x, 11811);
    EXPECT_EQ(y, 11811);

    EXPECT_TRUE(ResampleImage(&dib, 11811));  // already there
    EXPECT_EQ(dib.header->bmiHeader.biWidth, 200);

    // An image without a resolution has nothing to scale by (this would divide by zero).
    TDib unknown;
    ASSERT_EQ(unknown.MakeDib(10, 10, 8), DIB_S_OK);
    // The answer is true with size and resolution unchanged, so the image does not claim a
    // resolution that it never had.
    EXPECT_TRUE(ResampleImage(&unknown, 11811));
    EXPECT_EQ(unknown.header->bmiHeader.biWidth, 10);
    unknown.GetResolution(&x, &y);
    EXPECT_EQ(x, 0);

    // A target of 0 and a missing image are also accepted without doing anything, where the
    // resizing functions would answer false.
    EXPECT_TRUE(ResampleImage(&dib, 0));
    EXPECT_EQ(dib.header->bmiHeader.biWidth, 200);
    EXPECT_TRUE(ResampleImage(nullptr, 100));
}

TEST(DibGeometry, IplDepths) {
    struct Case {
        int depth;
        int cvDepth;
    };
    // The top bit of an IPL depth marks signed integers and the rest is the number of bits. The
    // results are OpenCV's depth numbers: 8 and 16 bits unsigned give 0 and 2, signed 8, 16 and 32
    // give 1, 3 and 4, and the floating-point depths 32 and 64 give 5 and 6. The last case, 0xF0,
    // is no such depth and gives 0, which a caller cannot tell from 8 bits unsigned.
    Case const cases[] = {{8, 0},
                          {16, 2},
                          {32, 5},
                          {64, 6},
                          {static_cast<int>(0x80000008u), 1},
                          {static_cast<int>(0x80000010u), 3},
                          {static_cast<int>(0x80000020u), 4},
                          {0xF0, 0}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.depth);
        EXPECT_EQ(IPL2CV_DEPTH(c.depth), c.cvDepth);
    }
}

}  // namespace
