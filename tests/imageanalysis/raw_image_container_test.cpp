// Bitmap containers: the owning raw image (header block, grey palette, loads and copies), the
// image-control bitmap with its colour maps, and views bound onto raw images, checked against a
// 24-bit bitmap written by ImageMagick and read by PIL.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "imageanalysis/raw_image_container.h"
#include "support/tools.h"

namespace {

// Takes the channels in stored order, blue first. The reserved byte is compared too, because it
// tells the two grey palettes apart: a new RawImageContainer has 0 there, while initColorMap
// writes the grey level.
bool sameEntry(tagRGBQUAD const& e, int b, int g, int r, int reserved) {
    return e.rgbBlue == b && e.rgbGreen == g && e.rgbRed == r && e.rgbReserved == reserved;
}

TEST(RawImageContainer, StartsWithAGreyPaletteAndNoPixels) {
    RawImageContainer image;
    ASSERT_NE(image.header, nullptr);
    EXPECT_EQ(image.bits, nullptr);
    EXPECT_EQ(image.header->bmiHeader.biSize, 40u);
    EXPECT_EQ(image.header->bmiHeader.biPlanes, 1);
    // Value-initialised, so the memcmp below also catches a stray value in the fields this test
    // does not name.
    tagBITMAPINFOHEADER expected{};
    expected.biSize = 40;
    expected.biPlanes = 1;
    EXPECT_EQ(std::memcmp(&image.header->bmiHeader, &expected, sizeof(expected)), 0) << "every other byte 0";
    EXPECT_TRUE(sameEntry(image.header->bmiColors[200], 200, 200, 200, 0));
    for (int i = 0; i < 256; ++i) {
        EXPECT_TRUE(sameEntry(image.header->bmiColors[i], i, i, i, 0)) << i;
    }
}

// A 24-bit header of `width` x `height` with its image size.
tagBITMAPINFO header24(int width, int height) {
    tagBITMAPINFO header{};
    header.bmiHeader.biSize = 40;
    header.bmiHeader.biWidth = width;
    header.bmiHeader.biHeight = height;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 24;
    // Rows are padded to a multiple of 4 bytes: width 3 takes 9 bytes, padded to 12, so two rows
    // make 24.
    header.bmiHeader.biSizeImage = static_cast<uint32_t>(((width * 3 + 3) / 4 * 4) * height);
    // A 24-bit image does not use its palette; this marked entry shows whether a copy carries the
    // palette along with the header.
    header.bmiColors[5] = tagRGBQUAD{1, 2, 3, 4};
    return header;
}

TEST(RawImageContainer, LoadReusesTheHeaderAndReplacesThePixels) {
    RawImageContainer image;
    // Remembered so that the later checks can tell reuse of the header block from a new allocation
    // with equal contents.
    tagBITMAPINFO* const block = image.header;
    tagBITMAPINFO header = header24(3, 2);
    // Must hold the header's biSizeImage, 24 bytes for 3 x 2, because load gets a bare pointer and
    // no length.
    std::vector<unsigned char> pixels(24);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // The bytes run from 1 to 24, all different, so a shifted or shortened copy cannot compare
        // equal.
        pixels[i] = static_cast<unsigned char>(i + 1);
    }
    EXPECT_EQ(image.load(&header, pixels.data()), 0);
    EXPECT_EQ(image.header, block) << "the header block is reused";
    EXPECT_EQ(std::memcmp(image.header, &header, sizeof(header)), 0) << "1064 bytes copied";
    ASSERT_NE(image.bits, nullptr);
    EXPECT_NE(image.bits, pixels.data());
    EXPECT_EQ(std::memcmp(image.bits, pixels.data(), 24), 0);

    unsigned char* const first = image.bits;
    pixels[0] = 99;
    EXPECT_EQ(image.load(&header, pixels.data()), 0);
    EXPECT_EQ(image.bits[0], 99) << "the pixel array is replaced";
    (void)first;

    // A null pixel pointer still drops the pixels held before and counts as success, so callers
    // have to test bits rather than the return value.
    EXPECT_EQ(image.load(&header, nullptr), 0);
    EXPECT_EQ(image.bits, nullptr) << "no pixels to copy";
    EXPECT_EQ(image.load(nullptr, pixels.data()), 0);
    EXPECT_EQ(image.header, block) << "a missing header changes nothing";
}

