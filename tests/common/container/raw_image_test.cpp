// Raw images: the row stride, making an image, the owning pointer, deep copy and release,
// header sizes and the C-string copy. Block sizes are read from the sanitizer's allocator
// where the build has it; a BMP written from a made image is read back by PIL.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/container/record_test_support.h"
#include "common/container/copy_conventions.h"
#include "common/container/raw_image.h"
#include "support/tools.h"

namespace {

using namespace common::container;
using paravon::test::allocatedSize;

// Expects `block` to be a heap block of exactly `size` bytes, where that can be seen.
void expectBlockSize(void const* block, size_t size) {
    ASSERT_NE(block, nullptr);
    if (auto const actual = allocatedSize(block)) {
        EXPECT_EQ(*actual, size);
    }
}

TEST(RawImage, Stride) {
    struct Case {
        int width;
        int bytesPerPixel;
        int stride;
    } const cases[] = {
        {3, 1, 4}, {4, 3, 12}, {5, 3, 16}, {0, 3, 0}, {640, 4, 2560}, {1, 1, 4}, {7, 4, 28},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.bytesPerPixel));
        EXPECT_EQ(getImageStride(c.width, c.bytesPerPixel), c.stride);
    }
}

TEST(RawImage, CreateRicMakesAZeroImageWithAGreyPalette) {
    RawImagePtr image = createRic(5, 2, 3);
    ASSERT_TRUE(image);
    tagBITMAPINFOHEADER const& header = image->bmi->bmiHeader;
    EXPECT_EQ(header.biSize, 40u);
    EXPECT_EQ(header.biWidth, 5);
    EXPECT_EQ(header.biHeight, 2);
    EXPECT_EQ(header.biPlanes, 1);
    EXPECT_EQ(header.biBitCount, 24);
    EXPECT_EQ(header.biSizeImage, 32u);
    EXPECT_EQ(header.biCompression, 0u);
    EXPECT_EQ(header.biXPelsPerMeter, 0);
    EXPECT_EQ(header.biYPelsPerMeter, 0);
    EXPECT_EQ(header.biClrUsed, 0u);
    EXPECT_EQ(header.biClrImportant, 0u);

    expectBlockSize(image->bits, 32);
    expectBlockSize(image->bmi, 1064);
    EXPECT_EQ(std::vector<unsigned char>(image->bits, image->bits + 32), std::vector<unsigned char>(32, 0));
    for (int i = 0; i < 256; ++i) {
        tagRGBQUAD const& entry = image->bmi->bmiColors[i];
        ASSERT_EQ(entry.rgbBlue, i);
        ASSERT_EQ(entry.rgbGreen, i);
        ASSERT_EQ(entry.rgbRed, i);
        ASSERT_EQ(entry.rgbReserved, 0);
    }
}

TEST(RawImage, CreateRicOfZeroWidth) {
    RawImagePtr image = createRic(0, 10, 1);
    EXPECT_EQ(getImageStride(0, 1), 0);
    EXPECT_EQ(image->bmi->bmiHeader.biSizeImage, 0u);
    EXPECT_EQ(image->bmi->bmiHeader.biHeight, 10);
    EXPECT_EQ(image->bmi->bmiHeader.biBitCount, 8);
}

TEST(RawImage, MakeUniqueOwnsOrHoldsNothing) {
    RawImagePtr empty = makeUnique(nullptr);
    EXPECT_FALSE(empty);
    empty.reset();  // frees nothing

    // The leak checker proves that the owner frees the record and both blocks.
    RawImagePtr owner = makeUnique(createRic(4, 4, 1).release());
    EXPECT_TRUE(owner);
}

