// Matrix views of raw images (no copy, the image's stride, storage row order) and copies of
// matrices into raw images, checked against bitmap files written and read by Python's PIL.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "common/container/cv/raw_image_mat.h"
#include "common/container/rcl_holder.h"
#include "support/result_records.h"
#include "support/tools.h"

namespace {

using namespace common::container;

// A raw image whose pixel byte i holds the value `first + i`.
RawImagePtr patterned(int width, int height, int bytesPerPixel, uint8_t first = 0) {
    RawImagePtr image = createRic(width, height, bytesPerPixel);
    // This length includes the row padding, so padding bytes are numbered too. A 5x2 image with 3
    // bytes per pixel has 32 bytes: row 1 starts with value 16, and the last padding byte holds
    // 31.
    uint32_t const length = image->bmi->bmiHeader.biSizeImage;
    for (uint32_t i = 0; i < length; ++i) {
        // The cast wraps values past 255 back to 0.
        image->bits[i] = static_cast<uint8_t>(first + i);
    }
    return image;
}

// Wraps an image in a record of type 1, the type the searches below accept as a page image. The
// record holds a bare pointer, so the caller's RawImagePtr has to outlive it; a null image is
// allowed and used by some cases.
TResultContainer pageImage(TRawImageContainer* image, uint32_t light) {
    TResultContainer record = paravon_test::resultRecord(1, image);
    record.light = light;
    return record;
}

// Reads and writes through the view and looks at the image's own buffer, which shows that the two
// share memory and that the view steps by the padded row length.
TEST(WrapByMat, ViewsThePixelsInPlaceWithTheImageStride) {
    RawImagePtr image = patterned(5, 2, 3);
    cv::Mat view = wrapByMat(*image);
    ASSERT_FALSE(view.empty());
    EXPECT_EQ(view.rows, 2);
    EXPECT_EQ(view.cols, 5);
    EXPECT_EQ(view.type(), CV_8UC3);
    EXPECT_EQ(view.step[0], 16u);
    EXPECT_EQ(view.data, image->bits);
    EXPECT_EQ(view.at<cv::Vec3b>(1, 0), cv::Vec3b(16, 17, 18)) << "row 1 starts one stride in";

    view.at<cv::Vec3b>(1, 4) = cv::Vec3b(200, 201, 202);
    // Pixel 4 of a row starts 4 * 3 = 12 bytes in, and row 1 starts at 16.
    EXPECT_EQ(image->bits[16 + 12], 200);
    EXPECT_EQ(image->bits[16 + 14], 202);
    EXPECT_EQ(image->bits[16 + 15], 31) << "the padding byte is not part of the view";
}

// Rows of 3 pixels take 3, 6, 9 and 12 bytes, which round up to 4, 8, 12 and 12. Only the 4-byte
// format needs no padding.
TEST(WrapByMat, TypeFollowsTheBitDepth) {
    struct Case {
        int bytesPerPixel;
        int type;
        size_t step;  // for a width of 3
    };
    Case const cases[] = {{1, CV_8UC1, 4}, {2, CV_8UC2, 8}, {3, CV_8UC3, 12}, {4, CV_8UC4, 12}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.bytesPerPixel);
        RawImagePtr image = patterned(3, 2, c.bytesPerPixel);
        cv::Mat const view = wrapByMat(image.get());
        EXPECT_EQ(view.type(), c.type);
        EXPECT_EQ(view.step[0], c.step);
        EXPECT_EQ(view.data, image->bits);
    }
}

TEST(WrapByMat, NoImageGivesAnEmptyMatrix) {
    RawImagePtr image = patterned(4, 4, 1);
    // This record and the next borrow one pointer each from image, which stays the owner.
    TRawImageContainer withoutBits{image->bmi, nullptr};
    TRawImageContainer withoutHeader{nullptr, image->bits};
    EXPECT_TRUE(wrapByMat(withoutBits).empty());
    EXPECT_TRUE(wrapByMat(withoutHeader).empty());
    // The cast gives the null a concrete pointer type, which selects the overload for image
    // pointers.
    EXPECT_TRUE(wrapByMat(static_cast<TRawImageContainer const*>(nullptr)).empty());
    TResultContainer const record{};
    EXPECT_TRUE(wrapByMat(record).empty());

    struct Case {
        char const* name;
        int32_t width;
        int32_t height;
        uint16_t bitCount;
    };
    // Integer division hides some bad depths: 12 / 8 gives 1 and would pass for a grey image,
    // while 1 / 8 gives 0. 64 bits would be 8 channels, which OpenCV itself can represent, so the
    // refusal has to come from wrapByMat.
    Case const cases[] = {
        {"zero width", 0, 4, 8},     {"zero height", 4, 0, 8},    {"top-down rows", 4, -4, 8},
        {"1-bit pixels", 4, 4, 1},   {"12-bit pixels", 4, 4, 12}, {"no channels", 4, 4, 0},
        {"64-bit pixels", 4, 4, 64},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases rewrite one shared header in place. Each sets all three fields, so nothing
        // carries over from the case before.
        tagBITMAPINFOHEADER& header = image->bmi->bmiHeader;
        header.biWidth = c.width;
        header.biHeight = c.height;
        header.biBitCount = c.bitCount;
        EXPECT_TRUE(wrapByMat(*image).empty());
    }
}