TEST(RawImageContainer, CopiesOwnFreshArrays) {
    RawImageContainer source;
    tagBITMAPINFO header = header24(3, 2);
    std::vector<unsigned char> pixels(24, 0x5a);
    source.load(&header, pixels.data());

    RawImageContainer copy(source);
    // Each container owns its arrays, so a copy that shared a pointer would lead to the same block
    // being released twice.
    EXPECT_NE(copy.header, source.header);
    EXPECT_NE(copy.bits, source.bits);
    EXPECT_EQ(std::memcmp(copy.header, source.header, sizeof(tagBITMAPINFO)), 0);
    EXPECT_EQ(std::memcmp(copy.bits, source.bits, 24), 0);

    RawImageContainer target;
    // Loaded first, so that the assignment finds existing arrays it has to release.
    target.load(&header, pixels.data());
    target = source;  // the old arrays go (LeakSanitizer checks)
    EXPECT_NE(target.bits, source.bits);
    EXPECT_EQ(std::memcmp(target.bits, source.bits, 24), 0);
    EXPECT_EQ(target.header->bmiColors[5].rgbReserved, 4);

    RawImageContainer& alias = target;
    tagBITMAPINFO* const block = target.header;
    // An assignment that released its own arrays before copying would read freed memory here. The
    // unchanged block and the last pixel byte show that nothing was released.
    target = alias;
    EXPECT_EQ(target.header, block) << "self-assignment leaves it unchanged";
    EXPECT_EQ(target.bits[23], 0x5a);

    // The copy must cope with a source that has no pixels: bits stays null while the grey palette
    // is still taken over.
    RawImageContainer empty;
    RawImageContainer emptyCopy(empty);
    EXPECT_EQ(emptyCopy.bits, nullptr);
    EXPECT_EQ(emptyCopy.header->bmiColors[200].rgbRed, 200);
}

TEST(ColourMaps, SizesAndEntries) {
    struct Case {
        int bits;
        // A map takes 4 bytes per entry: 2, 16 and 256 entries for 1, 4 and 8 bits. A depth of 16
        // needs 12 bytes, and the other depths listed have no map.
        int size;
    } const sizes[] = {{1, 8}, {4, 64}, {8, 1024}, {16, 12}, {2, 0}, {24, 0}, {32, 0}, {0, 0}};
    for (Case const& c : sizes) {
        EXPECT_EQ(sizeColorMap(c.bits), c.size) << c.bits;
    }

    // Filled with 9 so that entries initColorMap does not write can be recognised.
    std::vector<tagRGBQUAD> map(256, tagRGBQUAD{9, 9, 9, 9});
    // Entry 0 is black, then the levels fall from white: entry i is 256 - i, so entry 15 is 241.
    EXPECT_EQ(initColorMap(4, map.data()), 0);
    EXPECT_TRUE(sameEntry(map[0], 0, 0, 0, 0));
    EXPECT_TRUE(sameEntry(map[1], 255, 255, 255, 255));
    EXPECT_TRUE(sameEntry(map[2], 254, 254, 254, 254));
    EXPECT_TRUE(sameEntry(map[15], 241, 241, 241, 241));
    EXPECT_TRUE(sameEntry(map[16], 9, 9, 9, 9)) << "16 entries only";

    // Runs on the map left by the 4-bit call. Only two entries are written, so entry 2 keeps its
    // 254; the order of the two calls matters.
    EXPECT_EQ(initColorMap(1, map.data()), 0);
    EXPECT_TRUE(sameEntry(map[0], 0, 0, 0, 0));
    EXPECT_TRUE(sameEntry(map[1], 255, 255, 255, 255));
    EXPECT_TRUE(sameEntry(map[2], 254, 254, 254, 254)) << "left from before";

    // With 8 bits the ramp rises instead, each entry equal to its own index.
    EXPECT_EQ(initColorMap(8, map.data()), 0);
    EXPECT_TRUE(sameEntry(map[200], 200, 200, 200, 200)) << "the reserved byte too";

    std::vector<tagRGBQUAD> untouched(256, tagRGBQUAD{9, 9, 9, 9});
    // A depth without a map is not an error: the call returns 0 and writes nothing.
    EXPECT_EQ(initColorMap(24, untouched.data()), 0);
    EXPECT_TRUE(sameEntry(untouched[0], 9, 9, 9, 9));
}