// A source image whose blocks are filled with a byte pattern.
RawImagePtr patternImage(int width, int height, int bytesPerPixel, bool zeroSizeImage) {
    RawImagePtr image = createRic(width, height, bytesPerPixel);
    uint32_t const length = image->bmi->bmiHeader.biSizeImage;
    for (uint32_t i = 0; i < length; ++i) {
        image->bits[i] = static_cast<unsigned char>(i * 7 + 1);
    }
    image->bmi->bmiHeader.biXPelsPerMeter = 3780;
    image->bmi->bmiHeader.biYPelsPerMeter = 3781;
    image->bmi->bmiColors[255].rgbReserved = 9;
    if (zeroSizeImage) {
        image->bmi->bmiHeader.biSizeImage = 0;
    }
    return image;
}

TEST(RawImage, DuplicateCopiesPixelsAndTheWholeHeaderBlock) {
    struct Case {
        char const* name;
        int width, height, bytesPerPixel;
        bool zeroSizeImage;
        size_t pixelBytes;
    } const cases[] = {
        {"biSizeImage 0, 10x3 at 24 bits", 10, 3, 3, true, 96},
        {"biSizeImage set, 5x2 at 24 bits", 5, 2, 3, false, 32},
        {"biSizeImage 0, 3x2 at 8 bits", 3, 2, 1, true, 8},
        {"biSizeImage 0, 2x2 at 32 bits", 2, 2, 4, true, 16},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        RawImagePtr source = patternImage(c.width, c.height, c.bytesPerPixel, c.zeroSizeImage);
        RawImagePtr target = createRic(1, 1, 1);  // old blocks that the copy must free

        EXPECT_EQ(Duplicate(source.get(), *target), target.get());
        expectBlockSize(target->bits, c.pixelBytes);
        expectBlockSize(target->bmi, 1064);
        EXPECT_NE(target->bits, source->bits);
        EXPECT_EQ(std::memcmp(target->bits, source->bits, c.pixelBytes), 0);
        EXPECT_EQ(std::memcmp(target->bmi, source->bmi, 1064), 0);
    }
}

// The image size of a header is no licence to read past the rows: a size claimed beyond them is
// copied as the rows, and a size of 0 is worked out from the bit count, below a byte a pixel too.
TEST(RawImage, DuplicateReadsNoMoreThanTheRows) {
    struct Case {
        char const* name;
        int width, height, bitCount;
        uint32_t claimed;
        size_t pixelBytes;
    } const cases[] = {
        {"4x2 at 24 bits claiming a megabyte", 4, 2, 24, 1u << 20, 24},
        {"4x2 at 24 bits claiming a byte more", 4, 2, 24, 25, 24},
        {"4x2 at 24 bits claiming less than the rows", 4, 2, 24, 20, 20},
        {"10x2 at 1 bit, size 0", 10, 2, 1, 0, 8},
        {"3x3 at 4 bits, size 0", 3, 3, 4, 0, 12},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        RawImagePtr source = createRic(c.width, c.height, 1);
        source->bmi->bmiHeader.biBitCount = static_cast<uint16_t>(c.bitCount);
        source->bmi->bmiHeader.biSizeImage = c.claimed;
        // Exactly the bytes the image holds, so that reading one more is caught.
        delete[] source->bits;
        source->bits = new unsigned char[c.pixelBytes];
        for (size_t i = 0; i < c.pixelBytes; ++i) {
            source->bits[i] = static_cast<unsigned char>(i + 1);
        }
        TRawImageContainer copy{};
        Duplicate(source.get(), copy);
        expectBlockSize(copy.bits, c.pixelBytes);
        ASSERT_NE(copy.bits, nullptr);
        EXPECT_EQ(std::memcmp(copy.bits, source->bits, c.pixelBytes), 0);
        ASSERT_NE(copy.bmi, nullptr);
        EXPECT_EQ(copy.bmi->bmiHeader.biSizeImage, c.claimed == 0 ? 0u : static_cast<uint32_t>(c.pixelBytes));
        Clear(copy);
    }
}