// Four records are set up so that a wrong search rule returns a different image, and the data
// pointer tells which image was found.
TEST(WrapByMat, FindsThePageImageOfHoldersListsAndLights) {
    RawImagePtr topImage = patterned(2, 2, 1, 2);
    RawImagePtr fullImage = patterned(2, 2, 1, 6);
    RawImagePtr flaggedImage = patterned(2, 2, 1, 9);
    TResultContainer other{};
    // This record comes first and carries a usable image and a matching light, but its type is not
    // that of a page image. A search that ignored the type would return it in place of the flagged
    // one.
    other.result_type = 16;
    other.light = 6;
    other.buffer = fullImage.get();
    // The flagged record's light is 6 with one high bit added, and it precedes the plain 6.
    // Comparing only the low bits would find it first, so the searches by light below show that
    // the whole word is compared.
    std::vector<TResultContainer> records{other, pageImage(flaggedImage.get(), 0x10000006),
                                          pageImage(topImage.get(), 2), pageImage(fullImage.get(), 6)};
    TResultContainerList const list = paravon_test::listOf(records);
    RclHolder const holder(list, true);
    // The order of this list beats the order of the records: the record with light 2 comes before
    // the one with light 6, yet asking for full light first finds the latter. The reversed list
    // further down finds the other.
    std::vector<eZAVO_Lights> const fullFirst{ZAVO_Light_White_Full, ZAVO_Light_White_Top};

    EXPECT_EQ(wrapByMat(holder).data, flaggedImage->bits) << "the first page image, any light";
    EXPECT_EQ(wrapByMat(holder, fullFirst).data, fullImage->bits) << "lights tried in order, whole words";
    EXPECT_EQ(wrapByMat(list, fullFirst).data, fullImage->bits);
    EXPECT_EQ(wrapByMat(holder, {ZAVO_Light_White_Top, ZAVO_Light_White_Full}).data, topImage->bits);
    EXPECT_TRUE(wrapByMat(holder, {ZAVO_Light_UV}).empty());
    EXPECT_EQ(wrapByMat(records[0]).data, fullImage->bits) << "a single record's type is not checked";

    // A null entry and a record of another type are both passed over before the page image is
    // reached.
    std::vector<TResultContainer*> const pointers{nullptr, &records[0], &records[2]};
    EXPECT_EQ(wrapByMat(pointers).data, topImage->bits);
    EXPECT_TRUE(wrapByMat(std::vector<TResultContainer*>{&records[0]}).empty());
    EXPECT_TRUE(wrapByMat(RclHolder()).empty());

    // The record matches by type but has no image behind it, so the result is an empty matrix.
    TResultContainer const noPayload = pageImage(nullptr, 6);
    EXPECT_TRUE(
        wrapByMat(RclHolder(std::vector<TResultContainer*>{const_cast<TResultContainer*>(&noPayload)}, true))
            .empty());
}

