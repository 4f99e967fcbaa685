// Helpers of the JPEG, detection and loading tests: the committed fixtures and a large file made
// on first use, djpeg's own decoding read back from the BMP it writes, and the pixel block of a
// raw image for comparing with it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "common/container/result_container.h"
#include "common/strings/unicode_utils.h"
#include "imaging/image_codec.h"
#include "imaging/imaging_test_support.h"
#include "support/tools.h"

namespace imaging_test {

inline Bytes fileBytes(const std::string& path) {
    return paravon_test::toBytes(paravon_test::readFile(path));
}

// A committed fixture (see data/README.md).
inline std::string jpegFixture(const std::string& name) {
    return std::string(PARAVON_TEST_DATA_DIR) + "/" + name;
}

// A 4000 x 3000 JPEG at 72 dots per inch from ImageMagick, made on first use and removed at exit;
// empty when convert is missing.
inline const std::string& bigJpeg() {
    static const std::unique_ptr<paravon_test::TempDir> folder = [] {
        auto made = std::make_unique<paravon_test::TempDir>();
        if (!paravon_test::runTool(
                 "convert rose: -resize '4000x3000!' -density 72 -units PixelsPerInch -quality 85 '" +
                 made->file("big.jpg") + "'")
                 .ok) {
            made.reset();
        }
        return made;
    }();
    static const std::string path = folder != nullptr ? folder->file("big.jpg") : std::string();
    return path;
}

#define SKIP_WITHOUT_DJPEG()                                 \
    if (!paravon_test::haveTool("djpeg")) {                  \
        GTEST_SKIP() << "needs djpeg (libjpeg-turbo-progs)"; \
    }

#define SKIP_WITHOUT_BIG_JPEG()                                               \
    SKIP_WITHOUT_DJPEG();                                                     \
    if (imaging_test::bigJpeg().empty()) {                                    \
        GTEST_SKIP() << "needs ImageMagick's convert to make the large file"; \
    }

// A decoded picture as a BMP file gives it: size, depth and the bottom-up padded rows.
struct BmpPixels {
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bitCount = 0;
    Bytes rows;
};

inline BmpPixels readBmpPixels(const std::string& path) {
    Bytes const file = paravon_test::toBytes(paravon_test::readFile(path));
    BmpPixels pixels;
    if (file.size() < 54) {
        return pixels;
    }
    uint32_t const offset = get32(file, 10);
    std::memcpy(&pixels.width, file.data() + 18, 4);
    std::memcpy(&pixels.height, file.data() + 22, 4);
    std::memcpy(&pixels.bitCount, file.data() + 28, 2);
    uint64_t const size =
        uint64_t{imaging::CImageCodec::CalculateRowStride(pixels.width, pixels.bitCount, 32)} *
        static_cast<uint32_t>(pixels.height);
    if (offset + size <= file.size()) {
        pixels.rows.assign(file.begin() + offset, file.begin() + offset + static_cast<std::ptrdiff_t>(size));
    }
    return pixels;
}

// djpeg's decoding with the accurate integer DCT and further `options`; an empty result when
// djpeg fails.
inline BmpPixels djpegPixels(const std::string& path, const std::string& options = "") {
    paravon_test::TempDir folder;
    std::string const bmp = folder.file("out.bmp");
    if (!paravon_test::runTool("djpeg -dct int " + options + " -bmp -outfile '" + bmp + "' '" + path + "'")
             .ok) {
        return {};
    }
    return readBmpPixels(bmp);
}

inline BmpPixels rawPixels(const TRawImageContainer& image) {
    tagBITMAPINFOHEADER const& header = image.bmi->bmiHeader;
    BmpPixels pixels;
    pixels.width = header.biWidth;
    pixels.height = header.biHeight;
    pixels.bitCount = header.biBitCount;
    uint32_t const size =
        imaging::CImageCodec::CalculateBitmapSize(header.biWidth, header.biHeight, header.biBitCount, 32);
    pixels.rows.assign(image.bits, image.bits + size);
    return pixels;
}

inline void expectSamePixels(const BmpPixels& ours, const BmpPixels& expected) {
    ASSERT_FALSE(expected.rows.empty());
    EXPECT_EQ(ours.width, expected.width);
    EXPECT_EQ(ours.height, expected.height);
    EXPECT_EQ(ours.bitCount, expected.bitCount);
    EXPECT_TRUE(ours.rows == expected.rows) << "pixel rows differ";
}

}  // namespace imaging_test
