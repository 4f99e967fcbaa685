// Raw-buffer operations: size arithmetic, turns, flips and crops checked against ImageMagick,
// the argument rules of every raw form, in-place resizes that cannot fit, the container and list
// forms with their header updates, and the grey-light test.
#include "imaging/raw_buffer_operations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/container/raw_image.h"
#include "imaging/bmp_image_codec.h"
#include "imaging/imaging_test_support.h"
#include "support/tools.h"

namespace {

using common::images::CalculateBitmapSize;
using common::images::CalculateRowStride;
using imaging::CImageCodec;
using imaging_test::Bytes;
using imaging_test::DecodeResult;

// A library-made raw image whose pixel bytes count up from 1, released at scope end.
struct Picture {
    // Value-initialised, so fields the constructor does not set stay zero. A copy of this
    // container still points at the same image, which is how the list test sees header changes
    // through its Picture objects.
    TResultContainer container{};
    Picture(uint32_t bitCount, int width, int height) {
        // Rows are padded to 32 bits, so the size counts padding too: 5 x 1 at 8 bits gives 8
        // bytes, not 5.
        uint32_t const size = CalculateBitmapSize(width, height, bitCount, 32);
        TRawImageContainer* image = CImageCodec::AllocateRawImageContainer(
            bitCount, width, height, static_cast<int>(size), 4000, 4000);
        for (uint32_t i = 0; i < size; ++i) {
            // Padding bytes take part in the count as well, so the value at byte offset n is n +
            // 1. It wraps after 255, which matters for larger pictures such as the 40 x 20 one
            // with 800 bytes.
            image->bits[i] = static_cast<uint8_t>(i + 1);
        }
        container.result_type = 1;
        container.buf_length = 16;
        container.buffer = image;
    }
    // The picture owns its image, so it cannot be copied: two owners would release the same image
    // twice.
    ~Picture() { imaging::ReleaseRawImage(image()); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    TRawImageContainer* image() const { return static_cast<TRawImageContainer*>(container.buffer); }
    tagBITMAPINFOHEADER& header() const { return image()->bmi->bmiHeader; }
    // Makes a snapshot whose length follows the header's current biSizeImage. Take it before an
    // operation to have something to compare with afterwards.
    Bytes bytes() const { return Bytes(image()->bits, image()->bits + header().biSizeImage); }
};

TEST(RawBufferSizes, StrideAndBitmapSize) {
    // The arguments are width, bits per pixel and row alignment in bits. Here 3 * 24 = 72 bits
    // round up to 96, or 12 bytes.
    EXPECT_EQ(CalculateRowStride(3, 24, 32), 12u);
    EXPECT_EQ(CalculateRowStride(5, 8, 32), 8u);
    // One pixel past a 32-bit boundary costs a whole further unit: 33 bits round up to 64, or 8
    // bytes.
    EXPECT_EQ(CalculateRowStride(33, 1, 32), 8u);
    EXPECT_EQ(CalculateRowStride(3, 8, 16), 4u);
    // Two rows of 12 bytes each, including 3 bytes of padding per row.
    EXPECT_EQ(CalculateBitmapSize(3, 2, 24, 32), 24u);

    tagBITMAPINFO info{};
    info.bmiHeader.biWidth = 3;
    info.bmiHeader.biHeight = 2;
    info.bmiHeader.biBitCount = 24;
    EXPECT_EQ(CalculateBitmapSize(&info, 32), 24u);
    EXPECT_EQ(CalculateBitmapSize(&info.bmiHeader, 32), 24u);
    info.bmiHeader.biHeight = -2;  // taken as unsigned, wrapping
    // The 12-byte stride times 2^32 - 2 rows leaves 2^32 - 24 in 32 bits, the same value as -24
    // cast to unsigned.
    EXPECT_EQ(CalculateBitmapSize(&info.bmiHeader, 32), static_cast<unsigned>(-24));
    // The casts pick the overload; a bare nullptr would fit both pointer forms. Either form
    // answers 0 for null instead of reading through it.
    EXPECT_EQ(CalculateBitmapSize(static_cast<const tagBITMAPINFO*>(nullptr), 32), 0u);
    EXPECT_EQ(CalculateBitmapSize(static_cast<const tagBITMAPINFOHEADER*>(nullptr), 32), 0u);
}

TEST(RawBufferTurns, QuarterTurnOfThreeByTwo) {
    // Stored rows: bottom row first. Pixel (x, row) holds x + 1, row + 1, 9.
    Bytes buffer(24, 0);
    // A row is 9 pixel bytes plus 3 padding bytes, hence the step of 12. The padding keeps the
    // zeros from the buffer's construction.
    for (int row = 0; row < 2; ++row) {
        for (int x = 0; x < 3; ++x) {
            buffer[row * 12 + x * 3] = static_cast<uint8_t>(x + 1);
            buffer[row * 12 + x * 3 + 1] = static_cast<uint8_t>(row + 1);
            buffer[row * 12 + x * 3 + 2] = 9;
        }
    }
    int width = 3;
    int height = 2;
    // Width and height go in by reference and come back swapped. The turned picture has rows of 2
    // * 3 = 6 bytes padded to 8, and 3 * 8 = 24 bytes just fills the buffer.
    ASSERT_EQ(common::images::RotateImage(buffer.data(), 24, width, height, imaging::QI_Rotation_90), 0);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 3);
    // The left column as shown, read from the bottom up, becomes the top row (stored last).
    Bytes const topRow(buffer.begin() + 16, buffer.begin() + 22);
    // With a new stride of 8, the last stored row starts at byte 16. Its pixels are old column 0
    // of row 0, then of row 1, so the middle byte goes from 1 to 2: a clockwise turn.
    EXPECT_EQ(topRow, (Bytes{1, 1, 9, 1, 2, 9}));
}

// Dropping rows a turn cannot fit would lose part of the picture, so such a turn is refused
// with the in-place resize's code and leaves everything as it was.
TEST(RawBufferTurns, TurnThatCannotFitChangesNothing) {
    Bytes buffer = {1, 2, 3, 4, 5, 0, 0, 0};  // 5 x 1 at 8 bits: 8 bytes, the turn needs 20
    int width = 5;
    int height = 1;
    EXPECT_EQ(common::images::RotateImage(buffer.data(), 8, width, height, imaging::QI_Rotation_90),
              common::images::resultDoesNotFit);
    EXPECT_EQ(width, 5);
    EXPECT_EQ(height, 1);
    EXPECT_EQ(buffer, (Bytes{1, 2, 3, 4, 5, 0, 0, 0}));

    // The container form meets the same limit: 1 x 5 at 8 bits needs five rows of 4 bytes, while
    // the image has 8. It reports this as false rather than by a code.
    Picture picture(8, 5, 1);
    Bytes const before = picture.bytes();
    EXPECT_FALSE(common::images::RotateImage(*picture.image(), imaging::QI_Rotation_270));
    // The header must keep the old size too, otherwise it would describe a layout that the
    // unchanged pixels do not have.
    EXPECT_EQ(picture.header().biWidth, 5);
    EXPECT_EQ(picture.header().biHeight, 1);
    EXPECT_EQ(picture.header().biSizeImage, 8u);
    EXPECT_EQ(picture.bytes(), before);
}

TEST(RawBufferGeometry, MatchesImageMagick) {
    if (!imaging_test::havePil() || !paravon_test::haveTool("convert")) {
        GTEST_SKIP() << "needs /usr/bin/python3 with PIL and ImageMagick's convert";
    }
    paravon_test::TempDir folder;
    // The script sits in single quotes for the shell, so its own strings use double quotes. The
    // fixed seed gives the same pixels on each run. An 8 x 4 image has 32 pixels, so 32 *
    // len(mode) bytes fill it, and the file name is the bit depth.
    ASSERT_TRUE(
        paravon_test::runTool(std::string(imaging_test::kPython) +
                              " -c 'import random, sys\n"
                              "from PIL import Image\n"
                              "rng = random.Random(5)\n"
                              "for mode, name in ((\"L\", \"8\"), (\"RGB\", \"24\"), (\"RGBA\", \"32\")):\n"
                              "    im = Image.new(mode, (8, 4))\n"
                              "    im.frombytes(bytes(rng.randrange(256) for _ in range(32 * len(mode))))\n"
                              "    im.save(sys.argv[1] + \"/\" + name + \".bmp\")' '" +
                              folder.path() + "'")
            .ok);

    // Pairs ImageMagick arguments with the call expected to give the same picture. The lambdas
    // capture nothing, which lets them convert to plain function pointers.
    struct Case {
        const char* name;
        const char* magick;
        bool (*apply)(TRawImageContainer&);
    } const cases[] = {
        {"90", "-rotate 90",
         [](TRawImageContainer& i) { return common::images::RotateImage(i, imaging::QI_Rotation_90); }},
        {"180", "-rotate 180",
         [](TRawImageContainer& i) { return common::images::RotateImage(i, imaging::QI_Rotation_180); }},
        {"270", "-rotate 270",
         [](TRawImageContainer& i) { return common::images::RotateImage(i, imaging::QI_Rotation_270); }},
        {"vertical", "-flip",
         [](TRawImageContainer& i) { return common::images::FlipImage(i, imaging::QI_Flip_Vertical); }},
        {"horizontal", "-flop",
         [](TRawImageContainer& i) { return common::images::FlipImage(i, imaging::QI_Flip_Horizontal); }},
        {"both", "-flip -flop",
         [](TRawImageContainer& i) { return common::images::FlipImage(i, imaging::QI_Flip_Both); }},
        // ImageMagick counts from the top row as shown; our rows count from the bottom one.
        {"crop", "-crop 5x2+1+1 +repage",
         [](TRawImageContainer& i) {
             // Right and bottom are exclusive, so this is 5 columns by 2 rows. In a picture 4 rows
             // high, stored rows 1 and 2 are shown rows 2 and 1, the same pair ImageMagick takes.
             // Another height or row range may need its top converted first.
             return common::images::CropImage(i, tagRECT{1, 1, 6, 3});
         }},
    };
    imaging::CBmpImageCodec codec;
    for (const char* depth : {"8", "24", "32"}) {
        std::string const source = folder.file(std::string(depth) + ".bmp");
        // Read once per depth but decoded again for each case, because the operations change the
        // decoded image in place.
        Bytes sourceBytes = paravon_test::toBytes(paravon_test::readFile(source));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(depth) + " bits, " + c.name);
            std::string const expectedPath = folder.file(std::string(depth) + "-" + c.name + ".bmp");
            // The BMP3 prefix and the uncompressed setting fix the kind of BMP that ImageMagick
            // writes, whatever its defaults for the input are.
            ASSERT_TRUE(paravon_test::runTool("convert '" + source + "' " + c.magick +
                                              " -compress none 'BMP3:" + expectedPath + "'")
                            .ok);
            Bytes expectedBytes = paravon_test::toBytes(paravon_test::readFile(expectedPath));

            DecodeResult ours;
            DecodeResult theirs;
            ASSERT_EQ(codec.ReadBuffer(sourceBytes.data(), static_cast<uint32_t>(sourceBytes.size()),
                                       &ours.container),
                      imaging::QI_Result_Ok);
            ASSERT_EQ(codec.ReadBuffer(expectedBytes.data(), static_cast<uint32_t>(expectedBytes.size()),
                                       &theirs.container),
                      imaging::QI_Result_Ok);
            ASSERT_TRUE(c.apply(*ours.image()));
            // The stored size must follow the new dimensions. An 8-bit crop to 5 x 2 has two rows
            // of 8 bytes, so 16 instead of the original 32.
            EXPECT_EQ(ours.header().biSizeImage,
                      CalculateBitmapSize(ours.header().biWidth, ours.header().biHeight,
                                          ours.header().biBitCount, 32));
            // Both sides are converted to RGB before comparing, so the two files need not share a
            // bit depth or palette.
            imaging_test::RgbImage const got = imaging_test::toRgb(*ours.image());
            imaging_test::RgbImage const want = imaging_test::toRgb(*theirs.image());
            EXPECT_EQ(got.width, want.width);
            EXPECT_EQ(got.height, want.height);
            EXPECT_EQ(got.rgb, want.rgb);
        }
    }
}