// Separates three outcomes for the resolution: taken from the header, set to 0, or left untouched.
// The view can be empty in each of them, so callers can't judge the resolution by the view.
TEST(WrapByMat, ReportsTheMeanResolutionOfTheImageFound) {
    RawImagePtr image = patterned(2, 2, 3);
    // The two axes differ by one so that the rounding shows: (11811 + 11812) / 2 is 11811.5,
    // reported as 11811.
    image->bmi->bmiHeader.biXPelsPerMeter = 11811;
    image->bmi->bmiHeader.biYPelsPerMeter = 11812;
    TRawImageContainer headerless{nullptr, image->bits};
    TRawImageContainer pixelless{image->bmi, nullptr};
    // Each record has its own light, so each case below reaches exactly one of them, and the last
    // light matches none.
    std::vector<TResultContainer> records{pageImage(image.get(), 6), pageImage(&headerless, 2),
                                          pageImage(&pixelless, 4), pageImage(nullptr, 8)};
    RclHolder const holder(paravon_test::listOf(records), true);

    struct Case {
        char const* name;
        eZAVO_Lights light;
        int resolution;
        bool empty;
    };
    Case const cases[] = {
        {"image with both resolutions", ZAVO_Light_White_Full, 11811, false},
        {"image without header", ZAVO_Light_White_Top, 0, true},
        {"header without pixels", ZAVO_Light_White_Side, 11811, true},
        {"record without image", ZAVO_Light_IR_Top, -7, true},
        {"no record", ZAVO_Light_UV, -7, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from -7, a value no case expects to be computed, shows whether the call wrote
        // to the variable. It stays when there is no record or the record has no image; an image
        // without a header sets it to 0.
        int resolution = -7;
        cv::Mat const view = wrapByMat(holder, {c.light}, resolution);
        EXPECT_EQ(resolution, c.resolution);
        EXPECT_EQ(view.empty(), c.empty);
    }
}

// Three grey pixels per row are padded to 4 bytes, so three rows make 12. The single resolution
// argument fills both axes.
TEST(CopyMatToRic, PadsEachRowToTheStride) {
    cv::Mat const grey = (cv::Mat_<uint8_t>(3, 3) << 1, 2, 3, 4, 5, 6, 7, 8, 9);
    RawImagePtr copy = copyMatToRic(grey, 3780);
    ASSERT_NE(copy, nullptr);
    tagBITMAPINFOHEADER const& header = copy->bmi->bmiHeader;
    EXPECT_EQ(header.biSize, 40u);
    EXPECT_EQ(header.biPlanes, 1);
    EXPECT_EQ(header.biBitCount, 8);
    EXPECT_EQ(header.biWidth, 3);
    EXPECT_EQ(header.biHeight, 3);
    EXPECT_EQ(header.biSizeImage, 12u);
    EXPECT_EQ(header.biXPelsPerMeter, 3780);
    EXPECT_EQ(header.biYPelsPerMeter, 3780);
    EXPECT_EQ(header.biCompression, 0u);
    // An 8-bit image needs a palette to be shown as grey, where entry i has the level i; entry 200
    // stands as the sample.
    EXPECT_EQ(copy->bmi->bmiColors[200].rgbGreen, 200);
    std::vector<uint8_t> const bits(copy->bits, copy->bits + 12);
    EXPECT_EQ(bits, (std::vector<uint8_t>{1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0})) << "top row first, no flip";
}

TEST(CopyMatToRic, ReadsRowsOfAViewWithItsOwnStep) {
    cv::Mat whole(4, 7, CV_8UC3);
    for (int i = 0; i < whole.rows; ++i) {
        for (int j = 0; j < whole.cols; ++j) {
            // Each pixel records its own row and column, so a byte taken from the wrong place
            // shows where it came from.
            whole.at<cv::Vec3b>(i, j) = cv::Vec3b(static_cast<uint8_t>(i), static_cast<uint8_t>(j), 77);
        }
    }
    cv::Mat const part = whole(cv::Rect(1, 1, 3, 2));  // not continuous: the step is 21 bytes
    // The copy has to advance by the view's 21-byte step, not by the 9 bytes of its visible row.
    // Reading straight on would pick up column 4 of the larger matrix, which lies outside the
    // view.
    RawImagePtr copy = copyMatToRic(part, 100, 200);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->bmi->bmiHeader.biBitCount, 24);
    EXPECT_EQ(copy->bmi->bmiHeader.biSizeImage, 24u);
    EXPECT_EQ(copy->bmi->bmiHeader.biXPelsPerMeter, 100);
    EXPECT_EQ(copy->bmi->bmiHeader.biYPelsPerMeter, 200);
    std::vector<uint8_t> const bits(copy->bits, copy->bits + 24);
    // The first pixel is (1, 1, 77) because the view starts at row 1, column 1. Each 9-byte row is
    // followed by three zero bytes up to the stride of 12.
    EXPECT_EQ(bits, (std::vector<uint8_t>{1, 1, 77, 1, 2, 77, 1, 3, 77, 0, 0, 0,  //
                                          2, 1, 77, 2, 2, 77, 2, 3, 77, 0, 0, 0}));

    // The two matrices have different steps, 12 and 21 bytes. The norm compares element by
    // element, so padding and step play no part, and 0 means that no channel differs.
    cv::Mat const back = wrapByMat(*copy);
    EXPECT_EQ(cv::norm(back, part, cv::NORM_INF), 0) << "the view of the copy shows the same pixels";
}

TEST(CopyMatToRic, EmptyMatrixGivesNoImage) {
    EXPECT_EQ(copyMatToRic(cv::Mat()), nullptr);
    // The smallest image, one 4-byte pixel, and no resolution given, which leaves the header at 0.
    RawImagePtr copy = copyMatToRic(cv::Mat(1, 1, CV_8UC4, cv::Scalar(1, 2, 3, 4)));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->bmi->bmiHeader.biXPelsPerMeter, 0);
    EXPECT_EQ(copy->bmi->bmiHeader.biBitCount, 32);
}