TEST(RawImage, DuplicateLeavesTheTargetAloneWithoutASourceHeader) {
    RawImagePtr target = createRic(2, 2, 1);
    unsigned char* const bits = target->bits;
    tagBITMAPINFO* const bmi = target->bmi;

    TRawImageContainer headerless{nullptr, new unsigned char[4]()};
    Duplicate(static_cast<TRawImageContainer const*>(nullptr), *target);
    Duplicate(&headerless, *target);
    EXPECT_EQ(target->bits, bits);
    EXPECT_EQ(target->bmi, bmi);
    Clear(headerless);
}

// A header without pixels is copied as such: the target's old pixels are freed and it gets
// none, instead of a copy read from a null pointer.
TEST(RawImage, DuplicateOfAnImageWithoutPixels) {
    RawImagePtr source = patternImage(4, 2, 3, false);
    delete[] source->bits;
    source->bits = nullptr;
    RawImagePtr target = createRic(3, 3, 3);

    Duplicate(source.get(), *target);
    EXPECT_EQ(target->bits, nullptr);
    ASSERT_NE(target->bmi, nullptr);
    EXPECT_EQ(std::memcmp(target->bmi, source->bmi, 1064), 0);
}

TEST(RawImage, DuplicateOntoItself) {
    RawImagePtr image = patternImage(3, 3, 1, false);
    std::vector<unsigned char> const before(image->bits, image->bits + 12);
    Duplicate(image.get(), *image);
    EXPECT_EQ(std::vector<unsigned char>(image->bits, image->bits + 12), before);
    EXPECT_EQ(image->bmi->bmiHeader.biWidth, 3);
}

TEST(RawImage, PointerDuplicate) {
    RawImagePtr source = patternImage(5, 2, 3, false);

    // A null source gives back the target as it was, null or not.
    EXPECT_EQ(
        Duplicate(static_cast<TRawImageContainer const*>(nullptr), static_cast<TRawImageContainer*>(nullptr)),
        nullptr);
    RawImagePtr kept = createRic(1, 1, 1);
    EXPECT_EQ(Duplicate(static_cast<TRawImageContainer const*>(nullptr), kept.get()), kept.get());

    // No target: a new record.
    RawImagePtr fresh = makeUnique(Duplicate(source.get(), static_cast<TRawImageContainer*>(nullptr)));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(std::memcmp(fresh->bits, source->bits, 32), 0);

    // A given target is freed (the leak checker sees it) and a new record returned.
    RawImagePtr replaced = makeUnique(Duplicate(source.get(), createRic(7, 7, 4).release()));
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->bmi->bmiHeader.biWidth, 5);
    expectBlockSize(replaced->bits, 32);
}