TEST(RawBufferArguments, RefusedOrUnhandledCallsLeaveTheBufferAsItWas) {
    Bytes buffer(64, 7);
    Bytes const untouched = buffer;
    uint8_t* data = buffer.data();
    // The expected codes are 2 for refused arguments, 0 for a call that is accepted but changes
    // nothing, and 10 for an in-place resize that does not fit. Sizes passed by reference live
    // inside the lambdas, so this table checks the code and the buffer, not the sizes.
    struct Case {
        const char* name;
        int (*run)(uint8_t*);
        int result;
    } const cases[] = {
        {"flip mode 0",
         [](uint8_t* b) { return common::images::FlipImage(b, 8, 4, 4, imaging::eQI_FlipModes(0)); }, 2},
        {"flip 4 bits",
         [](uint8_t* b) { return common::images::FlipImage(b, 4, 4, 4, imaging::QI_Flip_Both); }, 2},
        {"flip null",
         [](uint8_t*) { return common::images::FlipImage(nullptr, 8, 4, 4, imaging::QI_Flip_Both); }, 2},
        {"flip height 0",
         [](uint8_t* b) { return common::images::FlipImage(b, 8, 4, 0, imaging::QI_Flip_Both); }, 2},
        {"flip 16 bits is left alone",
         [](uint8_t* b) { return common::images::FlipImage(b, 16, 4, 4, imaging::QI_Flip_Both); }, 0},
        {"flip mode 7 is left alone",
         [](uint8_t* b) { return common::images::FlipImage(b, 8, 4, 4, imaging::eQI_FlipModes(7)); }, 0},
        {"crop 16 bits",
         [](uint8_t* b) {
             // Crop refuses 16 bits per pixel with 2, whereas flip and rotate answer 0 for the
             // same depth and do nothing.
             int w = 4, h = 4;
             return common::images::CropImage(b, 16, w, h, tagRECT{0, 0, 2, 2});
         },
         2},
        {"crop whole image",
         [](uint8_t* b) {
             // Cut down to the picture, this rectangle is the full 4 x 4, which leaves nothing to
             // crop and counts as refused.
             int w = 4, h = 4;
             return common::images::CropImage(b, 8, w, h, tagRECT{-5, -5, 9, 9});
         },
         2},
        {"crop outside",
         [](uint8_t* b) {
             // Columns run from 0 to 3, so a left edge of 4 leaves no overlap.
             int w = 4, h = 4;
             return common::images::CropImage(b, 8, w, h, tagRECT{4, 0, 8, 4});
         },
         2},
        {"crop empty",
         [](uint8_t* b) {
             // Left equals right, and as the right edge is exclusive the rectangle has no columns.
             int w = 4, h = 4;
             return common::images::CropImage(b, 8, w, h, tagRECT{2, 2, 2, 3});
         },
         2},
        {"crop width 0",
         [](uint8_t* b) {
             int w = 0, h = 4;
             return common::images::CropImage(b, 8, w, h, tagRECT{0, 0, 1, 1});
         },
         2},
        {"rotate by 0",
         [](uint8_t* b) {
             int w = 4, h = 4;
             return common::images::RotateImage(b, 8, w, h, imaging::eQI_Rotations(0));
         },
         2},
        {"rotate 1 bit",
         [](uint8_t* b) {
             int w = 4, h = 4;
             return common::images::RotateImage(b, 1, w, h, imaging::QI_Rotation_90);
         },
         2},
        {"rotate null",
         [](uint8_t*) {
             int w = 4, h = 4;
             return common::images::RotateImage(nullptr, 8, w, h, imaging::QI_Rotation_90);
         },
         2},
        {"rotate 16 bits is left alone",
         [](uint8_t* b) {
             // The 1-bit depth above is refused with 2, but 16 bits gets 0 without a turn. A
             // result of 0 alone therefore does not prove that the pixels moved.
             int w = 4, h = 4;
             return common::images::RotateImage(b, 16, w, h, imaging::QI_Rotation_90);
         },
         0},
        {"rotate by 4 is left alone",
         [](uint8_t* b) {
             // A rotation value of 0 is refused, while 4 gets through the argument checks and
             // leads to no turn.
             int w = 4, h = 4;
             return common::images::RotateImage(b, 8, w, h, imaging::eQI_Rotations(4));
         },
         0},
        {"resize 16 bits",
         [](uint8_t* b) {
             int w = 4, h = 4;
             return common::images::ResizeImage(b, 16, w, h, 2, 2, true);
         },
         2},
        {"resize to 0",
         [](uint8_t* b) {
             int w = 4, h = 4;
             return common::images::ResizeImage(b, 8, w, h, 0, 2, true);
         },
         2},
        {"resize larger",
         [](uint8_t* b) {
             // At 8 bits the 4 x 4 source takes 16 bytes and 8 x 8 would take 64. The caller's
             // buffer here happens to be 64 bytes long, but the call is given no buffer length and
             // goes by the source size.
             int w = 4, h = 4;
             return common::images::ResizeImage(b, 8, w, h, 8, 8, true);
         },
         10},
        {"resize into null",
         [](uint8_t* b) { return common::images::ResizeImage(b, 8, 4, 4, nullptr, 2, 2, true); }, 2},
        {"resize from height 0",
         [](uint8_t* b) { return common::images::ResizeImage(b, 8, 4, 0, b, 2, 2, true); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.run(data), c.result);
        // The buffer is shared by the cases and not refilled, so a case that writes to it can make
        // later ones fail as well; look at the first failure.
        EXPECT_EQ(buffer, untouched);
    }
}

TEST(RawBufferCrop, PartlyOutsideCropsToTheOverlap) {
    Picture picture(8, 4, 3);  // stride 4; bytes 1..12
    int width = 4;
    int height = 3;
    // The rectangle is cut to {2, 1, 4, 3}, giving 2 x 2. This raw form knows only the pointer and
    // the two locals, so the picture's own header still says 4 x 3.
    ASSERT_EQ(common::images::CropImage(picture.image()->bits, 8, width, height, tagRECT{2, 1, 10, 10}), 0);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 2);
    // Rows 1 and 2 from column 2, each row now 4 bytes with its padding left as it was.
    EXPECT_EQ(picture.image()->bits[0], 7);
    EXPECT_EQ(picture.image()->bits[1], 8);
    // The second output row starts at byte 4, since 2 bytes are padded to a 4-byte stride. Its
    // first value comes from offset 2 * 4 + 2 = 10, which holds 11.
    EXPECT_EQ(picture.image()->bits[4], 11);
    EXPECT_EQ(picture.image()->bits[5], 12);
}