TEST(CRawImageContainer, CreateWritesTheBitmapAndItsColourMap) {
    // The arguments are width, bits per pixel and alignment in bytes: 10 * 24 / 8 = 30 is rounded
    // up to 32, and an alignment of 1 adds no padding.
    EXPECT_EQ(CRawImageContainer::widthStep(10, 24, 4), 32);
    EXPECT_EQ(CRawImageContainer::widthStep(3, 8, 4), 4);
    EXPECT_EQ(CRawImageContainer::widthStep(3, 8, 1), 3);

    CRawImageContainer image;
    EXPECT_EQ(image.create(10, 3, 8, 1), 0);
    // Refers into the image's own header, so the checks made through it have to come before the
    // next create.
    tagBITMAPINFOHEADER const& h = image.header()->bmiHeader;
    EXPECT_EQ(h.biWidth, 10);
    EXPECT_EQ(h.biHeight, 3);
    EXPECT_EQ(h.biBitCount, 8);
    EXPECT_EQ(h.biSizeImage, 36u);
    EXPECT_EQ(image.widthStep(), 12);
    EXPECT_EQ(image.sizeData(), 36);
    ASSERT_NE(image.pdata(), nullptr);
    // The address is row times step plus column times bytes per pixel: 2 * 12 + 5. The step
    // includes the padding, so using the width 10 would miss the row.
    EXPECT_EQ(image.point(5, 2), image.pdata() + 24 + 5);
    EXPECT_TRUE(sameEntry(image.header()->bmiColors[200], 200, 200, 200, 200));

    EXPECT_EQ(image.create(10, 3, 24, 3), 0) << "bits per pixel; the step ignores the channels";
    EXPECT_EQ(image.widthStep(), 32);
    EXPECT_EQ(image.sizeData(), 96);
    EXPECT_EQ(image.nChannels(), 3);
    // At 24 bits the column is scaled by 3 bytes: 32 + 2 * 3 = 38.
    EXPECT_EQ(image.point(2, 1), image.pdata() + 32 + 6);

    EXPECT_EQ(image.create(tagSIZE{5, 2}, 4, 1), 0);
    // Five pixels of 4 bits are 20 bits, which need 3 bytes and are padded to 4.
    EXPECT_EQ(image.widthStep(), 4);
    EXPECT_TRUE(sameEntry(image.header()->bmiColors[15], 241, 241, 241, 241));

    // The two values differ by one so that swapped axes would be noticed.
    EXPECT_EQ(image.setResolution(3780, 3779), 0);
    EXPECT_EQ(image.resolutionX(), 3780);
    EXPECT_EQ(image.resolutionY(), 3779);

    // A zero width makes the image size 0. The call returns 1 and leaves no pointer to the pixels
    // of the previous create.
    EXPECT_EQ(image.create(0, 3, 8, 1), 1) << "no pixel block";
    EXPECT_EQ(image.pdata(), nullptr);
}

TEST(CRawImageContainer, ZeroizeOnlyForgetsThePixels) {
    CRawImageContainer image;
    image.create(4, 4, 8, 1);
    std::vector<unsigned char> keep(image.pdata(), image.pdata() + image.sizeData());
    // Taken before zeroize, which clears the container's pointer without freeing the array.
    // Whoever calls zeroize then owns the array and has to release it with delete[].
    unsigned char* const pixels = image.pdata();
    EXPECT_EQ(image.zeroize(), 0);
    EXPECT_EQ(image.pdata(), nullptr);
    EXPECT_EQ(image.width(), 4) << "nothing else changes";
    delete[] pixels;  // the caller kept them
}

TEST(RawImageView, GeometryFromTheHeader) {
    struct Case {
        // Channels are the bits divided by 8. Below 8 bits per pixel the view reports zero
        // channels, depth and step, so point arithmetic has nothing to work with.
        char const* name;
        int bits;
        int channels;
        int depth;
        int step;
    } const cases[] = {
        {"24 bits", 24, 3, 8, 32}, {"8 bits", 8, 1, 8, 12}, {"32 bits", 32, 4, 8, 40},
        {"16 bits", 16, 2, 8, 20}, {"4 bits", 4, 0, 0, 0},  {"1 bit", 1, 0, 0, 0},
    };
    // Large enough for the biggest case, 5 rows of 40 bytes at 32 bits.
    std::vector<unsigned char> pixels(200);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        tagBITMAPINFO header = header24(10, 5);
        // Only the bit count changes; biSizeImage stays at the 24-bit value 160. The expected
        // steps therefore follow from width and bit count, for example 10 bytes padded to 12 at 8
        // bits.
        header.bmiHeader.biBitCount = static_cast<uint16_t>(c.bits);
        // Borrows a header on the stack and the vector's pixels, so neither this record nor the
        // view may release them, and both must outlive the view.
        RawImageContainerR raw;
        raw.header = &header;
        raw.bits = pixels.data();
        CBufferImage view;
        EXPECT_EQ(ref(view, raw), 0);
        EXPECT_EQ(view.width(), 10);
        EXPECT_EQ(view.height(), 5);
        EXPECT_EQ(view.nChannels(), c.channels);
        EXPECT_EQ(view.depth(), c.depth);
        EXPECT_EQ(view.widthStep(), c.step);
        EXPECT_EQ(view.pdata(), pixels.data());
        EXPECT_FALSE(view.ownData());
    }

    RawImageContainerR headerless;
    headerless.bits = pixels.data();
    CBufferImage view;
    // Only the pixels decide the result: without a header the call succeeds with zero geometry,
    // without pixels it returns 1.
    EXPECT_EQ(ref(view, headerless), 0);
    EXPECT_EQ(view.width(), 0);
    EXPECT_EQ(view.nChannels(), 0);
    RawImageContainerR nothing;
    EXPECT_EQ(ref(view, nothing), 1) << "no pixels";

    RawImageContainer owned;
    // The cast works only while both types keep their pointers in the same order and at the same
    // offsets. Reordering the fields of either would make views read the wrong pointer.
    TRawImageContainer const* asRecord = reinterpret_cast<TRawImageContainer const*>(&owned);
    EXPECT_EQ(static_cast<void*>(asRecord->bmi), static_cast<void*>(owned.header)) << "the library's layout";
}