TEST(RawImage, ReleaseForms) {
    EXPECT_EQ(Delete(static_cast<TRawImageContainer*>(nullptr)), nullptr);
    EXPECT_EQ(Clear(static_cast<TRawImageContainer*>(nullptr)), nullptr);
    EXPECT_EQ(Delete(createRic(2, 2, 1).release()), nullptr);

    using Release = TRawImageContainer* (*)(TRawImageContainer&);
    struct Case {
        char const* name;
        Release release;
    } const cases[] = {
        {"Delete(&)", [](TRawImageContainer& image) { return Delete(image); }},
        {"Clear(&)", [](TRawImageContainer& image) { return Clear(image); }},
        {"Clear(*)", [](TRawImageContainer& image) { return Clear(&image); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        RawImagePtr image = createRic(2, 2, 3);
        EXPECT_EQ(c.release(*image), image.get());
        EXPECT_EQ(image->bits, nullptr);
        EXPECT_EQ(image->bmi, nullptr);
        EXPECT_EQ(c.release(*image), image.get());  // releasing an empty record is harmless
    }
}

TEST(RawImage, HeaderSizeByBitDepth) {
    struct Case {
        int bitCount;
        int size;
    } const cases[] = {{1, 48}, {4, 104}, {8, 1064}, {24, 40}, {32, 40}, {16, 40}, {0, 40}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.bitCount);
        EXPECT_EQ(GetHeaderSize(c.bitCount), c.size);
    }
}

TEST(SmallBuffers, StringCopy) {
    char* copy = Duplicate("abc");
    ASSERT_NE(copy, nullptr);
    expectBlockSize(copy, 4);
    EXPECT_STREQ(copy, "abc");
    EXPECT_EQ(Delete(copy), nullptr);

    char* empty = Duplicate("");
    expectBlockSize(empty, 1);
    EXPECT_EQ(empty[0], '\0');
    Delete(empty);

    EXPECT_EQ(Duplicate(static_cast<char const*>(nullptr)), nullptr);
    EXPECT_EQ(Delete(static_cast<char*>(nullptr)), nullptr);
}

// Writes the image as a BMP file: a 14-byte file header, the header block (with the palette
// for 8-bit images) and the pixel rows as they are stored.
void writeBmp(std::string const& path, TRawImageContainer const& image) {
    tagBITMAPINFOHEADER const& header = image.bmi->bmiHeader;
    uint32_t const headerBytes = header.biBitCount == 8 ? 1064 : 40;
    uint32_t const offset = 14 + headerBytes;
    uint32_t const fileSize = offset + header.biSizeImage;
    unsigned char fileHeader[14] = {'B', 'M'};
    std::memcpy(fileHeader + 2, &fileSize, 4);
    std::memcpy(fileHeader + 10, &offset, 4);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<char const*>(fileHeader), sizeof(fileHeader));
    out.write(reinterpret_cast<char const*>(image.bmi), headerBytes);
    out.write(reinterpret_cast<char const*>(image.bits), header.biSizeImage);
}

std::string runPython(std::string const& script) {
    std::string output;
    FILE* pipe = popen(("/usr/bin/python3 -c '" + script + "'").c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    char buffer[256];
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) {
        output += buffer;
    }
    EXPECT_EQ(pclose(pipe), 0);
    return output;
}

// A made image is a valid bottom-up DIB: PIL reads the size and the padded rows from it, and
// reads an 8-bit image as grey ("L"), which it does only for an exact grey-ramp palette.
TEST(RawImage, MadeImagesReadBackWithPil) {
    if (!paravon_test::havePythonModule("PIL")) {
        GTEST_SKIP() << "/usr/bin/python3 with PIL is needed to read the image back";
    }
    struct Case {
        char const* name;
        int bytesPerPixel;
        char const* expected;
    } const cases[] = {
        // Stored row 0 is the bottom row; (x, y) counts y from the top.
        {"24-bit", 3, "RGB (5, 2) (30, 20, 10) (3, 2, 1)\n"},
        {"8-bit", 1, "L (5, 2) 200 10\n"},
    };
    paravon_test::TempDir const folder;
    ASSERT_FALSE(folder.path().empty());
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        RawImagePtr image = createRic(5, 2, c.bytesPerPixel);
        int const stride = getImageStride(5, c.bytesPerPixel);
        if (c.bytesPerPixel == 3) {
            unsigned char const bottomLeft[3] = {1, 2, 3};  // blue, green, red
            unsigned char const topRight[3] = {10, 20, 30};
            std::memcpy(image->bits, bottomLeft, 3);
            std::memcpy(image->bits + stride + 4 * 3, topRight, 3);
        } else {
            image->bits[0] = 10;
            image->bits[stride + 4] = 200;
        }
        std::string const path = folder.file(std::string("raw_image_") + c.name + ".bmp");
        writeBmp(path, *image);
        std::string const script = "from PIL import Image; im = Image.open(\"" + path +
                                   "\"); print(im.mode, im.size, im.getpixel((4, 0)), im.getpixel((0, 1)))";
        EXPECT_EQ(runPython(script), c.expected);
    }
}

}  // namespace