TEST(RawBufferCrop, CopyingCropMakesANewImage) {
    Picture picture(24, 5, 4);  // stride 16; bytes 1..64
    // Made different from the horizontal 4000, so that a copy using one density for both
    // directions would show.
    picture.header().biYPelsPerMeter = 3000;
    Bytes const before = picture.bytes();
    TRawImageContainer* copy = nullptr;
    // The out pointer must be null on entry. The source is left alone and the result is a separate
    // image that the caller has to delete.
    ASSERT_TRUE(common::images::CropImage(picture.image(), tagRECT{1, 1, 3, 3}, &copy));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(picture.bytes(), before);
    tagBITMAPINFOHEADER const& header = copy->bmi->bmiHeader;
    EXPECT_EQ(header.biWidth, 2);
    EXPECT_EQ(header.biHeight, 2);
    EXPECT_EQ(header.biBitCount, 24);
    // Two pixels take 6 bytes, padded to 8, and there are two rows.
    EXPECT_EQ(header.biSizeImage, 16u);
    EXPECT_EQ(header.biXPelsPerMeter, 4000);
    EXPECT_EQ(header.biYPelsPerMeter, 3000);
    // Stored rows 1 and 2 from column 1 (byte 3 of each 16-byte row), padded to 8 bytes.
    Bytes const expected = {20, 21, 22, 23, 24, 25, 0, 0, 36, 37, 38, 39, 40, 41, 0, 0};
    // Row 1, column 1 is at offset 16 + 3 = 19, which holds 20. The new padding is zero, although
    // the source has 26 and 27 after the copied pixels.
    EXPECT_EQ(Bytes(copy->bits, copy->bits + 16), expected);
    common::container::Delete(copy);

    Picture oneBit(1, 5, 4);
    Picture headerless(8, 5, 4);
    // Has pixels but a null bmi. The pixels are borrowed from the headerless picture, which still
    // releases them, so this container must not be released itself.
    TRawImageContainer noHeader{};
    noHeader.bits = headerless.image()->bits;
    // Any non-null image would do as an occupied out pointer; it must come back unchanged.
    TRawImageContainer* taken = headerless.image();
    struct Case {
        const char* name;
        const TRawImageContainer* src;
        tagRECT rect;
        bool outGiven;
        TRawImageContainer* preset;
    };
    // Unlike the in-place crop, this form does not cut the rectangle to the picture: negative
    // edges are refused. It also wants right below the width and bottom below the height, so in
    // this 5 x 4 picture a right edge of 5 or a bottom of 4 fails.
    Case const cases[] = {
        {"null source", nullptr, {0, 0, 2, 2}, true, nullptr},
        {"no header", &noHeader, {0, 0, 2, 2}, true, nullptr},
        {"null out", picture.image(), {0, 0, 2, 2}, false, nullptr},
        {"out already set", picture.image(), {0, 0, 2, 2}, true, taken},
        {"negative left", picture.image(), {-1, 0, 2, 2}, true, nullptr},
        {"negative top", picture.image(), {0, -1, 2, 2}, true, nullptr},
        {"empty width", picture.image(), {2, 0, 2, 2}, true, nullptr},
        {"empty height", picture.image(), {0, 2, 2, 2}, true, nullptr},
        {"reaches the last column", picture.image(), {0, 0, 5, 2}, true, nullptr},
        {"reaches the last row", picture.image(), {0, 0, 2, 4}, true, nullptr},
        {"1 bit per pixel", oneBit.image(), {0, 0, 2, 2}, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRawImageContainer* out = c.preset;
        EXPECT_FALSE(common::images::CropImage(c.src, c.rect, c.outGiven ? &out : nullptr));
        // A refused call leaves the out pointer as it was: null stays null, and an image already
        // there is not replaced.
        EXPECT_EQ(out, c.preset);
    }
}

TEST(RawBufferResize, SizesAndInterpolation) {
    for (bool linear : {true, false}) {
        SCOPED_TRACE(linear ? "bilinear" : "bicubic");
        // A row of 8 pixels at 24 bits is 24 bytes, already a multiple of 4. With no padding, the
        // loop can step through the whole buffer three bytes at a time.
        Bytes source(8 * 6 * 3, 0);
        for (std::size_t i = 0; i < source.size(); i += 3) {
            source[i] = 10, source[i + 1] = 20, source[i + 2] = 30;
        }
        // Filled with a marker value so that writes into the padding can be seen. Each row has 9
        // pixel bytes and 3 padding bytes.
        Bytes target(CalculateBitmapSize(3, 2, 24, 32), 0xEE);
        ASSERT_EQ(common::images::ResizeImage(source.data(), 24, 8, 6, target.data(), 3, 2, linear), 0);
        // A flat picture stays flat; the row padding is not written.
        EXPECT_EQ(Bytes(target.begin(), target.begin() + 9), (Bytes{10, 20, 30, 10, 20, 30, 10, 20, 30}));
        EXPECT_EQ(Bytes(target.begin() + 9, target.begin() + 12), (Bytes{0xEE, 0xEE, 0xEE}));

        int width = 8;
        int height = 6;
        // Without a target pointer the resize works in place and updates width and height, so they
        // must be variables. The form with a target takes the source size as plain values.
        ASSERT_EQ(common::images::ResizeImage(source.data(), 24, width, height, 4, 3, linear), 0);
        EXPECT_EQ(width, 4);
        EXPECT_EQ(height, 3);
        EXPECT_EQ(Bytes(source.begin(), source.begin() + 3), (Bytes{10, 20, 30}));
    }
}

TEST(RawBufferContainers, ResizeUpdatesHeaderAndDensities) {
    Picture shrink(8, 40, 20);
    shrink.header().biYPelsPerMeter = 4010;
    // The densities scale with the pixel counts, so the physical size stays about the same: 4000 *
    // 20 / 40 = 2000 across and 4010 * 10 / 20 = 2005 down. Values this close are then made equal,
    // here to the horizontal one.
    ASSERT_TRUE(common::images::ResizeImage(*shrink.image(), 20, 10));
    EXPECT_EQ(shrink.header().biWidth, 20);
    EXPECT_EQ(shrink.header().biHeight, 10);
    EXPECT_EQ(shrink.header().biSizeImage, 200u);
    EXPECT_EQ(shrink.header().biXPelsPerMeter, 2000);
    EXPECT_EQ(shrink.header().biYPelsPerMeter, 2000);  // 2005 is within 1 % of 2000

    // A larger size cannot be made in place: the size stays, the densities are rescaled.
    Picture grow(8, 4, 4);
    // 8 x 3 at 8 bits needs 24 bytes and the image has 16. One larger side is enough to fail, even
    // though the height shrinks.
    EXPECT_FALSE(common::images::ResizeImage(*grow.image(), 8, 3));
    EXPECT_EQ(grow.header().biWidth, 4);
    EXPECT_EQ(grow.header().biHeight, 4);
    EXPECT_EQ(grow.header().biSizeImage, 16u);
    // 4000 * 8 / 4 = 8000 and 4000 * 3 / 4 = 3000, too far apart to be made equal. A caller that
    // sees false must therefore not assume an unchanged header.
    EXPECT_EQ(grow.header().biXPelsPerMeter, 8000);
    EXPECT_EQ(grow.header().biYPelsPerMeter, 3000);
}

TEST(RawBufferContainers, ContainerAndListFormsPickTheirImages) {
    Picture first(8, 4, 4);
    Picture second(24, 4, 4);
    Picture uncropped(8, 4, 4);
    uncropped.container.result_type = 16;
    // Marked as an image but with a null buffer, unlike the text entry below, whose type is not an
    // image type at all.
    TResultContainer noImage{};
    noImage.result_type = 1;
    noImage.buf_length = 16;
    TResultContainer text{};
    text.result_type = 3;

    // The text entry is passed over and does not turn the list's answer to false, as the calls
    // below show.
    std::vector<TResultContainer> entries = {first.container, second.container, uncropped.container, text};
    TResultContainerList list{static_cast<uint32_t>(entries.size()), entries.data()};
    EXPECT_TRUE(common::images::CropImage(list, tagRECT{0, 0, 2, 2}));
    EXPECT_EQ(first.header().biWidth, 2);
    EXPECT_EQ(second.header().biWidth, 2);
    EXPECT_EQ(uncropped.header().biWidth, 4);  // crop takes result type 1 only

    EXPECT_TRUE(common::images::FlipImage(list, imaging::QI_Flip_Vertical));
    EXPECT_TRUE(
        common::images::RotateImage(list, imaging::QI_Rotation_90, ZAVO_ResultType_RawUncroppedImage));
    // The picture is square, so a quarter turn would not change its width either way.
    EXPECT_EQ(uncropped.header().biWidth, 4);
    EXPECT_TRUE(common::images::ResizeImage(list, 1, 1));
    EXPECT_EQ(first.header().biWidth, 1);
    EXPECT_EQ(uncropped.header().biWidth, 4);

    // One image entry without its image spoils the list's answer, not the other entries' work.
    entries.push_back(noImage);
    // The list holds a bare pointer into the vector. Adding an entry may move the vector's storage
    // and also changes the count, so the list has to be built again.
    list = TResultContainerList{static_cast<uint32_t>(entries.size()), entries.data()};
    EXPECT_FALSE(common::images::FlipImage(list, imaging::QI_Flip_Vertical));
    EXPECT_FALSE(common::images::CropImage(noImage, tagRECT{0, 0, 1, 1}));
    EXPECT_FALSE(common::images::ResizeImage(noImage, 1, 1));
    // For a single container a type that does not match gives false, whereas a list simply passes
    // over such entries. The next call differs only in angle-independent type and succeeds.
    EXPECT_FALSE(common::images::RotateImage(first.container, imaging::QI_Rotation_180,
                                             ZAVO_ResultType_RawUncroppedImage));
    EXPECT_TRUE(
        common::images::RotateImage(first.container, imaging::QI_Rotation_180, ZAVO_ResultType_RawImage));
    // Both the header and the pixel pointer are null here; the four container forms answer false
    // instead of reading through them.
    TRawImageContainer headerless{};
    EXPECT_FALSE(common::images::FlipImage(headerless, imaging::QI_Flip_Both));
    EXPECT_FALSE(common::images::CropImage(headerless, tagRECT{0, 0, 1, 1}));
    EXPECT_FALSE(common::images::RotateImage(headerless, imaging::QI_Rotation_90));
    EXPECT_FALSE(common::images::ResizeImage(headerless, 1, 1));

    // Nothing to do counts as success, and with a count of 0 the null entry pointer is accepted.
    TResultContainerList empty{0, nullptr};
    EXPECT_TRUE(common::images::ResizeImage(empty, 1, 1));
    EXPECT_TRUE(common::images::CropImage(empty, tagRECT{0, 0, 1, 1}));
    EXPECT_TRUE(common::images::FlipImage(empty, imaging::QI_Flip_Both));
    EXPECT_TRUE(common::images::RotateImage(empty, imaging::QI_Rotation_90, ZAVO_ResultType_RawImage));
}

TEST(RawBufferLights, GreyLights) {
    // Lights are kept as plain integers so the table can hold bare bits and combinations next to
    // the named values. The last row shows that adding the bit 0x40000000 to full white light does
    // not make it grey, and no light at all is not grey either.
    struct Case {
        uint32_t light;
        bool grey;
    } const cases[] = {
        {ZAVO_Light_White_Full, false},
        {ZAVO_Light_UV, false},
        {ZAVO_Light_IR_Top, true},
        {ZAVO_Light_White_Gray, true},
        {ZAVO_Light_IR_Side, true},
        {ZAVO_Light_Transmitted_IR, true},
        {ZAVO_Light_IR_Luminescence, true},
        {ZAVO_Light_IR_Front, true},
        {ZAVO_Light_IR_870_Obl, true},
        {0x2000, true},
        {0x8000, true},
        {ZAVO_Light_OFF, false},
        {0x40000000 | ZAVO_Light_White_Full, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.light);
        EXPECT_EQ(common::images::IsGrayscale(static_cast<eZAVO_Lights>(c.light)), c.grey);
    }
}

}  // namespace