// A 5 x 3 24-bit bitmap written by ImageMagick: 15 bytes per row padded to 16, rows bottom-up.
TEST(RawImageView, ReadsAnImageMagickBitmapAsPilDoes) {
    if (!paravon_test::haveTool("/usr/bin/python3") || !paravon_test::haveTool("convert")) {
        GTEST_SKIP() << "needs ImageMagick's convert and /usr/bin/python3 with PIL";
    }
    paravon_test::TempDir dir;
    std::string const path = dir.file("small.bmp");
    // The fixed seed makes the picture repeatable. BMP3 asks for the 40-byte info header that is
    // read below, and TrueColor keeps the file from being written with a palette.
    ASSERT_TRUE(
        paravon_test::runTool("convert -size 5x3 -seed 11 plasma:fractal -type TrueColor 'BMP3:" + path + "'")
            .ok);
    std::string const file = paravon_test::readFile(path);
    // 14 bytes of file header and 40 bytes of info header must be present before the fixed offsets
    // below are read.
    ASSERT_GE(file.size(), 54u);
    uint32_t offset = 0;
    // Bytes 10 to 13 hold the little-endian position of the pixel data. Copying them avoids an
    // unaligned read but assumes a little-endian host.
    std::memcpy(&offset, file.data() + 10, 4);
    tagBITMAPINFO header{};
    std::memcpy(&header.bmiHeader, file.data() + 14, sizeof(tagBITMAPINFOHEADER));
    ASSERT_EQ(header.bmiHeader.biBitCount, 24);
    ASSERT_EQ(header.bmiHeader.biWidth, 5);
    ASSERT_EQ(header.bmiHeader.biHeight, 3) << "stored bottom-up";
    std::vector<unsigned char> rows(file.begin() + offset, file.end());
    ASSERT_GE(rows.size(), 48u);
    // A bitmap without compression may store 0 as its image size. load has only the header to tell
    // it how much to copy, so the size is filled in as 3 rows of 16 bytes.
    if (header.bmiHeader.biSizeImage == 0) {
        header.bmiHeader.biSizeImage = 48;
    }

    RawImageContainer image;
    image.load(&header, rows.data());
    CBufferImage view;
    ASSERT_EQ(ref(view, image), 0);
    EXPECT_EQ(view.widthStep(), 16);
    EXPECT_EQ(view.nChannels(), 3);

    // PIL's pixels, top row first, as R G B bytes.
    paravon_test::CommandResult const pil = paravon_test::runTool(
        "/usr/bin/python3 -c \"import sys; from PIL import Image; "
        "sys.stdout.write(Image.open(sys.argv[1]).convert('RGB').tobytes().hex())\" '" +
        path + "'");
    ASSERT_TRUE(pil.ok);
    std::vector<unsigned char> const rgb = paravon_test::fromHex(pil.output);
    // PIL's rows carry no padding: 5 * 3 * 3 = 45 bytes, against 48 in the bitmap.
    ASSERT_EQ(rgb.size(), 45u);

    MatImage copy;
    copy.load(view);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            SCOPED_TRACE(::testing::Message() << "x " << x << ", stored row " << y);
            // Stored row 0 is the bottom of the picture, so the row is flipped: x 1 in stored row
            // 0 is found at (2 * 5 + 1) * 3 = 33.
            unsigned char const* const expected = &rgb[static_cast<size_t>(((2 - y) * 5 + x) * 3)];
            unsigned char const* const pixel = view.point(x, y);
            // The bitmap stores blue first and PIL gives red first, so the indexes run in opposite
            // directions.
            EXPECT_EQ(pixel[0], expected[2]) << "blue";
            EXPECT_EQ(pixel[1], expected[1]) << "green";
            EXPECT_EQ(pixel[2], expected[0]) << "red";
            EXPECT_EQ(std::memcmp(copy.point(x, y), pixel, 3), 0) << "the matrix copy";
        }
    }
}

}  // namespace