// A bitmap file of a raw image: file header, 40-byte header, palette for 8-bit images, pixels.
std::string bitmapFile(TRawImageContainer const& image) {
    tagBITMAPINFOHEADER const& header = image.bmi->bmiHeader;
    // 256 palette entries of 4 bytes each; other depths are written without a palette.
    uint32_t const paletteBytes = header.biBitCount == 8 ? 1024 : 0;
    // For the 5x2 24-bit image of the test below the pixels start at 54, and the file has 54 + 32
    // = 86 bytes.
    uint32_t const offset = 14 + 40 + paletteBytes;
    uint32_t const size = offset + header.biSizeImage;
    std::string file = "BM";
    // Bitmap files store numbers with the low byte first. Shifting writes them that way on any
    // machine: 86 becomes the bytes 86, 0, 0, 0.
    auto put32 = [&file](uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            file.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        }
    };
    put32(size);
    // Two reserved 16-bit fields, written together as one zero.
    put32(0);
    put32(offset);
    // The palette follows the header directly in memory, so a single append from the start of the
    // structure covers both.
    file.append(reinterpret_cast<char const*>(image.bmi), 40 + paletteBytes);
    file.append(reinterpret_cast<char const*>(image.bits), header.biSizeImage);
    return file;
}

// A raw image of a 24-bit bitmap file's header and pixel rows.
RawImagePtr fromBitmapFile(std::string const& file) {
    uint32_t offset = 0;
    // The offset of the pixel data is stored at byte 10. memcpy avoids an unaligned read, and the
    // value comes out right on little-endian machines, matching the file's byte order.
    std::memcpy(&offset, file.data() + 10, 4);
    RawImagePtr image = makeUnique(new TRawImageContainer{});
    // The parentheses zero the structure. Only the 40 header bytes are copied into it next, so the
    // palette stays zero, which suits 24-bit files.
    image->bmi = new tagBITMAPINFO[1]();
    std::memcpy(image->bmi, file.data() + 14, 40);
    // Everything from the pixel offset to the end of the file counts as pixels, so the length does
    // not rely on biSizeImage. The file must reach at least to that offset.
    size_t const length = file.size() - offset;
    image->bits = new unsigned char[length];
    std::memcpy(image->bits, file.data() + offset, length);
    return image;
}

// Checks row and channel order against an independent program in both directions: first a file PIL
// wrote is viewed as a matrix, then a copy of that view is written out and read back by PIL.
TEST(WrapByMat, AgreesWithBitmapFilesOfPil) {
    if (!paravon_test::haveTool("/usr/bin/python3") ||
        !paravon_test::havePythonModule("PIL")) {
        GTEST_SKIP() << "Debian's python3 with PIL is not installed";
    }
    paravon_test::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    // PIL writes bottom-up rows: the displayed bottom-left pixel is the first of the pixel data.
    ASSERT_TRUE(paravon_test::runTool("/usr/bin/python3 -c 'import sys; from PIL import Image; "
                                      "im = Image.new(\"RGB\", (5, 2), (10, 20, 30)); "
                                      "im.putpixel((0, 1), (1, 2, 3)); im.save(sys.argv[1], \"BMP\")' " +
                                      dir.file("pil.bmp"))
                    .ok);
    RawImagePtr image = fromBitmapFile(paravon_test::readFile(dir.file("pil.bmp")));
    cv::Mat const view = wrapByMat(*image);
    ASSERT_FALSE(view.empty());
    EXPECT_EQ(view.step[0], 16u);
    // Matrix row 0 is the bottom displayed row, where PIL set pixel (0, 1) to R 1, G 2, B 3. The
    // file stores blue first, hence 3, 2, 1. Row 1 shows the background in the same order.
    EXPECT_EQ(view.at<cv::Vec3b>(0, 0), cv::Vec3b(3, 2, 1));
    EXPECT_EQ(view.at<cv::Vec3b>(1, 0), cv::Vec3b(30, 20, 10));

    // The view is already bottom-up and the copy keeps its row order, so the rows can go into the
    // bitmap file without a flip.
    RawImagePtr copy = copyMatToRic(view, 2835);
    paravon_test::writeFile(dir.file("ours.bmp"), bitmapFile(*copy));
    paravon_test::CommandResult const read = paravon_test::runTool(
        "/usr/bin/python3 -c 'import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
        "print(im.size, im.mode, im.getpixel((0, 1)), im.getpixel((4, 0)), "
        "[round(d / 0.0254) for d in im.info[\"dpi\"]])' " +
        dir.file("ours.bmp"));
    ASSERT_TRUE(read.ok);
    // PIL reports dots per inch, so the script divides by 0.0254 to get back to dots per metre,
    // and rounding removes the floating-point error. Pixel (0, 1) returning as (1, 2, 3) shows
    // that neither rows nor channels were swapped. The newline comes from print.
    EXPECT_EQ(read.output, "(5, 2) RGB (1, 2, 3) (10, 20, 30) [2835, 2835]\n");
}

}  // namespace
